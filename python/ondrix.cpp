// The Python module ondrix: the decoded record, decoding, dumps and names of the decoder
// library, for scripts that work through many images; the listing and the analysis are added
// by analysis_bindings.cpp.
#include "arguments.h"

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
using namespace ondrix_python;

namespace {

// ---------------------------------------------------------------------------------------------
// The enums: Python enum.Enum classes with a str mixin, so that a member compares equal to its
// name, made from the C++ name tables. A C++ `none` has no member; Python gives None in its
// place. A name that is a Python keyword ("and", "or") names its member with an underscore
// after it, as in C++, and stays the member's value.

// Each enum's members indexed by the C++ value, None for `none`.
struct EnumMembers {
    // The class is kept beside its members because mnemonic_name hands it to enum_value, which
    // tests arguments against it and reads its name for the error text.
    py::object mnemonic_class;
    // Position i holds the member for C++ value i, with None in the place of a `none`, so
    // member_of needs one index and no search by name.
    py::tuple mnemonic;
    py::tuple operand_kind;
    // Kept for register_name, as mnemonic_class is for mnemonic_name. The other enums are not
    // taken as arguments in this module part, so add_enum's result is dropped for them and their
    // member tuples are enough.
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

// A C++ `none` is named by the empty string.
bool names_none(std::string_view name) { return name.empty(); }

// The size is passed along because a string_view need not end in a zero byte.
py::str to_str(std::string_view text) { return py::str(text.data(), text.size()); }

// The enum class; its members by C++ value in by_value.
py::object add_enum(py::module_& module, const char* name, std::span<const std::string_view> names,
                    py::tuple& by_value) {
    // The running interpreter's own keyword list decides which names get the underscore: "and"
    // becomes the member and_ with the value "and", while "mov" is used for both as it is.
    const py::object is_keyword = py::module_::import("keyword").attr("iskeyword");
    py::list members;
    // The Python names by C++ value, for the lookup in the second loop. The place of a `none`
    // keeps an empty str, which that loop does not read.
    std::vector<py::str> member_names(names.size());
    // The position in names is the C++ value, so the name tables must stay in the order of the C++
    // enums. The Python members keep that order too.
    for (std::size_t value = 0; value < names.size(); ++value) {
        if (names_none(names[value])) {
            continue;
        }
        const py::str text = to_str(names[value]);
        member_names[value] =
            is_keyword(text).cast<bool>() ? to_str(std::string(names[value]) + "_") : text;
        members.append(py::make_tuple(member_names[value], text));
    }
    // This is Enum's functional form: the class name, then (member, value) pairs. The module is
    // named outright because Enum would otherwise have to work it out from the calling frame, and
    // pickling finds the class through it. The str type is what makes a member equal to its plain
    // name.
    const py::object enum_class = py::module_::import("enum").attr("Enum")(
        name, members, py::arg("module") = module.attr("__name__"),
        py::arg("type") = py::module_::import("builtins").attr("str"));
    // add_object refuses a name that the module already has, so a second enum under the same name
    // stops the import instead of replacing the first.
    module.add_object(name, enum_class);

    // As long as names, with the `none` entries counted. Leaving them out would move each later
    // member down by one and member_of would return the wrong one.
    by_value = py::tuple(names.size());
    for (std::size_t value = 0; value < names.size(); ++value) {
        by_value[value] = names_none(names[value]) ? py::object(py::none())
                                                   : enum_class.attr(member_names[value]);
    }
    return enum_class;
}

// Turns a C++ enum value into its Python member by using the value as the index. The tuple must be
// the one that add_enum filled for this same enum; a `none` comes back as None without a special
// case in the callers.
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
    // Read from the class so that the message names the enum that was expected.
    const std::string class_name = enum_class.attr("__name__").cast<std::string>();
    // With the str mixin a member is itself a str, so a check for str alone would let members of
    // other enums through. Both facts are found out first: an Index member given for a Register is
    // a str, but it is also an Enum that is not of the wanted class, and so gets the TypeError.
    const bool member = py::isinstance(object, enum_class);
    const bool other_member =
        !member && py::isinstance(object, py::module_::import("enum").attr("Enum"));
    if ((!member && !py::isinstance<py::str>(object)) || other_member) {
        throw py::type_error(std::string(name) + " must be an ondrix." + class_name +
                             " or its value, not '" + Py_TYPE(object.ptr())->tp_name + "'");
    }
    // A member's value is its C++ name.
    const std::string value =
        member ? object.attr("value").cast<std::string>() : object.cast<std::string>();
    // A linear search through the table gives the C++ value as the distance from its start: a name
    // found in the fourth place is value 3.
    const auto found = std::find(names.begin(), names.end(), value);
    // The empty text is refused separately, because it is the table's name for a `none` and the
    // search would find it there.
    if (value.empty() || found == names.end()) {
        throw py::value_error(std::string(name) + " must be an ondrix." + class_name +
                              " or its value, not '" + value + "'");
    }
    return static_cast<Enum>(found - names.begin());
}

// The match is exact, case included: "Asar" raises ValueError. As in enum_value, a wrong type
// gives TypeError and a wrong text ValueError, so scripts can tell the two apart.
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
    // Takes just the first length bytes of the record's array; what the array holds after them is
    // not part of the instruction. The hash of an Instruction is built from this too.
    return {reinterpret_cast<const char*>(instruction.bytes.data()), instruction.length};
}

// Tells whether the record's vector field means something. The Python property vector returns None
// for the other flows, where a number could be mistaken for an address.
bool goes_through_vector(spc700::FlowClass flow) {
    return flow == spc700::FlowClass::table_call || flow == spc700::FlowClass::software_break;
}

// The instruction's text in a syntax, as the text writer gives it: no columns, no indent, no
// line end.
std::string instruction_text(const spc700::Instruction& instruction,
                             spc700::Syntax syntax = spc700::Syntax::listing) {
    // The buffer has the size that the library gives for its longest text, and the string is cut
    // by the size that format_text returns, so no terminating zero is needed.
    std::array<char, spc700::longest_instruction_text> text{};
    spc700::TextOptions options;
    options.syntax = syntax;
    const std::size_t size = spc700::format_text(text, instruction, options);
    return std::string(text.data(), size);
}

// A number as the listing writes it: lower-case hexadecimal, digits digits at least.
std::string hex_number(unsigned value, int digits) {
    // Room for seven digits and the zero that snprintf adds. That is enough for the 16-bit
    // addresses and single bytes written here; a caller with wider numbers must enlarge it, as
    // snprintf returns the length it wanted, not the length it wrote. For example, 5 with two
    // digits gives "05", and 0x1234 with one digit gives "1234".
    std::array<char, 8> text{};
    const int size = std::snprintf(text.data(), text.size(), "%0*x", digits, value);
    return std::string(text.data(), static_cast<std::size_t>(size));
}

// Works for each enum that has an overload of spc700::name. The copy into a string lets the
// callers join it with +.
std::string name_of(auto value) { return std::string(spc700::name(value)); }

// Builds the text from left to right and adds a part when it says something: the register or the
// value first, then index, indirection and the flags. A plain operand stays short, and what is
// missing from the text is at its default or does not apply to the kind.
std::string operand_repr(const spc700::Operand& operand) {
    std::string text = "<Operand " + name_of(operand.kind);
    if (operand.kind == spc700::OperandKind::cpu_register) {
        // A register operand has no number of its own (its value is 0), so the register's name
        // stands where the others show value=.
        text += " " + name_of(operand.cpu_register);
    } else if (operand.kind != spc700::OperandKind::none) {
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
    // The bit is shown for a memory bit alone. The direct-page operand of set1, clr1, bbs and bbc
    // carries a bit number as well, but its text here leaves it out; read the property bit for it.
    if (operand.kind == spc700::OperandKind::memory_bit) {
        text += " bit=" + std::to_string(operand.bit);
    }
    if (operand.inverted) {
        text += " inverted";
    }
    // For a branch, value is already the target address, and the displacement is the signed byte
    // as stored. Both are shown, since the target depends on the instruction's address and the
    // displacement does not.
    if (operand.kind == spc700::OperandKind::relative) {
        text += " displacement=" + std::to_string(operand.displacement);
    }
    return text + ">";
}

// Wraps the library's function of the same name; the spc700:: in the call is what keeps it from
// calling itself. The kind `none` becomes None, so a Reference that a script gets from here has a
// real kind and address.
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
    // The address is checked before the data, so with both wrong the error is about the address.
    const std::uint16_t address = to_address(address_object, "address");
    // This object must live until the function returns: bytes is a view into what it holds, and
    // the error path reads that view again.
    const ByteArgument argument(data, "data");
    const std::span<const std::uint8_t> bytes = argument.bytes();
    spc700::Instruction instruction;
    // The usual way out. The rest of the function runs when the bytes are too few, and serves to
    // build an exact message.
    if (spc700::decode(bytes, address, instruction) == spc700::DecodeStatus::ok) {
        return instruction;
    }
    // Without a first byte there is no opcode to look up, and bytes[0] below would read past the
    // end.
    if (bytes.empty()) {
        throw py::value_error("the bytes end before the instruction does: there are none");
    }
    // The opcode alone says how long the instruction is.
    const std::array<std::uint8_t, 3> padded{bytes[0]};
    // Decodes a second time with the opcode followed by two zero bytes. Three bytes are the
    // longest instruction, so this cannot run short, and length is then filled in. For data of the
    // single byte e8 (mov a with an immediate) the message says that opcode e8 takes 2 bytes, 1
    // given.
    spc700::decode(padded, address, instruction);
    throw py::value_error("the bytes end before the instruction does: opcode " +
                          hex_number(bytes[0], 2) + " takes " + std::to_string(instruction.length) +
                          " bytes, " + std::to_string(bytes.size()) + " given");
}

// Serves both the module's function and the method Image.decode, where the first argument is the
// Image itself. There is no status to check, unlike in decode_bytes: an image is always whole, and
// an instruction at ffff goes on at 0000.
spc700::Instruction decode_image(py::handle image_object, py::handle address_object) {
    const std::uint16_t address = to_address(address_object, "address");
    // A named local, so that the RAM it refers to stays there for the whole decode. The result is
    // a record by value and keeps nothing of the image.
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
        // Called in the body, when buffer_ and the range are set up, because it looks at the
        // buffer and may end the iteration at once.
        start(count);
    }
    // From the image, which owner holds.
    Disassembly(py::object owner, const Image& image, py::handle address, py::handle count,
                py::handle stop)
        : image_owner_(std::move(owner)), listing_range_(to_range(address, stop)),
          instructions_(image.ram, listing_range_) {
        // The same start as for a buffer, but buffer_ is null here, so the check for an empty
        // buffer is passed over.
        start(count);
    }

    // Python calls this for each step of a loop. It moves to the next instruction, checks the end
    // and the count, takes a copy, and then looks ahead to see whether that was the last. Once
    // finished_ is set, each further call raises StopIteration again, as Python asks of iterators.
    spc700::Instruction next() {
        if (finished_) {
            throw py::stop_iteration();
        }
        // Each instruction is decoded when it is asked for, the first one too.
        if (started_) {
            // The step is made at the start of the following call, not after an instruction is
            // returned, so nothing is decoded ahead of what the script asks for.
            ++at_;
        } else {
            // The iterator is first set here and not in the constructor; until then at_ is empty.
            at_ = instructions_.begin();
            started_ = true;
        }
        // Two ends meet here: the range has no further instruction, or the count is used up. With
        // count=0 the first call already stops here.
        if (at_ == std::default_sentinel || remaining_ == 0) {
            finish();
            throw py::stop_iteration();
        }
        // A negative value means no limit and must stay as it is. With count=2 it goes 2, 1, 0,
        // and the third call finds 0 and stops.
        if (remaining_ > 0) {
            --remaining_;
        }
        // A copy, not a reference: finish below clears at_ and lets go of the buffer, and the
        // record must outlive both.
        const spc700::Instruction instruction = *at_;
        // The last one: the buffer is let go at once.
        const bool buffer_read =
            buffer_ != nullptr &&
            static_cast<std::size_t>(instruction.address + instruction.length -
                                     listing_range_.pc) >= buffer_->bytes().size();
        // buffer_read compares the bytes used so far with the buffer's size. With five bytes at
        // 8000 and a two-byte instruction at 8003, 8005 - 8000 = 5, so all are used. The sum is
        // made in int, so an instruction that ends at the top of memory gives 0x10000 and does not
        // wrap to 0, as next_address would. The stop rule is asked here as well, so the buffer is
        // freed with the last instruction and not one call later.
        if (listing_range_.ends_after(instruction.address, instruction.next_address()) ||
            buffer_read) {
            finish();
        }
        return instruction;
    }

  private:
    // Static, because it runs in the initialiser list before the object is complete. The address
    // is checked before the stop. Without a stop, the range keeps the library's default.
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

    // Checks the count and sets the limit; None leaves remaining_ at -1. An empty buffer is
    // finished here, so it is released before the first call of next.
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
        // Set before the rest is cleared. From now on next returns at its first test and does not
        // touch at_ or the buffer again.
        finished_ = true;
        // The iterator is dropped before the buffer that it reads from; the other order would
        // leave it pointing at released bytes for a moment.
        at_ = {};
        buffer_.reset();
    }

    // A pointer so that it can be empty: null when an image is read, and null again after finish,
    // while the Disassembly itself may live on in the script.
    std::unique_ptr<ByteArgument> buffer_;
    // A Python reference that keeps the Image alive while instructions_ reads its RAM in place,
    // even when the script has dropped its own. Not set when a buffer is read.
    py::object image_owner_;
    // Must stay declared above instructions_ and below nothing that needs it: members are
    // initialised in the order of declaration, and instructions_ is built from this range and from
    // buffer_.
    spc700::ListingRange listing_range_;
    spc700::InstructionRange instructions_;
    // Empty before the first call of next and after finish; started_ and finished_ tell the two
    // apart.
    spc700::InstructionRange::iterator at_;
    long long remaining_ = -1; // no limit while negative
    bool started_ = false;     // the instruction at at_ has been returned
    bool finished_ = false;
};

// ---------------------------------------------------------------------------------------------
// Names

py::object name_or_none(const char* name) {
    // The library's name functions give a null pointer where there is no name. It must not reach
    // py::str, which needs a real string.
    if (name == nullptr) {
        return py::none();
    }
    return py::str(name);
}

} // namespace

// Makes the object behind SoundFile: the parsed dump together with a Python Image of its RAM. The
// class has no constructor for Python, so scripts get one through this function.
SoundFileObject load_spc(py::handle data) {
    const ByteArgument argument(data, "data");
    // Parsed into a structure of its own; the view of data is not needed after the call. An empty
    // result covers each reason for refusal, so the message names the conditions together.
    std::optional<spc700::SoundFile> sound = spc700::read_sound_file(argument.bytes());
    if (!sound) {
        throw py::value_error("data is not a sound-file dump: it must hold at least 65792 bytes "
                              "and begin with 'SNES-SPC700 Sound File Data'");
    }
    // The Image is made once, here. The property image then returns this same Python object each
    // time, so scripts can take it often without another 64 KB copy.
    auto image = std::make_unique<Image>();
    // The copy must come before the dump is moved in the return below. Afterwards the RAM is there
    // twice: in the parsed dump, from which machines are started, and in the Image, which decoding
    // reads.
    image->ram = sound->image;
    return SoundFileObject{std::move(*sound), py::cast(std::move(image))};
}

// The header's tags by name, each string with one character a byte (Latin-1), length and fade
// as numbers; a binary date as its number. The extended tag chunk's items follow as (id, value)
// pairs under "xid6". Empty when the dump holds none.
py::dict sound_tags(const spc700::SoundFile& sound) {
    // Filled in two independent steps, so a dump without header tags but with the extended chunk
    // gives a dict that has "xid6" as its sole key.
    py::dict tags;
    if (sound.tag_form != spc700::TagForm::none) {
        const spc700::SoundTags& t = sound.tags;
        // Latin-1 gives each of the 256 byte values a character, so decoding cannot fail whatever
        // the tag holds, and the bytes can be had back by encoding it again.
        const auto text = [](const std::string& value) {
            return py::bytes(value).attr("decode")("latin-1");
        };
        tags["song"] = text(t.song);
        tags["game"] = text(t.game);
        tags["artist"] = text(t.artist);
        tags["dumper"] = text(t.dumper);
        tags["comments"] = text(t.comments);
        // The type of "dumped" depends on the form of the header: a str for the text form, a
        // number for the binary one. Scripts that read both must expect either.
        if (sound.tag_form == spc700::TagForm::text) {
            tags["dumped"] = text(t.dumped);
        } else {
            tags["dumped"] = t.dumped_date;
        }
        // Goes through Python's int, which reads the text in base ten, so leading zeros disappear:
        // "030" gives 30.
        tags["length"] = py::int_(py::str(t.length));
        tags["fade"] = py::int_(py::str(t.fade));
    }
    // A damaged chunk is left out whole, so there is no "xid6" key at all rather than a list of
    // the items before the damage.
    if (sound.has_xid6 && !sound.xid6_damaged) {
        py::list items;
        for (const spc700::Xid6Item& item : sound.xid6) {
            // Type 1 marks an item whose value is text; for the other types the number is taken.
            // The pair therefore holds a str or an int, depending on the item.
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

// The constructor Machine(image, ...) for Python. pybind11 converts the register arguments before
// this runs and refuses numbers that do not fit, so a=0x100 raises TypeError and is not cut to 0.
MachineObject machine_of_image(py::handle image_object, std::uint16_t pc, std::uint8_t a,
                               std::uint8_t x, std::uint8_t y, std::uint8_t psw, std::uint8_t sp,
                               bool plain_memory) {
    const ImageArgument image(image_object);
    // The reset comes first and the registers after it; in the other order the reset state would
    // replace the values that the caller gave.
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
    // The lists and dicts are built once by to_run_object and handed out as they are, so reading
    // an attribute twice gives the same object and costs no conversion.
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
    // The cast gives another reference to the list that is stored in the dict, not a copy, so the
    // append changes the stored one.
    groups[k].cast<py::list>().append(value);
}

// Builds Python objects throughout and so must run with the interpreter's lock held; run_program
// calls it after the lock is back.
RunObject to_run_object(const spc700::RunRecord& record) {
    RunObject run;
    // Walks the set addresses by asking for the first one at or after a position. The counter has
    // 32 bits because after ffff the search goes on from 0x10000, which a 16-bit counter would
    // turn into 0, and the loop would start over.
    for (std::uint32_t at = record.executed.first_in(0, spc700::spc_ram_size);
         at < spc700::spc_ram_size; at = record.executed.first_in(at + 1, spc700::spc_ram_size)) {
        run.executed.append(at);
    }
    // Every address read or written is a key, also where the record kept none of its lines.
    auto pair = record.data.begin();
    // Merges two ascending sequences: the addresses touched and the kept (address, line) pairs.
    // pair moves on just when its address is reached, so the pairs must be sorted by address, and
    // each of their addresses must be in data_bytes. With the addresses 10 and 12 and the pairs
    // (10, 0800) and (10, 0805), the result is {0x10: [0x800, 0x805], 0x12: []}.
    for (std::uint32_t at = record.data_bytes.first_in(0, spc700::spc_ram_size);
         at < spc700::spc_ram_size; at = record.data_bytes.first_in(at + 1, spc700::spc_ram_size)) {
        py::list lines;
        for (; pair != record.data.end() && pair->address == at; ++pair) {
            lines.append(pair->line);
        }
        run.data[py::int_(at)] = lines;
    }
    // Grouped by register, with the writing lines as values.
    for (const spc700::DspAccess& access : record.dsp_writes) {
        append_grouped(run.dsp_writes, access.dsp_register, access.line);
    }
    // The other way round from the writes above: here the line is the key and the registers are
    // the values.
    for (const spc700::DspAccess& access : record.dsp_reached) {
        append_grouped(run.dsp_reached, access.line, access.dsp_register);
    }
    run.instructions = record.instructions;
    run.cycles = record.cycles;
    // The C++ value is the index into the table of names, so the table must follow the order of
    // the enum.
    run.ended = to_str(spc700::run_end_names[static_cast<std::size_t>(record.ended)]);
    run.data_complete = record.data_complete;
    return run;
}

// Runs in three stages: turn the Python arguments into a machine and a separate copy of its
// starting image, run with the interpreter unlocked, and convert the record. All argument errors
// arise in the first stage, before time is spent on the run.
RunObject run_program(py::handle program, py::handle seconds_object, py::handle pc) {
    // The limits are checked before the cast to 32 bits, so a negative or huge number raises an
    // error and does not wrap.
    const auto seconds = static_cast<std::uint32_t>(
        to_integer(seconds_object, "seconds", 0, 0xFFFF, "seconds from 0 to 65535"));
    // Empty until the branch below knows which way of starting applies: the saved state of a dump,
    // or a reset.
    std::unique_ptr<spc700::Machine> machine;
    std::unique_ptr<spc700::SpcRam> image = std::make_unique<spc700::SpcRam>();
    if (py::isinstance<SoundFileObject>(program)) {
        const SoundFileObject& file = program.cast<const SoundFileObject&>();
        // Starts from the saved registers. A pc given by the caller replaces the saved one alone;
        // the other registers stay as the dump has them.
        machine = std::make_unique<spc700::Machine>(spc700::Machine::from_sound_file(file.sound));
        *image = file.sound.image;
        if (!pc.is_none()) {
            machine->pc = to_address(pc, "pc");
        }
    } else {
        // Needed just while the image is copied out of it. It is gone at the end of this branch,
        // so nothing tied to a Python object remains when the lock is released.
        const ImageArgument argument(program);
        *image = argument.ram();
        // The machine is set up from the local copy, which must therefore be filled first. Without
        // a pc it starts at 0000.
        machine = std::make_unique<spc700::Machine>(
            spc700::Machine::after_reset(*image, pc.is_none() ? 0 : to_address(pc, "pc")));
    }
    spc700::RunRecord record;
    {
        // Lets other Python threads work during a long run. Up to the end of this block no Python
        // object may be touched; machine, image and record are plain C++. The destructor takes the
        // lock back, also when the run throws, so the conversion below has it.
        const py::gil_scoped_release unlocked;
        record = spc700::run_machine(*machine, *image, seconds);
    }
    return to_run_object(record);
}

PYBIND11_MODULE(ondrix, module) {
    module.doc() = "The SPC700 decoder of ondrix: decoded instructions, listings and the flow "
                   "analysis of 64 KB images.";
    module.attr("__version__") = ONDRIX_VERSION;

    // Must come before the classes are used: their properties read the tables through this
    // pointer. The enums are added first for that reason.
    enum_members = new EnumMembers;
    enum_members->mnemonic_class =
        add_enum(module, "Mnemonic", spc700::mnemonic_names, enum_members->mnemonic);
    add_enum(module, "OperandKind", spc700::operand_kind_names, enum_members->operand_kind);
    enum_members->register_class =
        add_enum(module, "Register", spc700::register_names, enum_members->cpu_register);
    add_enum(module, "Index", spc700::index_names, enum_members->index);
    add_enum(module, "Indirection", spc700::indirection_names, enum_members->indirection);
    add_enum(module, "FlowClass", spc700::flow_class_names, enum_members->flow);
    add_enum(module, "ReferenceKind", spc700::reference_kind_names, enum_members->reference_kind);

    py::class_<spc700::Operand>(module, "Operand",
                                "One operand of an instruction's text, in text order.")
        .def_property_readonly("kind",
                               [](const spc700::Operand& operand) {
                                   // The enum properties of the record all go through member_of
                                   // like this one, so scripts get the one shared member object
                                   // and can compare with `is`.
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
                 // Python needs equal objects to have equal hashes, so a field belongs here only
                 // if == compares it as well. The enums go in as numbers, which hash without a
                 // lookup of their Python members.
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
                // The spelling depends on the operands, not just on the mnemonic: the bit number
                // is part of the word, as in "set3". mnemonic_id gives the form without it.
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
                // Each operand is copied into a Python object of its own, so the tuple remains
                // valid after the Instruction is gone. It is built anew on each access; keep it in
                // a variable when looping over it.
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
                // has_target must be asked first, since 0 is an address like others and cannot
                // stand for "no target". An instruction from decode has none for tcall and brk,
                // because their vector words lie outside the bytes given.
                if (!instruction.has_target) {
                    return py::none();
                }
                return py::int_(instruction.target);
            },
            "Where the flow goes, when the instruction names it; None otherwise.")
        .def_property_readonly(
            "vector",
            [](const spc700::Instruction& instruction) -> py::object {
                // As with target, None keeps a meaningless number from being read as an address.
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
        .def(
            "__eq__",
            [](const spc700::Instruction& left, const spc700::Instruction& right) {
                return left == right;
            },
            py::is_operator())
        .def("__hash__",
             [](const spc700::Instruction& instruction) {
                 // Address and bytes are enough for a hash. A tcall decoded from loose bytes has
                 // no target, while the same one decoded from an image can have one; the two then
                 // share a hash, which is allowed, since == decides between them.
                 return py::hash(
                     py::make_tuple(instruction.address, instruction_bytes(instruction)));
             })
        .def("__repr__", [](const spc700::Instruction& instruction) {
            // For example "<Instruction 0800: mov   a,#$12>": the address with four digits, then
            // the text as the property text gives it.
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
                 // The same two fields that == compares. A change to one must be made in the other
                 // too, or equal references would be lost in sets and dicts.
                 return py::hash(
                     py::make_tuple(static_cast<int>(reference.kind), reference.address));
             })
        .def("__repr__", [](const spc700::Reference& reference) {
            return "<Reference " + name_of(reference.kind) + " " +
                   hex_number(reference.address, 4) + ">";
        });

    py::class_<Disassembly>(module, "Disassembly",
                            "An iterator over instructions, decoded as they are asked for.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &Disassembly::next);

    // The functions take any object and check it themselves, so their docstrings give the
    // signatures rather than pybind11's, which would name every argument a handle.
    py::options options;
    // Holds for what is defined from here on while options lives, which is to the end of the
    // module's setup, with the call of add_analysis included. The record's classes above were
    // defined before it and keep pybind11's signatures.
    options.disable_function_signatures();

    // buffer_protocol must be given here for def_buffer below to be allowed. It makes an Image
    // usable where Python takes bytes-like objects, such as bytes(image) or memoryview(image).
    py::class_<Image>(module, "Image", py::buffer_protocol(),
                      "Image(data: bytes-like of 65536 bytes)\n\n"
                      "A 64 KB image, copied once from data; decoding and listing read it in "
                      "place. It does not change; its bytes are a read-only buffer.")
        .def(py::init([](py::handle data) {
                 // The size and type are checked while copying; when that throws, the half-made
                 // image is freed and no Python object comes into being.
                 auto image = std::make_unique<Image>();
                 copy_image(data, "data", image->ram);
                 return image;
             }),
             py::arg("data"))
        .def_buffer([](Image& image) {
            // Hands out the RAM itself, not a copy. buffer_info takes a pointer to non-const,
            // hence the const_cast; the final true marks the buffer read-only, so Python refuses
            // writes through it. A view keeps a reference to its Image, so the bytes stay valid as
            // long as the view.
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
                // The reference is to the C++ image inside the Python object, so it stays valid
                // after self is moved: the Disassembly then holds that same object.
                const Image& image = self.cast<const Image&>();
                return Disassembly(std::move(self), image, address, count, stop);
            },
            py::arg("address"), py::arg("count") = py::none(), py::arg("stop") = py::none(),
            "disassemble(address: int, count=None, stop=None) -> iterator of Instruction\n\n"
            "The instructions from address on, decoded as they are asked for: at most count, "
            "ending after the first after which the address is at or above stop (0, None or "
            "0x10000: the top of memory, as in listing) and, in any case, after the one that "
            "reaches the top of memory.");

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
                                   // A copy of the DSP registers at this moment, indexed by
                                   // register number.
                                   const auto& dsp = file.sound.dsp;
                                   return py::bytes(reinterpret_cast<const char*>(dsp.data()),
                                                    dsp.size());
                               })
        .def_property_readonly("tags",
                               [](const SoundFileObject& file) { return sound_tags(file.sound); })
        .def_property_readonly("directory",
                               [](const SoundFileObject& file) {
                                   // Entries that are not valid are skipped, so a position in the
                                   // list is not the entry's number: with entry 1 invalid, entry 2
                                   // is at index 1.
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
                                   // The tuple is (start, size, writes_on), in this order; scripts
                                   // that unpack it rely on it.
                                   const spc700::EchoRegion& echo = file.sound.echo;
                                   return py::make_tuple(echo.start, echo.size, echo.writes_on);
                               })
        .def(
            "summary",
            [](const SoundFileObject& file) {
                // The lines can hold tag text with bytes of any value, hence Latin-1 here as in
                // sound_tags; decoding as UTF-8 could fail.
                py::list lines;
                for (const std::string& line : spc700::sound_summary(file.sound)) {
                    lines.append(py::bytes(line).attr("decode")("latin-1"));
                }
                return lines;
            },
            "summary() -> list[str]\n\nThe summary's lines as the listing writes them, without "
            "\"; \" and line ends.");
    // Two constructors, tried in the order of definition. The one for a SoundFile must stay first:
    // the other takes any object as its image, so a SoundFile would end up there.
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
            // Points at the first byte of the machine's own RAM, and false makes it writable.
            // Writes from Python change the bytes directly and do not pass through the machine's
            // handling of the I/O registers; a later step sees the new bytes.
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
                                   // A copy of the registers as they are now. Unlike memory, it
                                   // does not follow the machine; read it again after a step.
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

    // Has no constructor for Python; the function run returns it. The counts and collections are
    // final when a script sees them, as the run is over by then.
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
    // The image or sound file is not changed by a run: the machine works on its own copy, so the
    // same object can be run again from another pc.
    module.def("run", &run_program, py::arg("image_or_sound_file"), py::arg("seconds"),
               py::arg("pc") = py::none(),
               "run(image_or_sound_file, seconds, pc=None) -> Run\n\n"
               "Plays a 64 KB image from pc (0 when None) as after a reset, or a SoundFile from "
               "its saved state (from pc when given), for seconds of sound time, as -run does.");
    module.def("load_spc", &load_spc, py::arg("data"),
               "load_spc(data: bytes-like) -> SoundFile\n\n"
               "Reads a sound-file dump. ValueError for anything that is not one.");

    // Takes the bytes of one instruction or more and ignores what follows the first. For a whole
    // image use decode_image, which can also read the vectors.
    module.def("decode", &decode_bytes, py::arg("data"), py::arg("address"),
               "decode(data: bytes-like, address: int) -> Instruction\n\n"
               "Decodes the instruction that data starts with, as if at address. tcall and brk "
               "name their vector but have no target. ValueError when the bytes end before the "
               "instruction does.");
    // A lambda because a constructor has no address to pass. The Disassembly is returned by value
    // and moved into its Python object, which is possible since its buffer is held by a
    // unique_ptr.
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
    // The same C++ function as the method Image.decode. In a loop over many addresses, make an
    // Image first, so that the 64 KB are copied once.
    module.def("decode_image", &decode_image, py::arg("image"), py::arg("address"),
               "decode_image(image: Image or bytes-like, address: int) -> Instruction\n\n"
               "Decodes the instruction at address of a 64 KB image. Bytes past ffff come from "
               "the start of the image; the vectors of tcall and brk are read from it. A "
               "bytes-like image is copied for each call; an Image is not.");
    // Takes the Instruction itself, so pybind11 checks the type and raises TypeError for other
    // objects, None included.
    module.def("reference_of", &reference_of, py::arg("instruction"),
               "reference_of(instruction: Instruction) -> Reference or None\n\n"
               "The one address that the instruction refers to, if any: a branch's or jump's "
               "target (location), call's, pcall's, tcall's and brk's (subroutine), or another "
               "word operand or a memory bit's address (data).");
    // enum_value accepts the member or its text, so Mnemonic.and_ and "and" both give "and". The
    // member's Python name "and_" as a str is refused, because it is not a value.
    module.def(
        "mnemonic_name",
        [](py::handle mnemonic) {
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
            // None is let through, so the cpu_register or index of an operand without one can be
            // passed on without a test. It must be caught before enum_value, which raises
            // TypeError for None.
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
            // A number that is not a 16-bit address raises an error, while an address without a
            // register gives None; the two cases stay apart.
            return name_or_none(spc700::io_register_name(to_address(address, "address")));
        },
        py::arg("address"),
        "io_register_name(address: int) -> str or None\n\n"
        "The name of the I/O register at address, 00f0 to 00ff (\"test\" to \"t2out\"); None "
        "for any other address.");
    module.def(
        "dsp_register_name",
        [](py::handle number) {
            // The range check comes before the cast, so the cast to eight bits loses nothing. As
            // the eighth bit is set aside, 0x8c gives the same name as 0x0c.
            return name_or_none(spc700::dsp_register_name(static_cast<std::uint8_t>(
                to_integer(number, "number", 0, 0xFF, "a DSP register number from 0 to 255"))));
        },
        py::arg("number"),
        "dsp_register_name(number: int) -> str or None\n\n"
        "The name of the DSP register that number selects when written to dspaddr (00f2), its "
        "eighth bit aside; None where it has no name.");

    // Comes last because it adds methods to Image and takes SoundFile objects, so both classes
    // must be registered by now.
    add_analysis(module);
}
