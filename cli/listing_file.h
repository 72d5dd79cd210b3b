// The listing file: lines gathered in a large buffer and written to the file in big blocks; a
// listing that replaces a file takes its place only once all of it is written.
#pragma once

#include "cli/files.h"
#include "spc700/spc700.h"

#include <cstdio>
#include <span>

namespace ondrix {

class ListingFile final : public spc700::BufferedListing<128 * 1024> {
  public:
    ListingFile() = default;
    ListingFile(const ListingFile&) = delete;
    ListingFile& operator=(const ListingFile&) = delete;
    // A listing written to a new file that was never closed is removed: the old one stays.
    ~ListingFile();

    // Opens the file for binary writing (open_output_file): a regular file is replaced by a new
    // one, anything else is written directly.
    bool create(const char* name);
    // Writes what is buffered, closes the file and puts a new file in place of the old one;
    // false if any write, the close or the replacement failed, and then the old file stays.
    bool close();
    // close in two steps, for files that replace their old ones together or not at all: finish
    // writes what is buffered and closes the file, and put_in_place then replaces the old one.
    bool finish();
    bool put_in_place();

  private:
    bool drain(std::span<const char> lines) override;

    OutputFile file_;
    bool finished_ = false; // closed, a new file waiting to be put in place
};

} // namespace ondrix
