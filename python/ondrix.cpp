// The Python module ondrix: the decoder library for scripts that work through many images. Its
// parts, by concern: record_bindings.cpp the decoded record and its names, decode_bindings.cpp
// decoding and Image, sound_bindings.cpp dumps, machine_bindings.cpp the machine and its run,
// analysis_bindings.cpp the listing and the analysis.
#include "module_parts.h"

#include <pybind11/pybind11.h>

PYBIND11_MODULE(ondrix, module) {
    module.doc() = "The SPC700 decoder of ondrix: decoded instructions, listings and the flow "
                   "analysis of 64 KB images.";
    module.attr("__version__") = ONDRIX_VERSION;
    ondrix_python::add_record(module);
    ondrix_python::add_decoding(module);
    ondrix_python::add_sound(module);
    ondrix_python::add_machine(module);
    ondrix_python::add_analysis(module);
}
