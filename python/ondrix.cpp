// The Python module ondrix: the decoded record, decoding, the listing and the flow analysis of
// the decoder library, for scripts that work through many images.
#include <spc700/spc700.h>

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------------------------------------
// The enums: Python enum.Enum classes with a str mixin, so that a member compares equal to its
// name. A C++ `none` has no member; Python gives None in its place.

// The names of an enum's enumerators, in the order of their values.
constexpr std::array<std::string_view, 9> operand_kind_names{
    "none",       "cpu_register", "immediate",   "direct_page", "absolute",
    "memory_bit", "relative",     "page_offset", "table_index"};
constexpr std::array<std::string_view, 8> register_names{"none", "a",  "x",   "y",
                                                         "ya",   "sp", "psw", "c"};
constexpr std::array<std::string_view, 3> index_names{"none", "x", "y"};
constexpr std::array<std::string_view, 4> indirection_names{"none", "indirect", "indexed_indirect",
                                                            "indirect_indexed"};
constexpr std::array<std::string_view, 11> flow_class_names{
    "falls_through", "conditional_branch", "always_branch", "jump",           "indirect_jump",
    "call",          "page_call",          "table_call",    "software_break", "subroutine_return",
    "halt"};

static_assert(static_cast<std::size_t>(spc700::OperandKind::table_index) + 1 ==
              operand_kind_names.size());
static_assert(static_cast<std::size_t>(spc700::Register::c) + 1 == register_names.size());
static_assert(static_cast<std::size_t>(spc700::Index::y) + 1 == index_names.size());
static_assert(static_cast<std::size_t>(spc700::Indirection::indirect_indexed) + 1 ==
              indirection_names.size());
static_assert(static_cast<std::size_t>(spc700::FlowClass::halt) + 1 == flow_class_names.size());

// Each enum's members indexed by the C++ value, None for `none`.
struct EnumMembers {
    py::tuple operand_kind;
    py::tuple cpu_register;
    py::tuple index;
    py::tuple indirection;
    py::tuple flow;
};

// Made at import and never destroyed: records may be converted until the interpreter ends, and
// Python objects must not be released after it has.
EnumMembers* enum_members = nullptr;

template <std::size_t Count>
py::tuple add_enum(py::module_& module, const char* name,
                   const std::array<std::string_view, Count>& names) {
    py::list members;
    for (const std::string_view member : names) {
        if (member != "none") {
            members.append(py::make_tuple(py::str(member.data(), member.size()),
                                          py::str(member.data(), member.size())));
        }
    }
    const py::object enum_class = py::module_::import("enum").attr("Enum")(
        name, members, py::arg("module") = module.attr("__name__"),
        py::arg("type") = py::module_::import("builtins").attr("str"));
    module.add_object(name, enum_class);

    py::tuple by_value(Count);
    for (std::size_t value = 0; value < Count; ++value) {
        const std::string_view member = names[value];
        by_value[value] = member == "none"
                              ? py::object(py::none())
                              : py::object(enum_class.attr(py::str(member.data(), member.size())));
    }
    return by_value;
}

template <typename Enum> py::object member_of(const py::tuple& members, Enum value) {
    return members[static_cast<std::size_t>(value)];
}

// ---------------------------------------------------------------------------------------------
// Arguments

std::string type_name(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

// An address from any integer: 0000 to FFFF, or ValueError; anything else, TypeError.
std::uint16_t to_address(py::handle object, const char* name) {
    PyObject* const number = PyNumber_Index(object.ptr());
    if (number == nullptr) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be an int address, not '" +
                             type_name(object) + "'");
    }
    const auto held = py::reinterpret_steal<py::object>(number);
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(held.ptr(), &overflow);
    if (overflow != 0 || value < 0 || value > 0xFFFF) {
        std::string message = std::string(name) + " must be an address from 0x0000 to 0xffff";
        if (overflow == 0) {
            message += ", not " + std::to_string(value);
        }
        throw py::value_error(message);
    }
    return static_cast<std::uint16_t>(value);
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

// A 64 KB image, copied out of a bytes-like object of exactly that size.
std::unique_ptr<spc700::SpcRam> to_image(py::handle object) {
    const ByteArgument argument(object, "image");
    const std::span<const std::uint8_t> bytes = argument.bytes();
    if (bytes.size() != spc700::spc_ram_size) {
        throw py::value_error("image must hold exactly 65536 bytes, not " +
                              std::to_string(bytes.size()));
    }
    auto ram = std::make_unique<spc700::SpcRam>();
    std::copy(bytes.begin(), bytes.end(), ram->room_from(0x0000).begin());
    return ram;
}

std::vector<std::uint16_t> to_addresses(py::handle object) {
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

// ---------------------------------------------------------------------------------------------
// The record

py::bytes instruction_bytes(const spc700::Instruction& instruction) {
    return {reinterpret_cast<const char*>(instruction.bytes.data()), instruction.length};
}

bool goes_through_vector(spc700::FlowClass flow) {
    return flow == spc700::FlowClass::table_call || flow == spc700::FlowClass::software_break;
}

// The listing's instruction text: no columns, no CR LF.
std::string instruction_text(const spc700::Instruction& instruction) {
    spc700::FormatSettings format;
    format.address_column = false;
    format.byte_column = false;
    spc700::LineBuffer line;
    const std::size_t size = spc700::format_line(line, instruction, format);
    return std::string(line.data(), size - 2);
}

bool same_record(const spc700::Instruction& left, const spc700::Instruction& right) {
    const auto left_bytes = std::span(left.bytes).first(left.length);
    const auto right_bytes = std::span(right.bytes).first(right.length);
    const auto left_operands = left.operand_list();
    const auto right_operands = right.operand_list();
    return left.address == right.address && left.opcode == right.opcode &&
           std::equal(left_bytes.begin(), left_bytes.end(), right_bytes.begin(),
                      right_bytes.end()) &&
           left.mnemonic == right.mnemonic &&
           std::equal(left_operands.begin(), left_operands.end(), right_operands.begin(),
                      right_operands.end()) &&
           left.flow == right.flow && left.has_target == right.has_target &&
           (!left.has_target || left.target == right.target) && left.vector == right.vector;
}

// A number as the listing writes it: lower-case hexadecimal, digits digits at least.
std::string hex_number(unsigned value, int digits) {
    std::array<char, 8> text{};
    const int size = std::snprintf(text.data(), text.size(), "%0*x", digits, value);
    return std::string(text.data(), static_cast<std::size_t>(size));
}

std::string operand_repr(const spc700::Operand& operand) {
    const std::string_view kind = operand_kind_names[static_cast<std::size_t>(operand.kind)];
    std::string text = "<Operand " + std::string(kind);
    if (operand.kind == spc700::OperandKind::cpu_register) {
        text += " " + std::string(register_names[static_cast<std::size_t>(operand.cpu_register)]);
    } else if (operand.kind != spc700::OperandKind::none) {
        text += " value=0x" + hex_number(operand.value, 1);
    }
    if (operand.index != spc700::Index::none) {
        text += " index=" + std::string(index_names[static_cast<std::size_t>(operand.index)]);
    }
    if (operand.indirection != spc700::Indirection::none) {
        text += " indirection=" +
                std::string(indirection_names[static_cast<std::size_t>(operand.indirection)]);
    }
    if (operand.post_increment) {
        text += " post_increment";
    }
    if (operand.kind == spc700::OperandKind::memory_bit) {
        text += " bit=" + std::to_string(operand.bit);
    }
    if (operand.inverted) {
        text += " inverted";
    }
    if (operand.kind == spc700::OperandKind::relative) {
        text += " displacement=" + std::to_string(operand.displacement);
    }
    return text + ">";
}

// ---------------------------------------------------------------------------------------------
// The functions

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

spc700::Instruction decode_image(py::handle image, py::handle address_object) {
    const std::uint16_t address = to_address(address_object, "address");
    return spc700::decode(*to_image(image), address);
}

// A listing gathered into a string.
class StringListing final : public spc700::BufferedListing<16 * 1024> {
  public:
    std::string lines;

  private:
    bool drain(std::span<const char> drained) override {
        lines.append(drained.data(), drained.size());
        return true;
    }
};

py::str listing(py::handle image_object, py::handle pc, py::handle stop, bool branch_targets,
                bool address_column, bool byte_column, bool register_comment, bool labels,
                bool asar, py::handle entries_object) {
    const std::unique_ptr<spc700::SpcRam> image = to_image(image_object);
    const spc700::ListingRange range{to_address(pc, "pc"), to_address(stop, "stop")};
    spc700::FormatSettings format;
    format.branch_targets = branch_targets;
    format.address_column = address_column;
    format.byte_column = byte_column;
    format.register_comment = register_comment;
    format.labels = labels;
    format.asar = asar;
    const bool follow = !entries_object.is_none();
    const std::vector<std::uint16_t> entries =
        follow ? to_addresses(entries_object) : std::vector<std::uint16_t>{};

    StringListing stream;
    {
        const py::gil_scoped_release unlocked;
        std::unique_ptr<spc700::InstructionStarts> starts;
        if (follow) {
            starts = std::make_unique<spc700::InstructionStarts>(
                spc700::find_instruction_starts(*image, entries));
        }
        spc700::write_listing(*image, range, starts.get(), format, stream);
        stream.flush();
    }
    return py::str(stream.lines);
}

py::set instruction_starts(py::handle image_object, py::handle entries_object) {
    const std::unique_ptr<spc700::SpcRam> image = to_image(image_object);
    const std::vector<std::uint16_t> entries = to_addresses(entries_object);
    auto starts = std::make_unique<spc700::InstructionStarts>();
    {
        const py::gil_scoped_release unlocked;
        *starts = spc700::find_instruction_starts(*image, entries);
    }
    py::set addresses;
    for (std::uint32_t address = starts->first_in(0, spc700::spc_ram_size);
         address < spc700::spc_ram_size;
         address = starts->first_in(address + 1, spc700::spc_ram_size)) {
        addresses.add(address);
    }
    return addresses;
}

} // namespace

PYBIND11_MODULE(ondrix, module) {
    module.doc() = "The SPC700 decoder of ondrix: decoded instructions, listings and the flow "
                   "analysis of 64 KB images.";
    module.attr("__version__") = ONDRIX_VERSION;

    enum_members = new EnumMembers{add_enum(module, "OperandKind", operand_kind_names),
                                   add_enum(module, "Register", register_names),
                                   add_enum(module, "Index", index_names),
                                   add_enum(module, "Indirection", indirection_names),
                                   add_enum(module, "FlowClass", flow_class_names)};

    py::class_<spc700::Operand>(module, "Operand",
                                "One operand of an instruction's text, in text order.")
        .def_property_readonly("kind",
                               [](const spc700::Operand& operand) {
                                   return member_of(enum_members->operand_kind, operand.kind);
                               })
        .def_property_readonly(
            "cpu_register",
            [](const spc700::Operand& operand) {
                return member_of(enum_members->cpu_register, operand.cpu_register);
            },
            "The register, for a cpu_register operand; None otherwise.")
        .def_property_readonly(
            "index",
            [](const spc700::Operand& operand) {
                return member_of(enum_members->index, operand.index);
            },
            "The register that indexes the address (\"$12+x\"), or None.")
        .def_property_readonly(
            "indirection",
            [](const spc700::Operand& operand) {
                return member_of(enum_members->indirection, operand.indirection);
            },
            "Whether and how the address is read for the address used, or None.")
        .def_readonly("post_increment", &spc700::Operand::post_increment,
                      "\"(x)+\": x moves past the byte after the access.")
        .def_readonly("inverted", &spc700::Operand::inverted,
                      "A memory bit taken as its complement (\"!($1234,5)\").")
        .def_readonly("value", &spc700::Operand::value,
                      "The immediate, the address, the page offset, the memory bit's 13-bit "
                      "address, a branch's target or tcall's n; 0 for a register.")
        .def_readonly("bit", &spc700::Operand::bit, "A memory bit's number, 0 to 7.")
        .def_readonly("displacement", &spc700::Operand::displacement,
                      "A branch's displacement as stored, -128 to 127.")
        // As an operator, a comparison with anything else gives NotImplemented, so == is False.
        .def(
            "__eq__",
            [](const spc700::Operand& left, const spc700::Operand& right) { return left == right; },
            py::is_operator())
        .def("__hash__",
             [](const spc700::Operand& operand) {
                 return py::hash(py::make_tuple(
                     static_cast<int>(operand.kind), static_cast<int>(operand.cpu_register),
                     static_cast<int>(operand.index), static_cast<int>(operand.indirection),
                     operand.post_increment, operand.inverted, operand.value, operand.bit,
                     operand.displacement));
             })
        .def("__repr__", &operand_repr);

    py::class_<spc700::Instruction>(module, "Instruction", "One decoded SPC700 instruction.")
        .def_readonly("address", &spc700::Instruction::address)
        .def_readonly("opcode", &spc700::Instruction::opcode)
        .def_readonly("length", &spc700::Instruction::length, "1 to 3 bytes.")
        .def_property_readonly("bytes", &instruction_bytes, "The instruction's bytes.")
        .def_property_readonly(
            "mnemonic",
            [](const spc700::Instruction& instruction) {
                return py::str(instruction.mnemonic.data(), instruction.mnemonic.size());
            },
            "As the listing spells it: \"mov\", \"bbs0\", \"tcall\".")
        .def_property_readonly(
            "operands",
            [](const spc700::Instruction& instruction) {
                const auto operands = instruction.operand_list();
                py::tuple tuple(operands.size());
                for (std::size_t i = 0; i < operands.size(); ++i) {
                    tuple[i] = py::cast(operands[i]);
                }
                return tuple;
            },
            "Every operand that the text shows, registers included, in text order.")
        .def_property_readonly(
            "flow",
            [](const spc700::Instruction& instruction) {
                return member_of(enum_members->flow, instruction.flow);
            },
            "Where the program goes after the instruction.")
        .def_property_readonly(
            "target",
            [](const spc700::Instruction& instruction) -> py::object {
                if (!instruction.has_target) {
                    return py::none();
                }
                return py::int_(instruction.target);
            },
            "Where the flow goes, when the instruction names it; None otherwise.")
        .def_property_readonly(
            "vector",
            [](const spc700::Instruction& instruction) -> py::object {
                if (!goes_through_vector(instruction.flow)) {
                    return py::none();
                }
                return py::int_(instruction.vector);
            },
            "tcall and brk: the address of the vector word; None otherwise.")
        .def_property_readonly("next_address", &spc700::Instruction::next_address,
                               "The address after the instruction, wrapped at 16 bits.")
        .def_property_readonly("text", &instruction_text,
                               "The listing's instruction text, without columns: "
                               "\"mov   a,#$12\".")
        .def("__eq__", &same_record, py::is_operator())
        .def("__hash__",
             [](const spc700::Instruction& instruction) {
                 return py::hash(
                     py::make_tuple(instruction.address, instruction_bytes(instruction)));
             })
        .def("__repr__", [](const spc700::Instruction& instruction) {
            return "<Instruction " + hex_number(instruction.address, 4) + ": " +
                   instruction_text(instruction) + ">";
        });

    // The functions take any object and check it themselves, so their docstrings give the
    // signatures rather than pybind11's, which would name every argument a handle.
    py::options options;
    options.disable_function_signatures();
    module.def("decode", &decode_bytes, py::arg("data"), py::arg("address"),
               "decode(data: bytes-like, address: int) -> Instruction\n\n"
               "Decodes the instruction that data starts with, as if at address. tcall and brk "
               "name their vector but have no target. ValueError when the bytes end before the "
               "instruction does.");
    module.def("decode_image", &decode_image, py::arg("image"), py::arg("address"),
               "decode_image(image: bytes-like, address: int) -> Instruction\n\n"
               "Decodes the instruction at address of a 64 KB image. Bytes past ffff come from "
               "the start of the image; the vectors of tcall and brk are read from it.");
    module.def("listing", &listing, py::arg("image"), py::arg("pc") = 0, py::arg("stop") = 0,
               py::kw_only(), py::arg("branch_targets") = true, py::arg("address_column") = true,
               py::arg("byte_column") = true, py::arg("register_comment") = false,
               py::arg("labels") = false, py::arg("asar") = false, py::arg("entries") = py::none(),
               "listing(image, pc=0, stop=0, *, branch_targets=True, address_column=True, "
               "byte_column=True, register_comment=False, labels=False, asar=False, "
               "entries=None) -> str\n\n"
               "The listing of a 64 KB image as the program writes it, CR LF included: from pc "
               "until the first line after which the address is at or above stop, or a line "
               "that reaches the top of memory; a stop of 0 is the top of memory. Given "
               "entries, an iterable of addresses, the program is followed from them first and "
               "what it does not reach is listed as data.");
    module.def("instruction_starts", &instruction_starts, py::arg("image"), py::arg("entries"),
               "instruction_starts(image: bytes-like, entries: iterable of int) -> set[int]\n\n"
               "The addresses at which instructions start when the program of a 64 KB image is "
               "followed from entries.");
}
