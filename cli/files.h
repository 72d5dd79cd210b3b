// The one thing about files that the standard library cannot tell portably: what an open
// stream reads, and a length that stays 64-bit on every platform.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ondrix {

enum class FileKind {
    regular,   // a file with a known length
    directory, // opens on some systems, but holds no bytes to list
    stream,    // a pipe, FIFO or device: its length is what arrives
};

struct FileStatus {
    FileKind kind = FileKind::stream;
    std::uint64_t length = 0; // a regular file's length; 0 for the other kinds
};

// A stream whose kind cannot be told is read as a stream.
FileStatus query_file_kind(std::FILE* file);

} // namespace ondrix
