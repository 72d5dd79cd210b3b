// Fuzzes the machine: any image and saved state, as a dump's or after a reset, with its I/O
// registers or as plain memory, run for a few thousand cycles and 1 KB of it listed with the run.
// The run must end within its cycles, its record must agree with itself, and the listing must be
// written.
#include "fuzz_check.h"
#include "spc700/spc700.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

using ondrix_fuzz::require;

// A listing gathered whole, its lines checked at the end.
class GatheredListing final : public spc700::BufferedListing<spc700::line_capacity> {
  public:
    void check() const {
        require(text_.size() >= 2 && text_.ends_with("\r\n"), "CR LF at the end", text_);
        for (std::size_t at = text_.find('\n'); at != std::string::npos;
             at = text_.find('\n', at + 1)) {
            require(at > 0 && text_[at - 1] == '\r', "CR LF after every line", text_);
        }
    }

  private:
    bool drain(std::span<const char> lines) override {
        text_.append(lines.data(), lines.size());
        return true;
    }
    std::string text_;
};

// The longest instruction, in cycles: a run ends at most this far past its cycles.
constexpr std::uint64_t longest_instruction = 12;

} // namespace

// The first 16 bytes: what the machine is (bit 0 plain memory, bit 1 a dump's state), the
// cycles, pc, a, x, y, psw, sp, control, the DSP address and the timers' targets; the rest is
// the image from pc, and again from 0000 after the top.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) {
        return 0;
    }
    auto image = std::make_unique<spc700::SpcRam>();
    const auto pc = static_cast<std::uint16_t>(data[2] | data[3] << 8);
    for (std::size_t i = 16; i < size; ++i) {
        (*image)[static_cast<std::uint16_t>(pc + i - 16)] = data[i];
    }
    auto machine = std::make_unique<spc700::Machine>(spc700::Machine::after_reset(*image, pc));
    machine->plain_memory = (data[0] & 1) != 0;
    if ((data[0] & 2) != 0) {
        machine->a = data[4];
        machine->x = data[5];
        machine->y = data[6];
        machine->psw = data[7];
        machine->sp = data[8];
        machine->io.control = data[9];
        machine->io.dsp_address = data[10];
        machine->io.timer_target = {data[11], data[12], data[13]};
        machine->io.port_in = {data[14], data[15], data[4], data[5]};
        std::copy(data + 16, data + std::min<std::size_t>(size, 16 + 128), machine->dsp.begin());
    }
    const std::uint64_t cycles = 2048 + std::uint64_t{data[1]} * 32;
    const spc700::RunRecord run = spc700::run_machine_for(*machine, *image, cycles);

    require(run.cycles < cycles + longest_instruction, "no run past its cycles", {});
    require(run.ended != spc700::RunEnd::time || run.cycles >= cycles, "time ends a whole run", {});
    require(run.executed.count() <= run.instructions, "no more starts than instructions", {});
    require(run.data.size() <= spc700::RunRecord::data_capacity, "the record within its room", {});
    require(std::is_sorted(run.data.begin(), run.data.end(),
                           [](const spc700::DataAccess& a, const spc700::DataAccess& b) {
                               return a.address != b.address ? a.address < b.address
                                                             : a.line < b.line;
                           }),
            "data by address then line", {});
    for (const spc700::DataAccess& access : run.data) {
        require(run.data_bytes.contains(access.address), "every data access a data byte", {});
        require(run.executed.contains(access.line), "every data access by an executed line", {});
    }
    for (const spc700::DspAccess& access : run.dsp_writes) {
        require(access.dsp_register < 0x80, "128 DSP registers", {});
        require(run.executed.contains(access.line), "every DSP write by an executed line", {});
    }

    spc700::RunFlowInputs inputs = spc700::run_flow_inputs(run, {}, nullptr);
    const spc700::InstructionStarts starts = spc700::settle_run_starts(
        spc700::find_instruction_starts(*image, inputs.entries, inputs.fenced), run, *image);
    spc700::ListingSettings settings;
    settings.format.register_comment = (data[0] & 4) != 0;
    settings.labels = (data[0] & 8) != 0;
    settings.run = &run;
    GatheredListing listing;
    const spc700::ListingRange range{pc, static_cast<std::uint16_t>(pc + 0x400), true};
    require(spc700::write_listing(*image, range, &starts, settings, listing) && listing.flush(),
            "the listing written", {});
    listing.check();
    return 0;
}
