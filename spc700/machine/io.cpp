// The I/O registers at F0-FF: control, the DSP address and data pair, the four ports and the
// three timers; and the machine's starting states.
#include "bus.h"

#include <algorithm>

namespace spc700 {

namespace detail {

namespace {

constexpr std::uint16_t control_register = 0x00F1;
constexpr std::uint16_t first_port = 0x00F4;
// The targets are FA-FC and the counters FD-FF, so the first counter's address is also the end of
// the target range that write_io tests.
constexpr std::uint16_t first_timer_target = 0x00FA;
constexpr std::uint16_t first_timer_counter = 0x00FD;

constexpr std::uint8_t clear_ports_01 = 0x10;
constexpr std::uint8_t clear_ports_23 = 0x20;

// How many cycles each timer's steps are apart, as a power of 2: 128, 128 and 16.
constexpr std::array<unsigned, 3> timer_period_log2{7, 7, 4};

// Only the low seven bits select a register, which keeps the index within the 128 registers: an
// address of CC selects 4C. Whether bit 7 blocks a write is for write_io to decide.
std::uint8_t selected_dsp_register(const Machine& machine) {
    return static_cast<std::uint8_t>(machine.io.dsp_address & 0x7F);
}

// Every test here compares the new value with the old io.control, so the new one must be stored
// last.
void write_control(Machine& machine, std::uint8_t value) {
    MachineIo& io = machine.io;
    // Bit 2 is timer 2's. When it changes, the current stretch ends, so that the run looks at the
    // timers right after this instruction.
    if (((value ^ io.control) & 0x04) != 0 && machine.recorder != nullptr) {
        machine.recorder->end_stretch();
    }
    for (std::size_t timer = 0; timer < 3; ++timer) {
        const auto bit = static_cast<std::uint8_t>(1u << timer);
        // Only a timer going from stopped to running starts afresh. With control going from 01 to
        // 03, timer 1 is reset and timer 0 keeps its stage and counter.
        if ((value & bit) != 0 && (io.control & bit) == 0) {
            io.timer_stage[timer] = 0;
            io.timer_counter[timer] = 0;
        }
    }
    // This clears what the program reads from the ports; the values it wrote, in port_out, stay.
    if ((value & clear_ports_01) != 0) {
        io.port_in[0] = 0;
        io.port_in[1] = 0;
    }
    if ((value & clear_ports_23) != 0) {
        io.port_in[2] = 0;
        io.port_in[3] = 0;
    }
    io.control = value;
}

} // namespace

// Looks without side effects: no counter is cleared and nothing is recorded, unlike read_io. The
// address must lie in F0-FF, as the last range has no upper test.
std::uint8_t peek_io(const Machine& machine, std::uint16_t address) {
    const MachineIo& io = machine.io;
    if (address == dsp_address_register) {
        return io.dsp_address;
    }
    if (address == dsp_data_register) {
        return machine.dsp[selected_dsp_register(machine)];
    }
    if (address >= first_port && address < first_port + 4) {
        return io.port_in[address - first_port];
    }
    if (address >= first_timer_counter) {
        return io.timer_counter[address - first_timer_counter];
    }
    return 0; // F0, F1, the ports' other half, FA-FC
}

std::uint8_t read_io(Machine& machine, std::uint16_t address, std::uint16_t line) {
    // A driver waits on a timer's counter most of its time: that read comes first.
    if (address >= first_timer_counter) {
        std::uint8_t& counter = machine.io.timer_counter[address - first_timer_counter];
        const std::uint8_t value = counter;
        // Reading takes the count away, so each read gives the periods completed since the last
        // one, modulo 16.
        counter = 0;
        return value;
    }
    if (address == dsp_data_register && machine.recorder != nullptr) {
        machine.recorder->dsp(selected_dsp_register(machine), line, false);
    }
    return peek_io(machine, address);
}

void write_io(Machine& machine, std::uint16_t address, std::uint8_t value, std::uint16_t line) {
    MachineIo& io = machine.io;
    if (address == control_register) {
        write_control(machine, value);
    } else if (address == dsp_address_register) {
        io.dsp_address = value;
    } else if (address == dsp_data_register) {
        // Addresses 80-FF reach a read-only mirror of the registers.
        const bool written = (io.dsp_address & 0x80) == 0;
        if (written) {
            machine.dsp[selected_dsp_register(machine)] = value;
        }
        // A write to the mirror is still recorded as reaching the register, but not as writing it:
        // with address CC, register 4C keeps its value and the line is noted for it.
        if (machine.recorder != nullptr) {
            machine.recorder->dsp(selected_dsp_register(machine), line, written);
        }
    } else if (address >= first_port && address < first_port + 4) {
        // Reads of the same address give port_in, so the program doesn't read back what it wrote
        // here.
        io.port_out[address - first_port] = value;
    } else if (address >= first_timer_target && address < first_timer_counter) {
        io.timer_target[address - first_timer_target] = value;
    }
}

// Advances the running timers from cycle before to machine.cycles. The present control bits and
// targets apply to that whole span, and before must not be later than machine.cycles, or the
// unsigned difference becomes huge.
void step_timers(Machine& machine, std::uint64_t before) {
    MachineIo& io = machine.io;
    for (std::size_t timer = 0; timer < 3; ++timer) {
        if ((io.control & (1u << timer)) == 0) {
            continue;
        }
        const unsigned shift = timer_period_log2[timer];
        // Counts the multiples of the period passed, not the cycles elapsed: from 250 to 260 a
        // period of 128 gives 2 - 1 = 1 step. Spans that follow on from each other therefore lose
        // no step.
        for (std::uint64_t steps = (machine.cycles >> shift) - (before >> shift); steps > 0;
             --steps) {
            // A target of 0 counts 256: the 8-bit stage comes back to 0 after 256 steps.
            if (++io.timer_stage[timer] == io.timer_target[timer]) {
                io.timer_stage[timer] = 0;
                // The counter has four bits: after 15 it returns to 0.
                io.timer_counter[timer] =
                    static_cast<std::uint8_t>((io.timer_counter[timer] + 1) & 0x0F);
            }
        }
    }
}

} // namespace detail

Machine Machine::after_reset(const SpcRam& image, std::uint16_t start) {
    Machine machine;
    machine.ram = image;
    machine.pc = start;
    return machine;
}

Machine Machine::from_sound_file(const SoundFile& sound) {
    Machine machine;
    machine.ram = sound.image;
    machine.pc = sound.pc;
    machine.a = sound.a;
    machine.x = sound.x;
    machine.y = sound.y;
    machine.psw = sound.psw;
    machine.sp = sound.sp;
    machine.dsp = sound.dsp;
    MachineIo& io = machine.io;
    const SpcRam& ram = sound.image;
    // Control is stored directly, not through write_control, so its port clears and timer resets
    // don't act on the saved state.
    io.control = ram[detail::control_register];
    io.dsp_address = ram[detail::dsp_address_register];
    for (std::uint16_t port = 0; port < 4; ++port) {
        io.port_in[port] = ram[static_cast<std::uint16_t>(detail::first_port + port)];
    }
    for (std::uint16_t timer = 0; timer < 3; ++timer) {
        io.timer_target[timer] =
            ram[static_cast<std::uint16_t>(detail::first_timer_target + timer)];
        io.timer_counter[timer] =
            ram[static_cast<std::uint16_t>(detail::first_timer_counter + timer)] & 0x0F;
    }
    return machine;
}

} // namespace spc700
