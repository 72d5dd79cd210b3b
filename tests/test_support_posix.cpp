// Runs of the built program, on POSIX systems.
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
        const std::string in_path = input.file.empty() ? "/dev/null" : input.file;
        const int in = input.piped ? feed[0] : open(in_path.c_str(), O_RDONLY);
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
