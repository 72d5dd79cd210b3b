// ondrix on Windows: the arguments are taken as the system hands them over, in UTF-16, and passed
// on in UTF-8, so that a file name outside the ANSI code page reaches the run driver whole.
#include "cli/cli.h"

#include <string>
#include <vector>
#include <windows.h>

namespace {

std::string to_utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
    converted.pop_back(); // the terminator, which size counts
    return converted;
}

} // namespace

// The C runtime splits the wide command line by the same rules as the narrow one.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(to_utf8(argv[i]));
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    pointers.push_back(nullptr);
    return ondrix::run_ondrix(argc, pointers.data());
}
