// Files on Windows: names in UTF-8 opened through the wide interface, which reaches every name
// that the file system holds; kinds from the open descriptor, with 64-bit lengths; a file's
// identity from its volume and file index; a listing replaced by moving a new file in its folder
// over it.
#include "cli/files.h"

#include <fcntl.h>
#include <io.h>
#include <optional>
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

// A name as the wide interface takes it: UTF-8, or else, as open_file reads such bytes, a name in
// the ANSI code page. False when it is neither.
bool to_wide_name(const char* name, std::wstring& wide) {
    if (to_utf16(name, wide)) {
        return true;
    }
    const int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (size <= 0) {
        return false;
    }
    wide.assign(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), size) != size) {
        return false;
    }
    wide.pop_back(); // the terminator, which size counts
    return true;
}

// Empty when text cannot be converted.
std::string to_utf8(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, converted.data(), size, nullptr,
                            nullptr) != size) {
        return {};
    }
    converted.pop_back(); // the terminator, which size counts
    return converted;
}

// The path that an open handle reaches, past any links.
std::optional<std::wstring> final_path_of(HANDLE handle) {
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring path(size, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), size, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= size) {
        return std::nullopt;
    }
    path.resize(length);
    return path;
}

// A file on disk that could be opened for writing (the file a link leads to, for a link), or a
// name that holds nothing yet; nullopt for anything that is to be written directly, or that
// cannot be opened at all.
std::optional<std::wstring> replaceable_file(const std::wstring& name) {
    if (name.empty() || name.back() == L'\\' || name.back() == L'/') {
        return std::nullopt;
    }
    // The sharing that the C runtime's own open allows, so that this fails where it would.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional<std::wstring>(name)
                                                      : std::nullopt;
    }
    std::optional<std::wstring> path;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(handle, &information) != 0 &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const DWORD attributes = GetFileAttributesW(name.c_str());
        const bool is_link = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        path = is_link ? final_path_of(handle) : name;
    }
    CloseHandle(handle);
    return path;
}

// A new, empty file beside the replaced one; a null stream when the folder takes no new file.
OutputFile create_beside(const std::wstring& replaced) {
    const std::size_t separator = replaced.find_last_of(L"\\/:");
    const std::size_t base_start = separator == std::wstring::npos ? 0 : separator + 1;
    const std::wstring prefix =
        replaced.substr(0, base_start) + L"." + replaced.substr(base_start) + L".ondrix-";
    const unsigned long long seed = GetTickCount64() ^ (GetCurrentProcessId() * 0x9E3779B9ull);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring new_name = prefix;
        unsigned long long value = seed + attempt * 0x2545F491ull;
        for (int digit = 0; digit < 6; ++digit, value >>= 4) {
            new_name += L"0123456789abcdef"[value & 0xF];
        }
        const HANDLE handle = CreateFileW(new_name.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return {};
        }
        const int descriptor =
            _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
            DeleteFileW(new_name.c_str());
            return {};
        }
        std::FILE* stream = _fdopen(descriptor, "wb");
        const std::string utf8_new = to_utf8(new_name);
        const std::string utf8_replaced = to_utf8(replaced);
        if (stream == nullptr || utf8_new.empty() || utf8_replaced.empty()) {
            if (stream != nullptr) {
                std::fclose(stream);
            } else {
                _close(descriptor);
            }
            DeleteFileW(new_name.c_str());
            return {};
        }
        return {stream, utf8_new, utf8_replaced};
    }
    return {};
}

// What a name reaches: nothing that can be opened, a regular file on a disk, or something else (a
// folder, a device such as NUL or CON, a pipe).
enum class Found { nothing, regular_file, other };

// A regular file's identity is its volume's serial number and its index on that volume, which
// every name and link of it share.
Found find_file(const std::wstring& name, BY_HANDLE_FILE_INFORMATION& information) {
    // Opened to read its attributes alone, past any link, and a folder too.
    const HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Found::nothing;
    }
    Found found = Found::other;
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        if (GetFileInformationByHandle(handle, &information) == 0) {
            found = Found::nothing;
        } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            found = Found::regular_file;
        }
    }
    CloseHandle(handle);
    return found;
}

// The name as an absolute path with "." and ".." resolved by their text alone, and its slashes
// turned into backslashes; nullopt when it cannot be made.
std::optional<std::wstring> lexical_path(const std::wstring& name) {
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring path(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, path.data(), nullptr);
    if (length == 0 || length >= size) {
        return std::nullopt;
    }
    path.resize(length);
    return path;
}

} // namespace

bool same_file(const char* a, const char* b) {
    std::wstring first_name;
    std::wstring second_name;
    if (*a == '\0' || *b == '\0' || !to_wide_name(a, first_name) || !to_wide_name(b, second_name)) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    const Found first_found = find_file(first_name, first);
    const Found second_found = find_file(second_name, second);
    if (first_found == Found::other || second_found == Found::other) {
        return false;
    }
    if (first_found == Found::regular_file && second_found == Found::regular_file) {
        return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
               first.nFileIndexHigh == second.nFileIndexHigh &&
               first.nFileIndexLow == second.nFileIndexLow;
    }
    const std::optional<std::wstring> first_path = lexical_path(first_name);
    const std::optional<std::wstring> second_path = lexical_path(second_name);
    // A device's name (CON, NUL, COM1) becomes a path in the device space, "\\.\".
    const auto is_device = [](const std::wstring& path) { return path.starts_with(L"\\\\.\\"); };
    // The file systems of Windows match names without regard to case.
    return first_path && second_path && !is_device(*first_path) && !is_device(*second_path) &&
           CompareStringOrdinal(first_path->c_str(), -1, second_path->c_str(), -1, TRUE) ==
               CSTR_EQUAL;
}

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

OutputFile open_output_file(const char* name) {
    std::wstring wide_name;
    if (to_utf16(name, wide_name)) {
        if (const std::optional<std::wstring> replaced = replaceable_file(wide_name)) {
            OutputFile beside = create_beside(*replaced);
            if (beside.stream != nullptr) {
                return beside;
            }
        }
    }
    return {open_file(name, "wb"), {}, {}};
}

bool put_in_place(const OutputFile& file) {
    std::wstring new_name;
    std::wstring replaced_name;
    if (to_utf16(file.new_name.c_str(), new_name) &&
        to_utf16(file.replaced_name.c_str(), replaced_name) &&
        MoveFileExW(new_name.c_str(), replaced_name.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    remove_new_file(file);
    return false;
}

void remove_new_file(const OutputFile& file) {
    std::wstring new_name;
    if (to_utf16(file.new_name.c_str(), new_name)) {
        DeleteFileW(new_name.c_str());
    }
}

} // namespace ondrix
