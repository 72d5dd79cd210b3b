// The listing file: lines gathered in a large buffer and written to the file in big blocks.
#pragma once

#include "spc700/spc700.h"

#include <array>
#include <cstdio>

namespace ondrix {

class ListingFile final : public spc700::ListingStream {
  public:
    ListingFile() = default;
    ListingFile(const ListingFile&) = delete;
    ListingFile& operator=(const ListingFile&) = delete;
    ~ListingFile();

    // Creates the file for binary writing, truncating one that exists.
    bool create(const char* name);
    bool write_line(const spc700::LineBuffer& line, std::size_t size) override;
    // Writes what is buffered and closes the file; false if any write or the close failed.
    bool close();

  private:
    bool flush();

    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::size_t used_ = 0;
    std::array<char, 128 * 1024> buffer_;
};

} // namespace ondrix
