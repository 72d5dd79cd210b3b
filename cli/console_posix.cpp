// The key wait on POSIX systems: one key from the controlling terminal, in raw mode.
#include "cli/console.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace ondrix {

namespace {

// The signals that may end the process during the wait; each puts the terminal back first.
constexpr std::array<int, 4> ending_signals = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// Shared with the signal handler, which may run at any point of the wait.
int terminal = -1;
termios saved_mode{};

extern "C" void restore_and_end(int signal_number) {
    tcsetattr(terminal, TCSANOW, &saved_mode);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    // Delivered with its default effect as soon as the handler returns.
    raise(signal_number);
}

class SignalGuard {
  public:
    SignalGuard() {
        struct sigaction action {};
        action.sa_handler = restore_and_end;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < ending_signals.size(); ++i) {
            sigaction(ending_signals[i], nullptr, &previous_[i]);
            // A signal the caller chose to ignore (nohup) stays ignored.
            if (previous_[i].sa_handler != SIG_IGN) {
                sigaction(ending_signals[i], &action, nullptr);
            }
        }
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
    ~SignalGuard() {
        for (std::size_t i = 0; i < ending_signals.size(); ++i) {
            sigaction(ending_signals[i], &previous_[i], nullptr);
        }
    }

  private:
    std::array<struct sigaction, ending_signals.size()> previous_{};
};

ssize_t read_retrying(int fd, unsigned char* bytes, std::size_t size) {
    ssize_t count = 0;
    do {
        count = read(fd, bytes, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

void read_one_key(int fd, const termios& raw_mode) {
    std::array<unsigned char, 32> bytes{};
    if (read_retrying(fd, bytes.data(), bytes.size()) <= 0) {
        return;
    }
    // Cursor and function keys send a sequence that starts with ESC and may arrive in parts;
    // take the rest as it comes, until the terminal has been quiet for a tenth of a second.
    if (bytes[0] == 0x1B) {
        termios gathering = raw_mode;
        gathering.c_cc[VMIN] = 0;
        gathering.c_cc[VTIME] = 1;
        if (tcsetattr(fd, TCSANOW, &gathering) == 0) {
            while (read_retrying(fd, bytes.data(), bytes.size()) > 0) {
            }
        }
    }
}

} // namespace

void wait_for_key() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) {
        close(fd);
        return;
    }
    terminal = fd;
    saved_mode = mode;
    {
        const SignalGuard guard;
        // Raw: no line editing, no echo, Ctrl+C and the other control keys arrive as keys.
        termios raw_mode = mode;
        raw_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
        raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT);
        raw_mode.c_cc[VMIN] = 1;
        raw_mode.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &raw_mode) == 0) {
            read_one_key(fd, raw_mode);
        }
        // Flushing drops anything the key left unread, so the next program gets none of it.
        tcsetattr(fd, TCSAFLUSH, &saved_mode);
    }
    terminal = -1;
    close(fd);
}

} // namespace ondrix
