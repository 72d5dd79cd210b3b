// Preloaded into the program by the tests (LD_PRELOAD) to make one file's close fail, as a close
// fails on a file system that writes back only then: fclose closes the stream as usual, but
// reports a failure for the file that ONDRIX_FAILING_CLOSE names, or, when it names a folder, for
// any file in that folder (a file made there under a name of the program's own). Once it has, it
// creates the file that ONDRIX_FAILED_CLOSE_MARK names, so that a test can tell that the
// program's close came through here.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_same_file(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the open file lies in the folder, by the name that /proc shows for it.
bool is_in_folder(std::FILE* stream, const struct stat& folder) {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    const ssize_t size = readlink(link, path, sizeof path - 1);
    if (size <= 0) {
        return false;
    }
    path[size] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return false;
    }
    *(slash == path ? slash + 1 : slash) = '\0';
    struct stat parent {};
    return stat(path, &parent) == 0 && is_same_file(parent, folder);
}

// The same file, by device and inode, whatever name or link reached it, or a file in the folder.
bool is_failing_file(std::FILE* stream) {
    const char* name = std::getenv("ONDRIX_FAILING_CLOSE");
    struct stat named {};
    struct stat closing {};
    if (name == nullptr || stat(name, &named) != 0 || fstat(fileno(stream), &closing) != 0) {
        return false;
    }
    return S_ISDIR(named.st_mode) ? is_in_folder(stream, named) : is_same_file(named, closing);
}

void mark_failed_close() {
    if (const char* mark = std::getenv("ONDRIX_FAILED_CLOSE_MARK")) {
        const int fd = open(mark, O_WRONLY | O_CREAT, 0600);
        if (fd >= 0) {
            close(fd);
        }
    }
}

} // namespace

extern "C" int fclose(std::FILE* stream) {
    using CloseFunction = int (*)(std::FILE*);
    // Looked up on every call: a local static would need the C++ runtime for its guard.
    const auto next_fclose = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "fclose"));
    const bool fails = is_failing_file(stream);
    const int result = next_fclose(stream);
    if (!fails) {
        return result;
    }
    mark_failed_close();
    errno = EIO;
    return EOF;
}
