// Replaying one instruction of a path: what it does to the values of the registers, the flags,
// memory and the stack, as far as they are known. What each mnemonic does is one row of a table;
// which bytes it reads and writes, its operands say.
#include "path_values.h"

#include <utility>

namespace spc700::detail {

namespace {

// What an instruction does with its operands: the first is written (and read, where the
// operation has an input besides the source), the second is read.
enum class Operation : std::uint8_t {
    nothing,        // nop, di, ei, clrv, sleep, stop: no register, flag or byte that we track
    move,           // mov: the first becomes the second
    logic_and,      // and, or, eor: the first with the second
    logic_or,       //
    logic_eor,      //
    add,            // adc: the first plus the second plus the carry
    subtract,       // sbc: the first less the second less the borrow
    compare,        // cmp: the flags only
    shift_left,     // asl, lsr, rol, ror: the first, the carry shifted in where it rotates
    shift_right,    //
    rotate_left,    //
    rotate_right,   //
    increment,      // inc, dec
    decrement,      //
    swap_nibbles,   // xcn
    multiply,       // mul ya
    divide,         // div ya,x
    word_move,      // movw: ya and a direct-page pair
    word_increment, // incw, decw: a direct-page pair
    word_decrement, //
    word_add,       // addw, subw: ya with a direct-page pair
    word_subtract,  //
    word_compare,   // cmpw: the flags only
    decimal_adjust, // daa, das: a
    push,           // push: onto the stack
    pop,            // pop: from the stack
    set_carry,      // setc, clrc, notc
    clear_carry,    //
    flip_carry,     //
    carry_bit,      // and1, or1, eor1, mov1 c,...: the carry from a memory bit
    write_bit,      // set1, clr1, tset1, tclr1, not1, mov1 ...,c: a byte written, its value lost
    set_page,       // setp, clrp: P
    clear_page,     //
    branch,         // the branches, bbs, bbc, cbne and dbnz
    transfer,       // call, pcall, tcall, brk, jmp, ret, reti: the flow's
};

struct Semantics {
    Operation operation = Operation::nothing;
    bool sets_flags = false; // N and Z from the result
};

constexpr std::array<Semantics, mnemonic_count> semantics = [] {
    std::array<Semantics, mnemonic_count> rows{};
    const auto row = [&rows](Mnemonic mnemonic, Operation operation, bool flags) {
        rows[static_cast<std::size_t>(mnemonic)] = {operation, flags};
    };
    row(Mnemonic::adc, Operation::add, true);
    row(Mnemonic::addw, Operation::word_add, true);
    row(Mnemonic::and_, Operation::logic_and, true);
    row(Mnemonic::and1, Operation::carry_bit, false);
    row(Mnemonic::asl, Operation::shift_left, true);
    row(Mnemonic::bbc, Operation::branch, false);
    row(Mnemonic::bbs, Operation::branch, false);
    row(Mnemonic::bcc, Operation::branch, false);
    row(Mnemonic::bcs, Operation::branch, false);
    row(Mnemonic::beq, Operation::branch, false);
    row(Mnemonic::bmi, Operation::branch, false);
    row(Mnemonic::bne, Operation::branch, false);
    row(Mnemonic::bpl, Operation::branch, false);
    row(Mnemonic::bra, Operation::branch, false);
    row(Mnemonic::brk, Operation::transfer, false);
    row(Mnemonic::bvc, Operation::branch, false);
    row(Mnemonic::bvs, Operation::branch, false);
    row(Mnemonic::call, Operation::transfer, false);
    row(Mnemonic::cbne, Operation::branch, false);
    row(Mnemonic::clr1, Operation::write_bit, false);
    row(Mnemonic::clrc, Operation::clear_carry, false);
    row(Mnemonic::clrp, Operation::clear_page, false);
    row(Mnemonic::clrv, Operation::nothing, false);
    row(Mnemonic::cmp, Operation::compare, false);
    row(Mnemonic::cmpw, Operation::word_compare, false);
    row(Mnemonic::daa, Operation::decimal_adjust, true);
    row(Mnemonic::das, Operation::decimal_adjust, true);
    row(Mnemonic::dbnz, Operation::branch, false);
    row(Mnemonic::dec, Operation::decrement, true);
    row(Mnemonic::decw, Operation::word_decrement, false);
    row(Mnemonic::di, Operation::nothing, false);
    row(Mnemonic::div, Operation::divide, true);
    row(Mnemonic::ei, Operation::nothing, false);
    row(Mnemonic::eor, Operation::logic_eor, true);
    row(Mnemonic::eor1, Operation::carry_bit, false);
    row(Mnemonic::inc, Operation::increment, true);
    row(Mnemonic::incw, Operation::word_increment, false);
    row(Mnemonic::jmp, Operation::transfer, false);
    row(Mnemonic::lsr, Operation::shift_right, true);
    row(Mnemonic::mov, Operation::move, true);
    row(Mnemonic::mov1, Operation::carry_bit, false); // or a bit written: its operands say
    row(Mnemonic::movw, Operation::word_move, false);
    row(Mnemonic::mul, Operation::multiply, true);
    row(Mnemonic::nop, Operation::nothing, false);
    row(Mnemonic::not1, Operation::write_bit, false);
    row(Mnemonic::notc, Operation::flip_carry, false);
    row(Mnemonic::or_, Operation::logic_or, true);
    row(Mnemonic::or1, Operation::carry_bit, false);
    row(Mnemonic::pcall, Operation::transfer, false);
    row(Mnemonic::pop, Operation::pop, false);
    row(Mnemonic::push, Operation::push, false);
    row(Mnemonic::ret, Operation::transfer, false);
    row(Mnemonic::reti, Operation::transfer, false);
    row(Mnemonic::rol, Operation::rotate_left, true);
    row(Mnemonic::ror, Operation::rotate_right, true);
    row(Mnemonic::sbc, Operation::subtract, true);
    row(Mnemonic::set1, Operation::write_bit, false);
    row(Mnemonic::setc, Operation::set_carry, false);
    row(Mnemonic::setp, Operation::set_page, false);
    row(Mnemonic::sleep, Operation::nothing, false);
    row(Mnemonic::stop, Operation::nothing, false);
    row(Mnemonic::subw, Operation::word_subtract, true);
    row(Mnemonic::tcall, Operation::transfer, false);
    row(Mnemonic::tclr1, Operation::write_bit, false);
    row(Mnemonic::tset1, Operation::write_bit, false);
    row(Mnemonic::xcn, Operation::swap_nibbles, true);
    return rows;
}();

// The bytes that a memory operand may name: base plus each offset (none: base alone), within the
// page of base where the address wraps there, or anywhere at all. The offsets are an index
// register's values in the path's state.
struct Place {
    bool anywhere = false;
    bool in_page = false; // direct page: the offset wraps within the page
    std::uint16_t base = 0;
    const ValueSet* offsets = nullptr;

    std::uint16_t at(unsigned offset) const {
        return in_page ? static_cast<std::uint16_t>((base & 0xFF00) | ((base + offset) & 0xFF))
                       : static_cast<std::uint16_t>(base + offset);
    }
    // Whether address may be one of the bytes.
    bool may_be(std::uint16_t address) const {
        if (anywhere) {
            return true;
        }
        if (in_page) {
            const unsigned offset = (address - base) & 0xFFu;
            return (address & 0xFF00) == (base & 0xFF00) &&
                   (offsets == nullptr ? offset == 0 : offsets->contains(offset));
        }
        const auto offset = static_cast<std::uint16_t>(address - base);
        return offsets == nullptr ? offset == 0 : offset < 256 && offsets->contains(offset);
    }
};

Place anywhere() {
    Place place;
    place.anywhere = true;
    return place;
}

// The known word that a direct-page pair holds, its high byte at d + 1 within the page.
std::optional<std::uint16_t> pair_word(const PathState& state, std::uint8_t d) {
    const auto low = state.direct_byte(d);
    const auto high = state.direct_byte(static_cast<std::uint8_t>(d + 1));
    if (!low || !high) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*low | *high << 8);
}

// Where a memory operand points, or none for registers and immediates.
std::optional<Place> place_of(const Operand& operand, PathState& state) {
    const auto index_set = [&state](Index index) -> const ValueSet* {
        return index == Index::x ? &state.x : index == Index::y ? &state.y : nullptr;
    };
    Place place;
    switch (operand.kind) {
    case OperandKind::cpu_register:
        if (operand.indirection != Indirection::indirect) {
            return std::nullopt;
        }
        // (x), (y), (x)+: the direct-page byte that the register names.
        if (const auto page = state.direct(0)) {
            place.in_page = true;
            place.base = *page;
            place.offsets = operand.cpu_register == Register::y ? &state.y : &state.x;
            return place;
        }
        return anywhere();
    case OperandKind::direct_page: {
        const auto d = static_cast<std::uint8_t>(operand.value);
        const auto page = state.direct(d);
        if (!page) {
            return anywhere();
        }
        switch (operand.indirection) {
        case Indirection::none:
            place.in_page = true;
            place.base = *page;
            place.offsets = index_set(operand.index);
            return place;
        case Indirection::indexed_indirect: {
            // ($d+x): the word at d + x.
            const auto x = state.x.single();
            const auto word = x ? pair_word(state, static_cast<std::uint8_t>(d + *x))
                                : std::optional<std::uint16_t>{};
            if (!word) {
                return anywhere();
            }
            place.base = *word;
            return place;
        }
        case Indirection::indirect_indexed: {
            // ($d)+y: the word at d, plus y.
            const auto word = pair_word(state, d);
            if (!word) {
                return anywhere();
            }
            place.base = *word;
            place.offsets = &state.y;
            return place;
        }
        default:
            return anywhere();
        }
    }
    case OperandKind::absolute:
        if (operand.indirection != Indirection::none) {
            return std::nullopt; // jmp [!w+x]: no byte of data
        }
        place.base = operand.value;
        place.offsets = index_set(operand.index);
        return place;
    case OperandKind::memory_bit:
        place.base = operand.value;
        return place;
    default:
        return std::nullopt;
    }
}

// The value of the bytes that a place names: each one known, or unknown.
ValueSet read_place(const Place& place, const PathState& state) {
    if (place.anywhere) {
        return ValueSet::unknown();
    }
    if (place.offsets == nullptr) {
        const auto byte = state.memory.at(place.base);
        return byte ? ValueSet::of(*byte) : ValueSet::unknown();
    }
    if (state.memory.size() == 0) {
        // No byte known: every value, unless the index has none.
        return place.offsets->empty() ? ValueSet{} : ValueSet::unknown();
    }
    if (place.offsets->size() > 16) {
        return ValueSet::unknown();
    }
    ValueSet result;
    bool all = true;
    place.offsets->each([&](unsigned v) {
        const auto byte = state.memory.at(place.at(v));
        all = all && byte.has_value();
        if (byte) {
            result.insert(*byte);
        }
    });
    return all ? result : ValueSet::unknown();
}

// Writes value to the place: the one byte that it names, or every byte that it may name
// forgotten.
void write_place(const Place& place, const ValueSet& value, PathState& state) {
    if (place.anywhere) {
        state.memory.forget_all();
        return;
    }
    if (place.offsets == nullptr) {
        state.memory.set(place.base, value.single());
        return;
    }
    if (const auto offset = place.offsets->single()) {
        state.memory.set(place.at(*offset), value.single());
        return;
    }
    state.memory.forget_if([&place](std::uint16_t address) { return place.may_be(address); });
}

// Whether the instruction's operand is the plain register which.
Register plain_register(const Operand& operand) {
    return operand.kind == OperandKind::cpu_register && operand.indirection == Indirection::none
               ? operand.cpu_register
               : Register::none;
}

// The value of the bytes of memory that an operand names, unknown where it names none.
ValueSet read_memory(const Operand& operand, PathState& state) {
    if (const auto place = place_of(operand, state)) {
        return read_place(*place, state);
    }
    return ValueSet::unknown();
}

// Reads an operand's value: a register's, an immediate, the bytes of memory that it names. The
// registers and immediates, which most operands are, are read in place.
[[gnu::always_inline]] inline ValueSet read(const Operand& operand, PathState& state) {
    if (operand.kind == OperandKind::immediate) {
        return ValueSet::of(static_cast<std::uint8_t>(operand.value));
    }
    if (ValueSet* value = state.reg(plain_register(operand))) {
        return *value;
    }
    return read_memory(operand, state);
}

// Writes an operand other than a, x and y: the stack pointer, the flags, or memory where its
// address is known.
void write_other(Register which, const Operand& operand, const ValueSet& value, bool sets_flags,
                 PathState& state) {
    if (which == Register::sp) {
        state.depth = 0; // a new stack: what it holds is unknown
        return;
    }
    if (which == Register::psw) {
        state.carry = -1;
        state.page_flag = -1;
        state.flags = {};
        return;
    }
    if (const auto place = place_of(operand, state)) {
        write_place(*place, value, state);
    }
    if (sets_flags) {
        state.flags = {};
    }
}

// Writes an operand: a register takes the value (setting the flags' source where the
// instruction sets them), memory takes it where its address is known. The registers a, x and y
// are written in place.
[[gnu::always_inline]] inline void write(const Operand& operand, const ValueSet& value,
                                         bool sets_flags, PathState& state) {
    const Register which = plain_register(operand);
    if (ValueSet* target = state.reg(which)) {
        *target = value;
        if (sets_flags) {
            state.flags = {FlagSource::Kind::value, which, 0};
        } else if (state.flags.reg == which) {
            state.flags = {}; // the flags describe a value no longer there
        }
        return;
    }
    write_other(which, operand, value, sets_flags, state);
}

// Each pair of values through f, or unknown where there are too many pairs; f gives the result
// and its carry, and the carry is known when every pair agrees on it.
template <typename F>
ValueSet combine(const ValueSet& left, const ValueSet& right, PathState& state, F f) {
    if (left.is_unknown() || right.is_unknown() || left.size() * right.size() > 4096) {
        state.carry = -1;
        return ValueSet::unknown();
    }
    ValueSet result;
    int carry = -2;
    left.each([&](unsigned l) {
        right.each([&](unsigned r) {
            const auto [value, out] = f(l, r);
            result.insert(value & 0xFF);
            carry = carry == -2 ? out : carry == out ? carry : -1;
        });
    });
    state.carry = carry < 0 ? -1 : carry;
    return result;
}

// The carries that the path may have: the known one, or both.
template <typename F> ValueSet with_carries(PathState& state, F f) {
    ValueSet result;
    int carry = -2;
    for (int c = 0; c <= 1; ++c) {
        if (state.carry >= 0 && state.carry != c) {
            continue;
        }
        const int before = state.carry;
        state.carry = c;
        result.unite(f(c));
        carry = carry == -2 ? state.carry : carry == state.carry ? carry : -1;
        state.carry = before;
    }
    state.carry = carry < 0 ? -1 : carry;
    return result;
}

// The values of a conditional branch's flag source for which it is taken: against the compare's
// operand, or against zero for a register's new value; none where the flags do not decide it
// (the carry of a value, the overflow).
std::optional<ValueSet> taken_values(Mnemonic mnemonic, const FlagSource& flags) {
    const bool compare = flags.kind == FlagSource::Kind::compare;
    const unsigned n = compare ? flags.operand : 0u;
    switch (mnemonic) {
    case Mnemonic::beq:
        return ValueSet::of(static_cast<std::uint8_t>(n));
    case Mnemonic::bne:
        return ValueSet::range((n + 1) & 0xFF, (n + 255) & 0xFF);
    case Mnemonic::bmi: // the difference is 80 or more
        return ValueSet::range((n + 0x80) & 0xFF, (n + 0xFF) & 0xFF);
    case Mnemonic::bpl:
        return ValueSet::range(n, (n + 0x7F) & 0xFF);
    case Mnemonic::bcs: // no borrow: the value at least the operand
        if (!compare) {
            return std::nullopt;
        }
        return ValueSet::range(n, 0xFF);
    case Mnemonic::bcc:
        if (!compare || n == 0) {
            return compare ? std::optional<ValueSet>(ValueSet{}) : std::nullopt;
        }
        return ValueSet::range(0, n - 1);
    default:
        return std::nullopt;
    }
}

// A conditional branch that the path takes one way: the values of the flags' source that go
// that way. False when none does.
bool take_branch(const Instruction& instruction, std::uint16_t next, PathState& state) {
    const std::uint16_t fall = instruction.next_address();
    if (instruction.target == fall || (next != fall && next != instruction.target)) {
        return true;
    }
    const bool taken = next == instruction.target;
    if (instruction.mnemonic == Mnemonic::bcs || instruction.mnemonic == Mnemonic::bcc) {
        if (state.flags.kind != FlagSource::Kind::compare && state.carry >= 0) {
            const bool goes = (state.carry == 1) == (instruction.mnemonic == Mnemonic::bcs);
            return goes == taken;
        }
    }
    ValueSet* value = state.reg(state.flags.reg);
    if (state.flags.kind == FlagSource::Kind::none || value == nullptr) {
        return true;
    }
    const std::optional<ValueSet> goes = taken_values(instruction.mnemonic, state.flags);
    if (!goes) {
        return true;
    }
    ValueSet mask = *goes;
    if (!taken) {
        for (std::uint64_t& word : mask.bits) {
            word = ~word;
        }
    }
    *value = value->within(mask);
    if (state.flags.kind == FlagSource::Kind::compare) {
        state.carry = -1;
    }
    return !value->empty();
}

// The pair ya, and a word back into it.
std::optional<std::uint16_t> ya_word(const PathState& state) {
    const auto a = state.a.single();
    const auto y = state.y.single();
    if (!a || !y) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*a | *y << 8);
}

void set_ya(PathState& state, std::optional<std::uint16_t> word) {
    state.a = word ? ValueSet::of(static_cast<std::uint8_t>(*word)) : ValueSet::unknown();
    state.y = word ? ValueSet::of(static_cast<std::uint8_t>(*word >> 8)) : ValueSet::unknown();
    state.flags = {};
}

// The direct-page pair that a word instruction names, as a place of two bytes.
struct Pair {
    std::optional<std::uint16_t> low, high;
};

Pair pair_of(const Operand& operand, const PathState& state) {
    const auto d = static_cast<std::uint8_t>(operand.value);
    return {state.direct(d), state.direct(static_cast<std::uint8_t>(d + 1))};
}

std::optional<std::uint16_t> read_pair(const Pair& pair, const PathState& state) {
    if (!pair.low || !pair.high) {
        return std::nullopt;
    }
    const auto low = state.memory.at(*pair.low);
    const auto high = state.memory.at(*pair.high);
    if (!low || !high) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*low | *high << 8);
}

void write_pair(const Pair& pair, std::optional<std::uint16_t> word, PathState& state) {
    if (!pair.low || !pair.high) {
        // P unknown: the pair in either page, so both pages are forgotten.
        state.memory.forget_if([](std::uint16_t address) { return address < 0x0200; });
        return;
    }
    state.memory.set(*pair.low, word ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*word))
                                     : std::nullopt);
    state.memory.set(*pair.high,
                     word ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*word >> 8))
                          : std::nullopt);
}

// The call's push of its return address, and what the path knows after one.
void transfer(const Instruction& instruction, std::uint16_t next, PathState& state) {
    if (is_call(instruction.flow)) {
        if (instruction.has_target && next == instruction.target) {
            // The call pushes its return address, high byte first; brk pushes the flags too.
            const std::uint16_t back = instruction.next_address();
            state.push(ValueSet::of(static_cast<std::uint8_t>(back >> 8)));
            state.push(ValueSet::of(static_cast<std::uint8_t>(back)));
            if (instruction.flow == FlowClass::software_break) {
                state.push(ValueSet::unknown());
            }
            state.last_call = instruction.address;
            state.last_return = back;
        } else {
            // Back from the routine: whatever it did is unknown.
            const std::int32_t call = state.last_call;
            const std::int32_t back = state.last_return;
            state = PathState{};
            state.page_flag = -1;
            state.last_call = call;
            state.last_return = back;
        }
        return;
    }
    if (instruction.flow == FlowClass::subroutine_return) {
        state.pop();
        state.pop();
        if (instruction.mnemonic == Mnemonic::reti) {
            state.pop();
            state.page_flag = -1;
            state.carry = -1;
            state.flags = {};
        }
    }
}

} // namespace

bool step(const Instruction& instruction, std::uint16_t next, PathState& state) {
    const Semantics rule = semantics[static_cast<std::size_t>(instruction.mnemonic)];
    static constexpr Operand none{};
    const Operand& first = instruction.operand_count > 0 ? instruction.operands[0] : none;
    const Operand& second = instruction.operand_count > 1 ? instruction.operands[1] : none;
    const bool flags = rule.sets_flags;
    // The unary operations work on their one operand, the others on the first with the second.
    const auto unary = [&](auto f) {
        const ValueSet value = read(first, state);
        write(first, f(value), flags, state);
    };
    const auto binary = [&](auto f) {
        const ValueSet left = read(first, state);
        const ValueSet right = read(second, state);
        write(first, f(left, right), flags, state);
    };

    switch (rule.operation) {
    case Operation::nothing:
        break;
    case Operation::move:
        if (second.kind == OperandKind::cpu_register && second.cpu_register == Register::sp) {
            write(first, ValueSet::unknown(), flags, state);
        } else {
            const ValueSet value = read(second, state);
            // mov to memory sets no flags; mov sp,x neither.
            const bool to_register = state.reg(plain_register(first)) != nullptr;
            write(first, value, flags && to_register, state);
        }
        break;
    case Operation::logic_and:
    case Operation::logic_or:
    case Operation::logic_eor:
        binary([&](const ValueSet& l, const ValueSet& r) {
            const int carry = state.carry;
            // An unknown value and a known one: and keeps the known one's bits, or sets them.
            const auto known = l.is_unknown()   ? r.single()
                               : r.is_unknown() ? l.single()
                                                : std::nullopt;
            if (known && rule.operation != Operation::logic_eor) {
                // and: every value whose bits are among n's; or: n with any of the other bits.
                const unsigned n = *known;
                const unsigned free = rule.operation == Operation::logic_and ? n : ~n & 0xFFu;
                const unsigned fixed = rule.operation == Operation::logic_and ? 0u : n;
                // The values made of the free bits, doubled a bit at a time: each bit adds to
                // every value so far, which lacks it, without a carry.
                ValueSet result = ValueSet::of(0);
                for (unsigned rest = free; rest != 0; rest &= rest - 1) {
                    result.unite(result.plus(rest & (~rest + 1)));
                }
                return fixed == 0 ? result : result.plus(fixed);
            }
            const ValueSet result = combine(l, r, state, [&](unsigned a, unsigned b) {
                const unsigned v = rule.operation == Operation::logic_and  ? a & b
                                   : rule.operation == Operation::logic_or ? a | b
                                                                           : a ^ b;
                return std::pair<unsigned, int>(v, carry);
            });
            state.carry = carry;
            return result;
        });
        break;
    case Operation::add:
    case Operation::subtract:
        binary([&](const ValueSet& l, const ValueSet& r) {
            return with_carries(state, [&](int c) {
                return combine(l, r, state, [&](unsigned a, unsigned b) {
                    const unsigned sum = rule.operation == Operation::add
                                             ? a + b + static_cast<unsigned>(c)
                                             : a + (b ^ 0xFFu) + static_cast<unsigned>(c);
                    return std::pair<unsigned, int>(sum, sum > 0xFF ? 1 : 0);
                });
            });
        });
        break;
    case Operation::compare: {
        const Register which = plain_register(first);
        const auto operand = read(second, state).single();
        if (state.reg(which) != nullptr && operand) {
            state.flags = {FlagSource::Kind::compare, which, *operand};
        } else {
            state.flags = {};
        }
        state.carry = -1;
        break;
    }
    case Operation::shift_left:
    case Operation::shift_right:
    case Operation::rotate_left:
    case Operation::rotate_right: {
        const Operation operation = rule.operation;
        unary([&](const ValueSet& value) {
            if (value.is_unknown()) {
                // Of every value: asl gives every even one, lsr every one below 80; the
                // rotates every value.
                state.carry = -1;
                if (operation == Operation::shift_left) {
                    ValueSet evens;
                    evens.bits.fill(0x5555555555555555u);
                    evens.shifted = true;
                    return evens;
                }
                if (operation == Operation::shift_right) {
                    ValueSet low;
                    low.bits = {~std::uint64_t{0}, ~std::uint64_t{0}, 0, 0};
                    return low;
                }
                return ValueSet::unknown();
            }
            const auto shift = [&](int c) {
                const auto in = static_cast<unsigned>(c);
                ValueSet result;
                bool zero = false; // a value that shifts out 0, or 1
                bool one = false;
                value.each([&](unsigned v) {
                    const bool left =
                        operation == Operation::shift_left || operation == Operation::rotate_left;
                    const unsigned carried = operation == Operation::rotate_left    ? in
                                             : operation == Operation::rotate_right ? in << 7
                                                                                    : 0u;
                    result.insert(((left ? v << 1 : v >> 1) | carried) & 0xFF);
                    ((left ? v >> 7 : v & 1) != 0 ? one : zero) = true;
                });
                state.carry = zero == one ? -1 : one ? 1 : 0;
                return result;
            };
            ValueSet result =
                operation == Operation::shift_left || operation == Operation::shift_right
                    ? shift(0)
                    : with_carries(state, shift);
            result.shifted = operation == Operation::shift_left;
            return result;
        });
        break;
    }
    case Operation::increment:
    case Operation::decrement: {
        const int carry = state.carry;
        const unsigned delta = rule.operation == Operation::increment ? 1u : 0xFFu;
        unary(
            [&](const ValueSet& value) { return value.is_unknown() ? value : value.plus(delta); });
        state.carry = carry;
        break;
    }
    case Operation::swap_nibbles:
        unary([](const ValueSet& value) {
            return value.is_unknown()
                       ? ValueSet::unknown()
                       : value.map([](unsigned v) { return (v >> 4 | v << 4) & 0xFF; });
        });
        break;
    case Operation::multiply: {
        const auto a = state.a.single();
        const auto y = state.y.single();
        set_ya(state, a && y ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*a * *y))
                             : std::nullopt);
        break;
    }
    case Operation::divide: {
        // Quotient in a, remainder in y, where the quotient fits in a byte; x stays.
        const auto ya = ya_word(state);
        const auto x = state.x.single();
        std::optional<std::uint16_t> result;
        if (ya && x && *x != 0 && *ya / *x < 0x100) {
            result = static_cast<std::uint16_t>(*ya / *x | (*ya % *x) << 8);
        }
        set_ya(state, result);
        break;
    }
    case Operation::word_move:
        if (is_register(first, Register::ya)) {
            set_ya(state, read_pair(pair_of(second, state), state));
        } else {
            write_pair(pair_of(first, state), ya_word(state), state);
        }
        break;
    case Operation::word_increment:
    case Operation::word_decrement: {
        const Pair pair = pair_of(first, state);
        const auto word = read_pair(pair, state);
        const unsigned delta = rule.operation == Operation::word_increment ? 1u : 0xFFFFu;
        write_pair(pair,
                   word ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*word + delta))
                        : std::nullopt,
                   state);
        state.flags = {};
        break;
    }
    case Operation::word_add:
    case Operation::word_subtract: {
        const auto ya = ya_word(state);
        const auto word = read_pair(pair_of(second, state), state);
        std::optional<std::uint16_t> result;
        state.carry = -1;
        if (ya && word) {
            const std::uint32_t sum = rule.operation == Operation::word_add
                                          ? std::uint32_t{*ya} + *word
                                          : std::uint32_t{*ya} + (*word ^ 0xFFFFu) + 1u;
            result = static_cast<std::uint16_t>(sum);
            state.carry = sum > 0xFFFF ? 1 : 0;
        }
        set_ya(state, result);
        break;
    }
    case Operation::word_compare:
        state.flags = {};
        state.carry = -1;
        break;
    case Operation::decimal_adjust:
        write(first, ValueSet::unknown(), true, state);
        state.carry = -1;
        break;
    case Operation::push:
        state.push(read(first, state));
        break;
    case Operation::pop:
        write(first, state.pop(), false, state);
        break;
    case Operation::set_carry:
        state.carry = 1;
        break;
    case Operation::clear_carry:
        state.carry = 0;
        break;
    case Operation::flip_carry:
        state.carry = state.carry < 0 ? -1 : 1 - state.carry;
        break;
    case Operation::carry_bit:
        if (first.kind == OperandKind::memory_bit) {
            // mov1 $w.b,c: the byte written.
            write(first, ValueSet::unknown(), false, state);
        } else {
            state.carry = -1;
        }
        break;
    case Operation::write_bit:
        write(first, ValueSet::unknown(), false, state);
        if (instruction.mnemonic == Mnemonic::tset1 || instruction.mnemonic == Mnemonic::tclr1) {
            state.flags = {};
        }
        break;
    case Operation::set_page:
        state.page_flag = 1;
        break;
    case Operation::clear_page:
        state.page_flag = 0;
        break;
    case Operation::branch:
        if (instruction.mnemonic == Mnemonic::dbnz) {
            // The counter counts down; the flags stay.
            const FlagSource kept = state.flags;
            unary([](const ValueSet& value) { return value.plus(0xFFu); });
            state.flags = kept.reg == plain_register(first) ? FlagSource{} : kept;
            break;
        }
        if (instruction.flow == FlowClass::conditional_branch &&
            decided_by_flags(instruction.mnemonic)) {
            return take_branch(instruction, next, state);
        }
        break;
    case Operation::transfer:
        transfer(instruction, next, state);
        break;
    }
    // (x)+ moves x past the byte, after the access.
    const int increments = static_cast<int>(first.post_increment) + second.post_increment;
    for (int i = 0; i < increments; ++i) {
        state.x = state.x.plus(1);
        if (state.flags.reg == Register::x) {
            state.flags = {};
        }
    }
    return true;
}

} // namespace spc700::detail
