// ondrix: lists raw SPC700 machine code, one line per instruction.
#include "cli/cli.h"

#include <csignal>

int main(int argc, char** argv) {
    // Past a file-size limit a write then fails, and is reported, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    return ondrix::run_ondrix(argc, argv);
}
