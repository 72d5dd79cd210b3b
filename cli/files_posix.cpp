// Files on POSIX systems: names are bytes, passed on as they are; kinds from the open descriptor.
#include "cli/files.h"

#include <sys/stat.h>

namespace ondrix {

std::FILE* open_file(const char* name, const char* mode) { return std::fopen(name, mode); }

FileKind query_file_kind(std::FILE* file, std::uint64_t& length) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return FileKind::stream;
    }
    if (S_ISDIR(status.st_mode)) {
        return FileKind::directory;
    }
    if (S_ISREG(status.st_mode)) {
        length = static_cast<std::uint64_t>(status.st_size);
        return FileKind::regular;
    }
    return FileKind::stream;
}

} // namespace ondrix
