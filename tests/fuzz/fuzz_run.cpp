// Fuzzes the whole run in process: option words and input bytes together, real files.
#include "cli/cli.h"
#include "cli/messages.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string scratch_name(const char* suffix) {
    const std::string name = "ondrix-fuzz-run-" + std::to_string(getpid()) + suffix;
    return (std::filesystem::temp_directory_path() / name).string();
}

} // namespace

// Input: a count of option words (its low four bits), that many NUL-ended words, then the bytes
// of the input file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ondrix_fuzz::require;
    if (size < 1) {
        return 0;
    }
    const std::size_t word_count = data[0] & 0x0F;
    std::size_t at = 1;
    std::vector<std::string> words;
    while (words.size() < word_count && at < size) {
        std::string word;
        while (at < size && data[at] != 0) {
            word += static_cast<char>(data[at++]);
        }
        ++at;
        words.push_back(word);
    }
    const std::string input = scratch_name(".bin");
    const std::string listing = scratch_name(".s");
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        if (at < size) {
            file.write(reinterpret_cast<const char*>(data + at),
                       static_cast<std::streamsize>(size - at));
        }
    }

    std::vector<const char*> argv = {"ondrix", input.c_str()};
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    argv.push_back(listing.c_str());
    const int argc = static_cast<int>(argv.size());

    std::FILE* discarded = std::fopen("/dev/null", "w");
    ondrix::redirect_messages(discarded);
    ondrix::Settings settings;
    ondrix::read_options(argc, argv.data(), settings);
    const int status = ondrix::run_ondrix(argc, argv.data());
    ondrix::redirect_messages(nullptr);
    std::fclose(discarded);
    require(status == 0, "a finished run", "");

    std::ifstream file(listing, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        require(end != std::string::npos, "a whole last line",
                std::string_view(text).substr(start));
        const std::string_view line = std::string_view(text).substr(start, end + 1 - start);
        // Only the first line's address is known without decoding.
        ondrix_fuzz::check_line(line, settings.format.addr && lines == 0, settings.pc);
        ++lines;
        start = end + 1;
    }
    require(lines >= 1 && lines <= 0x10000, "1 to 65,536 lines", "");
    std::remove(input.c_str());
    std::remove(listing.c_str());
    return 0;
}
