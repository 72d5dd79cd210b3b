// What the standard library cannot do portably with files: open one by a name in UTF-8, tell
// what an open stream reads, with a length that stays 64-bit on every platform, tell whether two
// names reach one file, and replace a file only once its successor is complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// Whether two names reach one file that a write would replace. Where both name a file that
// exists, its identity on the file system decides (the device and file number, on Windows the
// volume and file index), so that a link and the file that it leads to are one; else the two
// absolute paths, with "." and ".." resolved by their text, are compared (on Windows without
// regard to case). What is no regular file (a device, a pipe, a folder) is never one file here:
// a write to it replaces nothing, and an empty name reaches no file at all.
bool same_file(const char* a, const char* b);

// A file opened for binary writing. A regular file, or a name that holds none yet, is written as
// a new file in the same folder (".NAME.ondrix-XXXXXX") that takes the name's place once all of
// it is written, so that a failed run leaves the old file whole; through a symbolic link, the
// file that the link leads to is replaced. Anything else (a pipe, a terminal, a device), and a
// file in a folder where no new file can be made, is written directly.
struct OutputFile {
    std::FILE* stream = nullptr; // nullptr when the file cannot be opened
    std::string new_name;        // the new file; empty when written directly
    std::string replaced_name;   // the file that the new one replaces

    bool is_replacement() const { return !new_name.empty(); }
};

OutputFile open_output_file(const char* name);

// Once the stream is closed: puts the new file in the place of the replaced one. False when that
// fails; the new file is then removed.
bool put_in_place(const OutputFile& file);

// Once the stream is closed: removes the new file, leaving the replaced one as it was.
void remove_new_file(const OutputFile& file);

} // namespace ondrix
