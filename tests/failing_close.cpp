// Preloaded into the program by the tests (LD_PRELOAD) to make one file's close fail, as a close
// fails on a file system that writes back only then: fclose closes the stream as usual, but
// reports a failure for the file that ONDRIX_FAILING_CLOSE names. Once it has, it creates the file
// that ONDRIX_FAILED_CLOSE_MARK names, so that a test can tell that the program's close came
// through here.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same file, by device and inode, whatever name or link reached it.
bool is_failing_file(std::FILE* stream) {
    const char* name = std::getenv("ONDRIX_FAILING_CLOSE");
    struct stat named {};
    struct stat closing {};
    return name != nullptr && stat(name, &named) == 0 && fstat(fileno(stream), &closing) == 0 &&
           named.st_dev == closing.st_dev && named.st_ino == closing.st_ino;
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
