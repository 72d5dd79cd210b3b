// Files on POSIX systems: names are bytes, passed on as they are; kinds from the open descriptor.
#include "cli/files.h"

#include <sys/stat.h>

namespace ondrix {

std::FILE* open_file(const char* name, const char* mode) { return std::fopen(name, mode); }

FileStatus query_file_kind(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return {FileKind::stream, 0};
    }
    if (S_ISDIR(status.st_mode)) {
        return {FileKind::directory, 0};
    }
    if (S_ISREG(status.st_mode)) {
        return {FileKind::regular, static_cast<std::uint64_t>(status.st_size)};
    }
    return {FileKind::stream, 0};
}

} // namespace ondrix
