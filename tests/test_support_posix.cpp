// Runs of the built program, on POSIX systems.
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ondrix_test {

namespace {

// The inherited environment with the given NAME=value entries in place of those of their names.
std::vector<std::string> environment_with(const std::vector<std::string>& entries) {
    const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** inherited = environ; *inherited != nullptr; ++inherited) {
        const std::string entry = *inherited;
        if (std::none_of(entries.begin(), entries.end(), [&](const std::string& replacing) {
                return name_of(replacing) == name_of(entry);
            })) {
            environment.push_back(entry);
        }
    }
    environment.insert(environment.end(), entries.begin(), entries.end());
    return environment;
}

// In the child, before the program starts: the limit, with the signal of a write past it as the
// program finds it by default, so that the program itself must keep the signal from ending it.
// False when the limit cannot be set.
bool limit_file_size(std::uint64_t size) {
    if (size == 0) {
        return true;
    }
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    const rlimit limit{static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
    return sigaction(SIGXFSZ, &by_default, nullptr) == 0 && setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Writes data into the pipe and closes it. The program may stop reading once its image is full,
// or be killed: with SIGPIPE blocked in this thread alone, such a write fails with EPIPE here
// instead of ending the test process.
void feed_pipe(int fd, const std::string& data) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t count = write(fd, data.data() + sent, data.size() - sent);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(count);
    }
    close(fd);
}

// Waits for the child until the time limit; kills it when the limit passes. False on a kill.
bool wait_within_limit(pid_t child, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + run_time_limit();
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

} // namespace

RunResult run_ondrix(const std::vector<std::string>& arguments, const Stdin& input,
                     const ProcessSetup& setup) {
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
    // Built before the fork: the child only switches to it.
    std::vector<std::string> environment = environment_with(setup.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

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
            dup2(err, 2) < 0 || !limit_file_size(setup.file_size_limit) ||
            (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0)) {
            _exit(127);
        }
        if (input.piped) {
            close(feed[1]);
        }
        environ = envp.data();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    std::thread feeder;
    if (input.piped) {
        close(feed[0]);
        feeder = std::thread(feed_pipe, feed[1], std::cref(input.data));
    }
    int status = 0;
    const bool finished = wait_within_limit(child, status);
    if (feeder.joinable()) {
        feeder.join();
    }
    RunResult result;
    result.exit_code = finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!finished) {
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += " [" + argument.substr(0, 80) + "]";
        }
        ADD_FAILURE() << "timed out: the program ran longer than " << run_time_limit().count()
                      << " s and was killed; arguments:" << shown;
    }
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

} // namespace ondrix_test
