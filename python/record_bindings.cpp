// The Python module's decoded record: the enums made from the library's name tables, Operand,
// Instruction and Reference, the reference of an instruction, and the names of mnemonics,
// registers, I/O registers and DSP registers, and the texts of the refusals of tables.
#include "arguments.h"
#include "module_parts.h"
#include "strings.h"

#include <spc700/spc700.h>

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix_python {

namespace {

// ---------------------------------------------------------------------------------------------
// The enums: Python enum.Enum classes with a str mixin, so that a member compares equal to its
// name, made from the C++ name tables. A C++ `none` has no member; Python gives None in its
// place. A name that is a Python keyword ("and", "or") names its member with an underscore
// after it, as in C++, and stays the member's value.

// Each enum's members indexed by the C++ value, None for `none`.
struct EnumMembers {
    // The class objects are kept only for the enums that Python may pass in as an argument,
    // mnemonic, register and refusal, because enum_value needs the class for its isinstance test.
    // The tuples serve the other direction, from a C++ value to its member, through member_of.
    py::object mnemonic_class;
    py::tuple mnemonic;
    py::tuple operand_kind;
    py::object register_class;
    py::tuple cpu_register;
    py::tuple index;
    py::tuple indirection;
    py::tuple flow;
    py::tuple reference_kind;
    py::object refusal_class;
    py::tuple refusal;
};

// Made at import and never destroyed: records may be converted until the interpreter ends, and
// Python objects must not be released after it has.
EnumMembers* enum_members = nullptr;

// A C++ `none` is named by the empty string.
bool names_none(std::string_view name) { return name.empty(); }

// The enum class; its members by C++ value in by_value.
py::object add_enum(py::module_& module, const char* name, std::span<const std::string_view> names,
                    py::tuple& by_value) {
    // Asking Python's own keyword module keeps the renaming in step with the running interpreter.
    // It matters because a member named "and" could not be written as Mnemonic.and in Python
    // source.
    const py::object is_keyword = py::module_::import("keyword").attr("iskeyword");
    py::list members;
    // Indexed by the C++ value, like names itself, so that the second loop can look each member up
    // by the name it was really given. The slot of a nameless value stays an unused empty str.
    std::vector<py::str> member_names(names.size());
    for (std::size_t value = 0; value < names.size(); ++value) {
        if (names_none(names[value])) {
            // Skipping adds no member but still advances value, so the names after a `none` keep
            // their C++ numbers. With names {"", "x", "y"} the members are x and y, and by_value
            // becomes (None, x, y).
            continue;
        }
        const py::str text = to_str(names[value]);
        member_names[value] =
            is_keyword(text).cast<bool>() ? to_str(std::string(names[value]) + "_") : text;
        // A pair of member name and member value, the form that Enum's functional call takes.
        // "and" gives ("and_", "and"), while "mov" gives ("mov", "mov").
        members.append(py::make_tuple(member_names[value], text));
    }
    // This is the functional form of enum.Enum. The module argument sets the class's __module__,
    // which pickle relies on to find the class again, and type=str is the mixin that makes each
    // member a str.
    const py::object enum_class = py::module_::import("enum").attr("Enum")(
        name, members, py::arg("module") = module.attr("__name__"),
        py::arg("type") = py::module_::import("builtins").attr("str"));
    // add_object raises an error if the module already has an attribute of this name, so two enums
    // cannot silently share one.
    module.add_object(name, enum_class);

    // A fresh tuple is built and filled here, before anything else can hold it. Python allows the
    // items of a tuple to be set only while it has a single owner, so the filling must not move to
    // after by_value has been handed out.
    by_value = py::tuple(names.size());
    for (std::size_t value = 0; value < names.size(); ++value) {
        // The member is fetched from the class under its Python name, so the tuple holds the very
        // object that Python code sees as an attribute, and a test with `is` works. The explicit
        // py::object gives both arms of the conditional a common type.
        by_value[value] = names_none(names[value]) ? py::object(py::none())
                                                   : enum_class.attr(member_names[value]);
    }
    return enum_class;
}

// Enum's values must be positions in the name table that add_enum was given for this tuple,
// counted from 0. The caller must pair the tuple with the right enum, as the compiler cannot tell
// one py::tuple from another. The C++ value `none` comes out as Python's None.
template <typename Enum> py::object member_of(const py::tuple& members, Enum value) {
    return members[static_cast<std::size_t>(value)];
}

// The C++ value of a member of enum_class, or of a str that is a member's value ("a" for
// Register.a, "and" for Mnemonic.and_): TypeError for anything else, a member of another enum
// included, as members of two enums may share a name; ValueError for a str that is no member's
// value.
template <typename Enum>
Enum enum_value(const py::object& enum_class, std::span<const std::string_view> names,
                py::handle object, const char* name) {
    // Read from the class rather than passed in, so that the messages name the class as Python
    // knows it.
    const std::string class_name = enum_class.attr("__name__").cast<std::string>();
    const bool member = py::isinstance(object, enum_class);
    // A member of one of the other enums is a str as well, because of the mixin, so the str test
    // alone would let it through. Given Register.a where a Mnemonic is wanted, member is false and
    // other_member is true, which leads to the TypeError. Testing member first spares the import
    // when the object is already of the right class.
    const bool other_member =
        !member && py::isinstance(object, py::module_::import("enum").attr("Enum"));
    if ((!member && !py::isinstance<py::str>(object)) || other_member) {
        throw py::type_error(std::string(name) + " must be an ondrix." + class_name +
                             " or its value, not '" + Py_TYPE(object.ptr())->tp_name + "'");
    }
    // A member's value is its C++ name.
    const std::string value =
        member ? object.attr("value").cast<std::string>() : object.cast<std::string>();
    const auto found = std::find(names.begin(), names.end(), value);
    // The empty string needs its own test: a table with a `none` holds an empty name, so find
    // would succeed and give `none`, a value that has no member in Python.
    if (value.empty() || found == names.end()) {
        throw py::value_error(std::string(name) + " must be an ondrix." + class_name +
                              " or its value, not '" + value + "'");
    }
    // The position in the table is the C++ value: a name found at index 3 gives the enumerator
    // whose value is 3. The tables must therefore stay in the order of their enums.
    return static_cast<Enum>(found - names.begin());
}

// The syntaxes are plain strings with no Python enum. The match is exact, so "Asar" is a
// ValueError, while an object that is not a str is a TypeError.
spc700::Syntax to_syntax(py::handle object) {
    if (!py::isinstance<py::str>(object)) {
        throw py::type_error("syntax must be 'listing' or 'asar', not '" + type_name(object) + "'");
    }
    const std::string name = object.cast<std::string>();
    if (name == "listing") {
        return spc700::Syntax::listing;
    }
    if (name == "asar") {
        return spc700::Syntax::asar;
    }
    throw py::value_error("syntax must be 'listing' or 'asar', not '" + name + "'");
}

// ---------------------------------------------------------------------------------------------
// The record

py::bytes instruction_bytes(const spc700::Instruction& instruction) {
    // The length is passed explicitly, so zero bytes inside the instruction are kept and array
    // elements past its length are left out: a two-byte instruction gives a bytes object of size
    // 2.
    return {reinterpret_cast<const char*>(instruction.bytes.data()), instruction.length};
}

// Guards Instruction.vector: for other flows the property gives None instead of whatever the field
// holds. A new flow class that jumps through a vector word has to be added here to show its vector
// in Python.
bool goes_through_vector(spc700::FlowClass flow) {
    return flow == spc700::FlowClass::table_call || flow == spc700::FlowClass::software_break;
}

// The instruction's text in a syntax, as the text writer gives it: no columns, no indent, no
// line end.
std::string instruction_text(const spc700::Instruction& instruction,
                             spc700::Syntax syntax = spc700::Syntax::listing) {
    // The buffer has the library's own bound for the longest text, so its size follows the
    // library.
    std::array<char, spc700::longest_instruction_text> text{};
    spc700::TextOptions options;
    // The other options keep their defaults, so what they say about layout applies to both
    // syntaxes alike.
    options.syntax = syntax;
    // The returned size marks the end of the text. The string is built from it and does not depend
    // on a terminating zero in the buffer.
    const std::size_t size = spc700::format_text(text, instruction, options);
    return std::string(text.data(), size);
}

// Makes a std::string of the name, because the repr functions join it to other strings with +. It
// works for a type that has an overload of spc700::name.
std::string name_of(auto value) { return std::string(spc700::name(value)); }

// Builds the repr piece by piece and leaves out parts that are `none` or false, so a simple
// operand stays short. The memory bit !($1234,5) shows its kind, then value=0x1234, then bit=5,
// then inverted.
std::string operand_repr(const spc700::Operand& operand) {
    std::string text = "<Operand " + name_of(operand.kind);
    if (operand.kind == spc700::OperandKind::cpu_register) {
        text += " " + name_of(operand.cpu_register);
    } else if (operand.kind != spc700::OperandKind::none) {
        // Printed even when it is 0, since 0 is a real immediate or address. A cpu_register
        // operand shows its register's name instead.
        text += " value=0x" + hex_number(operand.value, 1);
    }
    if (operand.index != spc700::Index::none) {
        text += " index=" + name_of(operand.index);
    }
    if (operand.indirection != spc700::Indirection::none) {
        text += " indirection=" + name_of(operand.indirection);
    }
    if (operand.post_increment) {
        text += " post_increment";
    }
    // The bit appears in the repr of a memory_bit only. For the direct-page byte of set1 or bbs it
    // has to be read from the bit property.
    if (operand.kind == spc700::OperandKind::memory_bit) {
        text += " bit=" + std::to_string(operand.bit);
    }
    if (operand.inverted) {
        text += " inverted";
    }
    // The displacement is printed in signed decimal, unlike the hexadecimal value: a branch back
    // by two shows displacement=-2. Its value is the target address, so the repr gives both.
    if (operand.kind == spc700::OperandKind::relative) {
        text += " displacement=" + std::to_string(operand.displacement);
    }
    return text + ">";
}

// Bound below as the module's reference_of. The call inside must keep its spc700:: qualifier, as
// this wrapper has the same name and parameter as the library's function.
py::object reference_of(const spc700::Instruction& instruction) {
    const spc700::Reference reference = spc700::reference_of(instruction);
    if (reference.kind == spc700::ReferenceKind::none) {
        return py::none();
    }
    // py::cast copies the local Reference into a new Python object, so nothing points back to this
    // stack frame or to the instruction.
    return py::cast(reference);
}

// ---------------------------------------------------------------------------------------------
// Names

py::object name_or_none(const char* name) {
    // The library's name lookups return a C string, with a null pointer for "no name". The test
    // has to come first because py::str needs a real string to read.
    if (name == nullptr) {
        return py::none();
    }
    return py::str(name);
}

// Each enum, as a class of the module.
void add_enums(py::module_& module) {
    // Set before the add_enum calls, which write their tuples through it. The property getters and
    // name functions that read it do so without a null check, so it has to be in place before
    // Python can reach them.
    enum_members = new EnumMembers;
    enum_members->mnemonic_class =
        add_enum(module, "Mnemonic", spc700::mnemonic_names, enum_members->mnemonic);
    // The returned class is dropped here because no function takes an OperandKind as an argument.
    // The module keeps the class alive, and the tuple keeps the members.
    add_enum(module, "OperandKind", spc700::operand_kind_names, enum_members->operand_kind);
    enum_members->register_class =
        add_enum(module, "Register", spc700::register_names, enum_members->cpu_register);
    add_enum(module, "Index", spc700::index_names, enum_members->index);
    add_enum(module, "Indirection", spc700::indirection_names, enum_members->indirection);
    add_enum(module, "FlowClass", spc700::flow_class_names, enum_members->flow);
    add_enum(module, "ReferenceKind", spc700::reference_kind_names, enum_members->reference_kind);
    enum_members->refusal_class =
        add_enum(module, "Refusal", spc700::refusal_names, enum_members->refusal);
}

// No constructor is bound, so Python code gets operands only from an Instruction and cannot change
// them. Numbers and flags are bound directly as fields. The enum fields go through member_of
// instead, because the C++ enums are not registered with pybind11 and could not be converted by
// themselves.
void add_operand(py::module_& module) {
    py::class_<spc700::Operand>(module, "Operand",
                                "One operand of an instruction's text, in text order.")
        .def_property_readonly("kind",
                               [](const spc700::Operand& operand) {
                                   return member_of(enum_members->operand_kind, operand.kind);
                               })
        .def_property_readonly(
            "cpu_register",
            [](const spc700::Operand& operand) {
                // Shows the field as it stands, without looking at kind: the None comes from the
                // tuple's slot for `none`.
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
        .def_readonly("bit", &spc700::Operand::bit,
                      "The bit number, 0 to 7: a memory bit's, and that of the direct-page byte "
                      "of set1, clr1, bbs and bbc.")
        .def_readonly("displacement", &spc700::Operand::displacement,
                      "A branch's displacement as stored, -128 to 127.")
        // As an operator, a comparison with anything else gives NotImplemented, so == is False.
        .def(
            "__eq__",
            [](const spc700::Operand& left, const spc700::Operand& right) { return left == right; },
            py::is_operator())
        .def("__hash__",
             [](const spc700::Operand& operand) {
                 // Equal operands must hash alike, so this tuple may hold only fields that
                 // operator== compares. Leaving a field out would merely cause more collisions.
                 // The enums are cast to int because make_tuple cannot convert them.
                 return py::hash(py::make_tuple(
                     static_cast<int>(operand.kind), static_cast<int>(operand.cpu_register),
                     static_cast<int>(operand.index), static_cast<int>(operand.indirection),
                     operand.post_increment, operand.inverted, operand.value, operand.bit,
                     operand.displacement));
             })
        .def("__repr__", &operand_repr);
}

// Most of these properties are worked out from the C++ record each time they are read, and nothing
// is cached on the Python side. As with Operand, there is no constructor, so an Instruction comes
// from the library's decoding and stays as it was decoded.
void add_instruction(py::module_& module) {
    py::class_<spc700::Instruction>(module, "Instruction", "One decoded SPC700 instruction.")
        .def_readonly("address", &spc700::Instruction::address)
        .def_readonly("opcode", &spc700::Instruction::opcode)
        .def_readonly("length", &spc700::Instruction::length, "1 to 3 bytes.")
        .def_property_readonly("bytes", &instruction_bytes, "The instruction's bytes.")
        .def_property_readonly(
            "mnemonic",
            [](const spc700::Instruction& instruction) {
                // The spelling takes the whole instruction, not just its mnemonic, because the bit
                // or table number can be part of the word: set3 has the mnemonic set1 and bit 3.
                // The syntax is fixed to the listing's, whatever text_in was asked for.
                return to_str(spc700::spelled_mnemonic(instruction, spc700::Syntax::listing));
            },
            "As the listing spells it: \"mov\", \"bbs0\", \"set3\", "
            "\"tcall\".")
        .def_property_readonly(
            "mnemonic_id",
            [](const spc700::Instruction& instruction) {
                return member_of(enum_members->mnemonic, instruction.mnemonic);
            },
            "The Mnemonic, as the datasheet names it: Mnemonic.set1 for set3, the bit number "
            "being the first operand's bit.")
        .def_property_readonly(
            "operands",
            [](const spc700::Instruction& instruction) {
                // Builds a new tuple on each read, so two reads give equal but distinct tuples.
                // Code that loops over operands many times does better to keep the tuple.
                const auto operands = instruction.operand_list();
                py::tuple tuple(operands.size());
                for (std::size_t i = 0; i < operands.size(); ++i) {
                    // Each element becomes a Python object of its own, so an operand stays valid
                    // after its instruction is gone.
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
                // A separate flag says whether there is a target, because 0 is a valid address and
                // cannot stand for "no target". Python callers should likewise test `is None` and
                // not truth. The lambda names its return type since the two returns differ in
                // type.
                if (!instruction.has_target) {
                    return py::none();
                }
                return py::int_(instruction.target);
            },
            "Where the flow goes, when the instruction names it; None otherwise.")
        .def_property_readonly(
            "vector",
            [](const spc700::Instruction& instruction) -> py::object {
                // Here the flow class decides, where target has a flag of its own. The number
                // given is where the vector word lies, not the address stored in it.
                if (!goes_through_vector(instruction.flow)) {
                    return py::none();
                }
                return py::int_(instruction.vector);
            },
            "tcall and brk: the address of the vector word; None otherwise.")
        .def_property_readonly("next_address", &spc700::Instruction::next_address,
                               "The address after the instruction, wrapped at 16 bits.")
        .def_property_readonly(
            "text",
            [](const spc700::Instruction& instruction) { return instruction_text(instruction); },
            "The listing's instruction text, without columns: \"mov   a,#$12\".")
        .def(
            "text_in",
            [](const spc700::Instruction& instruction, py::handle syntax) {
                // to_syntax runs first, so a wrong argument raises its Python error before any
                // text is made.
                return instruction_text(instruction, to_syntax(syntax));
            },
            py::arg("syntax"),
            "text_in(syntax: 'listing' or 'asar') -> str\n\n"
            "The instruction's text in the listing's syntax (\"push  psw\") or asar's "
            "(\"push  p\"), without columns or indent.")
        .def(
            "__eq__",
            [](const spc700::Instruction& left, const spc700::Instruction& right) {
                return left == right;
            },
            py::is_operator())
        .def("__hash__",
             [](const spc700::Instruction& instruction) {
                 // Two instructions that compare equal have the same address and bytes, which is
                 // all that a hash requires, so the decoded fields can be left out. Python seeds
                 // the hash of bytes anew for each process by default, so the number must not be
                 // stored between runs.
                 return py::hash(
                     py::make_tuple(instruction.address, instruction_bytes(instruction)));
             })
        .def("__repr__", [](const spc700::Instruction& instruction) {
            // For example "<Instruction 1234: mov   a,#$12>" for an instruction at 0x1234, always
            // in the listing's syntax.
            return "<Instruction " + hex_number(instruction.address, 4) + ": " +
                   instruction_text(instruction) + ">";
        });
}

// Reference, and reference_of that gives one.
void add_reference(py::module_& module) {
    py::class_<spc700::Reference>(module, "Reference",
                                  "The address that an instruction refers to, and as what.")
        .def_readonly("address", &spc700::Reference::address)
        .def_property_readonly(
            "kind",
            [](const spc700::Reference& reference) {
                return member_of(enum_members->reference_kind, reference.kind);
            },
            "data, location (a branch's or jump's target) or subroutine.")
        .def(
            "__eq__",
            [](const spc700::Reference& left, const spc700::Reference& right) {
                // Compares the two fields that Python can see. The hash below covers the same two,
                // and the pair must change together so that equal references keep equal hashes.
                return left.kind == right.kind && left.address == right.address;
            },
            py::is_operator())
        .def("__hash__",
             [](const spc700::Reference& reference) {
                 return py::hash(
                     py::make_tuple(static_cast<int>(reference.kind), reference.address));
             })
        .def("__repr__", [](const spc700::Reference& reference) {
            // A data reference to 0x1234 reads "<Reference data 1234>".
            return "<Reference " + name_of(reference.kind) + " " +
                   hex_number(reference.address, 4) + ">";
        });
    // The docstrings give the signatures, as module_parts.h says.
    py::options options;
    // pybind11 restores the earlier setting when the options object is destroyed at the end of
    // this function. The change therefore covers the module.def below, but not the class above,
    // and the object must stay a named local.
    options.disable_function_signatures();

    // This binds the wrapper defined above, which gives None when there is no reference. The
    // library's own function would hand Python a Reference object whose kind is None.
    module.def("reference_of", &reference_of, py::arg("instruction"),
               "reference_of(instruction: Instruction) -> Reference or None\n\n"
               "The one address that the instruction refers to, if any: a branch's or jump's "
               "target (location), call's, pcall's, tcall's and brk's (subroutine), or another "
               "word operand or a memory bit's address (data).");
}

// The name functions.
void add_names(py::module_& module) {
    // The docstrings give the signatures, as module_parts.h says.
    py::options options;
    // Needed again because the setting made in add_reference ended with that function.
    options.disable_function_signatures();

    module.def(
        "mnemonic_name",
        [](py::handle mnemonic) {
            // The template type, the class and the name table must belong to the same enum, as
            // nothing checks them against each other. Mnemonic.and_ and the str "and" both resolve
            // to the same C++ value here.
            return to_str(spc700::mnemonic_name(enum_value<spc700::Mnemonic>(
                enum_members->mnemonic_class, spc700::mnemonic_names, mnemonic, "mnemonic")));
        },
        py::arg("mnemonic"),
        "mnemonic_name(mnemonic: Mnemonic or str) -> str\n\n"
        "The datasheet's name of a mnemonic, given the member or its value: \"mov\", \"set1\", "
        "\"and\".");
    module.def(
        "register_name",
        [](py::handle which) -> py::object {
            // Tested before enum_value, which raises TypeError for None. It lets an operand's
            // cpu_register or index be handled without a special case when it is None, though only
            // a Register or its value is accepted otherwise.
            if (which.is_none()) {
                return py::none();
            }
            return to_str(spc700::register_name(enum_value<spc700::Register>(
                enum_members->register_class, spc700::register_names, which, "register")));
        },
        py::arg("register"),
        "register_name(register: Register, str or None) -> str or None\n\n"
        "The listing's name of a register, given the member or its value: \"a\", \"ya\", "
        "\"psw\"; None for None.");
    module.def(
        "io_register_name",
        [](py::handle address) {
            return name_or_none(spc700::io_register_name(to_address(address, "address")));
        },
        py::arg("address"),
        "io_register_name(address: int) -> str or None\n\n"
        "The name of the I/O register at address, 00f0 to 00ff (\"test\" to \"t2out\"); None "
        "for any other address.");
    module.def(
        "dsp_register_name",
        [](py::handle number) {
            // The bounds 0 and 0xFF given to to_integer are what makes the narrowing cast keep the
            // number: without them 256 would turn into 0 and give the name of another register.
            return name_or_none(spc700::dsp_register_name(static_cast<std::uint8_t>(
                to_integer(number, "number", 0, 0xFF, "a DSP register number from 0 to 255"))));
        },
        py::arg("number"),
        "dsp_register_name(number: int) -> str or None\n\n"
        "The name of the DSP register that number selects when written to dspaddr (00f2), its "
        "eighth bit aside; None where it has no name.");
    module.def(
        "refusal_text",
        [](py::handle reason) {
            // The text is a phrase for readers and differs from the member's value, which is the
            // C++ name that enum_value looks up.
            return to_str(spc700::text(enum_value<spc700::Refusal>(
                enum_members->refusal_class, spc700::refusal_names, reason, "reason")));
        },
        py::arg("reason"),
        "refusal_text(reason: Refusal or str) -> str\n\n"
        "Why a site's table was refused, as the listing's comment line \"; table not followed: "
        "...\" gives it, given the member or its value: \"index not bounded\" for "
        "Refusal.index_not_bounded.");
}

} // namespace

// Declared outside the unnamed namespace so that other parts of the module can turn a C++ refusal
// into its Python member. It reads enum_members, so add_record must have run, and it gives None
// for a `none`.
py::object refusal_member(spc700::Refusal reason) {
    return member_of(enum_members->refusal, reason);
}

// The enums come first because the rest reads enum_members once Python calls it. The classes must
// be registered before py::cast meets an Operand or a Reference, so this has to finish before
// records are handed to Python. It is meant for one call at import, as pybind11 refuses to
// register the same C++ type twice.
void add_record(py::module_& module) {
    add_enums(module);
    add_operand(module);
    add_instruction(module);
    add_reference(module);
    add_names(module);
}

} // namespace ondrix_python
