// Files on POSIX systems: names are bytes, passed on as they are; kinds from the open descriptor;
// a file's identity from its device and inode; a listing replaced by renaming a new file in its
// folder over it.
#include "cli/files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ondrix {

namespace {

// The text of a symbolic link; nullopt when it cannot be read.
std::optional<std::string> read_link(const std::string& path) {
    std::string text(256, '\0');
    while (text.size() <= 1u << 20) {
        const ssize_t size = readlink(path.c_str(), text.data(), text.size());
        if (size < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(size) < text.size()) {
            text.resize(static_cast<std::size_t>(size));
            return text;
        }
        text.resize(text.size() * 2);
    }
    return std::nullopt;
}

// The folder part of a path, with its last slash; empty for a name in the current folder.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where a chain of symbolic links from name ends. nullopt when the chain loops or cannot be
// read, and when it passes through /dev or /proc, whose links stand for open files and devices
// (/dev/stdout), which are written as they are.
std::optional<std::string> follow_links(const char* name) {
    std::string path = name;
    // As many links as the system itself follows in one name.
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        const std::string_view view = path;
        if (view.starts_with("/dev/") || view.starts_with("/proc/")) {
            return std::nullopt;
        }
        const std::optional<std::string> text = read_link(path);
        if (!text || text->empty()) {
            return std::nullopt;
        }
        path = text->front() == '/' ? *text : folder_of(path) + *text;
    }
    return std::nullopt;
}

// The file that a new one may replace, and the permission bits that the new one takes.
struct Replaceable {
    std::string path;
    mode_t mode = 0;
};

// A regular file that could be opened for writing, or a name that holds nothing yet; nullopt
// for anything that is to be written directly, or that cannot be opened at all.
std::optional<Replaceable> replaceable_file(const char* name) {
    std::optional<std::string> path = follow_links(name);
    if (!path || path->empty() || path->back() == '/') {
        return std::nullopt;
    }
    struct stat status {};
    if (stat(path->c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return std::nullopt;
        }
        // A new file gets the bits that fopen would give it.
        const mode_t mask = umask(0);
        umask(mask);
        return Replaceable{std::move(*path), static_cast<mode_t>(0666 & ~mask)};
    }
    if (!S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // A file that cannot be written stays unwritable: it is left to fail as the direct open does.
    const int probe = open(path->c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (probe < 0) {
        return std::nullopt;
    }
    close(probe);
    return Replaceable{std::move(*path), static_cast<mode_t>(status.st_mode & 07777)};
}

// A new, empty file beside the replaced one, with its permission bits; a null stream when the
// folder takes no new file.
OutputFile create_beside(Replaceable replaced) {
    const std::size_t slash = replaced.path.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view suffix = ".ondrix-XXXXXX";
    std::string new_name;
    new_name.reserve(replaced.path.size() + 1 + suffix.size());
    new_name.append(replaced.path, 0, base).append(".").append(replaced.path, base);
    new_name.append(suffix);
    const int descriptor = mkstemp(new_name.data());
    if (descriptor < 0) {
        return {};
    }
    std::FILE* stream = nullptr;
    if (fchmod(descriptor, replaced.mode) != 0 || (stream = fdopen(descriptor, "wb")) == nullptr) {
        close(descriptor);
        unlink(new_name.c_str());
        return {};
    }
    return {stream, std::move(new_name), std::move(replaced.path)};
}

// What a name reaches: nothing that exists, a regular file, or something else.
enum class Found { nothing, regular_file, other };

Found find_file(const char* name, struct stat& status) {
    if (stat(name, &status) != 0) {
        return Found::nothing;
    }
    return S_ISREG(status.st_mode) ? Found::regular_file : Found::other;
}

// The path with "." and ".." resolved by their text alone, through no link, one "/" between its
// names, as std::filesystem's lexically_normal gives it: a trailing "/" where the path ends in a
// name's folder ("a/b/.." is "a/"), none after "..", "." for an empty relative path. Written out
// here so that the program links no std::filesystem, whose locale support doubles the work of
// each run's start.
std::string normal_path(std::string_view path) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> names;
    bool trailing = false; // a "/" after the last name
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        const bool followed = end < path.size();
        at = end + 1;
        if (part.empty()) {
            continue;
        }
        if (part == ".") {
            trailing = true;
        } else if (part == ".." && !names.empty() && names.back() != "..") {
            names.pop_back();
            trailing = true;
        } else if (part == ".." && absolute) {
            trailing = true; // nothing is above the root
        } else {
            names.push_back(part);
            trailing = followed;
        }
    }
    if (names.empty()) {
        return absolute ? "/" : ".";
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        normal.append(i == 0 ? "" : "/").append(names[i]);
    }
    return trailing && names.back() != ".." ? normal + '/' : normal;
}

// The name as an absolute path with "." and ".." resolved by their text alone, through no link;
// relative to the current folder as it stands, when that folder cannot be named.
std::string lexical_path(const char* name) {
    if (name[0] == '/') {
        return normal_path(name);
    }
    char* const folder = getcwd(nullptr, 0);
    if (folder == nullptr) {
        return normal_path(name);
    }
    std::string path = std::string(folder) + '/' + name;
    std::free(folder);
    return normal_path(path);
}

} // namespace

bool same_file(const char* a, const char* b) {
    if (*a == '\0' || *b == '\0') {
        return false;
    }
    struct stat first {};
    struct stat second {};
    const Found first_found = find_file(a, first);
    const Found second_found = find_file(b, second);
    if (first_found == Found::other || second_found == Found::other) {
        return false;
    }
    if (first_found == Found::regular_file && second_found == Found::regular_file) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    return lexical_path(a) == lexical_path(b);
}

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

OutputFile open_output_file(const char* name) {
    if (std::optional<Replaceable> replaced = replaceable_file(name)) {
        OutputFile beside = create_beside(std::move(*replaced));
        if (beside.stream != nullptr) {
            return beside;
        }
    }
    return {std::fopen(name, "wb"), {}, {}};
}

bool put_in_place(const OutputFile& file) {
    if (std::rename(file.new_name.c_str(), file.replaced_name.c_str()) == 0) {
        return true;
    }
    remove_new_file(file);
    return false;
}

void remove_new_file(const OutputFile& file) { unlink(file.new_name.c_str()); }

} // namespace ondrix
