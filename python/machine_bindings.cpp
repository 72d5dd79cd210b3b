// The Python module's machine: the sound CPU over a copy of an image, stepped from Python, and a
// run of it for seconds of sound time with the record of what the run did.
#include "arguments.h"
#include "module_parts.h"
#include "strings.h"

#include <spc700/spc700.h>

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ondrix_python {

namespace {

// The machine of the module: the library's Machine, its RAM a writable buffer.
struct MachineObject {
    // Held by value, so each Python Machine owns its state; the buffer that Python sees as memory
    // points into this member's RAM.
    spc700::Machine machine;
};

// A register's value: 0 to 0xff, ValueError outside, TypeError for anything but an int.
std::uint8_t to_register(py::handle object, const char* name) {
    // The range check comes before the cast, so the narrowing can't drop bits: 256 raises
    // ValueError instead of becoming 0.
    return static_cast<std::uint8_t>(to_integer(object, name, 0, 0xFF, "a byte from 0 to 0xff"));
}

// The arguments come as plain handles, so that to_address and to_register make the conversions: a
// bad one raises an error that names the argument and its range. The defaults of the binding pass
// through the same checks.
MachineObject machine_of_image(py::handle image_object, py::handle pc, py::handle a, py::handle x,
                               py::handle y, py::handle psw, py::handle sp, bool plain_memory) {
    const ImageArgument image(image_object);
    MachineObject object{spc700::Machine::after_reset(image.ram(), to_address(pc, "pc"))};
    spc700::Machine& m = object.machine;
    // Set after the reset, so the arguments replace whatever after_reset left in the registers. An
    // sp that the caller omits is therefore the binding's default of 0xef.
    m.a = to_register(a, "a");
    m.x = to_register(x, "x");
    m.y = to_register(y, "y");
    m.psw = to_register(psw, "psw");
    m.sp = to_register(sp, "sp");
    m.plain_memory = plain_memory;
    return object;
}

// What a run did, as Python objects.
struct RunObject {
    // These members are Python objects, so a RunObject may be made, filled and destroyed only
    // while the GIL is held.
    py::list executed;
    py::dict data;
    py::dict dsp_writes;
    py::dict dsp_reached;
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;
    py::str ended;
    bool data_complete = true;
};

// Appends value to the list under key of groups, made when it is the key's first.
void append_grouped(py::dict& groups, unsigned key, unsigned value) {
    const py::int_ k(key);
    if (!groups.contains(k)) {
        groups[k] = py::list();
    }
    // The cast gives another reference to the list stored in the dict, not a copy, so the append
    // is seen there. Values keep the order of the calls, and repeated ones are kept.
    groups[k].cast<py::list>().append(value);
}

// Turns the record into Python lists and dicts. It needs the GIL, so run_program calls it only
// after the unlocked block has ended.
RunObject to_run_object(const spc700::RunRecord& record) {
    RunObject run;
    // at is 32 bits wide because the search ends at 0x10000: after a hit at 0xffff the next search
    // starts at 0x10000, which a 16-bit counter would wrap to 0, starting over.
    for (std::uint32_t at = record.executed.first_in(0, spc700::spc_ram_size);
         at < spc700::spc_ram_size; at = record.executed.first_in(at + 1, spc700::spc_ram_size)) {
        run.executed.append(at);
    }
    // Every address read or written is a key, also where the record kept none of its lines.
    auto pair = record.data.begin();
    // Walks the marked addresses and the pairs side by side, with pair only moving forward. This
    // needs the pairs in ascending order of address and each pair's address marked in data_bytes;
    // a pair without its mark would hold back all that follow. With 0x10, 0x20 and 0x30 marked and
    // the pairs (0x10, 0x400) and (0x30, 0x500), data becomes 0x10: [0x400], 0x20: [], 0x30:
    // [0x500].
    for (std::uint32_t at = record.data_bytes.first_in(0, spc700::spc_ram_size);
         at < spc700::spc_ram_size; at = record.data_bytes.first_in(at + 1, spc700::spc_ram_size)) {
        py::list lines;
        for (; pair != record.data.end() && pair->address == at; ++pair) {
            lines.append(pair->line);
        }
        run.data[py::int_(at)] = lines;
    }
    for (const spc700::DspAccess& access : record.dsp_writes) {
        append_grouped(run.dsp_writes, access.dsp_register, access.line);
    }
    // Grouped the other way round from the writes: here the line is the key and the registers are
    // the values.
    for (const spc700::DspAccess& access : record.dsp_reached) {
        append_grouped(run.dsp_reached, access.line, access.dsp_register);
    }
    run.instructions = record.instructions;
    run.cycles = record.cycles;
    // The enum value is the index, so run_end_names must keep the order of the enumerators.
    run.ended = to_str(spc700::run_end_names[static_cast<std::size_t>(record.ended)]);
    run.data_complete = record.data_complete;
    return run;
}

// Prepares a machine and a separate image of its starting memory from either kind of program, runs
// them without the GIL, then converts the record.
RunObject run_program(py::handle program, py::handle seconds_object, py::handle pc) {
    const auto seconds = static_cast<std::uint32_t>(
        to_integer(seconds_object, "seconds", 0, 0xFFFF, "seconds from 0 to 65535"));
    std::unique_ptr<spc700::Machine> machine;
    std::unique_ptr<spc700::SpcRam> image = std::make_unique<spc700::SpcRam>();
    if (py::isinstance<SoundFileObject>(program)) {
        const SoundFileObject& file = program.cast<const SoundFileObject&>();
        machine = std::make_unique<spc700::Machine>(spc700::Machine::from_sound_file(file.sound));
        *image = file.sound.image;
        // None leaves the saved pc alone. A pc of 0 is an address like any other and replaces it.
        if (!pc.is_none()) {
            machine->pc = to_address(pc, "pc");
        }
    } else {
        // argument lives only to the end of this branch, and may merely point into a Python Image,
        // so its bytes are copied into image, which lasts through the run.
        const ImageArgument argument(program);
        *image = argument.ram();
        machine = std::make_unique<spc700::Machine>(
            spc700::Machine::after_reset(*image, pc.is_none() ? 0 : to_address(pc, "pc")));
    }
    spc700::RunRecord record;
    {
        // Other Python threads can go on during a long run. Nothing in this block may touch a
        // Python object: the run works on machine, image and record, which belong to this
        // function. The GIL is taken back when the block ends, also when an exception leaves it.
        const py::gil_scoped_release unlocked;
        record = spc700::run_machine(*machine, *image, seconds);
    }
    return to_run_object(record);
}

} // namespace

void add_machine(py::module_& module) {
    // The docstrings give the signatures, as module_parts.h says.
    py::options options;
    // Holds for the definitions that follow, until options is destroyed at the end of this
    // function and the former setting returns.
    options.disable_function_signatures();

    // Assigning a register from Python uses pybind11's own conversion, so a value out of range
    // raises TypeError there, while the constructor raises ValueError.
    py::class_<MachineObject>(module, "Machine", py::buffer_protocol(),
                              "Machine(image, pc=0, a=0, x=0, y=0, psw=0, sp=0xef, "
                              "plain_memory=False) or Machine(sound_file)\n\n"
                              "The sound CPU over a copy of a 64 KB image, as after a reset at pc "
                              "with the registers given, or as a dump saved it. With "
                              "plain_memory, all 64 KB are RAM, as in single-step suites; else "
                              "f0-ff are the I/O registers and timers. Its RAM is memory, a "
                              "writable buffer.")
        .def(py::init([](const SoundFileObject& file) {
                 // This overload has to be registered before the one for images: overloads are
                 // tried in order, and the other takes any object as its image, a SoundFile
                 // included.
                 return MachineObject{spc700::Machine::from_sound_file(file.sound)};
             }),
             py::arg("sound_file"))
        .def(py::init(&machine_of_image), py::arg("image"), py::arg("pc") = 0, py::arg("a") = 0,
             py::arg("x") = 0, py::arg("y") = 0, py::arg("psw") = 0, py::arg("sp") = 0xEF,
             py::arg("plain_memory") = false)
        .def_buffer([](MachineObject& object) {
            // A view of the machine's own bytes, not a copy: a write through it changes what the
            // next step reads, and steps show up in it. A memoryview keeps its Machine alive, so
            // the pointer stays valid.
            return py::buffer_info(&object.machine.ram[std::uint16_t{0}],
                                   static_cast<py::ssize_t>(spc700::spc_ram_size), false);
        })
        .def_property(
            "pc", [](const MachineObject& o) { return o.machine.pc; },
            [](MachineObject& o, std::uint16_t value) { o.machine.pc = value; })
        .def_property(
            "a", [](const MachineObject& o) { return o.machine.a; },
            [](MachineObject& o, std::uint8_t value) { o.machine.a = value; })
        .def_property(
            "x", [](const MachineObject& o) { return o.machine.x; },
            [](MachineObject& o, std::uint8_t value) { o.machine.x = value; })
        .def_property(
            "y", [](const MachineObject& o) { return o.machine.y; },
            [](MachineObject& o, std::uint8_t value) { o.machine.y = value; })
        .def_property(
            "psw", [](const MachineObject& o) { return o.machine.psw; },
            [](MachineObject& o, std::uint8_t value) { o.machine.psw = value; })
        .def_property(
            "sp", [](const MachineObject& o) { return o.machine.sp; },
            [](MachineObject& o, std::uint8_t value) { o.machine.sp = value; })
        .def_property_readonly("memory", [](py::object self) { return py::memoryview(self); })
        .def_property_readonly("dsp",
                               [](const MachineObject& o) {
                                   const auto& dsp = o.machine.dsp;
                                   // A copy, unlike memory: bytes taken before a step keep the old
                                   // register values. The size is passed because the registers may
                                   // hold zeros, which would end a C string.
                                   return py::bytes(reinterpret_cast<const char*>(dsp.data()),
                                                    dsp.size());
                               })
        .def_property_readonly("halted", [](const MachineObject& o) { return o.machine.halted; })
        .def_property_readonly("cycles", [](const MachineObject& o) { return o.machine.cycles; })
        .def(
            "step", [](MachineObject& o) { return o.machine.step(); },
            "step() -> int\n\nExecutes one instruction and returns its cycles; 0 once sleep or "
            "stop has halted the machine.");

    // No constructor is bound, so Python gets a Run only from run. The attributes can't be
    // reassigned, but the lists and dicts in them are ordinary ones that the caller can change.
    py::class_<RunObject>(module, "Run", "What a run of the machine did.")
        .def_readonly("executed", &RunObject::executed, "The instruction starts, ascending.")
        .def_readonly("data", &RunObject::data,
                      "Each address read or written as data: the lines that did, ascending.")
        .def_readonly("dsp_writes", &RunObject::dsp_writes,
                      "Each DSP register written: the writing lines, ascending.")
        .def_readonly("dsp_reached", &RunObject::dsp_reached,
                      "Each line that accessed dspdata: the registers that it reached.")
        .def_readonly("instructions", &RunObject::instructions)
        .def_readonly("cycles", &RunObject::cycles)
        .def_readonly("ended", &RunObject::ended,
                      "Why it ended: 'time', 'sleep', 'stop' or 'boot rom'.")
        .def_readonly("data_complete", &RunObject::data_complete,
                      "False when more pairs of address and line came than the record holds: "
                      "data then lacks some lines, never an address.");
    module.def("run", &run_program, py::arg("image_or_sound_file"), py::arg("seconds"),
               py::arg("pc") = py::none(),
               "run(image_or_sound_file, seconds, pc=None) -> Run\n\n"
               "Plays a 64 KB image from pc (0 when None) as after a reset, or a SoundFile from "
               "its saved state (from pc when given), for seconds of sound time, as -run does.");
}

} // namespace ondrix_python
