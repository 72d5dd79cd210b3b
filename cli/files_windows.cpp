// File kinds on Windows, from the open descriptor, with 64-bit lengths.
#include "cli/files.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace ondrix {

FileKind query_file_kind(std::FILE* file, std::uint64_t& length) {
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0) {
        return FileKind::stream;
    }
    if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
        return FileKind::directory;
    }
    if ((status.st_mode & _S_IFMT) == _S_IFREG) {
        length = static_cast<std::uint64_t>(status.st_size);
        return FileKind::regular;
    }
    return FileKind::stream;
}

} // namespace ondrix
