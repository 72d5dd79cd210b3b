// The key wait under a pseudo-terminal: it waits, one key ends it, and the terminal is as before.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Inside the terminal: runs the program, then reports how it ended, whether the terminal's mode
// is the one it had before, and how many bytes of input were left behind for the next program.
// The program's standard output is the terminal, or stdout_fd when that is not -1.
[[noreturn]] void run_and_report(bool stdin_redirected, int stdout_fd) {
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    const pid_t program = fork();
    if (program == 0) {
        if (stdin_redirected) {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
        }
        if (stdout_fd >= 0) {
            dup2(stdout_fd, STDOUT_FILENO);
        }
        execl(ONDRIX_BINARY, "ondrix", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (stdout_fd >= 0) {
        close(stdout_fd);
    }
    std::printf("PID %d\n", static_cast<int>(program));
    std::fflush(stdout);
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    termios after{};
    tcgetattr(STDIN_FILENO, &after);

    termios quick = after;
    quick.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quick.c_cc[VMIN] = 0;
    quick.c_cc[VTIME] = 3;
    tcsetattr(STDIN_FILENO, TCSANOW, &quick);
    char left[64];
    const ssize_t left_count = read(STDIN_FILENO, left, sizeof left);
    tcsetattr(STDIN_FILENO, TCSANOW, &after);

    std::printf("RESULT exit=%d signal=%d mode=%s left=%d END\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                WIFSIGNALED(status) ? WTERMSIG(status) : 0,
                same_mode(before, after) ? "same" : "changed",
                static_cast<int>(left_count < 0 ? 0 : left_count));
    std::fflush(stdout);
    _exit(0);
}

// Reads from fd into seen until text appears in it, the time runs out or the writers are gone.
bool collect_until(int fd, std::string& seen, const std::string& text,
                   std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (seen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char bytes[256];
        const ssize_t count = read(fd, bytes, sizeof bytes);
        if (count <= 0) {
            return false;
        }
        seen.append(bytes, static_cast<std::size_t>(count));
    }
    return true;
}

class Terminal {
  public:
    // The program's standard output goes to the terminal, or to stdout_fd when that is not -1.
    explicit Terminal(bool stdin_redirected, int stdout_fd = -1) {
        child_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            run_and_report(stdin_redirected, stdout_fd);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }
    bool started() const { return child_ > 0; }

    // Reads what the terminal shows until `text` appears or the time runs out.
    bool read_until(const std::string& text, std::chrono::milliseconds limit = 5000ms) {
        return collect_until(master_, screen, text, limit);
    }

    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // 0 until the report of the program's start has been read.
    pid_t program_pid() const {
        const std::size_t at = screen.find("PID ");
        int pid = 0;
        if (at == std::string::npos || std::sscanf(screen.c_str() + at, "PID %d", &pid) != 1) {
            return 0;
        }
        return pid;
    }

    std::string result() const {
        const std::size_t start = screen.find("RESULT ");
        if (start == std::string::npos) {
            return "";
        }
        return screen.substr(start, screen.find(" END", start) - start);
    }

    std::string screen;

  private:
    int master_ = -1;
    pid_t child_ = -1;
};

struct KeyCase {
    const char* name;
    const char* first;  // typed first
    const char* second; // typed a moment later, as a slow line delivers a key's sequence
    bool stdin_redirected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyWait : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyWait, WaitsForOneKeyAndLeavesTheTerminalAsItWas) {
    const KeyCase& c = GetParam();
    Terminal terminal(c.stdin_redirected);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.read_until("press any key...\r\n"));
    // Still waiting after a while: the program has not ended on its own.
    EXPECT_FALSE(terminal.read_until("RESULT", 400ms));
    terminal.type(c.first);
    std::this_thread::sleep_for(30ms);
    terminal.type(c.second);
    ASSERT_TRUE(terminal.read_until(" END"));
    EXPECT_EQ(terminal.result(), "RESULT exit=0 signal=0 mode=same left=0");
    // Nothing shown between the prompt and the report: the key was not echoed.
    const std::string prompt = "press any key...\r\n";
    const std::size_t prompt_at = terminal.screen.find(prompt);
    ASSERT_NE(prompt_at, std::string::npos);
    const std::size_t prompt_end = prompt_at + prompt.size();
    EXPECT_EQ(terminal.screen.substr(prompt_end, terminal.screen.find("RESULT") - prompt_end), "");
}

const KeyCase key_cases[] = {
    {"letter", "x", "", false},
    {"cursor_key_in_parts", "\x1b", "[A", false},
    {"ctrl_c_is_a_key", "\x03", "", false},
    {"enter", "\r", "", false},
    // More than the key wait reads at once: the rest is dropped, not left for the next reader.
    {"burst_of_forty_bytes", "0123456789abcdefghijklmnopqrstuvwxyzABCD", "", false},
    {"stdin_redirected", "x", "", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyWait, ::testing::ValuesIn(key_cases),
                         [](const ::testing::TestParamInfo<KeyCase>& param) {
                             return std::string(param.param.name);
                         });

// Standard output is a pipe, which the C library buffers fully, while the key wait reads the
// terminal: the whole screen must have reached the pipe before the key is pressed.
TEST(KeyWaitPipedOutput, TheScreenArrivesBeforeTheKey) {
    int screen_pipe[2];
    ASSERT_EQ(pipe(screen_pipe), 0);
    Terminal terminal(false, screen_pipe[1]);
    close(screen_pipe[1]);
    ASSERT_TRUE(terminal.started());
    std::string piped;
    const bool whole_screen = collect_until(screen_pipe[0], piped, "press any key...\n", 5000ms);
    close(screen_pipe[0]);
    ASSERT_TRUE(whole_screen) << "read from the pipe: [" << piped << "]";
    EXPECT_EQ(piped, ondrix_test::usage_screen);
    // Read while the program waits: it has not ended on its own.
    EXPECT_FALSE(terminal.read_until("RESULT", 400ms));
    terminal.type("x");
    ASSERT_TRUE(terminal.read_until(" END"));
    EXPECT_EQ(terminal.result(), "RESULT exit=0 signal=0 mode=same left=0");
}

TEST(KeyWaitSignals, RestoreTheTerminal) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal_number);
        Terminal terminal(false);
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.read_until("press any key...\r\n"));
        std::this_thread::sleep_for(300ms);
        // Never 0 or below: kill would then signal a whole group of processes.
        const pid_t program = terminal.program_pid();
        ASSERT_GT(program, 0);
        ASSERT_EQ(kill(program, signal_number), 0);
        ASSERT_TRUE(terminal.read_until(" END"));
        EXPECT_EQ(terminal.result(),
                  "RESULT exit=-1 signal=" + std::to_string(signal_number) + " mode=same left=0");
    }
}

} // namespace
