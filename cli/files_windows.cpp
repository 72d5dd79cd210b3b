// File kinds on Windows, from the open descriptor, with 64-bit lengths.
#include "cli/files.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace ondrix {

FileStatus query_file_kind(std::FILE* file) {
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0) {
        return {FileKind::stream, 0};
    }
    if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
        return {FileKind::directory, 0};
    }
    if ((status.st_mode & _S_IFMT) == _S_IFREG) {
        return {FileKind::regular, static_cast<std::uint64_t>(status.st_size)};
    }
    return {FileKind::stream, 0};
}

} // namespace ondrix
