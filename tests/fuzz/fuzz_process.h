// A whole run of the program in process, on real files in the temporary folder, as the fuzz
// targets that go through the front end make it.
#pragma once

#include "cli/cli.h"
#include "cli/messages.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace ondrix_fuzz {

// The input file and the listing of one target's runs, named by the target and the process.
struct ScratchFiles {
    std::string input;
    std::string listing;

    explicit ScratchFiles(const std::string& target)
        : input(name(target, ".bin")), listing(name(target, ".s")) {}

  private:
    static std::string name(const std::string& target, const char* suffix) {
        const std::string file = "ondrix-fuzz-" + target + "-" + std::to_string(getpid()) + suffix;
        return (std::filesystem::temp_directory_path() / file).string();
    }
};

inline void write_bytes(const std::string& name, std::string_view bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The command line: the program's name, the input's, the option words, the listing's.
inline std::vector<const char*> command_line(const ScratchFiles& files,
                                             const std::vector<std::string>& words) {
    std::vector<const char*> argv = {"ondrix", files.input.c_str()};
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    argv.push_back(files.listing.c_str());
    return argv;
}

// What the program prints while work runs: its messages, caught in a temporary file.
template <typename Work> std::string messages_of(Work work) {
    std::FILE* messages = std::tmpfile();
    ondrix::redirect_messages(messages);
    work();
    ondrix::redirect_messages(nullptr);
    std::string printed;
    if (messages != nullptr) {
        std::rewind(messages);
        for (int c = std::fgetc(messages); c != EOF; c = std::fgetc(messages)) {
            printed += static_cast<char>(c);
        }
        std::fclose(messages);
    }
    return printed;
}

inline int run_program(const std::vector<const char*>& argv) {
    return ondrix::run_ondrix(static_cast<int>(argv.size()), argv.data());
}

} // namespace ondrix_fuzz
