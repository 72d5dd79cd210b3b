// Writes the benchmarks' fixed random image to standard output.
#include "random_image.h"

#include <cstdio>

int main() {
    const spc700::SpcRam ram = ondrix_bench::random_image();
    return std::fwrite(ram.data(), 1, ram.size(), stdout) == ram.size() ? 0 : 1;
}
