// What the standard library cannot do portably with files: open one by a name in UTF-8, and
// tell what an open stream reads, with a length that stays 64-bit on every platform.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ondrix {

enum class FileKind {
    regular,   // a file with a known length
    directory, // opens on some systems, but holds no bytes to list
    stream,    // a pipe, FIFO or device: its length is what arrives
};

// std::fopen with the name taken as UTF-8, the encoding of the names that the program receives
// on every platform.
std::FILE* open_file(const char* name, const char* mode);

struct FileStatus {
    FileKind kind = FileKind::stream;
    std::uint64_t length = 0; // a regular file's length; 0 for the other kinds
};

// A stream whose kind cannot be told is read as a stream.
FileStatus query_file_kind(std::FILE* file);

} // namespace ondrix
