// The machine's bus as one instruction sees it: its bytes fetched from RAM, its data read and
// written through the I/O registers at F0-FF, and every data access told to an attached run.
#pragma once

#include "../text/register_names.h"
#include "recorder.h"
#include "spc700/machine.h"

#include <cstdint>

namespace spc700::detail {

// A read or a write of F0-FF, with its effects: the DSP pair, the ports, the timers.
std::uint8_t read_io(Machine& machine, std::uint16_t address, std::uint16_t line);
void write_io(Machine& machine, std::uint16_t address, std::uint8_t value, std::uint16_t line);
// The I/O register's value without a read's effects.
std::uint8_t peek_io(const Machine& machine, std::uint16_t address);
// Steps the enabled timers through the cycles from before to the machine's cycles.
void step_timers(Machine& machine, std::uint64_t before);

// Counts an instruction's cycles; the timers, which step every 128 cycles (0 and 1) or every
// 16 (2), are looked at only when such a multiple is passed.
inline void count_cycles(Machine& machine, std::uint32_t spent) {
    const std::uint64_t before = machine.cycles;
    machine.cycles += spent;
    const unsigned enabled = machine.io.control & 0x07u;
    const unsigned shift = (enabled & 0x04u) != 0 ? 4 : 7;
    if (enabled != 0 && (before >> shift) != (machine.cycles >> shift) && !machine.plain_memory) {
        step_timers(machine, before);
    }
}

// Runs the machine until its cycles reach end, it halts, or execution reaches the boot ROM,
// recording each start that it executes in record; recorder is the machine's.
void run_until(Machine& machine, const SpcRam& image, std::uint64_t end, RunRecord& record,
               RunRecorder& recorder);

// One instruction's view of the machine; line is the address of its opcode.
class Bus {
  public:
    Bus(Machine& machine, std::uint16_t line) : m(machine), line_(line) {}

    Machine& m;

    std::uint16_t line() const { return line_; }
    // The instruction's byte at offset from its opcode.
    std::uint8_t fetch(std::uint16_t offset) const {
        return m.ram[static_cast<std::uint16_t>(line_ + offset)];
    }
    std::uint16_t direct_page() const {
        return (m.psw & psw_flag::direct_page) != 0 ? 0x0100 : 0x0000;
    }

    std::uint8_t read(std::uint16_t address) {
        if (m.recorder != nullptr) {
            m.recorder->data(address, line_);
        }
        if (!m.plain_memory && is_io_address(address)) {
            return read_io(m, address, line_);
        }
        return m.ram[address];
    }
    void write(std::uint16_t address, std::uint8_t value) {
        if (m.recorder != nullptr) {
            m.recorder->data(address, line_);
        }
        m.ram[address] = value;
        if (!m.plain_memory && is_io_address(address)) {
            write_io(m, address, value, line_);
        }
    }

    // The stack, in page 1.
    void push(std::uint8_t value) {
        write(static_cast<std::uint16_t>(0x0100 | m.sp), value);
        --m.sp;
    }
    std::uint8_t pop() {
        ++m.sp;
        return read(static_cast<std::uint16_t>(0x0100 | m.sp));
    }

  private:
    std::uint16_t line_;
};

} // namespace spc700::detail
