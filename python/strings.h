// The strings that more than one part of the Python module gives back: a str from the library's
// names, a number as the listing writes it.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace ondrix_python {

inline py::str to_str(std::string_view text) { return py::str(text.data(), text.size()); }

// A number as the listing writes it: lower-case hexadecimal, digits digits at least.
inline std::string hex_number(unsigned value, int digits) {
    std::array<char, 8> text{};
    const int size = std::snprintf(text.data(), text.size(), "%0*x", digits, value);
    return std::string(text.data(), static_cast<std::size_t>(size));
}

} // namespace ondrix_python
