// ondrix: lists raw SPC700 machine code, one line per instruction.
#include "cli/cli.h"

int main(int argc, char** argv) { return ondrix::run_ondrix(argc, argv); }
