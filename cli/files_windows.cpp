// Files on Windows: names in UTF-8 opened through the wide interface, which reaches every name
// that the file system holds; kinds from the open descriptor, with 64-bit lengths.
#include "cli/files.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace ondrix {

namespace {

// False when text is not UTF-8.
bool to_utf16(const char* text, std::wstring& wide) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (size <= 0) {
        return false;
    }
    wide.assign(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), size) != size) {
        return false;
    }
    wide.pop_back(); // the terminator, which size counts
    return true;
}

} // namespace

std::FILE* open_file(const char* name, const char* mode) {
    std::wstring wide_name;
    std::wstring wide_mode;
    if (!to_utf16(name, wide_name) || !to_utf16(mode, wide_mode)) {
        // Not UTF-8: the bytes can only mean a name in the ANSI code page.
        return std::fopen(name, mode);
    }
    return _wfopen(wide_name.c_str(), wide_mode.c_str());
}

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
