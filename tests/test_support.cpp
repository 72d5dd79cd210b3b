// Helpers for the tests, on POSIX systems.
#include "test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ondrix_test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    root_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string ScratchDir::path(std::string_view name) const { return (root_ / name).string(); }

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string listing_of(const std::vector<std::string>& lines) {
    std::string listing;
    for (const std::string& line : lines) {
        listing += line;
        listing += "\r\n";
    }
    return listing;
}

::testing::AssertionResult same_listing(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t line_start = 0;
    std::size_t line_number = 1;
    for (std::size_t i = 0; i < actual.size() && i < expected.size() && actual[i] == expected[i];
         ++i) {
        if (actual[i] == '\n') {
            line_start = i + 1;
            ++line_number;
        }
    }
    const auto line_at = [line_start](const std::string& text) {
        const std::size_t end = text.find('\n', line_start);
        return text.substr(line_start, end == std::string::npos ? 80 : end - line_start);
    };
    return ::testing::AssertionFailure()
           << "listings differ at line " << line_number << ": got [" << line_at(actual)
           << "], expected [" << line_at(expected) << "]; sizes " << actual.size() << " and "
           << expected.size();
}

RunResult run_ondrix(const std::vector<std::string>& arguments, const Stdin& input) {
    const ScratchDir outputs;
    const std::string out_path = outputs.path("stdout");
    const std::string err_path = outputs.path("stderr");

    // ONDRIX_TEST_WRAPPER runs the program under a tool, as in "valgrind -q --error-exitcode=99".
    std::vector<std::string> copies;
    if (const char* wrapper = std::getenv("ONDRIX_TEST_WRAPPER")) {
        std::istringstream words(wrapper);
        for (std::string word; words >> word;) {
            copies.push_back(word);
        }
    }
    copies.emplace_back(ONDRIX_BINARY);
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int feed[2] = {-1, -1};
    if (input.piped && pipe(feed) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t child = fork();
    if (child == 0) {
        // A new session has no controlling terminal, so the key wait cannot block.
        setsid();
        const int in = input.piped ? feed[0] : open(input.file.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(127);
        }
        if (input.piped) {
            close(feed[1]);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (input.piped) {
        close(feed[0]);
        // The program may stop reading once its image is full.
        std::signal(SIGPIPE, SIG_IGN);
        std::size_t sent = 0;
        while (sent < input.data.size()) {
            const ssize_t count =
                write(feed[1], input.data.data() + sent, input.data.size() - sent);
            if (count <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(count);
        }
        close(feed[1]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

} // namespace ondrix_test
