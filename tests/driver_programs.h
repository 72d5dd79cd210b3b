// Generated drivers: a fixed stream of choices builds programs that dispatch through tables in
// each way that sound drivers do -- jmp ($w+x), pushed returns indexed or through a pointer,
// inline tables after a call to a routine that pops its return address, patched branches --
// with guards in the routine or in its caller, biased bases, placeholders, returns in another
// routine, handlers of varied length and data between the routines. A program records what it
// holds as it is built: every instruction start, every table and every patched branch. The
// tests build small programs of it and check the recognition against that record; the
// benchmark builds a large driver-like image of the same parts, with more forms (instructions
// that leave the index alone before the site, an index that is a constant on one path, guards
// before the call of an inline table, tables of values and of pointers read through an index,
// pointers through pointers, handlers with loops and DSP writes), and measures the listing
// against it.
#pragma once

#include "spc700/spc700.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ondrix_drivers {

using spc700::DispatchForm;
using spc700::DispatchTable;
using Bytes = std::vector<std::uint8_t>;

// The choices: a 64-bit linear congruential generator, the same stream with every standard
// library (the distributions of <random> are not).
class Choices {
  public:
    explicit Choices(std::uint64_t seed) : state_(seed) {}
    unsigned below(unsigned n) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned>((state_ >> 33) % n);
    }
    bool chance(unsigned percent) { return below(100) < percent; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }

  private:
    std::uint64_t state_;
};

// ---------------------------------------------------------------------------------------------
// A tiny assembler: instructions and data at the next address, references to labels filled in
// at the end, and the start of every instruction recorded.

using Label = std::size_t;

class Assembler {
  public:
    explicit Assembler(std::uint16_t origin) : origin_(origin) {}

    Label label() {
        addresses_.push_back(0);
        return addresses_.size() - 1;
    }
    void bind(Label label) { addresses_[label] = here(); }
    std::uint16_t address(Label label) const { return addresses_[label]; }
    std::uint16_t here() const { return static_cast<std::uint16_t>(origin_ + bytes_.size()); }

    void op(const Bytes& bytes) {
        starts_.push_back(here());
        data(bytes);
    }
    // An instruction of an opcode and the word label + offset: jmp, call, mov a,!w+y, mov !w,a.
    void op_word(std::uint8_t opcode, Label target, int offset = 0) {
        starts_.push_back(here());
        bytes_.push_back(opcode);
        word(target, offset);
    }
    // mov dp,#imm with the low or the high byte of label + offset.
    void mov_byte_of(std::uint8_t dp, Label target, int offset, bool high) {
        starts_.push_back(here());
        bytes_.push_back(0x8F);
        fixups_.push_back({bytes_.size(), target, offset, high ? Kind::high : Kind::low});
        bytes_.push_back(0);
        bytes_.push_back(dp);
    }
    void branch(std::uint8_t opcode, Label target) {
        starts_.push_back(here());
        bytes_.push_back(opcode);
        fixups_.push_back({bytes_.size(), target, 0, Kind::relative});
        bytes_.push_back(0);
    }
    void data(const Bytes& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void word(Label target, int offset = 0) {
        fixups_.push_back({bytes_.size(), target, offset, Kind::word});
        bytes_.insert(bytes_.end(), {0, 0});
    }
    void word(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }

    // The bytes with every reference filled in.
    Bytes finish() {
        for (const Fixup& fixup : fixups_) {
            const int value = addresses_[fixup.target] + fixup.offset;
            switch (fixup.kind) {
            case Kind::word:
                bytes_[fixup.at] = static_cast<std::uint8_t>(value);
                bytes_[fixup.at + 1] = static_cast<std::uint8_t>(value >> 8);
                break;
            case Kind::low:
                bytes_[fixup.at] = static_cast<std::uint8_t>(value);
                break;
            case Kind::high:
                bytes_[fixup.at] = static_cast<std::uint8_t>(value >> 8);
                break;
            case Kind::relative: {
                const int displacement = value - (origin_ + static_cast<int>(fixup.at) + 1);
                if (displacement < -128 || displacement >= 128) {
                    branches_fit_ = false;
                }
                bytes_[fixup.at] = static_cast<std::uint8_t>(displacement);
                break;
            }
            }
        }
        return bytes_;
    }
    const std::vector<std::uint16_t>& starts() const { return starts_; }
    // Whether every branch reached its target: a plan laid out too far apart is no program.
    bool branches_fit() const { return branches_fit_; }

  private:
    enum class Kind : std::uint8_t { word, low, high, relative };
    struct Fixup {
        std::size_t at;
        Label target;
        int offset;
        Kind kind;
    };
    std::uint16_t origin_;
    Bytes bytes_;
    std::vector<std::uint16_t> addresses_;
    std::vector<Fixup> fixups_;
    std::vector<std::uint16_t> starts_;
    bool branches_fit_ = true;
};

// ---------------------------------------------------------------------------------------------
// What a program is made of, every choice made: its dispatches, patched branches and leaf
// routines. The layout is the last choice, so that a program with a part left out is laid out
// as alike as may be.

// One instruction; with leaf, its opcode and the address of that leaf routine (call, jmp).
struct Insn {
    Bytes bytes;
    int leaf = -1;
};

// A handler, or any other routine: instructions that end in ret or a jump to a leaf, and the
// data before it when it stands apart.
struct Routine {
    std::vector<Insn> code;
    Bytes before;
};

// What bounds the commands, and so the index (doubled, by asl a, unless constant).
enum class Guard : std::uint8_t {
    none,     // nothing: the table ends where Bound says
    below,    // cmp a,#n / bcs out: commands 0 to n-1
    from,     // cmp a,#lo / bcc out: commands lo to ff, their index wrapping to 2lo-100 to fe
    range,    // cmp a,#hi / bcs out / cmp a,#lo / bcc out: commands lo to hi-1
    doubled,  // asl a / cmp a,#2n / bcs out
    nonzero,  // beq out / cmp a,#n / bcs out: commands 1 to n-1
    caller,   // cmp a,#n / bcs over the call, in the caller
    constant, // mov x,#2k (or y): one entry
    equal,    // cmp a,#k / bne out: one entry
};
inline constexpr unsigned guard_count = 9;

// Where an unguarded table ends.
enum class Bound : std::uint8_t {
    handler,       // one of its handlers right after it
    code,          // a routine that the program reaches without the table
    unloaded_word, // a word that points outside the loaded bytes
    own_word,      // a word that points into the table itself
};

// How a pushed return reaches its ret.
enum class Exit : std::uint8_t {
    ret,          // ret right after the pushes
    later,        // another instruction first
    into_routine, // by falling into the next routine, which the program calls too
    over_data,    // bra over some data to a ret
};

inline constexpr int placeholder_0000 = -1;
inline constexpr int placeholder_ffff = -2;

struct Dispatch {
    DispatchForm form = DispatchForm::indexed_jump;
    Guard guard = Guard::none;
    Bound bound = Bound::handler;
    Exit exit = Exit::ret;
    unsigned first = 0, count = 0; // the commands that the guard lets through
    bool jump_below = false;       // jmp ($T-2+x), the table right after it, from command 1
    bool apart = false;            // the table away from the dispatch
    bool in_x = false;             // a pushed return indexed by x, not y
    bool dec_byte = false;         // dec $d between a pointer's loads, not decw $d
    std::uint8_t command = 0x10, pointer = 0x02;
    std::uint16_t stop_word = 0; // Bound::unloaded_word
    std::vector<int> entries;    // a handler's number or a placeholder
    std::vector<Routine> handlers;
    int follows = -1;     // the handler right after the table, or -1
    Routine exit_routine; // Exit::into_routine
    Routine after;        // Bound::code
    Bytes before, table_before, gap;
    // The richer forms of a driver image, none of them in the tests' programs:
    std::vector<Bytes> neutral; // instructions that leave the index alone, right before the site
    // The first command takes a path of its own that sets the index to a constant (an inline
    // table: the popping routine's own fast path, mov y,#0 for command 1).
    bool fast = false;
    // An inline table: mov a,$1x / beq out / cmp a,#n+1 / bcs out right before the call, and a
    // popping routine that indexes by the command less one: commands 1 to n.
    bool guard_call = false;

    // The index that the first command gives, which the table's address is based on.
    unsigned first_index() const { return (first * 2) & 0xFF; }
    bool guarded() const { return guard != Guard::none || guard_call; }
};

// mov a,#v / mov !br+1,a (or the opcode, or through x or y), then br: bra taken / fall / taken.
struct Patch {
    bool apart = false;  // the store in a routine of its own
    bool opcode = false; // the store writes the opcode, not the displacement
    unsigned reg = 0;    // a, x, y
    std::uint8_t value = 0;
    Routine fall, taken;
};

// A table of values, read by mov a,!T-first+x (or y) after a guard that lets the commands first
// to first+count-1 through, and written to a DSP register.
struct ValueRead {
    unsigned first = 0, count = 0;
    bool by_y = false;
    bool open_top = false; // cmp a,#first / bcc out alone: the commands up to ff
    std::uint8_t command = 0x10, dsp_register = 0;
    Bytes values, before;
};

// A table of pointers to data: mov a,!P+x / mov $d,a / inc x / mov a,!P+x / mov $d+1,a (or
// mov a,!P+1+x), then the bytes at the pointer, up to a zero, written to a DSP register. With
// voices, each entry points at a definition of that many words instead, pointers through
// pointers: one of them, picked by y, read through the pointer into the pair inner, then the
// bytes at that.
struct PointerRead {
    unsigned count = 0;
    bool inc_x = false;
    std::uint8_t command = 0x10, pair = 0x20, dsp_register = 0;
    unsigned voices = 0; // 1, 2 or 4 words in each definition, or none
    std::uint8_t inner = 0x50, voice_command = 0x10;
    std::vector<Bytes> blocks; // each entry's data (each voice's, entry by entry), ended by 00
    Bytes before;
};

struct Plan {
    std::vector<Dispatch> dispatches;
    std::vector<Patch> patches;
    std::vector<ValueRead> value_reads;     // a driver image's
    std::vector<PointerRead> pointer_reads; // a driver image's
    std::vector<Routine> leaves;            // called by main and by handlers
    Bytes data;                             // after main, so that even a biased base is loaded
    std::uint64_t layout = 0;
    // A driver image's inline tables call popping routines that index by the command less one.
    bool driver_image = false;
};

// ---------------------------------------------------------------------------------------------
// The choices.

inline Bytes filler(Choices& c, unsigned most) {
    // Opcodes that would lead somewhere if they were decoded, and plain bytes.
    static constexpr std::uint8_t code_like[] = {0x3F, 0x5F, 0x2F, 0x1F, 0xE8, 0x8F, 0xC4, 0x6F,
                                                 0xF0, 0xD0, 0xCD, 0x5D, 0x2D, 0xF6, 0x00, 0xFF};
    Bytes bytes(c.below(most + 1));
    for (std::uint8_t& byte : bytes) {
        byte = c.chance(50) ? code_like[c.below(16)] : c.byte();
    }
    return bytes;
}

// A block of data that a pointer points to: 1 to 12 bytes other than 00, then the 00 that ends it.
inline Bytes pointed_block(Choices& c) {
    Bytes block(1 + c.below(12));
    for (std::uint8_t& byte : block) {
        byte = static_cast<std::uint8_t>(1 + c.below(255));
    }
    block.push_back(0x00);
    return block;
}

// The end of a routine: a jump into a leaf now and then, else ret.
inline void end_routine(Choices& c, std::size_t leaves, Routine& r) {
    if (leaves != 0 && c.chance(20)) {
        r.code.push_back({{0x5F}, static_cast<int>(c.below(unsigned(leaves)))}); // jmp !leaf
    } else {
        r.code.push_back({{0x6F}}); // ret
    }
}

inline Routine routine(Choices& c, std::size_t leaves) {
    Routine r;
    r.before = filler(c, 12);
    const auto dp = [&] { return static_cast<std::uint8_t>(0x30 + c.below(16)); };
    for (unsigned n = c.below(5); n > 0; --n) {
        switch (c.below(8)) {
        case 0:
            r.code.push_back({{0xE8, c.byte()}}); // mov a,#n
            break;
        case 1:
            r.code.push_back({{0xC4, dp()}}); // mov $3x,a
            break;
        case 2:
            r.code.push_back({{0xAB, dp()}}); // inc $3x
            break;
        case 3:
            r.code.push_back({{0x60}}); // clrc / adc a,#n
            r.code.push_back({{0x88, c.byte()}});
            break;
        case 4:
            r.code.push_back({{0x8D, c.byte()}}); // mov y,#n
            break;
        case 5:
            r.code.push_back({{0x68, c.byte()}}); // cmp a,#n / bne over / mov a,#0
            r.code.push_back({{0xD0, 0x02}});
            r.code.push_back({{0xE8, 0x00}});
            break;
        case 6:
            r.code.push_back({{0x8D, static_cast<std::uint8_t>(1 + c.below(8))}}); // a delay
            r.code.push_back({{0xFE, 0xFE}}); // dbnz y to itself
            break;
        default:
            if (leaves != 0) {
                r.code.push_back({{0x3F}, static_cast<int>(c.below(unsigned(leaves)))}); // call
            }
            break;
        }
    }
    end_routine(c, leaves, r);
    return r;
}

// A handler of a driver image: loads and stores of the direct page, DSP writes through $f2/$f3,
// loops, branches over a few instructions, delays and calls.
inline Routine rich_routine(Choices& c, std::size_t leaves) {
    Routine r;
    r.before = filler(c, 12);
    const auto dp = [&] { return static_cast<std::uint8_t>(0x30 + c.below(16)); };
    const auto simple = [&]() -> Bytes {
        switch (c.below(4)) {
        case 0:
            return {0xE8, c.byte()}; // mov a,#n
        case 1:
            return {0xAB, dp()}; // inc $3x
        case 2:
            return {0x08, c.byte()}; // or a,#n
        default:
            return {0xC4, dp()}; // mov $3x,a
        }
    };
    for (unsigned n = 3 + c.below(10); n > 0; --n) {
        switch (c.below(10)) {
        case 0:
            r.code.push_back({{0xE4, dp()}}); // mov a,$3x
            break;
        case 1:
            r.code.push_back({simple()});
            break;
        case 2:
            r.code.push_back({{0x8F, static_cast<std::uint8_t>(c.below(0x80)), 0xF2}});
            r.code.push_back({{0xC4, 0xF3}}); // mov $f2,#r / mov $f3,a
            break;
        case 3:
            r.code.push_back({{0x8F, static_cast<std::uint8_t>(c.below(0x80)), 0xF2}});
            r.code.push_back({{0x8F, c.byte(), 0xF3}}); // mov $f2,#r / mov $f3,#v
            break;
        case 4:
            // mov x,#n / loop: mov a,$30+x / mov $40+x,a / dec x / bpl loop
            r.code.push_back({{0xCD, static_cast<std::uint8_t>(c.below(8))}});
            r.code.push_back({{0xF4, 0x30}});
            r.code.push_back({{0xD4, 0x40}});
            r.code.push_back({{0x1D}});
            r.code.push_back({{0x10, 0xF9}});
            break;
        case 5: {
            // cmp a,#n / beq over / one or two instructions
            const Bytes a = simple();
            const Bytes b = c.chance(50) ? simple() : Bytes{};
            r.code.push_back({{0x68, c.byte()}});
            r.code.push_back({{0xF0, static_cast<std::uint8_t>(a.size() + b.size())}});
            r.code.push_back({a});
            if (!b.empty()) {
                r.code.push_back({b});
            }
            break;
        }
        case 6:
            r.code.push_back({{0x8D, static_cast<std::uint8_t>(1 + c.below(8))}}); // a delay
            r.code.push_back({{0xFE, 0xFE}}); // dbnz y to itself
            break;
        case 7:
            r.code.push_back({{0x60}}); // clrc / adc a,#n
            r.code.push_back({{0x88, c.byte()}});
            break;
        default:
            if (leaves != 0) {
                r.code.push_back({{0x3F}, static_cast<int>(c.below(unsigned(leaves)))}); // call
            }
            break;
        }
    }
    end_routine(c, leaves, r);
    return r;
}

// Instructions that leave the index register alone: x unless by_y.
inline std::vector<Bytes> neutral_instructions(Choices& c, bool by_y) {
    std::vector<Bytes> insns;
    for (unsigned n = 1 + c.below(3); n > 0; --n) {
        switch (c.below(5)) {
        case 0:
            insns.push_back({0x5C}); // lsr a
            break;
        case 1:
            insns.push_back({by_y ? std::uint8_t{0x5D} : std::uint8_t{0xFD}}); // mov x,a / mov y,a
            break;
        case 2:
            insns.push_back({0x8F, static_cast<std::uint8_t>(c.below(0x80)), 0xF2}); // mov $f2,#r
            break;
        case 3:
            insns.push_back({0xC4, static_cast<std::uint8_t>(0x30 + c.below(16))}); // mov $3x,a
            break;
        default:
            insns.push_back({0x60}); // clrc
            break;
        }
    }
    return insns;
}

// A dispatch of any form, or with richer, of that form and with a driver image's choices.
inline Dispatch dispatch(Choices& c, std::size_t leaves, const DispatchForm* richer = nullptr) {
    Dispatch d;
    d.form = richer != nullptr ? *richer
                               : static_cast<DispatchForm>(c.below(
                                     static_cast<unsigned>(spc700::dispatch_form_names.size())));
    d.guard = d.form == DispatchForm::inline_table ? Guard::none
                                                   : static_cast<Guard>(c.below(guard_count));
    d.count = 1 + c.below(6);
    if (richer != nullptr && d.form == DispatchForm::inline_table) {
        d.guard_call = c.chance(50);
        d.fast = c.chance(50);
        d.first = d.guard_call ? 1 : 0;
    }
    switch (d.guard) {
    case Guard::from:
        d.count = c.chance(15) ? 32 : 2 + c.below(7);
        d.first = 0x100 - d.count;
        break;
    case Guard::range:
        d.first = 1 + c.below(0x40);
        break;
    case Guard::nonzero:
        d.first = 1;
        break;
    case Guard::constant:
    case Guard::equal:
        d.first = c.below(4);
        d.count = 1;
        break;
    default:
        break;
    }
    d.apart = d.form != DispatchForm::inline_table && c.chance(40);
    d.jump_below =
        d.form == DispatchForm::indexed_jump && !d.apart && c.chance(40) &&
        (d.guard == Guard::below || d.guard == Guard::doubled || d.guard == Guard::caller);
    d.in_x = c.chance(50);
    d.dec_byte = c.chance(30);
    d.command = static_cast<std::uint8_t>(0x10 + c.below(8));
    d.pointer = static_cast<std::uint8_t>(0x02 + 2 * c.below(6));
    d.bound = static_cast<Bound>(c.below(4));
    d.exit = static_cast<Exit>(c.below(4));
    d.stop_word = static_cast<std::uint16_t>(0x0100 + c.below(0x200));

    // The entries: every handler at least once, then placeholders and handlers again.
    const unsigned entries = d.count;
    if (d.jump_below) {
        ++d.count; // command 0 would read the jump's own operand
    }
    const unsigned handlers = 1 + c.below(std::min(entries, 4u));
    for (unsigned i = 0; i < entries; ++i) {
        if (i < handlers) {
            d.entries.push_back(static_cast<int>(i));
        } else if (c.chance(30)) {
            d.entries.push_back(c.chance(50) ? placeholder_0000 : placeholder_ffff);
        } else {
            d.entries.push_back(static_cast<int>(c.below(handlers)));
        }
    }
    for (std::size_t i = d.entries.size(); i > 1; --i) {
        std::swap(d.entries[i - 1], d.entries[c.below(static_cast<unsigned>(i))]);
    }
    if (!d.guarded()) {
        // Nothing counts a placeholder at the end of an unguarded table: its last entry is real.
        const auto real =
            std::find_if(d.entries.begin(), d.entries.end(), [](int e) { return e >= 0; });
        std::iter_swap(real, d.entries.end() - 1);
        if (d.bound == Bound::handler) {
            do {
                d.follows = d.entries[c.below(entries)];
            } while (d.follows < 0);
        }
    } else if (c.chance(40)) {
        d.follows = static_cast<int>(c.below(handlers));
    }
    for (unsigned i = 0; i < handlers; ++i) {
        d.handlers.push_back(richer != nullptr ? rich_routine(c, leaves) : routine(c, leaves));
    }
    d.exit_routine = routine(c, leaves);
    d.after = routine(c, leaves);
    d.before = filler(c, 12);
    d.table_before = filler(c, 12);
    d.gap = filler(c, 12);
    if (richer != nullptr && d.form != DispatchForm::inline_table) {
        d.fast = d.guard != Guard::constant && d.guard != Guard::equal && c.chance(40);
        if (c.chance(50)) {
            const bool by_x = d.form == DispatchForm::indexed_jump ||
                              (d.form == DispatchForm::pushed_return && d.in_x);
            d.neutral = neutral_instructions(c, !by_x);
        }
    }
    return d;
}

inline Plan generate(std::uint64_t seed) {
    Choices c(seed);
    Plan plan;
    for (unsigned n = 1 + c.below(2); n > 0; --n) {
        plan.leaves.push_back(routine(c, 0));
    }
    for (unsigned n = 2 + c.below(4); n > 0; --n) {
        plan.dispatches.push_back(dispatch(c, plan.leaves.size()));
    }
    for (unsigned n = c.below(3); n > 0; --n) {
        Patch p;
        p.apart = c.chance(50);
        p.opcode = c.chance(30);
        p.reg = c.below(3);
        p.value = p.opcode ? 0x2F : c.byte();
        p.fall = routine(c, plan.leaves.size());
        p.taken = routine(c, plan.leaves.size());
        plan.patches.push_back(std::move(p));
    }
    for (unsigned i = 0; i < 0x100; ++i) {
        plan.data.push_back(c.byte());
    }
    plan.layout = c.below(1u << 31);
    return plan;
}

// A driver-like image: sites_per_form dispatches of every form with a driver image's choices,
// as many tables of values and of pointers read through an index, a third as many tables of
// pointers to definitions whose words point at the data, a few patched branches, and leaves that
// the handlers call.
inline Plan driver_image(std::uint64_t seed, unsigned sites_per_form) {
    Choices c(seed);
    Plan plan;
    plan.driver_image = true;
    for (unsigned n = 4 + c.below(4); n > 0; --n) {
        plan.leaves.push_back(rich_routine(c, 0));
    }
    for (unsigned i = 0; i < sites_per_form; ++i) {
        for (std::size_t f = 0; f < spc700::dispatch_form_names.size(); ++f) {
            const auto form = static_cast<DispatchForm>(f);
            plan.dispatches.push_back(dispatch(c, plan.leaves.size(), &form));
        }
    }
    for (unsigned n = 4; n > 0; --n) {
        Patch p;
        p.apart = c.chance(50);
        p.opcode = c.chance(30);
        p.reg = c.below(3);
        p.value = p.opcode ? 0x2F : c.byte();
        p.fall = rich_routine(c, plan.leaves.size());
        p.taken = rich_routine(c, plan.leaves.size());
        plan.patches.push_back(std::move(p));
    }
    const auto command = [&] { return static_cast<std::uint8_t>(0x10 + c.below(8)); };
    const auto dsp_register = [&] { return static_cast<std::uint8_t>(c.below(0x80)); };
    for (unsigned i = 0; i < sites_per_form; ++i) {
        ValueRead v;
        switch (c.below(3)) {
        case 0: // commands 0 to n-1
            v.count = 1 + c.below(48);
            break;
        case 1: // commands lo to hi-1, below 100
            v.first = 1 + c.below(0xC0);
            v.count = 1 + c.below(std::min(48u, 0xFF - v.first));
            break;
        default: // commands lo to ff
            v.open_top = true;
            v.count = 1 + c.below(48);
            v.first = 0x100 - v.count;
            break;
        }
        v.by_y = c.chance(50);
        v.command = command();
        v.dsp_register = dsp_register();
        for (unsigned b = 0; b < v.count; ++b) {
            v.values.push_back(c.byte());
        }
        v.before = filler(c, 12);
        plan.value_reads.push_back(std::move(v));
    }
    for (unsigned i = 0; i < sites_per_form; ++i) {
        PointerRead r;
        r.count = 1 + c.below(8);
        r.inc_x = c.chance(50);
        r.command = command();
        r.pair = static_cast<std::uint8_t>(0x20 + 2 * c.below(8));
        r.dsp_register = dsp_register();
        for (unsigned b = 0; b < r.count; ++b) {
            r.blocks.push_back(pointed_block(c));
        }
        r.before = filler(c, 12);
        plan.pointer_reads.push_back(std::move(r));
    }
    for (unsigned i = 0; i < 0x100; ++i) {
        plan.data.push_back(c.byte());
    }
    plan.layout = c.below(1u << 31);
    // A third as many tables of pointers to definitions, whose words point at the voices' data.
    for (unsigned i = 0; i < (sites_per_form + 2) / 3; ++i) {
        PointerRead r;
        r.count = 1 + c.below(8);
        r.inc_x = c.chance(50);
        r.command = command();
        r.pair = static_cast<std::uint8_t>(0x20 + 2 * c.below(8));
        r.voices = 1u << c.below(3);
        r.inner = static_cast<std::uint8_t>(0x50 + 2 * c.below(8));
        r.voice_command = command();
        r.dsp_register = dsp_register();
        for (unsigned b = 0; b < r.count * r.voices; ++b) {
            r.blocks.push_back(pointed_block(c));
        }
        r.before = filler(c, 12);
        plan.pointer_reads.push_back(std::move(r));
    }
    return plan;
}

// ---------------------------------------------------------------------------------------------
// The program and what it holds.

inline constexpr std::uint16_t origin = 0x0300;

// cmp a,#1 / beq to the ret / dec a / asl a / mov y,a / pop a / mov $0020,a / pop a /
// mov $0021,a / mov a,($20)+y / mov x,a / inc y / mov a,($20)+y / mov $0021,a / mov $0020,x /
// mov x,#0 / jmp ($0020+x), and the ret: a routine that takes its return address and jumps
// through the word at it that the command picks.
inline const std::vector<Bytes> popping_routine{{0x68, 0x01},
                                                {0xF0, 0x1C},
                                                {0x9C},
                                                {0x1C},
                                                {0xFD},
                                                {0xAE},
                                                {0xC5, 0x20, 0x00},
                                                {0xAE},
                                                {0xC5, 0x21, 0x00},
                                                {0xF7, 0x20},
                                                {0x5D},
                                                {0xFC},
                                                {0xF7, 0x20},
                                                {0xC5, 0x21, 0x00},
                                                {0xC9, 0x20, 0x00},
                                                {0xCD, 0x00},
                                                {0x1F, 0x20, 0x00},
                                                {0x6F}};

// Bytes of data that the program reads: a table of values or of pointers, or what a pointer
// points to.
struct DataBytes {
    std::uint16_t address = 0, size = 0;
};

struct Program {
    Bytes bytes;
    std::vector<std::uint16_t> starts;     // ascending
    std::vector<DispatchTable> tables;     // ascending
    std::vector<std::string> table_traits; // each table's: guard, fast_path and so on, as words
    std::vector<std::uint16_t> patched, popping;
    std::vector<DataBytes> values, pointers, pointed; // a driver image's, in the plan's order
    bool branches_fit = true;
};

class Builder {
  public:
    explicit Builder(const Plan& plan) : plan_(plan) {}

    Program build() {
        for (std::size_t i = 0; i < plan_.leaves.size(); ++i) {
            leaves_.push_back(as_.label());
        }
        std::vector<Labels> labels;
        for (const Dispatch& d : plan_.dispatches) {
            labels.push_back(labels_of(d));
        }
        std::vector<std::array<Label, 4>> patches; // P, Q, br, taken
        for (std::size_t i = 0; i < plan_.patches.size(); ++i) {
            patches.push_back({as_.label(), as_.label(), as_.label(), as_.label()});
        }

        // main: a call to every dispatch, patch, and routine, round and round.
        const Label main = as_.label();
        as_.bind(main);
        for (std::size_t i = 0; i < plan_.dispatches.size(); ++i) {
            const Dispatch& d = plan_.dispatches[i];
            if (d.guard == Guard::caller) {
                const Label over = as_.label();
                as_.op({0xE4, d.command});
                as_.op({0x68, static_cast<std::uint8_t>(d.count)});
                as_.branch(0xB0, over);
                as_.op_word(0x3F, labels[i].routine);
                as_.bind(over);
            } else {
                as_.op_word(0x3F, labels[i].routine);
            }
            if (d.exit == Exit::into_routine && d.form != DispatchForm::indexed_jump &&
                d.form != DispatchForm::inline_table) {
                as_.op_word(0x3F, labels[i].exit_routine);
            }
            if (!d.guarded() && d.bound == Bound::code) {
                as_.op_word(0x3F, labels[i].after);
            }
        }
        std::vector<ReadLabels> value_reads, pointer_reads;
        for (std::size_t i = 0; i < plan_.value_reads.size(); ++i) {
            value_reads.push_back(read_labels(0));
            as_.op_word(0x3F, value_reads.back().routine);
        }
        for (const PointerRead& r : plan_.pointer_reads) {
            pointer_reads.push_back(read_labels(r.count * std::max(r.voices, 1u)));
            for (unsigned d = 0; r.voices != 0 && d < r.count; ++d) {
                pointer_reads.back().definitions.push_back(as_.label());
            }
            as_.op_word(0x3F, pointer_reads.back().routine);
        }
        for (std::size_t i = 0; i < plan_.patches.size(); ++i) {
            if (plan_.patches[i].apart) {
                as_.op_word(0x3F, patches[i][1]);
            }
            as_.op_word(0x3F, patches[i][0]);
        }
        for (const Label leaf : leaves_) {
            as_.op_word(0x3F, leaf);
        }
        as_.op_word(0x5F, main);
        as_.data(plan_.data);

        // The rest in an order of their own.
        std::vector<std::function<void()>> chunks;
        for (std::size_t i = 0; i < plan_.dispatches.size(); ++i) {
            add_dispatch(plan_.dispatches[i], labels[i], chunks);
        }
        for (std::size_t i = 0; i < plan_.patches.size(); ++i) {
            add_patch(plan_.patches[i], patches[i], chunks);
        }
        for (std::size_t i = 0; i < plan_.leaves.size(); ++i) {
            chunks.push_back([this, i] { emit(leaves_[i], plan_.leaves[i], true); });
        }
        if (uses_popping_routine_) {
            chunks.push_back([this] {
                as_.bind(popping_);
                for (const Bytes& insn : popping_routine) {
                    as_.op(insn);
                }
            });
        }
        for (const bool fast : {false, true}) {
            if (popping_by_command_[fast] != no_label) {
                chunks.push_back([this, fast] { emit_popping_by_command(fast); });
            }
        }
        for (std::size_t i = 0; i < plan_.value_reads.size(); ++i) {
            add_value_read(plan_.value_reads[i], value_reads[i], chunks);
        }
        for (std::size_t i = 0; i < plan_.pointer_reads.size(); ++i) {
            add_pointer_read(plan_.pointer_reads[i], pointer_reads[i], chunks);
        }
        Choices order(plan_.layout);
        for (std::size_t i = chunks.size(); i > 1; --i) {
            std::swap(chunks[i - 1], chunks[order.below(static_cast<unsigned>(i))]);
        }
        for (const auto& chunk : chunks) {
            chunk();
        }

        Program program;
        program.bytes = as_.finish();
        program.branches_fit = as_.branches_fit();
        program.starts = as_.starts();
        std::sort(program.starts.begin(), program.starts.end());
        std::vector<std::pair<DispatchTable, std::string>> tables;
        for (const Expected& expected : expected_) {
            DispatchTable table;
            table.address = as_.address(expected.table);
            table.entry_count = static_cast<std::uint16_t>(expected.entries.size());
            table.form = expected.form;
            table.dispatch = as_.address(expected.site);
            for (const unsigned offset : expected.readers) {
                table.readers.push_back(static_cast<std::uint16_t>(table.dispatch + offset));
            }
            for (const Label entry : expected.entries) {
                if (entry != no_label) {
                    table.targets.push_back(as_.address(entry));
                }
            }
            tables.emplace_back(std::move(table), expected.traits);
        }
        std::sort(tables.begin(), tables.end(),
                  [](const auto& x, const auto& y) { return x.first.address < y.first.address; });
        for (auto& [table, traits] : tables) {
            program.tables.push_back(std::move(table));
            program.table_traits.push_back(std::move(traits));
        }
        for (const Label br : patched_) {
            program.patched.push_back(as_.address(br));
        }
        std::sort(program.patched.begin(), program.patched.end());
        if (uses_popping_routine_) {
            program.popping.push_back(as_.address(popping_));
        }
        for (const Label popping : popping_by_command_) {
            if (popping != no_label) {
                program.popping.push_back(as_.address(popping));
            }
        }
        std::sort(program.popping.begin(), program.popping.end());
        for (std::size_t i = 0; i < plan_.value_reads.size(); ++i) {
            program.values.push_back({as_.address(value_reads[i].table),
                                      static_cast<std::uint16_t>(plan_.value_reads[i].count)});
        }
        for (std::size_t i = 0; i < plan_.pointer_reads.size(); ++i) {
            const PointerRead& r = plan_.pointer_reads[i];
            program.pointers.push_back(
                {as_.address(pointer_reads[i].table), static_cast<std::uint16_t>(2 * r.count)});
            for (const Label definition : pointer_reads[i].definitions) {
                program.pointers.push_back(
                    {as_.address(definition), static_cast<std::uint16_t>(2 * r.voices)});
            }
            for (std::size_t b = 0; b < r.blocks.size(); ++b) {
                program.pointed.push_back({as_.address(pointer_reads[i].blocks[b]),
                                           static_cast<std::uint16_t>(r.blocks[b].size())});
            }
        }
        return program;
    }

  private:
    static constexpr Label no_label = ~Label{0};

    struct Labels {
        Label routine, out, site, table, exit_routine, after;
        std::vector<Label> handlers;
    };
    struct ReadLabels {
        Label routine, out, loop, table;
        std::vector<Label> blocks;
        std::vector<Label> definitions; // a table of pointers to definitions
    };
    ReadLabels read_labels(unsigned blocks) {
        ReadLabels l{as_.label(), as_.label(), as_.label(), as_.label(), {}, {}};
        for (unsigned i = 0; i < blocks; ++i) {
            l.blocks.push_back(as_.label());
        }
        return l;
    }
    struct Expected {
        DispatchForm form;
        Label table, site;
        std::vector<unsigned> readers; // from the site
        std::vector<Label> entries;    // no_label for a placeholder
        std::string traits;
    };

    // The dispatch's forms beyond its site's, as words.
    static std::string traits_of(const Dispatch& d) {
        std::string traits = d.guard == Guard::none && !d.guard_call ? "unguarded"
                             : d.guard == Guard::caller              ? "guard_in_caller"
                             : d.guard_call                          ? "guard_before_call"
                                                                     : "guard";
        if (d.fast) {
            traits += " fast_path";
        }
        if (!d.neutral.empty()) {
            traits += " neutral_before_site";
        }
        if (d.apart) {
            traits += " apart";
        }
        return traits;
    }

    Labels labels_of(const Dispatch& d) {
        Labels l{as_.label(), as_.label(), as_.label(), as_.label(), as_.label(), as_.label(), {}};
        for (std::size_t i = 0; i < d.handlers.size(); ++i) {
            l.handlers.push_back(as_.label());
        }
        Expected expected{d.form, l.table, l.site, {0}, {}, traits_of(d)};
        if (d.form == DispatchForm::pushed_return) {
            expected.readers = {0, 4};
        } else if (d.form == DispatchForm::pushed_return_pointer) {
            expected.readers = {0, 5};
        }
        for (const int entry : d.entries) {
            expected.entries.push_back(entry >= 0 ? l.handlers[std::size_t(entry)] : no_label);
        }
        expected_.push_back(std::move(expected));
        if (d.form == DispatchForm::inline_table) {
            if (!plan_.driver_image && !uses_popping_routine_) {
                uses_popping_routine_ = true;
                popping_ = as_.label();
            } else if (plan_.driver_image && popping_by_command_[d.fast] == no_label) {
                popping_by_command_[d.fast] = as_.label();
            }
        }
        return l;
    }

    void emit_code(const Routine& r) {
        for (const Insn& insn : r.code) {
            if (insn.leaf >= 0) {
                as_.op_word(insn.bytes[0], leaves_[std::size_t(insn.leaf)]);
            } else {
                as_.op(insn.bytes);
            }
        }
    }
    void emit(Label label, const Routine& r, bool with_data) {
        if (with_data) {
            as_.data(r.before);
        }
        as_.bind(label);
        emit_code(r);
    }

    // The dispatching routine, its table (there or apart) and its handlers.
    void add_dispatch(const Dispatch& d, const Labels& l,
                      std::vector<std::function<void()>>& chunks) {
        chunks.push_back([this, &d, &l] {
            as_.data(d.before);
            if (d.form == DispatchForm::inline_table) {
                as_.bind(l.routine);
                as_.op({0xE4, d.command});
                if (d.guard_call) {
                    as_.branch(0xF0, l.out);
                    as_.op({0x68, static_cast<std::uint8_t>(d.count + 1)});
                    as_.branch(0xB0, l.out);
                }
                as_.bind(l.site);
                as_.op_word(0x3F, plan_.driver_image ? popping_by_command_[d.fast] : popping_);
                emit_table(d, l);
                return;
            }
            emit_dispatcher(d, l);
            if (!d.apart) {
                emit_table(d, l);
            }
        });
        if (d.apart) {
            chunks.push_back([this, &d, &l] {
                as_.data(d.table_before);
                emit_table(d, l);
            });
        }
        for (std::size_t i = 0; i < d.handlers.size(); ++i) {
            if (static_cast<int>(i) != d.follows) {
                chunks.push_back([this, &d, &l, i] { emit(l.handlers[i], d.handlers[i], true); });
            }
        }
    }

    void emit_dispatcher(const Dispatch& d, const Labels& l) {
        const bool branches =
            d.guard != Guard::none && d.guard != Guard::caller && d.guard != Guard::constant;
        if (branches) {
            as_.bind(l.out);
            as_.op({0x6F});
        }
        const bool by_x = d.form == DispatchForm::indexed_jump ||
                          (d.form == DispatchForm::pushed_return && d.in_x);
        // The fast path: the first command that reads the table, its index a constant.
        const unsigned fast_command = d.first + (d.jump_below ? 1 : 0);
        const auto fast_index = static_cast<std::uint8_t>((2 * fast_command) & 0xFF);
        const Label fast = as_.label(), join = as_.label();
        if (d.fast) {
            as_.bind(fast);
            as_.op({by_x ? std::uint8_t{0xCD} : std::uint8_t{0x8D}, fast_index});
            as_.branch(0x2F, join);
        }
        as_.bind(l.routine);
        // The base, from the table: less the first index, and less a word for jump_below.
        const int base = -static_cast<int>(d.first_index()) - (d.jump_below ? 2 : 0);
        if (d.form == DispatchForm::pushed_return_pointer) {
            as_.mov_byte_of(d.pointer, l.table, base + 1, false);
            as_.mov_byte_of(static_cast<std::uint8_t>(d.pointer + 1), l.table, base + 1, true);
        }
        if (d.guard != Guard::caller && d.guard != Guard::constant) {
            as_.op({0xE4, d.command}); // mov a,$1x
        }
        const auto cmp = [&](unsigned n) { as_.op({0x68, static_cast<std::uint8_t>(n)}); };
        switch (d.guard) {
        case Guard::below:
            cmp(d.count);
            as_.branch(0xB0, l.out);
            break;
        case Guard::from:
            cmp(d.first);
            as_.branch(0x90, l.out);
            break;
        case Guard::range:
            cmp(d.first + d.count);
            as_.branch(0xB0, l.out);
            cmp(d.first);
            as_.branch(0x90, l.out);
            break;
        case Guard::doubled:
            as_.op({0x1C});
            cmp(2 * d.count);
            as_.branch(0xB0, l.out);
            break;
        case Guard::nonzero:
            as_.branch(0xF0, l.out);
            cmp(d.first + d.count);
            as_.branch(0xB0, l.out);
            break;
        case Guard::equal:
            cmp(d.first);
            as_.branch(0xD0, l.out);
            break;
        default:
            break;
        }
        if (d.fast) {
            cmp(d.guard == Guard::doubled ? fast_index : fast_command);
            as_.branch(0xF0, fast);
        }
        if (d.guard == Guard::constant) {
            as_.op({by_x ? std::uint8_t{0xCD} : std::uint8_t{0x8D},
                    static_cast<std::uint8_t>(d.first_index())});
        } else {
            if (d.guard != Guard::doubled) {
                as_.op({0x1C}); // asl a
            }
            as_.op({by_x ? std::uint8_t{0x5D} : std::uint8_t{0xFD}}); // mov x,a or mov y,a
        }
        as_.bind(join);
        for (const Bytes& insn : d.neutral) {
            as_.op(insn);
        }
        as_.bind(l.site);
        switch (d.form) {
        case DispatchForm::indexed_jump:
            as_.op_word(0x1F, l.table, base);
            return;
        case DispatchForm::pushed_return: {
            const std::uint8_t load = d.in_x ? 0xF5 : 0xF6;
            as_.op_word(load, l.table, base + 1);
            as_.op({0x2D});
            as_.op_word(load, l.table, base);
            as_.op({0x2D});
            break;
        }
        default:
            as_.op({0xF7, d.pointer});
            as_.op({0x2D});
            as_.op({d.dec_byte ? std::uint8_t{0x8B} : std::uint8_t{0x1A}, d.pointer});
            as_.op({0xF7, d.pointer});
            as_.op({0x2D});
            break;
        }
        switch (d.exit) {
        case Exit::ret:
            as_.op({0x6F});
            break;
        case Exit::later:
            as_.op({0xCD, 0x00});
            as_.op({0x6F});
            break;
        case Exit::into_routine:
            emit(l.exit_routine, d.exit_routine, false);
            break;
        case Exit::over_data: {
            const Label over = as_.label();
            as_.branch(0x2F, over);
            as_.data(d.gap);
            as_.bind(over);
            as_.op({0x6F});
            break;
        }
        }
    }

    void emit_table(const Dispatch& d, const Labels& l) {
        as_.bind(l.table);
        for (const int entry : d.entries) {
            if (entry >= 0) {
                as_.word(l.handlers[std::size_t(entry)]);
            } else {
                as_.word(entry == placeholder_0000 ? std::uint16_t{0x0000} : std::uint16_t{0xFFFF});
            }
        }
        if (d.guard_call) {
            as_.bind(l.out);
            as_.op({0x6F});
        }
        if (d.guarded() || d.bound == Bound::handler) {
            if (d.follows >= 0) {
                emit(l.handlers[std::size_t(d.follows)], d.handlers[std::size_t(d.follows)], false);
            }
            return;
        }
        switch (d.bound) {
        case Bound::code:
            emit(l.after, d.after, false);
            break;
        case Bound::unloaded_word:
            as_.word(d.stop_word);
            break;
        default:
            as_.word(l.table, 1);
            break;
        }
    }

    void add_patch(const Patch& p, const std::array<Label, 4>& l,
                   std::vector<std::function<void()>>& chunks) {
        patched_.push_back(l[2]);
        const auto store = [this, &p, &l] {
            static constexpr std::uint8_t loads[] = {0xE8, 0xCD, 0x8D};  // mov a/x/y,#n
            static constexpr std::uint8_t stores[] = {0xC5, 0xC9, 0xCC}; // mov !w,a/x/y
            as_.op({loads[p.reg], p.value});
            as_.op_word(stores[p.reg], l[2], p.opcode ? 0 : 1);
        };
        chunks.push_back([this, &p, &l, store] {
            as_.data(p.fall.before);
            as_.bind(l[0]);
            if (!p.apart) {
                store();
            }
            as_.bind(l[2]);
            as_.branch(0x2F, l[3]);
            emit_code(p.fall);
            as_.bind(l[3]);
            emit_code(p.taken);
        });
        if (p.apart) {
            chunks.push_back([this, &p, &l, store] {
                as_.data(p.taken.before);
                as_.bind(l[1]);
                store();
                as_.op({0x6F});
            });
        }
    }

    // A popping routine that indexes by the command less one, with or without a fast path for
    // command 1: [cmp a,#1 / beq fast] / dec a / asl a / mov y,a / join: pop a / mov $0020,a /
    // pop a / mov $0021,a / mov a,($20)+y / mov x,a / inc y / mov a,($20)+y / mov $0021,a /
    // mov $0020,x / mov x,#0 / jmp ($0020+x) [/ fast: mov y,#0 / bra join].
    void emit_popping_by_command(bool with_fast) {
        const Label fast = as_.label(), join = as_.label();
        as_.bind(popping_by_command_[with_fast]);
        if (with_fast) {
            as_.op({0x68, 0x01});
            as_.branch(0xF0, fast);
        }
        as_.op({0x9C});
        as_.op({0x1C});
        as_.op({0xFD});
        as_.bind(join);
        // The tests' routine from its first pop up to its jump.
        for (std::size_t i = 5; i + 1 < popping_routine.size(); ++i) {
            as_.op(popping_routine[i]);
        }
        if (with_fast) {
            as_.bind(fast);
            as_.op({0x8D, 0x00});
            as_.branch(0x2F, join);
        }
    }

    // mov a,$1x / cmp a,#first / bcc out / cmp a,#first+count / bcs out (or one of them) /
    // mov x,a / mov a,!T-first+x / mov $f2,#r / mov $f3,a / out: ret, and the table apart.
    void add_value_read(const ValueRead& v, const ReadLabels& l,
                        std::vector<std::function<void()>>& chunks) {
        chunks.push_back([this, &v, &l] {
            as_.bind(l.routine);
            as_.op({0xE4, v.command});
            if (v.first != 0) {
                as_.op({0x68, static_cast<std::uint8_t>(v.first)});
                as_.branch(0x90, l.out);
            }
            if (!v.open_top) {
                as_.op({0x68, static_cast<std::uint8_t>(v.first + v.count)});
                as_.branch(0xB0, l.out);
            }
            as_.op({v.by_y ? std::uint8_t{0xFD} : std::uint8_t{0x5D}});
            as_.op_word(v.by_y ? 0xF6 : 0xF5, l.table, -static_cast<int>(v.first));
            as_.op({0x8F, v.dsp_register, 0xF2});
            as_.op({0xC4, 0xF3});
            as_.bind(l.out);
            as_.op({0x6F});
        });
        chunks.push_back([this, &v, &l] {
            as_.data(v.before);
            as_.bind(l.table);
            as_.data(v.values);
        });
    }

    // mov a,$1x / cmp a,#count / bcs out / asl a / mov x,a / mov a,!P+x / mov $d,a / inc x /
    // mov a,!P+x (or mov a,!P+1+x) / mov $d+1,a / mov y,#0 / loop: mov a,($d)+y / beq out /
    // mov $f2,#r / mov $f3,a / inc y / bne loop / out: ret; the table and each block apart. With
    // voices, before the loop: mov y,#0 (or mov a,$1x / and a,#voices-1 / asl a / mov y,a) /
    // mov a,($d)+y / mov $e,a / inc y / mov a,($d)+y / mov $e+1,a, and the loop reads through
    // $e; each definition apart too.
    void add_pointer_read(const PointerRead& r, const ReadLabels& l,
                          std::vector<std::function<void()>>& chunks) {
        chunks.push_back([this, &r, &l] {
            as_.bind(l.routine);
            as_.op({0xE4, r.command});
            as_.op({0x68, static_cast<std::uint8_t>(r.count)});
            as_.branch(0xB0, l.out);
            as_.op({0x1C});
            as_.op({0x5D});
            as_.op_word(0xF5, l.table);
            as_.op({0xC4, r.pair});
            if (r.inc_x) {
                as_.op({0x3D});
                as_.op_word(0xF5, l.table);
            } else {
                as_.op_word(0xF5, l.table, 1);
            }
            as_.op({0xC4, static_cast<std::uint8_t>(r.pair + 1)});
            std::uint8_t pointer = r.pair;
            if (r.voices != 0) {
                if (r.voices == 1) {
                    as_.op({0x8D, 0x00});
                } else {
                    as_.op({0xE4, r.voice_command});
                    as_.op({0x28, static_cast<std::uint8_t>(r.voices - 1)});
                    as_.op({0x1C});
                    as_.op({0xFD});
                }
                as_.op({0xF7, r.pair});
                as_.op({0xC4, r.inner});
                as_.op({0xFC});
                as_.op({0xF7, r.pair});
                as_.op({0xC4, static_cast<std::uint8_t>(r.inner + 1)});
                pointer = r.inner;
            }
            as_.op({0x8D, 0x00});
            as_.bind(l.loop);
            as_.op({0xF7, pointer});
            as_.branch(0xF0, l.out);
            as_.op({0x8F, r.dsp_register, 0xF2});
            as_.op({0xC4, 0xF3});
            as_.op({0xFC});
            as_.branch(0xD0, l.loop);
            as_.bind(l.out);
            as_.op({0x6F});
        });
        chunks.push_back([this, &r, &l] {
            as_.data(r.before);
            as_.bind(l.table);
            for (const Label entry : r.voices != 0 ? l.definitions : l.blocks) {
                as_.word(entry);
            }
        });
        for (std::size_t d = 0; d < l.definitions.size(); ++d) {
            chunks.push_back([this, &r, &l, d] {
                as_.bind(l.definitions[d]);
                for (unsigned v = 0; v < r.voices; ++v) {
                    as_.word(l.blocks[d * r.voices + v]);
                }
            });
        }
        for (std::size_t i = 0; i < r.blocks.size(); ++i) {
            chunks.push_back([this, &r, &l, i] {
                as_.bind(l.blocks[i]);
                as_.data(r.blocks[i]);
            });
        }
    }

    const Plan& plan_;
    Assembler as_{origin};
    std::vector<Label> leaves_;
    bool uses_popping_routine_ = false;
    Label popping_ = 0;
    std::array<Label, 2> popping_by_command_{no_label, no_label}; // a driver image's: [fast]
    std::vector<Expected> expected_;
    std::vector<Label> patched_;
};
} // namespace ondrix_drivers
