// The listing file: lines gathered in a large buffer and written to the file in big blocks.
#pragma once

#include "spc700/spc700.h"

#include <cstdio>
#include <span>

namespace ondrix {

class ListingFile final : public spc700::BufferedListing<128 * 1024> {
  public:
    ListingFile() = default;
    ListingFile(const ListingFile&) = delete;
    ListingFile& operator=(const ListingFile&) = delete;
    ~ListingFile();

    // Creates the file for binary writing, truncating one that exists.
    bool create(const char* name);
    // Writes what is buffered and closes the file; false if any write or the close failed.
    bool close();

  private:
    bool drain(std::span<const char> lines) override;

    std::FILE* file_ = nullptr;
};

} // namespace ondrix
