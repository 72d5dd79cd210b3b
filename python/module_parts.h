// The parts of the Python module, by concern, each adding its classes and functions to the
// module. The module adds them in this order: a part may take the classes of those before it.
//
// The functions take any object and check it themselves, so their docstrings give the signatures
// rather than pybind11's, which would name every argument a handle: each part turns pybind11's
// signatures off for them. The methods of the record and of Disassembly keep pybind11's.
#pragma once

#include <spc700/tables.h>

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace ondrix_python {

// The decoded record and its names: the enums, Operand, Instruction and Reference, reference_of
// and the name functions.
void add_record(py::module_& module);

// The member of the enum Refusal that add_record adds, for a reason.
py::object refusal_member(spc700::Refusal reason);

// Decoding bytes and images: Image, Disassembly, decode, disassemble and decode_image.
void add_decoding(py::module_& module);

// Sound-file dumps: SoundFile and load_spc. The class Image must be there already.
void add_sound(py::module_& module);

// The machine of the sound CPU: Machine, Run and run.
void add_machine(py::module_& module);

// Adds the listing and the analysis of images and dumps to the module: listing, symbols,
// references, instruction_starts, tables and table_analysis, as functions and as methods of
// Image. The classes Image and SoundFile and the enum Refusal must be there already.
void add_analysis(py::module_& module);

} // namespace ondrix_python
