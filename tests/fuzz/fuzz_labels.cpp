// Fuzzes -labels on and -asar on through the whole run in process, with real files: an image and
// options taken from the fuzz bytes, -tables on among them. The listing is read back into label,
// instruction, data and words (dw) lines, and each check then runs over those lines: the walk
// ends where the stop rule says; every name used is defined by exactly one label line, right
// before the line at its address; every line stands for the image's bytes at its address; every
// label line lists exactly the lines that refer to its address, under the kind they give it (a
// table's words, and its readers, which the library's recognition of the same image names); the
// words lines are exactly the recognised tables; and an asar source stands for exactly the image
// from the start address to the stop or the top of memory. Instruction texts are read back by a
// small assembler whose 256 shapes come, at start-up, from the program's plain listing of a probe
// image that holds every opcode.
#include "fuzz_check.h"
#include "fuzz_process.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using ondrix_fuzz::require;

constexpr std::uint32_t top_of_memory = 0x10000;

// -----------------------------------------------------------------------------------------------
// Running the program

// Runs the program in process on an input file that holds input, with the option words between
// the input's name and the listing's, and returns the listing's bytes.
std::string listing_of(const std::vector<std::string>& options, std::string_view input) {
    const ondrix_fuzz::ScratchFiles files("labels");
    ondrix_fuzz::write_bytes(files.input, input);
    int status = 0;
    const std::string printed = ondrix_fuzz::messages_of(
        [&] { status = ondrix_fuzz::run_program(ondrix_fuzz::command_line(files, options)); });
    require(status == 0, "a finished run", printed);
    std::string listing = ondrix_fuzz::read_bytes(files.listing);
    std::remove(files.input.c_str());
    std::remove(files.listing.c_str());
    return listing;
}

// The listing's lines, each without its CR LF.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string_view rest = text.substr(start, 64);
        require(end != std::string_view::npos && end > start && text[end - 1] == '\r',
                "every line ends in CR LF", rest);
        const std::string_view line = text.substr(start, end - 1 - start);
        for (const char c : line) {
            require(c >= 0x20 && c <= 0x7E, "printable characters", line);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// -----------------------------------------------------------------------------------------------
// Numbers and names in an instruction text

// The listing writes hex digits in lower case only.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::size_t hex_digits_at(std::string_view text, std::size_t at) {
    std::size_t count = 0;
    while (at + count < text.size() && hex_digit(text[at + count]) >= 0) {
        ++count;
    }
    return count;
}

std::int32_t hex_value(std::string_view digits) {
    std::int32_t value = 0;
    for (const char c : digits) {
        value = value * 16 + hex_digit(c);
    }
    return value;
}

// A label's name: sub_, loc_ or dat_ and the address in four hex digits.
bool is_name(std::string_view text) {
    if (text.size() != 8 || text[3] != '_' || hex_digits_at(text, 4) != 4) {
        return false;
    }
    const std::string_view prefix = text.substr(0, 3);
    return prefix == "sub" || prefix == "loc" || prefix == "dat";
}

enum class Dialect : std::uint8_t { listing, asar };
enum class Number : std::uint8_t { byte, address, bit };

// Which byte of an address an immediate holds, when it is written by the address's name.
enum class Half : std::uint8_t { none, low, high };

struct Token {
    Number number = Number::byte;
    std::int32_t value = 0; // an asar source writes a branch target below 0000 or above FFFF
    std::uint8_t bit = 0;
    std::string_view name;   // the label's name, when the address is written as one
    std::int32_t offset = 0; // added to the name's address: "name+k", "name-k"
    Half half = Half::none;  // an immediate written as a half of the name's address
};

// An instruction text taken apart: the text with {0} and {1} where its operands' numbers stand,
// and those numbers.
struct Operands {
    std::string pattern;
    std::array<Token, 2> tokens{};
    std::size_t count = 0;
    bool readable = true; // false: a number in no operand form, or more than two of them
};

// The offset after a name at text, "+k" or "-k": one decimal digit from 1 to 9, else "$" and
// lower-case hex from 10 up, without leading zeros. Returns its size, 0 where none follows (or
// "+x", "+y"), and the value, negative for "-"; a malformed one makes the operands unreadable.
std::size_t offset_at(std::string_view text, std::int32_t& offset, bool& readable) {
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) {
        return 0;
    }
    const std::int32_t sign = text[0] == '-' ? -1 : 1;
    if (text[1] >= '1' && text[1] <= '9') {
        readable = readable && hex_digits_at(text, 2) == 0;
        offset = sign * (text[1] - '0');
        return 2;
    }
    if (text[1] != '$') {
        return 0; // an index register, "+x"
    }
    const std::size_t digits = hex_digits_at(text, 2);
    const std::int32_t value = hex_value(text.substr(2, digits));
    readable = readable && digits > 0 && digits <= 4 && text[2] != '0' && value >= 10;
    offset = sign * value;
    return 2 + digits;
}

// Two hex digits are a byte; four digits, a name, five digits or $xxxx-$10000 an address; four
// digits and a bit ($xxxx,b in the listing, $xxxx.b in asar's dialect) a memory bit. A name may
// have an offset, and stands for a memory bit with the bit after it (name,b; asar name.b, and
// the inverted !(name).b), or for a half of its address in an immediate (#<name, #>name; asar
// #name&$ff, #name>>8).
Operands take_apart(std::string_view text, Dialect dialect) {
    Operands operands;
    const auto take = [&operands](const Token& token) {
        if (operands.count == operands.tokens.size()) {
            operands.readable = false;
            return;
        }
        operands.pattern += "{" + std::to_string(operands.count) + "}";
        operands.tokens[operands.count++] = token;
    };
    const char bit_mark = dialect == Dialect::listing ? ',' : '.';
    const auto bit_after = [bit_mark](std::string_view after) {
        return after.size() >= 2 && after[0] == bit_mark && after[1] >= '0' && after[1] <= '7' &&
               (after.size() == 2 || after[2] == ',' || after[2] == ')');
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '{') {
            operands.readable = false;
            ++i;
        } else if (text[i] == '$') {
            const std::size_t digits = hex_digits_at(text, i + 1);
            const std::int32_t value = hex_value(text.substr(i + 1, digits));
            std::size_t next = i + 1 + digits;
            const std::string_view after = text.substr(next);
            if (digits == 2) {
                take({Number::byte, value, 0, {}});
            } else if (digits == 4 && bit_after(after)) {
                take({Number::bit, value, static_cast<std::uint8_t>(after[1] - '0'), {}});
                next += 2;
            } else if (digits == 4 && dialect == Dialect::asar && after.starts_with("-$10000")) {
                take({Number::address, value - 0x10000, 0, {}});
                next += 7;
            } else if (digits == 4 ||
                       (digits == 5 && dialect == Dialect::asar && text[i + 1] == '1')) {
                take({Number::address, value, 0, {}});
            } else {
                operands.readable = false;
                operands.pattern += text.substr(i, next - i);
            }
            i = next;
        } else if (const bool inverted = dialect == Dialect::asar && text.substr(i, 2) == "!(";
                   inverted || (text[i] == '<' || text[i] == '>') || is_name(text.substr(i, 8))) {
            // A name, maybe after "!(" in asar's inverted bit or "<", ">" of a half.
            const std::size_t lead = inverted ? 2 : is_name(text.substr(i, 8)) ? 0 : 1;
            if (!is_name(text.substr(i + lead, 8)) ||
                (lead == 1 && (i == 0 || text[i - 1] != '#'))) {
                operands.pattern += text[i++];
                continue;
            }
            Token token{Number::address, hex_value(text.substr(i + lead + 4, 4)), 0,
                        text.substr(i + lead, 8)};
            std::size_t next = i + lead + 8;
            next += offset_at(text.substr(next), token.offset, operands.readable);
            if (inverted) {
                // "!(name).b" reads as asar's "!$m.b" would.
                if (text.substr(next, 2) != ").") {
                    operands.pattern += text[i++];
                    continue;
                }
                ++next;
                operands.pattern += "!";
            }
            if (lead == 1) {
                token.number = Number::byte;
                token.half = text[i] == '<' ? Half::low : Half::high;
            } else if (dialect == Dialect::asar && text.substr(next).starts_with("&$ff")) {
                token.number = Number::byte;
                token.half = Half::low;
                next += 4;
            } else if (dialect == Dialect::asar && text.substr(next).starts_with(">>8")) {
                token.number = Number::byte;
                token.half = Half::high;
                next += 3;
            } else if (bit_after(text.substr(next))) {
                token.number = Number::bit;
                token.bit = static_cast<std::uint8_t>(text[next + 1] - '0');
                next += 2;
            }
            operands.readable = operands.readable && (!inverted || token.number == Number::bit);
            take(token);
            i = next;
        } else {
            operands.pattern += text[i++];
        }
    }
    return operands;
}

// The pattern with each operand's placeholder put in: "mov   a,{w}+x".
std::string render(std::string_view pattern, const std::array<std::string_view, 2>& placeholders) {
    std::string key;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            key += placeholders[static_cast<std::size_t>(pattern[i + 1] - '0')];
            i += 2;
        } else {
            key += pattern[i];
        }
    }
    return key;
}

std::string_view placeholder(Number number) {
    switch (number) {
    case Number::byte:
        return "{b}";
    case Number::address:
        return "{w}";
    case Number::bit:
        return "{m}";
    }
    return "";
}

// -----------------------------------------------------------------------------------------------
// The shapes of the 256 instructions

enum class Slot : std::uint8_t { byte, word, bit, branch };

// An operand as the instruction stores it: at offset (a word's and a memory bit's low byte).
struct Field {
    Slot slot = Slot::byte;
    std::uint8_t offset = 1;
};

struct Shape {
    std::uint8_t opcode = 0;
    std::uint8_t length = 1;
    std::array<Field, 2> fields{}; // in the order of the text
    std::size_t count = 0;
};

// The three ways an instruction's text is written: the listing's with branch targets, the
// listing's with -rel off, which shows a branch's displacement as a byte, and asar's dialect.
enum class Form : std::uint8_t { listing_targets, listing_displacements, asar };

// How many opcodes each dialect difference of asar's applies to, where the differences name them.
struct DialectDifferences {
    int status_word = 0;       // push psw, pop psw: push p, pop p
    int post_increment = 0;    // (x)+: (x+)
    int test_and_set = 0;      // tset1 $w, tclr1 $w: tset $w,a, tclr $w,a
    int direct_page_pairs = 0; // op ($b),($b): op $b,$b
    int inverted_bit = 0;      // !($m): !$m
};

void replace_all(std::string& text, std::string_view from, std::string_view to, int& count) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
        ++count;
    }
}

// asar's shape of an instruction from the listing's: the five differences that change the text
// around the operands. The sixth, branch targets written unwrapped, is in take_apart.
std::string asar_key(std::string key, DialectDifferences& differences) {
    if (key == "push  psw" || key == "pop   psw") {
        key.replace(key.size() - 3, 3, "p");
        ++differences.status_word;
    }
    replace_all(key, "(x)+", "(x+)", differences.post_increment);
    if (key.starts_with("tset1 ") || key.starts_with("tclr1 ")) {
        key = key.substr(0, 4) + "  " + key.substr(6) + ",a";
        ++differences.test_and_set;
    }
    replace_all(key, "({b}),({b})", "{b},{b}", differences.direct_page_pairs);
    replace_all(key, "!({m})", "!{m}", differences.inverted_bit);
    return key;
}

class ShapeTable {
  public:
    // Keeps the shape under its key in each form; a key that two opcodes share stops the run.
    void add(const Shape& shape, std::string_view pattern, std::string_view text) {
        shapes_[shape.opcode] = shape;
        for (const Form form : {Form::listing_targets, Form::listing_displacements, Form::asar}) {
            std::array<std::string_view, 2> placeholders{};
            for (std::size_t k = 0; k < shape.count; ++k) {
                placeholders[k] = placeholder_of(shape.fields[k].slot, form);
            }
            std::string key = render(pattern, placeholders);
            if (form == Form::asar) {
                key = asar_key(key, differences_);
            }
            require(keys_[static_cast<std::size_t>(form)].emplace(key, shape.opcode).second,
                    "probe: every instruction's shape unique in each form", text);
        }
    }

    // The documented differences that name their operations apply to exactly those.
    void check_differences() const {
        require(differences_.status_word == 2, "probe: push psw and pop psw", "");
        require(differences_.post_increment == 2, "probe: the two (x)+ forms", "");
        require(differences_.test_and_set == 2, "probe: tset1 and tclr1", "");
        require(differences_.direct_page_pairs == 7,
                "probe: the seven operations from one direct-page address to another", "");
        require(differences_.inverted_bit >= 1, "probe: an inverted memory bit", "");
    }

    const Shape* find(Form form, const Operands& operands) const {
        std::array<std::string_view, 2> placeholders{};
        for (std::size_t k = 0; k < operands.count; ++k) {
            placeholders[k] = placeholder(operands.tokens[k].number);
        }
        const auto& keys = keys_[static_cast<std::size_t>(form)];
        const auto found = keys.find(render(operands.pattern, placeholders));
        return found == keys.end() ? nullptr : &shapes_[found->second];
    }

    const Shape& of(std::uint8_t opcode) const { return shapes_[opcode]; }

  private:
    static std::string_view placeholder_of(Slot slot, Form form) {
        switch (slot) {
        case Slot::byte:
            return "{b}";
        case Slot::word:
            return "{w}";
        case Slot::bit:
            return "{m}";
        case Slot::branch:
            return form == Form::listing_displacements ? "{b}" : "{w}";
        }
        return "";
    }

    std::array<Shape, 256> shapes_{};
    std::array<std::unordered_map<std::string, std::uint8_t>, 3> keys_;
    DialectDifferences differences_;
};

// The probe image holds every opcode once, in a slot of three bytes at 0400 + 3 * opcode, followed
// by 1d and bc. As operands the two are told apart by value, so each number in the text shows
// which byte it was read from: the byte 1d or bc, the word bc1d, the memory bit 1c1d bit 5 (bc1d
// split at bit 13), or a branch target from the displacement +1d or -44. As opcodes both are
// one-byte instructions, dec x and inc a, so after a shorter instruction the plain walk lists
// them and so reaches the next slot.
constexpr std::uint32_t probe_base = 0x0400;
constexpr std::array<std::uint8_t, 3> probe_operand_bytes = {0x00, 0x1D, 0xBC};
constexpr std::array<std::string_view, 3> probe_filler_texts = {"", "dec   x", "inc   a"};
constexpr std::int32_t probe_word = 0xBC1D;

// Which bytes each number of an opcode's probe text was read from.
Shape shape_from_probe(std::uint8_t opcode, const Operands& operands, std::string_view text) {
    require(operands.readable, "probe: numbers in operand forms", text);
    Shape shape;
    shape.opcode = opcode;
    shape.count = operands.count;
    std::size_t branch = operands.count;
    for (std::size_t k = 0; k < operands.count; ++k) {
        const Token& token = operands.tokens[k];
        require(token.name.empty(), "probe: no names", text);
        Field& field = shape.fields[k];
        switch (token.number) {
        case Number::byte:
            field.slot = Slot::byte;
            require(token.value == probe_operand_bytes[1] || token.value == probe_operand_bytes[2],
                    "probe: a byte operand read from the slot", text);
            field.offset = token.value == probe_operand_bytes[1] ? 1 : 2;
            shape.length = static_cast<std::uint8_t>(shape.length + 1);
            break;
        case Number::bit:
            field.slot = Slot::bit;
            require(token.value == (probe_word & 0x1FFF) && token.bit == probe_word >> 13,
                    "probe: a memory bit read from the slot", text);
            shape.length = static_cast<std::uint8_t>(shape.length + 2);
            break;
        case Number::address:
            field.slot = token.value == probe_word ? Slot::word : Slot::branch;
            shape.length =
                static_cast<std::uint8_t>(shape.length + (token.value == probe_word ? 2 : 1));
            branch = token.value == probe_word ? branch : k;
            break;
        }
    }
    if (branch < operands.count) {
        const std::uint32_t address = probe_base + 3u * opcode;
        int matches = 0;
        for (std::uint8_t offset = 1; offset < shape.length; ++offset) {
            const auto displacement = static_cast<std::int8_t>(probe_operand_bytes[offset]);
            const std::int32_t target =
                static_cast<std::int32_t>(address + shape.length) + displacement;
            if (target == operands.tokens[branch].value) {
                shape.fields[branch].offset = offset;
                ++matches;
            }
        }
        require(matches == 1, "probe: a branch target read from one displacement", text);
    }
    unsigned covered = 0;
    for (std::size_t k = 0; k < shape.count; ++k) {
        const Field& field = shape.fields[k];
        const unsigned bytes = field.slot == Slot::word || field.slot == Slot::bit ? 3u : 1u;
        require((covered & (bytes << field.offset)) == 0, "probe: each byte read once", text);
        covered |= bytes << field.offset;
    }
    require(shape.length <= 3 && covered == ((1u << shape.length) - 2u),
            "probe: the operands cover the instruction's bytes", text);
    return shape;
}

// Lists the probe image in the plain dialect, with neither column, and reads every opcode's shape
// from its text.
ShapeTable read_shapes() {
    std::string image;
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        image += static_cast<char>(opcode);
        image += static_cast<char>(probe_operand_bytes[1]);
        image += static_cast<char>(probe_operand_bytes[2]);
    }
    const std::string listing =
        listing_of({"-load", "0400", "-pc", "0400", "-addr", "off", "-hex", "off"}, image);
    const std::vector<std::string_view> lines = split_lines(listing);
    ShapeTable table;
    std::size_t next = 0;
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        require(next < lines.size(), "probe: a line for every opcode", "");
        const std::string_view text = lines[next++];
        const Operands operands = take_apart(text, Dialect::listing);
        const Shape shape = shape_from_probe(static_cast<std::uint8_t>(opcode), operands, text);
        table.add(shape, operands.pattern, text);
        for (std::size_t offset = shape.length; offset < 3; ++offset) {
            require(next < lines.size() && lines[next++] == probe_filler_texts[offset],
                    "probe: the walk reaches the next slot through dec x and inc a", text);
        }
    }
    require(next == lines.size(), "probe: nothing after the last slot", "");
    table.check_differences();
    return table;
}

const ShapeTable& shapes() {
    static const ShapeTable table = read_shapes();
    return table;
}

// -----------------------------------------------------------------------------------------------
// The run: options and image from the fuzz bytes

struct Run {
    bool asar = false;
    bool flow = false;
    bool regs = false;
    bool rel_off = false;
    bool addr_off = false;
    bool hex_off = false;
    bool tables = false; // -tables on, which implies -flow on
    std::uint16_t load = 0x0000;
    std::uint16_t pc = 0x0000;
    std::uint16_t stop = 0x0000;        // 0000 stands for the top of memory
    bool stop_given = false;            // a -stop word, not the end of the data
    std::vector<std::uint16_t> entries; // the -entry words
    std::vector<std::string> words;
    std::string input;
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(top_of_memory, 0xFF);

    Form form() const {
        return asar ? Form::asar : rel_off ? Form::listing_displacements : Form::listing_targets;
    }
    // Bytes past FFFF come from the start of the image, as the listing takes them.
    std::uint8_t at(std::uint32_t address) const { return image[address & 0xFFFF]; }
    std::uint16_t word_at(std::uint32_t address) const {
        return static_cast<std::uint16_t>(at(address) | at(address + 1) << 8);
    }
};

std::string hex_word(std::uint16_t value) {
    static const char digits[] = "0123456789abcdef";
    return {digits[value >> 12], digits[(value >> 8) & 0xF], digits[(value >> 4) & 0xF],
            digits[value & 0xF]};
}

// The options that the first byte of the fuzz input switches, one bit each.
struct Switch {
    std::uint8_t bit;
    const char* name;
    const char* value;
    bool Run::*flag;
};
constexpr std::array<Switch, 5> switches = {{{0x04, "-flow", "on", &Run::flow},
                                             {0x08, "-regs", "on", &Run::regs},
                                             {0x10, "-rel", "off", &Run::rel_off},
                                             {0x20, "-addr", "off", &Run::addr_off},
                                             {0x40, "-hex", "off", &Run::hex_off}}};

// Input: two bytes of choices, the words they ask for (low byte first), then the input file.
// The first byte: bits 0-1 -labels on, -asar on, both, or -asar on with -labels off; then -flow on,
// -regs on, -rel off, -addr off, -hex off and a -load word. The second: a -pc word; in bits 1-2
// no -stop, -stop eof, or a -stop word (2, 3); in bits 3-4 the number of -entry words; bit 5
// -tables on. The words follow in that order: load, pc, stop, entries.
Run read_run(const std::uint8_t* data, std::size_t size) {
    Run run;
    const std::uint8_t first = data[0];
    const std::uint8_t second = data[1];
    std::size_t at = 2;
    const auto next_word = [&]() {
        std::uint16_t word = 0;
        if (at + 2 <= size) {
            word = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
            at += 2;
        }
        return word;
    };
    const auto add = [&run](const char* name, const std::string& value) {
        run.words.push_back(name);
        run.words.push_back(value);
    };
    switch (first & 3) {
    case 0:
        add("-labels", "on");
        break;
    case 1:
        add("-asar", "on");
        break;
    case 2:
        add("-labels", "on");
        add("-asar", "on");
        break;
    default:
        add("-asar", "on");
        add("-labels", "off");
        break;
    }
    run.asar = (first & 3) != 0;
    for (const Switch& option : switches) {
        if ((first & option.bit) != 0) {
            run.*option.flag = true;
            add(option.name, option.value);
        }
    }
    if ((second & 0x20) != 0) {
        run.tables = true;
        run.flow = true;
        add("-tables", "on");
    }
    if ((first & 0x80) != 0) {
        run.load = next_word();
        add("-load", hex_word(run.load));
    }
    if ((second & 0x01) != 0) {
        run.pc = next_word();
        add("-pc", hex_word(run.pc));
    }
    const unsigned stop_form = (second >> 1) & 3u;
    if (stop_form == 1) {
        add("-stop", "eof");
    } else if (stop_form >= 2) {
        run.stop = next_word();
        run.stop_given = true;
        add("-stop", hex_word(run.stop));
    }
    for (unsigned entries = (second >> 3) & 3u; entries > 0; --entries) {
        run.entries.push_back(next_word());
        add("-entry", hex_word(run.entries.back()));
    }
    if (at < size) {
        run.input.assign(reinterpret_cast<const char*>(data + at), size - at);
    }
    const std::size_t loaded = std::min<std::size_t>(run.input.size(), top_of_memory - run.load);
    std::copy_n(run.input.begin(), loaded, run.image.begin() + run.load);
    if (stop_form < 2) {
        const std::size_t end = run.load + run.input.size();
        run.stop = end < top_of_memory ? static_cast<std::uint16_t>(end) : 0x0000;
    }
    return run;
}

// The tables that -tables on recognises, found by the library as the program finds them: on the
// same image, from the same entry points (the -entry words, else pc), with the bytes that the
// input loaded.
struct Tables {
    std::vector<spc700::DispatchTable> found; // in ascending order of their addresses
    // The tables of pointers to data among them, whose words refer to data where no
    // instruction starts.
    std::vector<std::uint16_t> pointer_tables;
    spc700::InstructionStarts starts;
    // Each instruction that reads a table, with the table's start: by line, then by table.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> readers;

    // The tables that the instruction at line reads, the lowest first.
    std::span<const std::pair<std::uint16_t, std::uint16_t>> read_at(std::uint16_t line) const {
        const auto first = std::lower_bound(readers.begin(), readers.end(),
                                            std::pair<std::uint16_t, std::uint16_t>{line, 0});
        auto last = first;
        while (last != readers.end() && last->first == line) {
            ++last;
        }
        return {first, last};
    }
    // The table that holds address, if any.
    const spc700::DispatchTable* holding(std::uint32_t address) const {
        for (const spc700::DispatchTable& table : found) {
            if (address >= table.address && address < table.address + 2u * table.entry_count) {
                return &table;
            }
        }
        return nullptr;
    }
};

Tables recognised_tables(const Run& run) {
    Tables tables;
    if (!run.tables) {
        return tables;
    }
    const auto ram = std::make_unique<spc700::SpcRam>();
    for (std::uint32_t address = 0; address < top_of_memory; ++address) {
        (*ram)[static_cast<std::uint16_t>(address)] = run.image[address];
    }
    const std::vector<std::uint16_t> entries =
        run.entries.empty() ? std::vector<std::uint16_t>{run.pc} : run.entries;
    spc700::TableSettings settings;
    settings.loaded = {run.load, static_cast<std::uint32_t>(std::min<std::size_t>(
                                     run.load + run.input.size(), top_of_memory))};
    const spc700::TableAnalysis analysis = spc700::find_tables(*ram, entries, settings);
    tables.found = analysis.tables;
    tables.starts = analysis.starts;
    for (const spc700::DispatchTable& table : tables.found) {
        for (const std::uint16_t reader : table.readers) {
            tables.readers.emplace_back(reader, table.address);
        }
    }
    for (const spc700::DataTable& table : analysis.data) {
        for (const std::uint16_t reader : table.readers) {
            tables.readers.emplace_back(reader, table.address);
        }
        if (table.entry_size == 2) {
            spc700::DispatchTable words;
            words.address = table.address;
            words.entry_count = static_cast<std::uint16_t>(table.length / 2);
            tables.found.push_back(words);
            tables.pointer_tables.push_back(table.address);
        }
    }
    std::sort(tables.found.begin(), tables.found.end(),
              [](const spc700::DispatchTable& a, const spc700::DispatchTable& b) {
                  return a.address < b.address;
              });
    std::sort(tables.readers.begin(), tables.readers.end());
    return tables;
}

// -----------------------------------------------------------------------------------------------
// The listing as a list of lines

// A data line is db (or an asar source's fill), a words line dw.
enum class LineKind : std::uint8_t { label, instruction, data, words };

// A reference's kind, in the order of precedence for a label's name.
enum class Kind : std::uint8_t { dat, loc, sub };

struct Line {
    LineKind kind = LineKind::instruction;
    std::string_view text;     // the whole line, for messages
    std::uint32_t address = 0; // a label line: the address in its name
    std::uint32_t size = 0;    // the image's bytes that the line stands for
    // A label line.
    std::string_view name;
    Kind label_kind = Kind::dat;
    std::array<std::uint16_t, 4> listed{};
    std::size_t listed_count = 0;
    std::uint32_t more = 0;
    // An instruction line.
    const Shape* shape = nullptr;
    Operands operands;
    // A data line: its bytes, or in an asar source a fill line's one byte, size times.
    std::array<std::uint8_t, 8> bytes{};
    bool fill = false;
    // A words line: each word as a number or a name with its offset.
    std::array<Token, 4> words{};
    std::size_t word_count = 0;

    std::uint32_t end() const { return address + size; }
};

struct Listing {
    std::vector<Line> lines;
    std::vector<std::int32_t> label_at; // the first label line with each address, or -1
    std::vector<std::int32_t> line_at;  // the instruction or data line starting at each address
    std::vector<std::int32_t> covering; // the instruction or data line holding each byte
    std::int32_t asserted = -1;         // an asar source's "assert pc() <= $xxxx": xxxx, or -1
};

// "loc_024e:  ; 0251, 0257", with at most four addresses, then " and N more".
Line parse_label_line(std::string_view text) {
    Line line;
    line.kind = LineKind::label;
    line.text = text;
    line.name = text.substr(0, 8);
    line.address = static_cast<std::uint32_t>(hex_value(line.name.substr(4)));
    const std::string_view prefix = line.name.substr(0, 3);
    line.label_kind = prefix == "sub" ? Kind::sub : prefix == "loc" ? Kind::loc : Kind::dat;
    require(text.substr(8, 5) == ":  ; ", "a label line: the name, a colon, two blanks and ; ",
            text);
    std::string_view rest = text.substr(13);
    for (;;) {
        require(rest.size() >= 4 && hex_digits_at(rest, 0) >= 4,
                "a label line lists addresses of four hex digits", text);
        line.listed[line.listed_count++] = static_cast<std::uint16_t>(hex_value(rest.substr(0, 4)));
        rest.remove_prefix(4);
        if (rest.empty()) {
            return line;
        }
        if (line.listed_count < 4) {
            require(rest.starts_with(", "), "a label line separates its addresses by , ", text);
            rest.remove_prefix(2);
            continue;
        }
        require(rest.starts_with(" and ") && rest.ends_with(" more") && rest.size() > 10,
                "a label line ends in ' and N more' after four addresses", text);
        const std::string_view count = rest.substr(5, rest.size() - 10);
        require(count[0] != '0' && count.size() <= 5 &&
                    std::all_of(count.begin(), count.end(),
                                [](char c) { return c >= '0' && c <= '9'; }),
                "N in decimal", text);
        line.more = static_cast<std::uint32_t>(std::stoul(std::string(count)));
        return line;
    }
}

// "db    $xx,$xx,...": one to eight bytes, and no register comment.
Line parse_data_line(std::string_view text, std::string_view body) {
    Line line;
    line.kind = LineKind::data;
    line.text = text;
    std::string_view rest = body.substr(6);
    for (;;) {
        require(rest.size() >= 3 && rest[0] == '$' && hex_digits_at(rest, 1) >= 2 &&
                    line.size < line.bytes.size(),
                "a data line: db and one to eight bytes, $xx each", text);
        line.bytes[line.size++] = static_cast<std::uint8_t>(hex_value(rest.substr(1, 2)));
        rest.remove_prefix(3);
        if (rest.empty()) {
            return line;
        }
        require(rest[0] == ',', "a data line: db and one to eight bytes, $xx each", text);
        rest.remove_prefix(1);
    }
}

// "dw    w,w,...": one to four words, each $xxxx or a name with its offset.
Line parse_words_line(std::string_view text, std::string_view body) {
    Line line;
    line.kind = LineKind::words;
    line.text = text;
    std::string_view rest = body.substr(6);
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view word = rest.substr(0, comma);
        require(line.word_count < line.words.size(), "a words line: dw and one to four words",
                text);
        Token& token = line.words[line.word_count++];
        token.number = Number::address;
        if (word.size() == 5 && word[0] == '$' && hex_digits_at(word, 1) == 4) {
            token.value = hex_value(word.substr(1));
        } else {
            bool readable = is_name(word.substr(0, 8));
            require(readable, "a words line: each word $xxxx or a name", text);
            token.name = word.substr(0, 8);
            token.value = hex_value(word.substr(4, 4));
            const std::size_t offset = offset_at(word.substr(8), token.offset, readable);
            require(readable && 8 + offset == word.size(),
                    "a words line: a name's offset, +k or -k, and nothing else", text);
        }
        line.size += 2;
        if (comma == std::string_view::npos) {
            return line;
        }
        rest.remove_prefix(comma + 1);
    }
}

// An asar source's "fillbyte $xx : fill N": N, in decimal without leading zeros, times xx.
Line parse_fill_line(std::string_view text, std::string_view body) {
    Line line;
    line.kind = LineKind::data;
    line.fill = true;
    line.text = text;
    require(body.size() > 20 && body[9] == '$' && hex_digits_at(body, 10) == 2 &&
                body.substr(12, 8) == " : fill " && body[20] != '0',
            "a fill line: fillbyte $xx : fill N", text);
    line.bytes[0] = static_cast<std::uint8_t>(hex_value(body.substr(10, 2)));
    const std::string_view count = body.substr(20);
    require(count.size() <= 5 && std::all_of(count.begin(), count.end(),
                                             [](char c) { return c >= '0' && c <= '9'; }),
            "a fill line's N in decimal", text);
    line.size = static_cast<std::uint32_t>(std::stoul(std::string(count)));
    return line;
}

// An instruction's text, then with -regs on maybe a comment; the text is padded to 24 characters
// before it (with labels, in either dialect).
Line parse_instruction_line(std::string_view text, std::string_view body, const Run& run) {
    Line line;
    line.kind = LineKind::instruction;
    line.text = text;
    std::string_view instruction = body;
    const std::size_t comment = body.find("  ; ");
    if (comment != std::string_view::npos) {
        require(run.regs, "a register comment only with -regs on", text);
        require(comment == 24 && body.size() > 28, "a register comment after the text padded to 24",
                text);
        instruction = body.substr(0, comment);
        instruction.remove_suffix(instruction.size() - (instruction.find_last_not_of(' ') + 1));
    }
    require(!instruction.empty() && instruction.back() != ' ', "no blanks after the text", text);
    line.operands = take_apart(instruction, run.asar ? Dialect::asar : Dialect::listing);
    line.shape = line.operands.readable ? shapes().find(run.form(), line.operands) : nullptr;
    require(line.shape != nullptr, "an instruction text in a shape of the dialect", text);
    line.size = line.shape->length;
    return line;
}

// An instruction or data line at address: in an asar source, four blanks and the text; in the
// listing, the columns that are on, then the text.
Line parse_code_line(std::string_view text, const Run& run, std::uint32_t address) {
    std::string_view body = text;
    if (run.asar) {
        require(text.starts_with("    ") && text.size() > 4 && text[4] != ' ',
                "asar source: a label line, or four blanks and the text", text);
        body.remove_prefix(4);
    } else {
        std::size_t column = 0;
        if (!run.addr_off) {
            require(text.substr(0, 6) == hex_word(static_cast<std::uint16_t>(address)) + ": ",
                    "the address column shows where the line starts", text);
            column += 6;
        }
        column += run.hex_off ? 0 : 10;
        require(text.size() > column, "the text after the columns", text);
        body.remove_prefix(column);
    }
    Line line = body.starts_with("db    ")   ? parse_data_line(text, body)
                : body.starts_with("dw    ") ? parse_words_line(text, body)
                : run.asar && body.starts_with("fillbyte ")
                    ? parse_fill_line(text, body)
                    : parse_instruction_line(text, body, run);
    require(line.kind == LineKind::instruction || run.flow || run.asar,
            "data lines only with -flow on or as a clipped instruction of an asar source", text);
    require(line.kind != LineKind::words || run.tables, "words lines only with -tables on", text);
    line.address = address;
    return line;
}

bool is_label_line(std::string_view text) { return is_name(text.substr(0, 8)); }

// The lines after an asar source's header, each at the address that the lines before it reach.
Listing parse_listing(const std::vector<std::string_view>& texts, std::size_t first,
                      const Run& run) {
    Listing listing;
    std::uint32_t address = run.pc;
    for (std::size_t i = first; i < texts.size(); ++i) {
        static constexpr std::string_view assertion = "    assert pc() <= $";
        if (run.asar && texts[i].starts_with(assertion)) {
            const std::string_view stop = texts[i].substr(assertion.size());
            require(i + 1 == texts.size() && stop.size() == 4 && hex_digits_at(stop, 0) == 4,
                    "asar source: the assertion, assert pc() <= $xxxx, is the last line", texts[i]);
            listing.asserted = hex_value(stop);
            continue;
        }
        if (run.tables && texts[i].starts_with("; ")) {
            // What the table recognition decided, before a line.
            const std::string_view text = texts[i].substr(2);
            const bool refused =
                text.starts_with("table not followed: ") &&
                std::find(spc700::refusal_texts.begin(), spc700::refusal_texts.end(),
                          text.substr(20)) != spc700::refusal_texts.end();
            require(refused ||
                        text == "takes its return address: the bytes after each call are its table",
                    "a comment line with -tables on says what the recognition decided", texts[i]);
            continue;
        }
        if (is_label_line(texts[i])) {
            listing.lines.push_back(parse_label_line(texts[i]));
        } else {
            require(address < top_of_memory, "no line after the top of memory", texts[i]);
            listing.lines.push_back(parse_code_line(texts[i], run, address));
            address = listing.lines.back().end();
        }
    }
    listing.label_at.assign(top_of_memory, -1);
    listing.line_at.assign(top_of_memory, -1);
    listing.covering.assign(top_of_memory, -1);
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        const Line& line = listing.lines[i];
        const auto index = static_cast<std::int32_t>(i);
        if (line.kind == LineKind::label) {
            std::int32_t& label = listing.label_at[line.address];
            label = label < 0 ? index : label;
            continue;
        }
        listing.line_at[line.address] = index;
        for (std::uint32_t a = line.address; a < line.end() && a < top_of_memory; ++a) {
            listing.covering[a] = index;
        }
    }
    return listing;
}

// -----------------------------------------------------------------------------------------------
// The assembler

// The value that a token stands for: its number, or the address of the label line that defines
// its name plus its offset, or the half of that address that an immediate holds.
std::int32_t token_value(const Token& token, const Listing& listing) {
    if (token.name.empty()) {
        return token.value;
    }
    const std::int32_t label = listing.label_at[static_cast<std::uint32_t>(token.value)];
    const std::int32_t address =
        static_cast<std::int32_t>(listing.lines[static_cast<std::size_t>(label)].address) +
        token.offset;
    switch (token.half) {
    case Half::low:
        return address & 0xFF;
    case Half::high:
        return (address >> 8) & 0xFF;
    case Half::none:
        break;
    }
    return address;
}

// Encodes an instruction line's operands in the instruction's byte order; a name stands for the
// address of the label line that defines it, plus its offset. A branch's displacement counts
// from the next instruction: exactly in an asar source, which writes targets across the top
// unwrapped, and at 16 bits in the listing, whose targets wrap. Either way it must fit in a
// signed byte.
std::array<std::uint8_t, 3> assemble(const Line& line, const Listing& listing, Form form) {
    const Shape& shape = *line.shape;
    std::array<std::uint8_t, 3> bytes{shape.opcode, 0, 0};
    for (std::size_t k = 0; k < shape.count; ++k) {
        const Field& field = shape.fields[k];
        const Token& token = line.operands.tokens[k];
        const std::int32_t value = token_value(token, listing);
        require(token.half == Half::none || field.slot == Slot::byte,
                "a half of an address only in an immediate", line.text);
        switch (field.slot) {
        case Slot::byte:
            bytes[field.offset] = static_cast<std::uint8_t>(value);
            break;
        case Slot::word:
            bytes[1] = static_cast<std::uint8_t>(value & 0xFF);
            bytes[2] = static_cast<std::uint8_t>(value >> 8);
            break;
        case Slot::bit: {
            require(value <= 0x1FFF, "a memory bit's address in 13 bits", line.text);
            const std::int32_t word = value | token.bit << 13;
            bytes[1] = static_cast<std::uint8_t>(word & 0xFF);
            bytes[2] = static_cast<std::uint8_t>(word >> 8);
            break;
        }
        case Slot::branch: {
            if (form == Form::listing_displacements) {
                bytes[field.offset] = static_cast<std::uint8_t>(value);
                break;
            }
            std::int32_t displacement =
                value - static_cast<std::int32_t>(line.address + shape.length);
            if (form == Form::listing_targets) {
                displacement = static_cast<std::int16_t>(displacement & 0xFFFF);
            }
            require(displacement >= -128 && displacement <= 127,
                    "a branch target within a signed byte of the next instruction", line.text);
            bytes[field.offset] = static_cast<std::uint8_t>(displacement & 0xFF);
            break;
        }
        }
    }
    return bytes;
}

// -----------------------------------------------------------------------------------------------
// References

struct Reference {
    bool present = false;
    std::uint16_t target = 0;
    Kind kind = Kind::dat;
};

// The address that an instruction line's operands refer to, read from the image's bytes: a
// call's, a jump's or a branch's target, a word operand or a memory bit's address.
Reference raw_reference_of(const Line& line, const Run& run) {
    if (line.kind != LineKind::instruction) {
        return {}; // with -asar on, an instruction clipped to db refers to nothing
    }
    const Shape& shape = *line.shape;
    const std::uint32_t address = line.address;
    const std::uint8_t opcode = shape.opcode;
    if (opcode == 0x3F) { // call $w
        return {true, run.word_at(address + 1), Kind::sub};
    }
    if (opcode == 0x5F) { // jmp $w
        return {true, run.word_at(address + 1), Kind::loc};
    }
    if (opcode == 0x4F) { // pcall: page FF00
        return {true, static_cast<std::uint16_t>(0xFF00 | run.at(address + 1)), Kind::sub};
    }
    if (opcode == 0x0F) { // brk: the vector at FFDE
        return {true, run.word_at(0xFFDE), Kind::sub};
    }
    if ((opcode & 0x0F) == 0x01) { // tcall n: the vector at FFDE - 2n
        return {true, run.word_at(0xFFDEu - 2u * (opcode >> 4u)), Kind::sub};
    }
    for (std::size_t k = 0; k < shape.count; ++k) {
        const Field& field = shape.fields[k];
        if (field.slot == Slot::branch) {
            const std::int32_t target = static_cast<std::int32_t>(address + shape.length) +
                                        static_cast<std::int8_t>(run.at(address + field.offset));
            if (run.asar && (target < 0 || target > 0xFFFF)) {
                return {}; // across the top of memory
            }
            return {true, static_cast<std::uint16_t>(target & 0xFFFF), Kind::loc};
        }
        if (field.slot == Slot::word) {
            return {true, run.word_at(address + field.offset), Kind::dat};
        }
        if (field.slot == Slot::bit) {
            return {true, static_cast<std::uint16_t>(run.word_at(address + 1) & 0x1FFF), Kind::dat};
        }
    }
    return {};
}

// An address is labellable when it is where a listed line starts, or, with -flow on, a byte that
// the walk lists as data.
bool is_labellable(std::uint16_t address, const Listing& listing, const Run& run);
bool may_be_clipped(const Line& line, const Listing& listing, const Run& run);

// Where a reference to target is noted and labelled: target itself where it is labellable or
// outside the listed lines, else the start of the line that holds it. A last db line of an asar
// source with -flow on may be an instruction cut short or data; the label line says which.
std::uint16_t noted_address(std::uint16_t target, const Listing& listing, const Run& run) {
    const std::int32_t index = listing.covering[target];
    if (index < 0 || is_labellable(target, listing, run)) {
        return target;
    }
    const Line& line = listing.lines[static_cast<std::size_t>(index)];
    if (may_be_clipped(line, listing, run) && listing.label_at[target] >= 0) {
        return target;
    }
    return static_cast<std::uint16_t>(line.address);
}

// The operand that would carry the referred address's name: a word, a memory bit, or a branch
// target when the text shows targets, or with a pair the immediate, the last; none for pcall,
// tcall, brk and the branches of -rel off.
std::size_t named_operand(const Shape& shape, Form form, bool pair) {
    if (pair) {
        return shape.count - 1;
    }
    for (std::size_t k = 0; k < shape.count; ++k) {
        const Slot slot = shape.fields[k].slot;
        if (slot == Slot::word || slot == Slot::bit ||
            (slot == Slot::branch && form != Form::listing_displacements)) {
            return k;
        }
    }
    return shape.count;
}

// A reference of a line, with the address that its operand's number shows (the word that a
// table's reader indexes from, else the address referred to) and the operand or word that shows
// it, if any.
struct Referral {
    Reference reference;
    std::int32_t shown = 0;
    const Token* token = nullptr;
};

constexpr bool is_placeholder(std::uint16_t word) { return word == 0x0000 || word == 0xFFFF; }

// The operand that indexes a table: jmp ($w+x), and or, and, eor, cmp, adc, sbc and mov into a
// from $w+x (x5) and $w+y (x6), not the stores (d5, d6).
constexpr bool indexes_a_word(std::uint8_t opcode) {
    const unsigned low = opcode & 0x1Fu;
    return opcode == 0x1F || ((low == 0x15 || low == 0x16) && opcode != 0xD5 && opcode != 0xD6);
}

// An instruction line's reference by its operands: that of its immediate as a half of a pair
// (when pairs is given), the start of the table that an indexed word operand reads (the lowest,
// when it reads more), else the address its operands name.
Referral primary_of(std::size_t index, const Listing& listing, const Run& run,
                    const std::vector<std::int32_t>* pairs, const Tables& tables) {
    const Line& line = listing.lines[index];
    const bool pair = pairs != nullptr && (*pairs)[index] >= 0;
    Referral referral;
    if (pair) {
        referral.reference = {true, static_cast<std::uint16_t>((*pairs)[index] & 0xFFFF),
                              Kind::dat};
    } else {
        referral.reference = raw_reference_of(line, run);
    }
    referral.shown = referral.reference.target;
    if (line.kind != LineKind::instruction) {
        return referral;
    }
    const auto read = tables.read_at(static_cast<std::uint16_t>(line.address));
    if (!pair && !read.empty() && indexes_a_word(line.shape->opcode)) {
        referral.reference = {true, read.front().second, Kind::dat};
    }
    const std::size_t k = named_operand(*line.shape, run.form(), pair);
    referral.token = k < line.shape->count ? &line.operands.tokens[k] : nullptr;
    return referral;
}

// Calls each with every reference of the line at index: an instruction line's by its operands,
// then the start of each other table that it reads; a words line's words that are no
// placeholders, as loc references. Without pairs, the immediates of pairs refer to nothing.
template <typename Each>
void for_each_reference(std::size_t index, const Listing& listing, const Run& run,
                        const std::vector<std::int32_t>* pairs, const Tables& tables, Each each) {
    const Line& line = listing.lines[index];
    if (line.kind == LineKind::words) {
        for (std::size_t k = 0; k < line.word_count; ++k) {
            const std::uint16_t word =
                run.word_at(line.address + 2 * static_cast<std::uint32_t>(k));
            if (!is_placeholder(word)) {
                const spc700::DispatchTable* table = tables.holding(line.address);
                const bool pointers =
                    table != nullptr &&
                    std::find(tables.pointer_tables.begin(), tables.pointer_tables.end(),
                              table->address) != tables.pointer_tables.end();
                const Kind kind = pointers && !tables.starts.contains(word) ? Kind::dat : Kind::loc;
                each(Referral{{true, word, kind}, word, &line.words[k]});
            }
        }
        return;
    }
    if (line.kind != LineKind::instruction) {
        return;
    }
    const Referral primary = primary_of(index, listing, run, pairs, tables);
    if (primary.reference.present) {
        each(primary);
    }
    for (const auto& [reader, table] : tables.read_at(static_cast<std::uint16_t>(line.address))) {
        if (!primary.reference.present || primary.reference.target != table) {
            each(Referral{{true, table, Kind::dat}, table, nullptr});
        }
    }
}

// In address_pairs' answer, the mark of the line that holds the high byte.
constexpr std::int32_t high_half = 0x10000;

// The address pairs in immediates, by the manual's rule, worked out from the lines alone: for
// each line, the address that its immediate is a half of (with high_half for the high byte), or
// -1. Two immediates form a pair when
// their lines follow each other as "mov a,#" and "mov y,#" (either first) right before
// "movw $dp,ya", or as "mov $dp,#" and "mov $dp+1,#" (either first) with neither line also
// forming such a pair with its other neighbour; dp+1 below 00f0; some listed line reads through
// "($dp)+y"; the address in the listed lines; and no other line refers to the later lines of the
// pair or into any of its lines' operand bytes.
std::vector<std::int32_t> address_pairs(const Listing& listing, const Run& run,
                                        const Tables& tables) {
    const std::vector<Line>& lines = listing.lines;
    std::vector<std::int32_t> pairs(lines.size(), -1);
    std::vector<std::size_t> code;
    std::array<bool, 256> pointers{};
    std::vector<bool> referred(top_of_memory, false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == LineKind::label) {
            continue;
        }
        code.push_back(i);
        if (line.kind == LineKind::instruction && (line.shape->opcode & 0x1F) == 0x17) {
            pointers[run.at(line.address + 1)] = true; // op ($dp)+y
        }
        for_each_reference(i, listing, run, nullptr, tables, [&referred](const Referral& referral) {
            referred[referral.reference.target] = true;
        });
    }
    const auto opcode = [&](std::size_t j) -> int {
        if (j >= code.size() || lines[code[j]].kind != LineKind::instruction) {
            return -1;
        }
        return lines[code[j]].shape->opcode;
    };
    // Two "mov $dp,#" lines at code[j] and code[j + 1] that write a word's two bytes, anywhere
    // in the direct page: such a shape cancels its neighbours' also where it writes the I/O
    // registers.
    const auto dp_shape = [&](std::size_t j) {
        if (j + 1 >= code.size() || opcode(j) != 0x8F || opcode(j + 1) != 0x8F) {
            return false;
        }
        const std::uint8_t one = run.at(lines[code[j]].address + 2);
        const std::uint8_t two = run.at(lines[code[j + 1]].address + 2);
        return std::max(one, two) == std::min(one, two) + 1;
    };
    const auto dp_pair = [&](std::size_t j) {
        return dp_shape(j) && std::min(run.at(lines[code[j]].address + 2),
                                       run.at(lines[code[j + 1]].address + 2)) <= 0xEE;
    };
    for (std::size_t j = 0; j + 1 < code.size(); ++j) {
        std::array<std::size_t, 3> members{};
        std::size_t count = 0;
        std::size_t low = 0;
        std::uint8_t dp = 0;
        if (j + 2 < code.size() && opcode(j + 2) == 0xDA &&
            ((opcode(j) == 0xE8 && opcode(j + 1) == 0x8D) ||
             (opcode(j) == 0x8D && opcode(j + 1) == 0xE8)) &&
            run.at(lines[code[j + 2]].address + 1) <= 0xEE) {
            members = {code[j], code[j + 1], code[j + 2]};
            count = 3;
            low = opcode(j) == 0xE8 ? code[j] : code[j + 1];
            dp = run.at(lines[code[j + 2]].address + 1);
        } else if (dp_pair(j) && !(j > 0 && dp_shape(j - 1)) && !dp_shape(j + 1)) {
            members = {code[j], code[j + 1], 0};
            count = 2;
            const bool first_low =
                run.at(lines[code[j]].address + 2) < run.at(lines[code[j + 1]].address + 2);
            low = first_low ? code[j] : code[j + 1];
            dp = run.at(lines[low].address + 2);
        } else {
            continue;
        }
        const std::size_t high = low == members[0] ? members[1] : members[0];
        const auto address = static_cast<std::uint16_t>(run.at(lines[low].address + 1) |
                                                        run.at(lines[high].address + 1) << 8);
        bool holds = pointers[dp] && listing.covering[address] >= 0;
        for (std::size_t m = 0; m < count; ++m) {
            const Line& line = lines[members[m]];
            for (std::uint32_t k = m == 0 ? 1 : 0; k < line.size; ++k) {
                holds = holds && !referred[(line.address + k) & 0xFFFF];
            }
        }
        if (holds) {
            pairs[low] = address;
            pairs[high] = address | high_half;
        }
    }
    return pairs;
}

// -----------------------------------------------------------------------------------------------
// The checks

// The run ends after the first line that reaches the stop or the top of memory, and not before.
void check_walk(const Listing& listing, const Run& run) {
    bool ended = false;
    std::string_view last;
    for (const Line& line : listing.lines) {
        require(!ended, "no line after the stop rule ended the run", line.text);
        if (line.kind != LineKind::label) {
            ended = line.end() >= top_of_memory || (run.stop != 0 && line.end() >= run.stop);
        }
        last = line.text;
    }
    require(ended, "the run ends where the stop rule says", last);
}

// Every name used in instruction text is defined by exactly one label line, no name or address is
// defined twice, and each label line stands right before the line that starts at its address.
void check_names(const Listing& listing) {
    const std::vector<Line>& lines = listing.lines;
    for (const Line& line : lines) {
        if (line.kind == LineKind::label) {
            const Line& first = lines[static_cast<std::size_t>(listing.label_at[line.address])];
            require(&first == &line || first.name != line.name, "a name defined twice", line.text);
            require(&first == &line, "one label line per address", line.text);
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == LineKind::label) {
            require(i + 1 < lines.size() && lines[i + 1].kind != LineKind::label &&
                        lines[i + 1].address == line.address,
                    "a label line stands right before the line that starts at its address",
                    line.text);
        }
    }
    for (const Line& line : lines) {
        const std::span<const Token> tokens =
            line.kind == LineKind::words
                ? std::span<const Token>(line.words.data(), line.word_count)
                : std::span<const Token>(line.operands.tokens.data(), line.operands.count);
        for (const Token& token : tokens) {
            if (token.name.empty()) {
                continue;
            }
            const std::int32_t label = listing.label_at[static_cast<std::uint32_t>(token.value)];
            require(label >= 0 && lines[static_cast<std::size_t>(label)].name == token.name,
                    "every name used is defined by a label line", line.text);
        }
    }
}

// Every instruction line, assembled with its names resolved, and every data line stands for the
// image's bytes at its address. In an asar source no line runs past FFFF: asar cannot wrap.
void check_line_bytes(const Listing& listing, const Run& run) {
    for (const Line& line : listing.lines) {
        if (line.kind == LineKind::label) {
            continue;
        }
        require(!run.asar || line.end() <= top_of_memory,
                "asar source: no line runs past the top of memory", line.text);
        if (line.kind == LineKind::words) {
            // A word never runs past the top of memory: such a word is a db line.
            require(line.end() <= top_of_memory, "a words line ends at the top of memory or before",
                    line.text);
            for (std::size_t k = 0; k < line.word_count; ++k) {
                const std::int32_t value = token_value(line.words[k], listing);
                require(value >= 0 && value <= 0xFFFF &&
                            value == run.word_at(line.address + 2 * static_cast<std::uint32_t>(k)),
                        "the line stands for the image's bytes at its address", line.text);
            }
            continue;
        }
        const std::array<std::uint8_t, 3> assembled = line.kind == LineKind::instruction
                                                          ? assemble(line, listing, run.form())
                                                          : std::array<std::uint8_t, 3>{};
        for (std::uint32_t i = 0; i < line.size; ++i) {
            const std::uint8_t byte = line.kind == LineKind::instruction ? assembled[i]
                                      : line.fill                        ? line.bytes[0]
                                                                         : line.bytes[i];
            require(byte == run.at(line.address + i),
                    "the line stands for the image's bytes at its address", line.text);
        }
    }
}

// With -flow on and -asar on, a last db line that reaches the stop or the top and is shorter than
// the instruction at its address may be that instruction clipped, whose later bytes are operand
// bytes, or data. Only its address is known to be labellable.
bool may_be_clipped(const Line& line, const Listing& listing, const Run& run) {
    return run.asar && line.kind == LineKind::data && &line == &listing.lines.back() &&
           line.size < shapes().of(run.at(line.address)).length;
}

// An address is labellable when it is where a listed line starts, the first byte of a word of a
// words line (which would end the line before it), or, with -flow on, a byte that the walk lists
// as data.
bool is_labellable(std::uint16_t address, const Listing& listing, const Run& run) {
    const std::int32_t index = listing.covering[address];
    if (index < 0) {
        return false; // outside the listed range
    }
    const Line& line = listing.lines[static_cast<std::size_t>(index)];
    return line.address == address ||
           (line.kind == LineKind::words && (address - line.address) % 2 == 0) ||
           (run.flow && line.kind == LineKind::data && !may_be_clipped(line, listing, run));
}

// The words lines are the recognised tables: each lies in one table, starting at one of its
// words, and ends after four words, before a labelled address, at the table's end or where the
// next word would run past the stop or the top of memory (a db line then); every listed byte of
// a table is in a words line, but such a last word, and the byte that a listing starting inside
// a word lists first, as db.
void check_tables(const Listing& listing, const Run& run, const Tables& tables) {
    const std::uint32_t limit = run.stop == 0 ? top_of_memory : run.stop;
    const Line* last = nullptr;
    for (const Line& line : listing.lines) {
        if (line.kind == LineKind::label) {
            continue;
        }
        last = &line;
        if (line.kind != LineKind::words) {
            continue;
        }
        const spc700::DispatchTable* table = tables.holding(line.address);
        require(table != nullptr, "a words line lies in a recognised table", line.text);
        const std::uint32_t end = table->address + 2u * table->entry_count;
        require(line.end() <= end, "a words line lies in a recognised table", line.text);
        require((line.address - table->address) % 2 == 0,
                "a words line starts at a word of its table", line.text);
        require(line.word_count == 4 || line.end() == end || listing.label_at[line.end()] >= 0 ||
                    line.end() + 2 > limit,
                "a words line ends after four words, before a label, or at its table's end",
                line.text);
    }
    for (const spc700::DispatchTable& table : tables.found) {
        const std::uint32_t end = table.address + 2u * table.entry_count;
        for (std::uint32_t address = table.address; address < end && address < top_of_memory;
             ++address) {
            const std::int32_t index = listing.covering[address];
            if (index < 0) {
                continue;
            }
            const Line& line = listing.lines[static_cast<std::size_t>(index)];
            require(line.kind == LineKind::words ||
                        (line.kind == LineKind::data &&
                         (&line == last ||
                          (line.address == run.pc && (address - table.address) % 2 != 0))),
                    "a recognised table's listed bytes are words lines", line.text);
        }
    }
}

// Every label line is referred to by the lines it lists: each listed address is a line that
// refers to the label's address, the addresses ascend, the count with " and N more" is that of
// the referring lines, each counted once, and the name's kind is the strongest of their
// references'. Every reference to an address in the listed lines is labelled where it is noted
// (its line's start where it lies inside a line), and written as the name, with the offset from
// there, wherever the operand or word shows the address; a table's reader shows its own base as
// the offset from the table's start; a pair's immediates are written as their halves.
void check_references(const Listing& listing, const Run& run,
                      const std::vector<std::int32_t>& pairs, const Tables& tables) {
    struct Referrer {
        std::uint16_t target;
        std::uint32_t line;
        Kind kind;
    };
    std::vector<Referrer> referrers;
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        const Line& line = listing.lines[i];
        if (line.kind == LineKind::instruction) {
            const bool pair = pairs[i] >= 0;
            const std::size_t k = named_operand(*line.shape, run.form(), pair);
            const Referral primary = primary_of(i, listing, run, &pairs, tables);
            require(primary.reference.present || k >= line.shape->count ||
                        line.operands.tokens[k].name.empty(),
                    "an operand that refers to nothing is written as a number", line.text);
            const Half half = !pair                         ? Half::none
                              : (pairs[i] & high_half) != 0 ? Half::high
                                                            : Half::low;
            require(k >= line.shape->count || line.operands.tokens[k].half == half,
                    "a pair's immediates, and no other, as halves", line.text);
        }
        for_each_reference(i, listing, run, &pairs, tables, [&](const Referral& referral) {
            const Reference& reference = referral.reference;
            const std::uint16_t noted = noted_address(reference.target, listing, run);
            const std::int32_t label = listing.label_at[noted];
            if (listing.covering[reference.target] >= 0) {
                require(label >= 0, "every reference into the listed lines is labelled", line.text);
            }
            if (referral.token != nullptr) {
                const std::string_view expected =
                    label >= 0 ? listing.lines[static_cast<std::size_t>(label)].name
                               : std::string_view{};
                require(referral.token->name == expected,
                        "an operand or word that refers to a label is written as its name",
                        line.text);
                require(referral.token->name.empty() ||
                            referral.token->offset == referral.shown - noted,
                        "a name's offset is that of the address shown from the label", line.text);
            }
            referrers.push_back({noted, line.address, reference.kind});
        });
    }
    // A line that refers to one label more than once is listed once, by its strongest kind.
    std::sort(referrers.begin(), referrers.end(), [](const Referrer& a, const Referrer& b) {
        return a.target != b.target ? a.target < b.target
               : a.line != b.line   ? a.line < b.line
                                    : a.kind > b.kind;
    });
    referrers.erase(std::unique(referrers.begin(), referrers.end(),
                                [](const Referrer& a, const Referrer& b) {
                                    return a.target == b.target && a.line == b.line;
                                }),
                    referrers.end());

    for (const Line& label : listing.lines) {
        if (label.kind != LineKind::label) {
            continue;
        }
        for (std::size_t i = 0; i < label.listed_count; ++i) {
            const std::int32_t index = listing.line_at[label.listed[i]];
            bool refers = false;
            if (index >= 0) {
                for_each_reference(static_cast<std::size_t>(index), listing, run, &pairs, tables,
                                   [&](const Referral& referral) {
                                       refers =
                                           refers || noted_address(referral.reference.target,
                                                                   listing, run) == label.address;
                                   });
            }
            require(refers, "each listed address is a line that refers to the label", label.text);
            require(i == 0 || label.listed[i - 1] < label.listed[i],
                    "the listed addresses ascend, each once", label.text);
        }
        const auto first = std::lower_bound(referrers.begin(), referrers.end(), label.address,
                                            [](const Referrer& referrer, std::uint32_t target) {
                                                return referrer.target < target;
                                            });
        auto last = first;
        Kind strongest = Kind::dat;
        while (last != referrers.end() && last->target == label.address) {
            strongest = std::max(strongest, last->kind);
            ++last;
        }
        const auto count = static_cast<std::size_t>(last - first);
        require(label.listed_count == std::min<std::size_t>(count, 4) &&
                    label.more == count - label.listed_count,
                "the listed addresses and ' and N more' count every referring line", label.text);
        require(label.label_kind == strongest, "the name's kind: sub over loc over dat",
                label.text);
    }
}

// An edit of the asar source: a nop inserted before the line at index (of the code lines, taken
// modulo their number). Every line at or after it moves one byte up, and its label lines with
// it. Reassembled by the small assembler, every reference into the listed lines that an
// operand or a word shows must still reach the same byte, now one up where it lies at or after
// the nop (a table's reader: its base, which moves with the table's start), and every other
// reference shows its number, which stays: so each named reference moved with its target and
// nothing else moved.
void check_inserted_nop(const Listing& listing, const Run& run,
                        const std::vector<std::int32_t>& pairs, const Tables& tables,
                        std::size_t index) {
    std::vector<std::size_t> code;
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        if (listing.lines[i].kind != LineKind::label) {
            code.push_back(i);
        }
    }
    const std::uint32_t at = listing.lines[code[index % code.size()]].address;
    Listing edited = listing;
    for (Line& line : edited.lines) {
        line.address += line.address >= at ? 1 : 0;
    }
    const auto moved = [at](std::uint32_t address) { return address + (address >= at ? 1 : 0); };
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        const Line& line = listing.lines[i];
        for_each_reference(i, listing, run, &pairs, tables, [&](const Referral& referral) {
            if (referral.token == nullptr) {
                return; // pcall, tcall and brk show no address, nor a table's other readers
            }
            const Token& token = *referral.token;
            const std::uint16_t target = referral.reference.target;
            const bool inside = listing.covering[target] >= 0;
            require(token.name.empty() != inside,
                    "after an edit: a reference into the listed lines by name, any other by number",
                    line.text);
            const std::uint16_t noted = noted_address(target, listing, run);
            const std::int32_t expected =
                inside ? static_cast<std::int32_t>(moved(noted)) + (referral.shown - noted)
                       : referral.shown;
            std::int32_t value = token_value(token, edited);
            if (token.half != Half::none) {
                // The pair's other line holds the other half of the same name.
                Token whole = token;
                whole.half = Half::none;
                value = token_value(whole, edited);
            }
            require(value == expected || (!inside && value == token.value),
                    "after an edit: a named reference reaches its target, moved with it",
                    line.text);
        });
    }
}

// An asar source starts with its four header lines, base being where the listing starts.
void check_asar_header(const std::vector<std::string_view>& texts, const Run& run) {
    const std::array<std::string, 4> header = {"arch spc700", "norom", "org $0000",
                                               "base $" + hex_word(run.pc)};
    for (std::size_t i = 0; i < header.size(); ++i) {
        require(i < texts.size() && texts[i] == header[i],
                "asar source: the header arch spc700, norom, org $0000, base $pc",
                i < texts.size() ? texts[i] : "");
    }
}

// The promise of an asar source: its lines, each standing for the image's bytes at its address
// (check_line_bytes) one after another from pc, end at the stop or the top of memory; when pc is at
// or above a non-zero stop, the one instruction listed is written whole, up to FFFF. An instruction
// is written as db only when clipped there, as the last line, unless -flow on lists data.
void check_asar_source(const Listing& listing, const Run& run) {
    const Line* last = nullptr;
    std::size_t count = 0;
    for (const Line& line : listing.lines) {
        if (line.kind != LineKind::label) {
            last = &line;
            ++count;
        }
    }
    require(last != nullptr, "asar source: at least one line", "");
    const bool below_stop = run.stop == 0 || run.pc < run.stop;
    const std::uint32_t instruction_end =
        std::min(last->address + shapes().of(run.at(last->address)).length, top_of_memory);
    if (below_stop) {
        require(last->end() == (run.stop == 0 ? top_of_memory : run.stop),
                "asar source: the bytes end at the stop or the top of memory", last->text);
    } else {
        require(count == 1, "asar source: one line from a pc at or above the stop", last->text);
        require(run.flow || last->end() == instruction_end,
                "asar source: from a pc at or above the stop, the instruction whole up to FFFF",
                last->text);
    }
    for (const Line& line : listing.lines) {
        if (line.kind == LineKind::data && !run.flow) {
            require(&line == last && line.size < shapes().of(run.at(line.address)).length &&
                        line.end() == std::min(instruction_end, below_stop && run.stop != 0
                                                                    ? std::uint32_t{run.stop}
                                                                    : top_of_memory),
                    "asar source: db only for the last instruction, clipped at the stop or FFFF",
                    line.text);
        }
    }
}

// An asar source ends with its assertion of the stop exactly when the stop was given as -stop x,
// other than 0000, above pc, and the assertion holds: the lines end at or before it.
void check_asar_assertion(const Listing& listing, const Run& run) {
    const bool asserts = run.stop_given && run.stop != 0 && run.pc < run.stop;
    const std::string_view last = listing.lines.empty() ? "" : listing.lines.back().text;
    require(listing.asserted == (asserts ? run.stop : -1),
            "asar source: assert pc() <= $stop after the last line exactly for a -stop above pc",
            last);
    for (const Line& line : listing.lines) {
        require(!asserts || line.kind == LineKind::label || line.end() <= run.stop,
                "asar source: the assertion holds", line.text);
    }
}

// In an asar source, each stretch of data (data lines one after another, with no other line
// between them) writes every run of at least 16 equal bytes, and only such a run, as one fill
// line: no db lines of the stretch hold 16 equal bytes in a row, and the bytes next to a fill line
// in its stretch differ from its byte. Fill lines are data: only -flow on lists them. A last db
// line that may be a clipped instruction stands apart from the stretch before it.
void check_asar_fills(const Listing& listing, const Run& run) {
    const Line* previous = nullptr; // the line before, when it is data of the same stretch
    std::uint32_t equal = 0;        // the equal bytes that end the stretch's db lines so far
    std::uint8_t value = 0;
    for (const Line& line : listing.lines) {
        if (line.kind != LineKind::data || may_be_clipped(line, listing, run)) {
            previous = nullptr;
            equal = 0;
            continue;
        }
        if (line.fill) {
            require(run.flow, "asar source: fill lines only with -flow on", line.text);
            require(line.size >= 16, "asar source: a fill line covers at least 16 bytes",
                    line.text);
            require(previous == nullptr ||
                        (previous->fill ? previous->bytes[0] : value) != line.bytes[0],
                    "asar source: a fill line starts where its run does", line.text);
            previous = &line;
            equal = 0;
            continue;
        }
        for (std::uint32_t i = 0; i < line.size; ++i) {
            const std::uint8_t byte = line.bytes[i];
            require(i > 0 || previous == nullptr || !previous->fill || previous->bytes[0] != byte,
                    "asar source: a fill line ends where its run does", line.text);
            equal = equal > 0 && byte == value ? equal + 1 : 1;
            value = byte;
            require(equal < 16, "asar source: 16 equal bytes of a stretch are a fill line",
                    line.text);
        }
        previous = &line;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shapes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const Run run = read_run(data, size);
    const Tables tables = recognised_tables(run);
    const std::string text = listing_of(run.words, run.input);
    const std::vector<std::string_view> texts = split_lines(text);
    const std::size_t header_lines = run.asar ? 4 : 0;
    if (run.asar) {
        check_asar_header(texts, run);
    }
    const Listing listing = parse_listing(texts, header_lines, run);
    check_walk(listing, run);
    check_names(listing);
    check_line_bytes(listing, run);
    const std::vector<std::int32_t> pairs = address_pairs(listing, run, tables);
    check_references(listing, run, pairs, tables);
    check_tables(listing, run, tables);
    if (run.asar) {
        check_asar_source(listing, run);
        check_asar_assertion(listing, run);
        check_asar_fills(listing, run);
        check_inserted_nop(listing, run, pairs, tables, size);
    }
    return 0;
}
