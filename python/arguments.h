// What the parts of the Python module share: the arguments that they read, and the objects
// that more than one of them makes or takes (an image, a dump).
#pragma once

#include <spc700/spc700.h>

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace py = pybind11;

namespace ondrix_python {

inline std::string type_name(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

// An integer from any object that Python takes as one, within first to last: ValueError outside
// them, with what must hold; anything else, TypeError.
inline long long to_integer(py::handle object, const char* name, long long first, long long last,
                            const char* range, const char* type = "an int") {
    PyObject* const number = PyNumber_Index(object.ptr());
    if (number == nullptr) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be " + type + ", not '" +
                             type_name(object) + "'");
    }
    const auto held = py::reinterpret_steal<py::object>(number);
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(held.ptr(), &overflow);
    if (overflow != 0 || value < first || value > last) {
        std::string message = std::string(name) + " must be " + range;
        if (overflow == 0) {
            message += ", not " + std::to_string(value);
        }
        throw py::value_error(message);
    }
    return value;
}

// An address: 0000 to FFFF.
inline std::uint16_t to_address(py::handle object, const char* name) {
    return static_cast<std::uint16_t>(
        to_integer(object, name, 0, 0xFFFF, "an address from 0x0000 to 0xffff", "an int address"));
}

// The bytes of a bytes-like object (bytes, bytearray, a contiguous memoryview, ...), held for as
// long as they are read.
class ByteArgument {
  public:
    ByteArgument(py::handle object, const char* name) {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
            PyErr_Clear();
            throw py::type_error(std::string(name) +
                                 " must be a contiguous bytes-like object (bytes, bytearray, "
                                 "memoryview), not '" +
                                 type_name(object) + "'");
        }
    }
    ByteArgument(const ByteArgument&) = delete;
    ByteArgument& operator=(const ByteArgument&) = delete;
    ~ByteArgument() { PyBuffer_Release(&view_); }

    std::span<const std::uint8_t> bytes() const {
        return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

  private:
    Py_buffer view_{};
};

// A 64 KB image held once: the bytes it is made from are copied at its construction, and
// everything that reads an image reads it in place. Nothing changes it after.
struct Image {
    spc700::SpcRam ram;
};

// Copies a bytes-like object of exactly 64 KB into ram.
inline void copy_image(py::handle object, const char* name, spc700::SpcRam& ram) {
    const ByteArgument argument(object, name);
    const std::span<const std::uint8_t> bytes = argument.bytes();
    if (bytes.size() != spc700::spc_ram_size) {
        throw py::value_error(std::string(name) + " must hold exactly 65536 bytes, not " +
                              std::to_string(bytes.size()));
    }
    std::copy(bytes.begin(), bytes.end(), ram.room_from(0x0000).begin());
}

// The image that a function reads: an Image in place, or a copy of the 64 KB of a bytes-like
// object. The Image stays alive while its argument does.
class ImageArgument {
  public:
    explicit ImageArgument(py::handle object) {
        if (py::isinstance<Image>(object)) {
            ram_ = &object.cast<const Image&>().ram;
        } else {
            copy_ = std::make_unique<spc700::SpcRam>();
            copy_image(object, "image", *copy_);
            ram_ = copy_.get();
        }
    }
    const spc700::SpcRam& ram() const { return *ram_; }

  private:
    std::unique_ptr<spc700::SpcRam> copy_;
    const spc700::SpcRam* ram_ = nullptr;
};

inline std::vector<std::uint16_t> to_addresses(py::handle object) {
    if (!py::isinstance<py::iterable>(object)) {
        throw py::type_error("entries must be an iterable of addresses, not '" + type_name(object) +
                             "'");
    }
    std::vector<std::uint16_t> addresses;
    for (const py::handle entry : py::reinterpret_borrow<py::iterable>(object)) {
        addresses.push_back(to_address(entry, "each entry"));
    }
    return addresses;
}

// A dump as the library reads it, with its image as an Image of its own.
struct SoundFileObject {
    spc700::SoundFile sound;
    py::object image;
};

} // namespace ondrix_python
