// The Python module ondrix: the decoded record, decoding, the listing and the flow analysis of
// the decoder library, for scripts that work through many images.
#include <spc700/info.h>
#include <spc700/spc700.h>

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------------------------------------
// The enums: Python enum.Enum classes with a str mixin, so that a member compares equal to its
// name, made from the C++ name tables. A C++ `none` has no member; Python gives None in its
// place. A name that is a Python keyword ("and", "or") names its member with an underscore
// after it, as in C++, and stays the member's value.

// Each enum's members indexed by the C++ value, None for `none`.
struct EnumMembers {
    py::object mnemonic_class;
    py::tuple mnemonic;
    py::tuple operand_kind;
    py::object register_class;
    py::tuple cpu_register;
    py::tuple index;
    py::tuple indirection;
    py::tuple flow;
    py::tuple reference_kind;
};

// Made at import and never destroyed: records may be converted until the interpreter ends, and
// Python objects must not be released after it has.
EnumMembers* enum_members = nullptr;

bool names_none(std::string_view name) { return name == "none" || name.empty(); }

py::str to_str(std::string_view text) { return py::str(text.data(), text.size()); }

// The enum class; its members by C++ value in by_value.
py::object add_enum(py::module_& module, const char* name, std::span<const std::string_view> names,
                    py::tuple& by_value) {
    const py::object is_keyword = py::module_::import("keyword").attr("iskeyword");
    py::list members;
    std::vector<py::str> member_names(names.size());
    for (std::size_t value = 0; value < names.size(); ++value) {
        if (names_none(names[value])) {
            continue;
        }
        const py::str text = to_str(names[value]);
        member_names[value] =
            is_keyword(text).cast<bool>() ? to_str(std::string(names[value]) + "_") : text;
        members.append(py::make_tuple(member_names[value], text));
    }
    const py::object enum_class = py::module_::import("enum").attr("Enum")(
        name, members, py::arg("module") = module.attr("__name__"),
        py::arg("type") = py::module_::import("builtins").attr("str"));
    module.add_object(name, enum_class);

    by_value = py::tuple(names.size());
    for (std::size_t value = 0; value < names.size(); ++value) {
        by_value[value] = names_none(names[value]) ? py::object(py::none())
                                                   : enum_class.attr(member_names[value]);
    }
    return enum_class;
}

template <typename Enum> py::object member_of(const py::tuple& members, Enum value) {
    return members[static_cast<std::size_t>(value)];
}

// The C++ value of a member of enum_class; TypeError for anything else, a str equal to a
// member's name included, as members of two enums may share a name.
template <typename Enum>
Enum enum_value(const py::object& enum_class, std::span<const std::string_view> names,
                py::handle object, const char* name) {
    if (!py::isinstance(object, enum_class)) {
        throw py::type_error(std::string(name) + " must be an ondrix." +
                             enum_class.attr("__name__").cast<std::string>() + ", not '" +
                             Py_TYPE(object.ptr())->tp_name + "'");
    }
    // A member's value is its C++ name.
    const std::string value = object.attr("value").cast<std::string>();
    return static_cast<Enum>(std::find(names.begin(), names.end(), value) - names.begin());
}

// ---------------------------------------------------------------------------------------------
// Arguments

std::string type_name(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

// An integer from any object that Python takes as one, within first to last: ValueError outside
// them, with what must hold; anything else, TypeError.
long long to_integer(py::handle object, const char* name, long long first, long long last,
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
std::uint16_t to_address(py::handle object, const char* name) {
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
void copy_image(py::handle object, const char* name, spc700::SpcRam& ram) {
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
    return {reinterpret_cast<const char*>(instruction.bytes.data()), instruction.length};
}

bool goes_through_vector(spc700::FlowClass flow) {
    return flow == spc700::FlowClass::table_call || flow == spc700::FlowClass::software_break;
}

// The instruction's text in a syntax: no columns, no CR LF, and no indent in asar's.
std::string instruction_text(const spc700::Instruction& instruction,
                             spc700::Syntax syntax = spc700::Syntax::listing) {
    spc700::FormatSettings format;
    format.address_column = false;
    format.byte_column = false;
    format.syntax = syntax;
    spc700::LineBuffer line;
    const std::size_t size = spc700::format_line(line, instruction, format);
    std::string_view text(line.data(), size - 2);
    if (syntax == spc700::Syntax::asar) {
        text.remove_prefix(text.find_first_not_of(' '));
    }
    return std::string(text);
}

// The mnemonic as the listing spells it, the bit number included: the text up to its first
// blank.
std::string listing_mnemonic(const spc700::Instruction& instruction) {
    const std::string text = instruction_text(instruction);
    return text.substr(0, text.find(' '));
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

template <std::size_t Count>
std::string name_of(const std::array<std::string_view, Count>& names, auto value) {
    return std::string(names[static_cast<std::size_t>(value)]);
}

std::string operand_repr(const spc700::Operand& operand) {
    std::string text = "<Operand " + name_of(spc700::operand_kind_names, operand.kind);
    if (operand.kind == spc700::OperandKind::cpu_register) {
        text += " " + std::string(spc700::register_name(operand.cpu_register));
    } else if (operand.kind != spc700::OperandKind::none) {
        text += " value=0x" + hex_number(operand.value, 1);
    }
    if (operand.index != spc700::Index::none) {
        text += " index=" + name_of(spc700::index_names, operand.index);
    }
    if (operand.indirection != spc700::Indirection::none) {
        text += " indirection=" + name_of(spc700::indirection_names, operand.indirection);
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

py::object reference_of(const spc700::Instruction& instruction) {
    const spc700::Reference reference = spc700::reference_of(instruction);
    if (reference.kind == spc700::ReferenceKind::none) {
        return py::none();
    }
    return py::cast(reference);
}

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

// The instructions from an address on, decoded one at a time as they are asked for, from a
// buffer or an Image: at most count of them, and never past the top of memory. They end after
// the first after which the address is at or above stop, and in a buffer before one that its
// end cuts short.
class Disassembly {
  public:
    // From the bytes of data, data[0] at address.
    Disassembly(py::handle data, py::handle address, py::handle count, py::handle stop)
        : buffer_(std::make_unique<ByteArgument>(data, "data")) {
        start(address, count, stop);
    }
    // From the image, which owner holds.
    Disassembly(py::object owner, const Image& image, py::handle address, py::handle count,
                py::handle stop)
        : image_owner_(std::move(owner)), ram_(&image.ram) {
        start(address, count, stop);
    }

    spc700::Instruction next() {
        if (finished_ || remaining_ == 0) {
            finish();
            throw py::stop_iteration();
        }
        const auto at = static_cast<std::uint16_t>(address_);
        spc700::Instruction instruction;
        if (ram_ != nullptr) {
            instruction = spc700::decode(*ram_, at);
        } else if (spc700::decode(buffer_->bytes().subspan(address_ - first_), at, instruction) !=
                   spc700::DecodeStatus::ok) {
            finish();
            throw py::stop_iteration();
        }
        address_ += instruction.length;
        if (remaining_ > 0) {
            --remaining_;
        }
        if (address_ >= end_ || address_ >= spc700::spc_ram_size ||
            (ram_ == nullptr && address_ - first_ >= buffer_->bytes().size())) {
            finish();
        }
        return instruction;
    }

  private:
    void start(py::handle address, py::handle count, py::handle stop) {
        first_ = to_address(address, "address");
        address_ = first_;
        if (!count.is_none()) {
            remaining_ =
                to_integer(count, "count", 0, std::numeric_limits<long long>::max(), "0 or more");
        }
        if (!stop.is_none()) {
            end_ = static_cast<std::uint32_t>(
                to_integer(stop, "stop", 0, spc700::spc_ram_size,
                           "an address from 0x0000 to 0x10000, the top of memory"));
        }
        if (buffer_ != nullptr && buffer_->bytes().empty()) {
            finish();
        }
    }

    // Lets go of the buffer as soon as nothing more is read from it.
    void finish() {
        finished_ = true;
        buffer_.reset();
    }

    std::unique_ptr<ByteArgument> buffer_;
    py::object image_owner_;
    const spc700::SpcRam* ram_ = nullptr;
    std::uint32_t first_ = 0;
    std::uint32_t address_ = 0; // the next instruction's, not wrapped
    std::uint32_t end_ = spc700::spc_ram_size;
    long long remaining_ = -1; // no limit while negative
    bool finished_ = false;
};

// ---------------------------------------------------------------------------------------------
// The listing and the flow analysis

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

// The user's knowledge from the text of one file, or from an iterable of texts in turn;
// ValueError with the line and the problem for the first one found.
std::unique_ptr<spc700::Info> to_info(py::handle object) {
    auto info = std::make_unique<spc700::Info>();
    std::vector<std::string> texts;
    if (py::isinstance<py::str>(object)) {
        texts.push_back(py::cast<std::string>(object));
    } else if (py::isinstance<py::iterable>(object)) {
        for (const py::handle text : py::reinterpret_borrow<py::iterable>(object)) {
            if (!py::isinstance<py::str>(text)) {
                throw py::type_error("each info must be a str, not '" + type_name(text) + "'");
            }
            texts.push_back(py::cast<std::string>(text));
        }
    } else {
        throw py::type_error("info must be a str or an iterable of str, not '" + type_name(object) +
                             "'");
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        spc700::InfoError error;
        if (!spc700::read_info(texts[i], *info, error)) {
            std::string message = "line " + std::to_string(error.line) + ": " + error.what;
            if (texts.size() > 1) {
                message = "info " + std::to_string(i) + ", " + message;
            }
            throw py::value_error(message);
        }
    }
    return info;
}

// What a listing is made of: its range, settings, the user's knowledge and the flow's entries.
struct ListingRequest {
    spc700::ListingRange range;
    spc700::ListingSettings settings;
    std::unique_ptr<spc700::Info> info;
    bool follow = false;
    std::vector<std::uint16_t> entries;

    bool tables = false;
    std::unique_ptr<spc700::TableAnalysis> analysis;

    std::uint32_t run_seconds = 0;
    std::unique_ptr<spc700::RunRecord> run;

    ListingRequest(py::handle pc, py::handle stop, bool branch_targets, bool address_column,
                   bool byte_column, bool register_comment, bool labels, bool asar,
                   py::handle entries_object, py::handle info_object, bool follow_tables = false,
                   py::handle run_object = py::none()) {
        range = {to_address(pc, "pc"), to_address(stop, "stop")};
        settings.format.branch_targets = branch_targets;
        settings.format.address_column = address_column;
        settings.format.byte_column = byte_column;
        settings.format.register_comment = register_comment;
        settings.format.syntax = asar ? spc700::Syntax::asar : spc700::Syntax::listing;
        settings.labels = labels;
        follow = !entries_object.is_none();
        if (follow) {
            entries = to_addresses(entries_object);
        }
        if (!info_object.is_none()) {
            info = to_info(info_object);
            settings.info = info.get();
            settings.labels = true;
            // Code ranges and jump tables call for the flow analysis, from pc when no entry
            // is given.
            const bool ranges_follow =
                std::any_of(info->ranges.begin(), info->ranges.end(), [](const auto& r) {
                    return r.type == spc700::RangeType::code ||
                           r.type == spc700::RangeType::jumptable;
                });
            if (ranges_follow && !follow) {
                follow = true;
                entries.push_back(range.pc);
            }
        }
        // The tables call for the flow analysis as well, and so does a run.
        tables = follow_tables;
        if (!run_object.is_none()) {
            run_seconds = static_cast<std::uint32_t>(
                to_integer(run_object, "run", 0, 0xFFFF, "seconds from 0 to 65535"));
        }
        if ((tables || run_seconds != 0) && !follow) {
            follow = true;
            entries.push_back(range.pc);
        }
    }

    // The starts of the listing, and with tables the analysis that the settings point to.
    std::unique_ptr<spc700::InstructionStarts> starts(const spc700::SpcRam& ram) {
        if (!follow) {
            return nullptr;
        }
        // A run from pc as after a reset: its starts are entries, its data bytes fenced.
        std::vector<spc700::AddressRange> fenced;
        if (run_seconds != 0) {
            spc700::Machine machine = spc700::Machine::after_reset(ram, range.pc);
            run =
                std::make_unique<spc700::RunRecord>(spc700::run_machine(machine, ram, run_seconds));
            settings.run = run.get();
            spc700::RunFlowInputs inputs = spc700::run_flow_inputs(*run, {}, info.get());
            entries.insert(entries.end(), inputs.entries.begin(), inputs.entries.end());
            fenced = std::move(inputs.fenced);
        }
        auto starts = std::make_unique<spc700::InstructionStarts>();
        if (tables) {
            spc700::TableSettings recognition;
            recognition.info = info.get();
            recognition.fenced = fenced;
            analysis = std::make_unique<spc700::TableAnalysis>(
                spc700::find_tables(ram, entries, recognition));
            if (run) {
                analysis->starts = spc700::settle_run_starts(analysis->starts, *run, ram);
            }
            settings.tables = analysis.get();
            *starts = analysis->starts;
            return starts;
        }
        *starts = info              ? spc700::find_instruction_starts(ram, entries, *info, fenced)
                  : !fenced.empty() ? spc700::find_instruction_starts(ram, entries, fenced)
                                    : spc700::find_instruction_starts(ram, entries);
        if (run) {
            *starts = spc700::settle_run_starts(*starts, *run, ram);
        }
        return starts;
    }
};

py::str listing(py::handle image_object, py::handle pc, py::handle stop, bool branch_targets,
                bool address_column, bool byte_column, bool register_comment, bool labels,
                bool asar, py::handle entries_object, py::handle info_object, bool tables,
                py::handle run) {
    const ImageArgument image(image_object);
    ListingRequest request(pc, stop, branch_targets, address_column, byte_column, register_comment,
                           labels, asar, entries_object, info_object, tables, run);
    StringListing stream;
    {
        // An Image does not change, so it is read without the interpreter's lock too.
        const py::gil_scoped_release unlocked;
        const std::unique_ptr<spc700::InstructionStarts> starts = request.starts(image.ram());
        spc700::write_listing(image.ram(), request.range, starts.get(), request.settings, stream);
        stream.flush();
    }
    return py::str(stream.lines);
}

py::str symbols(py::handle image_object, py::handle pc, py::handle stop, bool asar,
                py::handle entries_object, py::handle info_object, const std::string& format) {
    spc700::SymbolFormat symbol_format = spc700::SymbolFormat::wla;
    if (format == "mlb") {
        symbol_format = spc700::SymbolFormat::mlb;
    } else if (format != "wla") {
        throw py::value_error("format must be 'wla' or 'mlb', not '" + format + "'");
    }
    const ImageArgument image(image_object);
    ListingRequest request(pc, stop, true, true, true, false, true, asar, entries_object,
                           info_object);
    std::string text;
    {
        const py::gil_scoped_release unlocked;
        const std::unique_ptr<spc700::InstructionStarts> starts = request.starts(image.ram());
        text = spc700::write_symbols(
            spc700::listing_symbols(image.ram(), request.range, starts.get(), request.settings),
            symbol_format);
    }
    return py::str(text);
}

py::set instruction_starts(py::handle image_object, py::handle entries_object, bool tables) {
    const ImageArgument image(image_object);
    const std::vector<std::uint16_t> entries = to_addresses(entries_object);
    auto starts = std::make_unique<spc700::InstructionStarts>();
    {
        const py::gil_scoped_release unlocked;
        *starts = tables ? spc700::find_tables(image.ram(), entries).starts
                         : spc700::find_instruction_starts(image.ram(), entries);
    }
    py::set addresses;
    for (std::uint32_t address = starts->first_in(0, spc700::spc_ram_size);
         address < spc700::spc_ram_size;
         address = starts->first_in(address + 1, spc700::spc_ram_size)) {
        addresses.add(address);
    }
    return addresses;
}

// The tables that the program of the image dispatches through, followed from entries.
py::list tables(py::handle image_object, py::handle entries_object) {
    const ImageArgument image(image_object);
    const std::vector<std::uint16_t> entries = to_addresses(entries_object);
    std::vector<spc700::DispatchTable> found;
    {
        const py::gil_scoped_release unlocked;
        found = spc700::find_tables(image.ram(), entries).tables;
    }
    py::list list;
    for (spc700::DispatchTable& table : found) {
        list.append(py::cast(std::move(table)));
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// Names

py::object name_or_none(const char* name) {
    if (name == nullptr) {
        return py::none();
    }
    return py::str(name);
}

// The registers' names by value, from the record's register_name: empty for none.
constexpr std::array<std::string_view, spc700::register_count> register_names = [] {
    std::array<std::string_view, spc700::register_count> names{};
    for (std::size_t value = 0; value < names.size(); ++value) {
        names[value] = spc700::register_name(static_cast<spc700::Register>(value));
    }
    return names;
}();

} // namespace

// A dump as the library reads it, with its image as an Image of its own.
struct SoundFileObject {
    spc700::SoundFile sound;
    py::object image;
};

SoundFileObject load_spc(py::handle data) {
    const ByteArgument argument(data, "data");
    std::optional<spc700::SoundFile> sound = spc700::read_sound_file(argument.bytes());
    if (!sound) {
        throw py::value_error("data is not a sound-file dump: it must hold at least 65792 bytes "
                              "and begin with 'SNES-SPC700 Sound File Data'");
    }
    auto image = std::make_unique<Image>();
    image->ram = sound->image;
    return SoundFileObject{std::move(*sound), py::cast(std::move(image))};
}

// The header's tags by name, each string with one character a byte (Latin-1), length and fade
// as numbers; a binary date as its number. The extended tag chunk's items follow as (id, value)
// pairs under "xid6". Empty when the dump holds none.
py::dict sound_tags(const spc700::SoundFile& sound) {
    py::dict tags;
    if (sound.tag_form != spc700::TagForm::none) {
        const spc700::SoundTags& t = sound.tags;
        const auto text = [](const std::string& value) {
            return py::bytes(value).attr("decode")("latin-1");
        };
        tags["song"] = text(t.song);
        tags["game"] = text(t.game);
        tags["artist"] = text(t.artist);
        tags["dumper"] = text(t.dumper);
        tags["comments"] = text(t.comments);
        if (sound.tag_form == spc700::TagForm::text) {
            tags["dumped"] = text(t.dumped);
        } else {
            tags["dumped"] = t.dumped_date;
        }
        tags["length"] = py::int_(py::str(t.length));
        tags["fade"] = py::int_(py::str(t.fade));
    }
    if (sound.has_xid6 && !sound.xid6_damaged) {
        py::list items;
        for (const spc700::Xid6Item& item : sound.xid6) {
            items.append(item.type == 1 ? py::make_tuple(item.id, py::bytes(item.text).attr(
                                                                      "decode")("latin-1"))
                                        : py::make_tuple(item.id, item.number));
        }
        tags["xid6"] = items;
    }
    return tags;
}

// The machine of the module: the library's Machine, its RAM a writable buffer.
struct MachineObject {
    spc700::Machine machine;
};

MachineObject machine_of_image(py::handle image_object, std::uint16_t pc, std::uint8_t a,
                               std::uint8_t x, std::uint8_t y, std::uint8_t psw, std::uint8_t sp,
                               bool plain_memory) {
    const ImageArgument image(image_object);
    MachineObject object{spc700::Machine::after_reset(image.ram(), pc)};
    spc700::Machine& m = object.machine;
    m.a = a;
    m.x = x;
    m.y = y;
    m.psw = psw;
    m.sp = sp;
    m.plain_memory = plain_memory;
    return object;
}

// What a run did, as Python objects.
struct RunObject {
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
    groups[k].cast<py::list>().append(value);
}

RunObject to_run_object(const spc700::RunRecord& record) {
    RunObject run;
    for (std::uint32_t at = record.executed.first_in(0, spc700::spc_ram_size);
         at < spc700::spc_ram_size; at = record.executed.first_in(at + 1, spc700::spc_ram_size)) {
        run.executed.append(at);
    }
    for (const spc700::DataAccess& access : record.data) {
        append_grouped(run.data, access.address, access.line);
    }
    for (const spc700::DspAccess& access : record.dsp_writes) {
        append_grouped(run.dsp_writes, access.dsp_register, access.line);
    }
    for (const spc700::DspAccess& access : record.dsp_reached) {
        append_grouped(run.dsp_reached, access.line, access.dsp_register);
    }
    run.instructions = record.instructions;
    run.cycles = record.cycles;
    run.ended = to_str(spc700::run_end_names[static_cast<std::size_t>(record.ended)]);
    run.data_complete = record.data_complete;
    return run;
}

RunObject run_program(py::handle program, py::handle seconds_object, py::handle pc) {
    const auto seconds = static_cast<std::uint32_t>(
        to_integer(seconds_object, "seconds", 0, 0xFFFF, "seconds from 0 to 65535"));
    std::unique_ptr<spc700::Machine> machine;
    std::unique_ptr<spc700::SpcRam> image = std::make_unique<spc700::SpcRam>();
    if (py::isinstance<SoundFileObject>(program)) {
        const SoundFileObject& file = program.cast<const SoundFileObject&>();
        machine = std::make_unique<spc700::Machine>(spc700::Machine::from_sound_file(file.sound));
        *image = file.sound.image;
        if (!pc.is_none()) {
            machine->pc = to_address(pc, "pc");
        }
    } else {
        const ImageArgument argument(program);
        *image = argument.ram();
        machine = std::make_unique<spc700::Machine>(
            spc700::Machine::after_reset(*image, pc.is_none() ? 0 : to_address(pc, "pc")));
    }
    spc700::RunRecord record;
    {
        const py::gil_scoped_release unlocked;
        record = spc700::run_machine(*machine, *image, seconds);
    }
    return to_run_object(record);
}

PYBIND11_MODULE(ondrix, module) {
    module.doc() = "The SPC700 decoder of ondrix: decoded instructions, listings and the flow "
                   "analysis of 64 KB images.";
    module.attr("__version__") = ONDRIX_VERSION;

    enum_members = new EnumMembers;
    enum_members->mnemonic_class =
        add_enum(module, "Mnemonic", spc700::mnemonic_names, enum_members->mnemonic);
    add_enum(module, "OperandKind", spc700::operand_kind_names, enum_members->operand_kind);
    enum_members->register_class =
        add_enum(module, "Register", register_names, enum_members->cpu_register);
    add_enum(module, "Index", spc700::index_names, enum_members->index);
    add_enum(module, "Indirection", spc700::indirection_names, enum_members->indirection);
    add_enum(module, "FlowClass", spc700::flow_class_names, enum_members->flow);
    add_enum(module, "ReferenceKind", spc700::reference_kind_names, enum_members->reference_kind);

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
        .def_property_readonly("mnemonic", &listing_mnemonic,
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
        .def_property_readonly(
            "text",
            [](const spc700::Instruction& instruction) { return instruction_text(instruction); },
            "The listing's instruction text, without columns: \"mov   a,#$12\".")
        .def(
            "text_in",
            [](const spc700::Instruction& instruction, py::handle syntax) {
                return instruction_text(instruction, to_syntax(syntax));
            },
            py::arg("syntax"),
            "text_in(syntax: 'listing' or 'asar') -> str\n\n"
            "The instruction's text in the listing's syntax (\"push  psw\") or asar's "
            "(\"push  p\"), without columns or indent.")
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
                return left.kind == right.kind && left.address == right.address;
            },
            py::is_operator())
        .def("__hash__",
             [](const spc700::Reference& reference) {
                 return py::hash(
                     py::make_tuple(static_cast<int>(reference.kind), reference.address));
             })
        .def("__repr__", [](const spc700::Reference& reference) {
            return "<Reference " + name_of(spc700::reference_kind_names, reference.kind) + " " +
                   hex_number(reference.address, 4) + ">";
        });

    py::class_<Disassembly>(module, "Disassembly",
                            "An iterator over instructions, decoded as they are asked for.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &Disassembly::next);

    // The functions take any object and check it themselves, so their docstrings give the
    // signatures rather than pybind11's, which would name every argument a handle.
    py::options options;
    options.disable_function_signatures();

    const char* const listing_doc =
        "listing(image, pc=0, stop=0, *, branch_targets=True, address_column=True, "
        "byte_column=True, register_comment=False, labels=False, asar=False, "
        "entries=None, info=None, tables=False) -> str\n\n"
        "The listing of a 64 KB image as the program writes it, CR LF included: from pc "
        "until the first line after which the address is at or above stop, or a line "
        "that reaches the top of memory; a stop of 0 is the top of memory. Given "
        "entries, an iterable of addresses, the program is followed from them first and "
        "what it does not reach is listed as data. Given info, the text of an info file, "
        "a WLA symbol file or a label file (or an iterable of such texts, read in turn), "
        "its names, comments and ranges are the listing's, as with -info; ValueError for "
        "the first problem in it. With tables, the program is also followed through the "
        "tables it dispatches through, from entries or else pc, and they are listed as "
        "\"dw\" lines, as with -tables on. With run, seconds of sound time, the machine runs the "
        "image from pc as after a reset first, and the listing is that of -run: what ran is code, "
        "what it read or wrote is data, and the run's comment lines head it.";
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
            "ending after the first after which the address is at or above stop and, in any "
            "case, after the one that reaches the top of memory.")
        .def("listing", &listing, py::arg("pc") = 0, py::arg("stop") = 0, py::kw_only(),
             py::arg("branch_targets") = true, py::arg("address_column") = true,
             py::arg("byte_column") = true, py::arg("register_comment") = false,
             py::arg("labels") = false, py::arg("asar") = false, py::arg("entries") = py::none(),
             py::arg("info") = py::none(), py::arg("tables") = false, py::arg("run") = py::none(),
             "listing(pc=0, stop=0, *, ...) -> str\n\nThe image's listing, as listing gives it.")
        .def("symbols", &symbols, py::arg("pc") = 0, py::arg("stop") = 0, py::kw_only(),
             py::arg("asar") = false, py::arg("entries") = py::none(), py::arg("info") = py::none(),
             py::arg("format") = "wla",
             "symbols(pc=0, stop=0, *, ...) -> str\n\nThe image's symbol file, as symbols gives "
             "it.")
        .def("instruction_starts", &instruction_starts, py::arg("entries"), py::kw_only(),
             py::arg("tables") = false,
             "instruction_starts(entries: iterable of int, *, tables=False) -> set[int]\n\n"
             "The image's instruction starts, as instruction_starts gives them.")
        .def("tables", &tables, py::arg("entries"),
             "tables(entries: iterable of int) -> list[Table]\n\n"
             "The image's tables, as tables gives them.");

    py::class_<spc700::DispatchTable>(module, "Table",
                                      "A table of code addresses that the program dispatches "
                                      "through, as -tables on recognises it.")
        .def_readonly("address", &spc700::DispatchTable::address)
        .def_readonly("entry_count", &spc700::DispatchTable::entry_count)
        .def_readonly("entry_size", &spc700::DispatchTable::entry_size)
        .def_readonly("dispatch", &spc700::DispatchTable::dispatch)
        .def_property_readonly(
            "form",
            [](const spc700::DispatchTable& table) {
                return to_str(spc700::dispatch_form_names[static_cast<std::size_t>(table.form)]);
            })
        .def_property_readonly("readers",
                               [](const spc700::DispatchTable& table) {
                                   py::list readers;
                                   for (const std::uint16_t reader : table.readers) {
                                       readers.append(reader);
                                   }
                                   return readers;
                               })
        .def_property_readonly("targets",
                               [](const spc700::DispatchTable& table) {
                                   py::list targets;
                                   for (const std::uint16_t target : table.targets) {
                                       targets.append(target);
                                   }
                                   return targets;
                               })
        .def("__repr__", [](const spc700::DispatchTable& table) {
            char text[64];
            std::snprintf(text, sizeof text, "Table(address=0x%04x, entry_count=%u)", table.address,
                          static_cast<unsigned>(table.entry_count));
            return std::string(text);
        });

    py::class_<SoundFileObject>(module, "SoundFile",
                                "A sound-file dump: its image, saved registers, DSP registers, "
                                "tags, sample directory and echo buffer.")
        .def_property_readonly("image", [](const SoundFileObject& file) { return file.image; })
        .def_property_readonly("pc", [](const SoundFileObject& file) { return file.sound.pc; })
        .def_property_readonly("a", [](const SoundFileObject& file) { return file.sound.a; })
        .def_property_readonly("x", [](const SoundFileObject& file) { return file.sound.x; })
        .def_property_readonly("y", [](const SoundFileObject& file) { return file.sound.y; })
        .def_property_readonly("psw", [](const SoundFileObject& file) { return file.sound.psw; })
        .def_property_readonly("sp", [](const SoundFileObject& file) { return file.sound.sp; })
        .def_property_readonly("dsp",
                               [](const SoundFileObject& file) {
                                   const auto& dsp = file.sound.dsp;
                                   return py::bytes(reinterpret_cast<const char*>(dsp.data()),
                                                    dsp.size());
                               })
        .def_property_readonly("tags",
                               [](const SoundFileObject& file) { return sound_tags(file.sound); })
        .def_property_readonly("directory",
                               [](const SoundFileObject& file) {
                                   py::list entries;
                                   for (const spc700::SampleEntry& entry : file.sound.entries) {
                                       if (entry.valid) {
                                           entries.append(py::make_tuple(entry.start, entry.loop));
                                       }
                                   }
                                   return entries;
                               })
        .def_property_readonly("echo",
                               [](const SoundFileObject& file) {
                                   const spc700::EchoRegion& echo = file.sound.echo;
                                   return py::make_tuple(echo.start, echo.size, echo.writes_on);
                               })
        .def(
            "summary",
            [](const SoundFileObject& file) {
                py::list lines;
                for (const std::string& line : spc700::sound_summary(file.sound)) {
                    lines.append(py::bytes(line).attr("decode")("latin-1"));
                }
                return lines;
            },
            "summary() -> list[str]\n\nThe summary's lines as the listing writes them, without "
            "\"; \" and line ends.");
    py::class_<MachineObject>(module, "Machine", py::buffer_protocol(),
                              "Machine(image, pc=0, a=0, x=0, y=0, psw=0, sp=0xef, "
                              "plain_memory=False) or Machine(sound_file)\n\n"
                              "The sound CPU over a copy of a 64 KB image, as after a reset at pc "
                              "with the registers given, or as a dump saved it. With "
                              "plain_memory, all 64 KB are RAM, as in single-step suites; else "
                              "f0-ff are the I/O registers and timers. Its RAM is memory, a "
                              "writable buffer.")
        .def(py::init([](const SoundFileObject& file) {
                 return MachineObject{spc700::Machine::from_sound_file(file.sound)};
             }),
             py::arg("sound_file"))
        .def(py::init(&machine_of_image), py::arg("image"), py::arg("pc") = 0, py::arg("a") = 0,
             py::arg("x") = 0, py::arg("y") = 0, py::arg("psw") = 0, py::arg("sp") = 0xEF,
             py::arg("plain_memory") = false)
        .def_buffer([](MachineObject& object) {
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
                                   return py::bytes(reinterpret_cast<const char*>(dsp.data()),
                                                    dsp.size());
                               })
        .def_property_readonly("halted", [](const MachineObject& o) { return o.machine.halted; })
        .def_property_readonly("cycles", [](const MachineObject& o) { return o.machine.cycles; })
        .def(
            "step", [](MachineObject& o) { return o.machine.step(); },
            "step() -> int\n\nExecutes one instruction and returns its cycles; 0 once sleep or "
            "stop has halted the machine.");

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
    module.def("load_spc", &load_spc, py::arg("data"),
               "load_spc(data: bytes-like) -> SoundFile\n\n"
               "Reads a sound-file dump. ValueError for anything that is not one.");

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
        "count, ending after the first after which the address is at or above stop (None: no "
        "stop; 0x10000: the top of memory) or that reaches the top of memory, and before one "
        "that the end of data cuts short. data is held, not copied, until the end.");
    module.def("decode_image", &decode_image, py::arg("image"), py::arg("address"),
               "decode_image(image: Image or bytes-like, address: int) -> Instruction\n\n"
               "Decodes the instruction at address of a 64 KB image. Bytes past ffff come from "
               "the start of the image; the vectors of tcall and brk are read from it. A "
               "bytes-like image is copied for each call; an Image is not.");
    module.def("listing", &listing, py::arg("image"), py::arg("pc") = 0, py::arg("stop") = 0,
               py::kw_only(), py::arg("branch_targets") = true, py::arg("address_column") = true,
               py::arg("byte_column") = true, py::arg("register_comment") = false,
               py::arg("labels") = false, py::arg("asar") = false, py::arg("entries") = py::none(),
               py::arg("info") = py::none(), py::arg("tables") = false, py::arg("run") = py::none(),
               listing_doc);
    module.def("symbols", &symbols, py::arg("image"), py::arg("pc") = 0, py::arg("stop") = 0,
               py::kw_only(), py::arg("asar") = false, py::arg("entries") = py::none(),
               py::arg("info") = py::none(), py::arg("format") = "wla",
               "symbols(image, pc=0, stop=0, *, asar=False, entries=None, info=None, "
               "format='wla') -> str\n\n"
               "The symbol file that -symbols writes with the listing of the same image, range "
               "and options: every label of the listing and of info, as a WLA symbol file "
               "('wla') or a label file ('mlb'), CR LF after every line.");
    module.def("instruction_starts", &instruction_starts, py::arg("image"), py::arg("entries"),
               py::arg("tables") = false,
               "instruction_starts(image: Image or bytes-like, entries: iterable of int, "
               "tables=False) -> set[int]\n\n"
               "The addresses at which instructions start when the program of a 64 KB image is "
               "followed from entries, and with tables through the tables it dispatches "
               "through, as -tables on follows it.");
    module.def("tables", &tables, py::arg("image"), py::arg("entries"),
               "tables(image: Image or bytes-like, entries: iterable of int) -> list[Table]\n\n"
               "The tables that -tables on recognises when the program is followed from "
               "entries, by address: each with its address, entry_count, entry_size, form, "
               "dispatch (the dispatching instruction's address), readers and targets (the "
               "entries followed).");
    module.def("reference_of", &reference_of, py::arg("instruction"),
               "reference_of(instruction: Instruction) -> Reference or None\n\n"
               "The one address that the instruction refers to, if any: a branch's or jump's "
               "target (location), call's, pcall's, tcall's and brk's (subroutine), or another "
               "word operand or a memory bit's address (data).");
    module.def(
        "mnemonic_name",
        [](py::handle mnemonic) {
            return to_str(spc700::mnemonic_name(enum_value<spc700::Mnemonic>(
                enum_members->mnemonic_class, spc700::mnemonic_names, mnemonic, "mnemonic")));
        },
        py::arg("mnemonic"),
        "mnemonic_name(mnemonic: Mnemonic) -> str\n\n"
        "The datasheet's name of a mnemonic: \"mov\", \"set1\", \"and\".");
    module.def(
        "register_name",
        [](py::handle which) -> py::object {
            if (which.is_none()) {
                return py::none();
            }
            return to_str(spc700::register_name(enum_value<spc700::Register>(
                enum_members->register_class, register_names, which, "register")));
        },
        py::arg("register"),
        "register_name(register: Register or None) -> str or None\n\n"
        "The listing's name of a register: \"a\", \"ya\", \"psw\"; None for None.");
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
            return name_or_none(spc700::dsp_register_name(static_cast<std::uint8_t>(
                to_integer(number, "number", 0, 0xFF, "a DSP register number from 0 to 255"))));
        },
        py::arg("number"),
        "dsp_register_name(number: int) -> str or None\n\n"
        "The name of the DSP register that number selects when written to dspaddr (00f2), its "
        "eighth bit aside; None where it has no name.");
}
