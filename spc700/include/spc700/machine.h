// The sound CPU as a machine that runs: its registers, its 64 KB of RAM, the DSP's register file
// and the I/O registers at F0-FF with their timers; one instruction at a time, or a run over
// seconds of sound time that records what the program did.
#pragma once

#include "spc700/flow.h"
#include "spc700/info.h"
#include "spc700/record.h"
#include "spc700/sound.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace spc700 {

// The processor status word's flags.
namespace psw_flag {
inline constexpr std::uint8_t carry = 0x01;
inline constexpr std::uint8_t zero = 0x02;
inline constexpr std::uint8_t interrupt = 0x04;
inline constexpr std::uint8_t half_carry = 0x08;
inline constexpr std::uint8_t break_ = 0x10;
inline constexpr std::uint8_t direct_page = 0x20; // P: the direct page is page 1, not page 0
inline constexpr std::uint8_t overflow = 0x40;
inline constexpr std::uint8_t negative = 0x80;
} // namespace psw_flag

// The CPU's clock: cycles in one second of sound time.
inline constexpr std::uint32_t cycles_per_second = 1'024'000;

// The I/O registers and the timers, as the program sees them through F0-FF.
struct MachineIo {
    std::uint8_t control = 0x80;            // F1: timer enables (bits 0-2), the boot ROM (bit 7)
    std::uint8_t dsp_address = 0;           // F2: the DSP register that F3 reaches
    std::array<std::uint8_t, 4> port_in{};  // F4-F7 as read: what the other side wrote
    std::array<std::uint8_t, 4> port_out{}; // F4-F7 as written: what the program said
    std::array<std::uint8_t, 3> timer_target{};  // FA-FC; 0 counts 256
    std::array<std::uint8_t, 3> timer_stage{};   // the steps since the counter last moved
    std::array<std::uint8_t, 3> timer_counter{}; // FD-FF, 4 bits each
};

class RunRecorder;

// The machine. All 256 opcodes run with their flags and cycle counts; the direct page is page 0,
// or page 1 while P is set; the stack is page 1; addresses wrap at 16 bits, direct-page ones
// within their page. Outside plain-memory mode, F0-FF are the I/O registers: a read of F0, F1
// or FA-FC gives 0, of F2 the DSP address, of F3 the DSP register that it selects (its low seven
// bits: voices are not synthesised, so that is the last value written or the dump's), of F4-F7
// the port inputs, of FD-FF a timer's counter, which the read clears. Writes go to the RAM
// beneath as well. A write to F1 starts the timers whose bits it sets (clearing their stages and
// counters when they were stopped) and clears the inputs of F4/F5 with bit 4, of F6/F7 with bit
// 5; a write to F3 sets the selected DSP register unless the address's bit 7 is set. Timers 0
// and 1 step every 128 cycles, timer 2 every 16, while enabled, at the end of each instruction;
// a timer whose stage reaches its target moves its 4-bit counter. Only the reads and writes that
// an instruction makes for its operation reach F0-FF: no idle bus cycle does. The boot ROM is
// not part of the machine: its bit is kept, and a run ends where execution reaches FFC0-FFFF
// while it is set.
class Machine {
  public:
    std::uint16_t pc = 0;
    std::uint8_t a = 0, x = 0, y = 0, psw = 0, sp = 0xEF;
    SpcRam ram;
    std::array<std::uint8_t, 128> dsp{};
    MachineIo io;
    // All 64 KB are RAM: F0-FF hold no registers, as in the single-step suites.
    bool plain_memory = false;
    // After sleep or stop: step() executes nothing more.
    bool halted = false;
    // The cycles run since the machine was made; the timers step by it.
    std::uint64_t cycles = 0;

    // The machine after a reset over image, at pc: A, X, Y and PSW zero, SP EF, F1 80 (timers
    // stopped, boot ROM bit set), the DSP registers zero, the ports reading 0.
    static Machine after_reset(const SpcRam& image, std::uint16_t pc);
    // The machine as a dump saved it: its registers, RAM and DSP registers, and its I/O bytes
    // F0-FF: F1 the control, F2 the DSP address, F4-F7 the port inputs, FA-FC the targets and
    // FD-FF the counters.
    static Machine from_sound_file(const SoundFile& sound);

    // Executes the instruction at pc and returns its cycles; 0 on a halted machine. sleep and
    // stop halt it after their cycles.
    std::uint32_t step();

    // The byte at address as an instruction's read sees it, without a read's effects.
    std::uint8_t peek(std::uint16_t address) const;

    // Where an attached run records accesses; nullptr for none.
    RunRecorder* recorder = nullptr;
};

// Why a run ended.
enum class RunEnd : std::uint8_t { time, sleep, stop, boot_rom };
inline constexpr std::array<std::string_view, 4> run_end_names{"time", "sleep", "stop", "boot rom"};
constexpr std::string_view name(RunEnd end) { return run_end_names[static_cast<std::size_t>(end)]; }

// One address that a line (the start of an instruction) read or wrote as data.
struct DataAccess {
    std::uint16_t address = 0;
    std::uint16_t line = 0;
    friend bool operator==(const DataAccess&, const DataAccess&) = default;
};

// One DSP register that a line's access to F3 reached.
struct DspAccess {
    std::uint8_t dsp_register = 0; // 00-7F
    std::uint16_t line = 0;
    friend bool operator==(const DspAccess&, const DspAccess&) = default;
};

// What a run did. Addresses are the image's; a line is the address of an instruction's start.
struct RunRecord {
    RunEnd ended = RunEnd::time;
    std::uint64_t cycles = 0;
    std::uint64_t instructions = 0;
    // Every instruction start executed, and those of them whose opcode byte at the time was the
    // image's.
    InstructionStarts executed;
    InstructionStarts executed_as_image;
    // The bytes of executed instructions: of the image's where it was the image's opcode, else
    // of the one that ran.
    InstructionStarts instruction_bytes;
    // Every address read or written as data.
    InstructionStarts data_bytes;
    // Each address read or written as data with each line that did, by address then line.
    std::vector<DataAccess> data;
    // False when more pairs of address and line came than the record holds (data_capacity):
    // data_bytes is whole, data then lacks some of the lines.
    bool data_complete = true;
    // The DSP registers written, by register then line, and reached through F3 by a line's
    // reads or writes, by line then register. Where more pairs come than the record holds, each
    // register written still has the first line that wrote it.
    std::vector<DspAccess> dsp_writes;
    std::vector<DspAccess> dsp_reached;

    // The whole seconds of sound time that ran.
    std::uint64_t seconds() const { return cycles / cycles_per_second; }
    // The registers that a line's accesses to F3 reached.
    std::vector<std::uint8_t> reached_by(std::uint16_t line) const;
    // The one register that they reached, or -1 where they reached several or the line never
    // accessed F3.
    int only_register_reached(std::uint16_t line) const;

    static constexpr std::size_t data_capacity = std::size_t{3} << 15;
};

// Runs the machine for seconds of sound time (cycles_per_second each): it ends when the next
// instruction would start after that many cycles, after a sleep or a stop, or where execution
// reaches the boot ROM; no program makes it run longer. image is what the listing shows, for
// the starts whose opcode is the image's. The record stays within 1 MiB.
RunRecord run_machine(Machine& machine, const SpcRam& image, std::uint32_t seconds);

// The same over a number of cycles.
RunRecord run_machine_for(Machine& machine, const SpcRam& image, std::uint64_t cycles);

// What a run gives the flow analysis. Its starts whose opcode was the image's are entry points;
// the bytes that it read or wrote as data and that no executed instruction holds are fenced, as
// are the static fences given (a dump's directory, samples and echo buffer) except where an
// executed instruction lies; the user's ranges of info, when given, are fenced by neither.
struct RunFlowInputs {
    std::vector<std::uint16_t> entries;
    std::vector<AddressRange> fenced;
    // Of the fenced bytes, those that only the run's data fences: where a table that the
    // program reads through may lie all the same.
    std::vector<AddressRange> read_as_data;
};
RunFlowInputs run_flow_inputs(const RunRecord& run, std::span<const AddressRange> fenced,
                              const Info* info);

// The starts that the flow found from a run's inputs, where the run wins: a start that the
// static rules found and whose bytes overlap an instruction that the run executed from the
// image's opcode, without being its start, is dropped.
InstructionStarts settle_run_starts(const InstructionStarts& starts, const RunRecord& run,
                                    const SpcRam& image);

} // namespace spc700
