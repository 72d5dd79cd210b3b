// The Python module's decoding: an instruction from bytes or an image, the instructions from an
// address on as an iterator, and Image, the 64 KB image held once that they read in place.
#include "arguments.h"
#include "module_parts.h"
#include "strings.h"

#include <spc700/spc700.h>

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>

namespace ondrix_python {

namespace {

// ---------------------------------------------------------------------------------------------
// Decoding

spc700::Instruction decode_bytes(py::handle data, py::handle address_object) {
    const std::uint16_t address = to_address(address_object, "address");
    const ByteArgument argument(data, "data");
    const std::span<const std::uint8_t> bytes = argument.bytes();
    spc700::Instruction instruction;
    if (spc700::decode(bytes, address, instruction) == spc700::DecodeStatus::ok) {
        return instruction;
    }
    if (bytes.empty()) {
        throw py::value_error("the bytes end before the instruction does: there are none");
    }
    // The opcode alone says how long the instruction is.
    const std::array<std::uint8_t, 3> padded{bytes[0]};
    spc700::decode(padded, address, instruction);
    throw py::value_error("the bytes end before the instruction does: opcode " +
                          hex_number(bytes[0], 2) + " takes " + std::to_string(instruction.length) +
                          " bytes, " + std::to_string(bytes.size()) + " given");
}

spc700::Instruction decode_image(py::handle image_object, py::handle address_object) {
    const std::uint16_t address = to_address(address_object, "address");
    const ImageArgument image(image_object);
    return spc700::decode(image.ram(), address);
}

// The instructions from an address on, as the library's instruction range decodes them one at a
// time as they are asked for, from a buffer or an Image: at most count of them. They end by the
// listing's stop rule (a stop of 0, None or 0x10000 is the top of memory), and in a buffer
// before one that its end cuts short.
class Disassembly {
  public:
    // From the bytes of data, data[0] at address.
    Disassembly(py::handle data, py::handle address, py::handle count, py::handle stop)
        : buffer_(std::make_unique<ByteArgument>(data, "data")),
          listing_range_(to_range(address, stop)), instructions_(buffer_->bytes(), listing_range_) {
        start(count);
    }
    // From the image, which owner holds.
    Disassembly(py::object owner, const Image& image, py::handle address, py::handle count,
                py::handle stop)
        : image_owner_(std::move(owner)), listing_range_(to_range(address, stop)),
          instructions_(image.ram, listing_range_) {
        start(count);
    }

    spc700::Instruction next() {
        if (finished_) {
            throw py::stop_iteration();
        }
        // Each instruction is decoded when it is asked for, the first one too.
        if (started_) {
            ++at_;
        } else {
            at_ = instructions_.begin();
            started_ = true;
        }
        if (at_ == std::default_sentinel || remaining_ == 0) {
            finish();
            throw py::stop_iteration();
        }
        if (remaining_ > 0) {
            --remaining_;
        }
        const spc700::Instruction instruction = *at_;
        // The last one: the buffer is let go at once.
        const bool buffer_read =
            buffer_ != nullptr &&
            static_cast<std::size_t>(instruction.address + instruction.length -
                                     listing_range_.pc) >= buffer_->bytes().size();
        if (listing_range_.ends_after(instruction.address, instruction.next_address()) ||
            buffer_read) {
            finish();
        }
        return instruction;
    }

  private:
    static spc700::ListingRange to_range(py::handle address, py::handle stop) {
        spc700::ListingRange range;
        range.pc = to_address(address, "address");
        if (!stop.is_none()) {
            // The top of memory, 0x10000, is the stop of 0 that stands for it.
            range.stop = static_cast<std::uint16_t>(
                to_integer(stop, "stop", 0, spc700::spc_ram_size,
                           "an address from 0x0000 to 0x10000, the top of memory"));
        }
        return range;
    }

    void start(py::handle count) {
        if (!count.is_none()) {
            remaining_ =
                to_integer(count, "count", 0, std::numeric_limits<long long>::max(), "0 or more");
        }
        if (buffer_ != nullptr && buffer_->bytes().empty()) {
            finish();
        }
    }

    // Lets go of the buffer as soon as nothing more is read from it.
    void finish() {
        finished_ = true;
        at_ = {};
        buffer_.reset();
    }

    std::unique_ptr<ByteArgument> buffer_;
    py::object image_owner_;
    spc700::ListingRange listing_range_;
    spc700::InstructionRange instructions_;
    spc700::InstructionRange::iterator at_;
    long long remaining_ = -1; // no limit while negative
    bool started_ = false;     // the instruction at at_ has been returned
    bool finished_ = false;
};

} // namespace

void add_decoding(py::module_& module) {
    py::class_<Disassembly>(module, "Disassembly",
                            "An iterator over instructions, decoded as they are asked for.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &Disassembly::next);

    // The docstrings give the signatures, as module_parts.h says.
    py::options options;
    options.disable_function_signatures();

    py::class_<Image>(module, "Image", py::buffer_protocol(),
                      "Image(data: bytes-like of 65536 bytes)\n\n"
                      "A 64 KB image, copied once from data; decoding and listing read it in "
                      "place. It does not change; its bytes are a read-only buffer.")
        .def(py::init([](py::handle data) {
                 auto image = std::make_unique<Image>();
                 copy_image(data, "data", image->ram);
                 return image;
             }),
             py::arg("data"))
        .def_buffer([](Image& image) {
            const std::span<const std::uint8_t> bytes = image.ram.bytes();
            return py::buffer_info(const_cast<std::uint8_t*>(bytes.data()),
                                   static_cast<py::ssize_t>(bytes.size()), true);
        })
        .def("__len__", [](const Image&) { return spc700::spc_ram_size; })
        .def("decode", &decode_image, py::arg("address"),
             "decode(address: int) -> Instruction\n\n"
             "The instruction at address, as decode_image gives it.")
        .def(
            "disassemble",
            [](py::object self, py::handle address, py::handle count, py::handle stop) {
                const Image& image = self.cast<const Image&>();
                return Disassembly(std::move(self), image, address, count, stop);
            },
            py::arg("address"), py::arg("count") = py::none(), py::arg("stop") = py::none(),
            "disassemble(address: int, count=None, stop=None) -> iterator of Instruction\n\n"
            "The instructions from address on, decoded as they are asked for: at most count, "
            "ending after the first after which the address is at or above stop (0, None or "
            "0x10000: the top of memory, as in listing) and, in any case, after the one that "
            "reaches the top of memory.");

    module.def("decode", &decode_bytes, py::arg("data"), py::arg("address"),
               "decode(data: bytes-like, address: int) -> Instruction\n\n"
               "Decodes the instruction that data starts with, as if at address. tcall and brk "
               "name their vector but have no target. ValueError when the bytes end before the "
               "instruction does.");
    module.def(
        "disassemble",
        [](py::handle data, py::handle address, py::handle count, py::handle stop) {
            return Disassembly(data, address, count, stop);
        },
        py::arg("data"), py::arg("address"), py::arg("count") = py::none(),
        py::arg("stop") = py::none(),
        "disassemble(data: bytes-like, address: int, count=None, stop=None) "
        "-> iterator of Instruction\n\n"
        "The instructions in data, data[0] at address, decoded as they are asked for: at most "
        "count, ending after the first after which the address is at or above stop (0, None or "
        "0x10000: the top of memory, as in listing) or that reaches the top of memory, and "
        "before one that the end of data cuts short. data is held, not copied, until the end.");
    module.def("decode_image", &decode_image, py::arg("image"), py::arg("address"),
               "decode_image(image: Image or bytes-like, address: int) -> Instruction\n\n"
               "Decodes the instruction at address of a 64 KB image. Bytes past ffff come from "
               "the start of the image; the vectors of tcall and brk are read from it. A "
               "bytes-like image is copied for each call; an Image is not.");
}

} // namespace ondrix_python
