// Writes the benchmarks' fixed random image to standard output.
#include "random_image.h"

#include <cstdio>

int main() {
    const spc700::SpcRam ram = ondrix_bench::random_image();
    const auto bytes = ram.bytes();
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
