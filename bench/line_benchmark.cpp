// Lines per second of the line formatter over a 64 KB random image, by column set.
#include "random_image.h"
#include "spc700/spc700.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <span>

namespace {

// Keeps each line observable without a file, so that only the formatting is measured.
class DiscardingListing final : public spc700::BufferedListing<128 * 1024> {
  public:
    DiscardingListing() = default;

  private:
    bool drain(std::span<const char> lines) override {
        // Marks the text pointer as used, so the compiler cannot drop the work that produced it.
        // True reports the block as taken, as ListingFile's drain does after a full write.
        benchmark::DoNotOptimize(lines.data());
        return true;
    }
};

void list_image(benchmark::State& state, bool addr, bool hex, bool rel, bool regs = false) {
    // Built before the timed loop, so generating the image does not count towards the measured
    // time.
    const spc700::SpcRam ram = ondrix_bench::random_image();
    spc700::FormatSettings format;
    format.address_column = addr;
    format.byte_column = hex;
    format.branch_targets = rel;
    format.register_comment = regs;
    // Set once and not reset inside the loop; at 16 bits it can only name an address within the 64
    // KB image.
    std::uint16_t pc = 0x0000;
    DiscardingListing listing;
    std::int64_t lines = 0;
    for (auto _ : state) {
        spc700::disassemble_one(pc, ram, format, listing);
        ++lines;
    }
    // The library divides this count by the measured time, so one item in the reported rate is one
    // formatter call.
    state.SetItemsProcessed(lines);
}

// The reference case: each of the four cases below changes exactly one flag from it.
void all_columns(benchmark::State& state) { list_image(state, true, true, true); }
void no_address_column(benchmark::State& state) { list_image(state, false, true, true); }
void no_byte_column(benchmark::State& state) { list_image(state, true, false, true); }
void stored_displacements(benchmark::State& state) { list_image(state, true, true, false); }
void register_comment(benchmark::State& state) { list_image(state, true, true, true, true); }

BENCHMARK(all_columns);
BENCHMARK(no_address_column);
BENCHMARK(no_byte_column);
BENCHMARK(stored_displacements);
BENCHMARK(register_comment);

} // namespace

BENCHMARK_MAIN();
