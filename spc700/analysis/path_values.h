// The values that a path through the program gives the registers and the direct page, as the
// table recognition replays each path back from a dispatch: sets of byte values for A, X and Y,
// the flags' source, the carry, the known direct-page bytes and the pushed values.
#pragma once

#include "spc700/record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace spc700::detail {

// Calls of every kind: call, pcall, tcall and brk push their return address.
constexpr bool is_call(FlowClass flow) {
    return flow == FlowClass::call || flow == FlowClass::page_call ||
           flow == FlowClass::table_call || flow == FlowClass::software_break;
}

// A plain register operand: a, x, y, ya, not (x) or (x)+.
inline bool is_register(const Operand& operand, Register which) {
    return operand.kind == OperandKind::cpu_register && operand.cpu_register == which &&
           operand.indirection == Indirection::none && !operand.post_increment;
}

// The direct-page address that an operand names without an index, or none: "$12", and "!$0012"
// as well, which is the same byte.
inline std::optional<std::uint8_t> page_address(const Operand& operand) {
    if (operand.index != Index::none || operand.indirection != Indirection::none) {
        return std::nullopt;
    }
    if (operand.kind == OperandKind::direct_page ||
        (operand.kind == OperandKind::absolute && operand.value < 0x100)) {
        return static_cast<std::uint8_t>(operand.value);
    }
    return std::nullopt;
}

struct ValueSet {
    std::array<std::uint64_t, 4> bits{};
    bool shifted = false; // built by asl a, through moves

    static ValueSet unknown() {
        ValueSet set;
        set.bits.fill(~std::uint64_t{0});
        return set;
    }
    static ValueSet of(std::uint8_t value) {
        ValueSet set;
        set.insert(value);
        return set;
    }
    bool contains(unsigned value) const { return (bits[value >> 6] >> (value & 63) & 1) != 0; }
    void insert(unsigned value) { bits[value >> 6] |= std::uint64_t{1} << (value & 63); }
    std::size_t size() const {
        std::size_t total = 0;
        for (const std::uint64_t word : bits) {
            total += static_cast<std::size_t>(std::popcount(word));
        }
        return total;
    }
    bool empty() const { return size() == 0; }
    bool is_unknown() const { return size() == 256; }
    std::optional<std::uint8_t> single() const {
        if (size() != 1) {
            return std::nullopt;
        }
        for (unsigned v = 0; v < 256; ++v) {
            if (contains(v)) {
                return static_cast<std::uint8_t>(v);
            }
        }
        return std::nullopt;
    }
    unsigned smallest() const {
        for (unsigned v = 0; v < 256; ++v) {
            if (contains(v)) {
                return v;
            }
        }
        return 256;
    }
    unsigned largest() const {
        for (unsigned v = 256; v-- > 0;) {
            if (contains(v)) {
                return v;
            }
        }
        return 256;
    }
    // Each value through f.
    template <typename F> ValueSet map(F f) const {
        if (is_unknown()) {
            // Most operations of an unknown value give an unknown value; asl a gives every
            // even one, which is what keeps its mark worth anything.
            ValueSet result;
            for (unsigned v = 0; v < 256; ++v) {
                result.insert(static_cast<std::uint8_t>(f(v)));
            }
            return result;
        }
        ValueSet result;
        for (unsigned v = 0; v < 256; ++v) {
            if (contains(v)) {
                result.insert(static_cast<std::uint8_t>(f(v)));
            }
        }
        return result;
    }
    template <typename P> ValueSet keep(P predicate) const {
        ValueSet result;
        result.shifted = shifted;
        for (unsigned v = 0; v < 256; ++v) {
            if (contains(v) && predicate(v)) {
                result.insert(v);
            }
        }
        return result;
    }
    void unite(const ValueSet& other) {
        for (std::size_t i = 0; i < bits.size(); ++i) {
            bits[i] |= other.bits[i];
        }
    }
};

// What the flags were last set from: a compare of a register with an immediate, or a register's
// new value (a load, a move, a shift, an increment).
struct FlagSource {
    enum class Kind : std::uint8_t { none, compare, value } kind = Kind::none;
    Register reg = Register::none;
    std::uint8_t operand = 0;
};

// The state of a path as it is replayed forward from an unknown start.
struct PathState {
    ValueSet a = ValueSet::unknown(), x = ValueSet::unknown(), y = ValueSet::unknown();
    FlagSource flags;
    int carry = -1; // 0, 1, or unknown
    // The direct page's known bytes, -1 for unknown.
    std::array<std::int16_t, 256> page;
    // The pushed values, innermost last; a pop from an empty stack gives an unknown value.
    std::array<ValueSet, 8> stack;
    std::size_t depth = 0;
    // The last call whose edge the path took into its routine, and the address it returns to;
    // -1 for none.
    std::int32_t last_call = -1;
    std::int32_t last_return = -1;

    PathState() { page.fill(-1); }

    ValueSet* reg(Register which) {
        switch (which) {
        case Register::a:
            return &a;
        case Register::x:
            return &x;
        case Register::y:
            return &y;
        default:
            return nullptr;
        }
    }
    void push(const ValueSet& value) {
        if (depth == stack.size()) {
            std::move(stack.begin() + 1, stack.end(), stack.begin());
            --depth;
        }
        stack[depth++] = value;
    }
    ValueSet pop() { return depth == 0 ? ValueSet::unknown() : stack[--depth]; }
    std::optional<std::uint8_t> page_byte(std::uint8_t address) const {
        return page[address] < 0
                   ? std::nullopt
                   : std::optional<std::uint8_t>(static_cast<std::uint8_t>(page[address]));
    }
    void set_page(std::uint8_t address, const ValueSet& value) {
        const std::optional<std::uint8_t> known = value.single();
        page[address] = known ? static_cast<std::int16_t>(*known) : std::int16_t{-1};
    }
    void set_page(std::uint8_t address, std::optional<std::uint8_t> value) {
        page[address] = value ? static_cast<std::int16_t>(*value) : std::int16_t{-1};
    }
    ValueSet page_value(std::uint8_t address) const {
        const std::optional<std::uint8_t> known = page_byte(address);
        return known ? ValueSet::of(*known) : ValueSet::unknown();
    }
    // A register's new value, which sets the flags.
    void load(Register which, const ValueSet& value) {
        *reg(which) = value;
        flags = {FlagSource::Kind::value, which, 0};
    }
    void forget(Register which) {
        if (ValueSet* set = reg(which)) {
            *set = ValueSet::unknown();
        }
        if (flags.reg == which) {
            flags = {};
        }
    }
};

// One instruction of a path, given the next address that the path goes to: what it does to the
// state, as far as the values are known. False where the path cannot be taken (a branch whose
// flags rule out every value).
bool step(const Instruction& instruction, std::uint16_t next, PathState& state);

} // namespace spc700::detail
