// The values that a path through the program gives the registers, the flags, memory and the
// stack, as the table recognition replays each path back from a dispatch: sets of byte values for
// A, X and Y, the flags' source, the carry and P, the known bytes of memory by address, and the
// pushed values. What an instruction reads and writes comes from its operands and from what its
// mnemonic does, never from its opcode.
#pragma once

#include "../table/opcode_table.h"

#include "spc700/flow.h"
#include "spc700/record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace spc700::detail {

// A plain register operand: a, x, y, ya, not (x) or (x)+.
constexpr bool is_register(const Operand& operand, Register which) {
    return operand.kind == OperandKind::cpu_register && operand.cpu_register == which &&
           operand.indirection == Indirection::none && !operand.post_increment;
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
        // Counted by halves within each word, which needs no instruction that a processor may
        // lack.
        for (std::uint64_t word : bits) {
            word -= word >> 1 & 0x5555555555555555u;
            word = (word & 0x3333333333333333u) + (word >> 2 & 0x3333333333333333u);
            word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
            total += static_cast<std::size_t>(word * 0x0101010101010101u >> 56);
        }
        return total;
    }
    bool empty() const { return (bits[0] | bits[1] | bits[2] | bits[3]) == 0; }
    bool is_unknown() const {
        return std::all_of(bits.begin(), bits.end(),
                           [](std::uint64_t word) { return word == ~std::uint64_t{0}; });
    }
    std::optional<std::uint8_t> single() const {
        // One word holds one bit, and the others none.
        std::optional<std::uint8_t> found;
        for (unsigned word = 0; word < 4; ++word) {
            const std::uint64_t w = bits[word];
            if (w == 0) {
                continue;
            }
            if (found || (w & (w - 1)) != 0) {
                return std::nullopt;
            }
            found =
                static_cast<std::uint8_t>(word * 64 + static_cast<unsigned>(std::countr_zero(w)));
        }
        return found;
    }
    // Calls f with each value, in ascending order.
    template <typename F> void each(F f) const {
        for (unsigned word = 0; word < 4; ++word) {
            for (std::uint64_t rest = bits[word]; rest != 0; rest &= rest - 1) {
                f(word * 64 + static_cast<unsigned>(std::countr_zero(rest)));
            }
        }
    }
    unsigned smallest() const {
        for (unsigned word = 0; word < 4; ++word) {
            if (bits[word] != 0) {
                return word * 64 + static_cast<unsigned>(std::countr_zero(bits[word]));
            }
        }
        return 256;
    }
    unsigned largest() const {
        for (unsigned word = 4; word-- > 0;) {
            if (bits[word] != 0) {
                return word * 64 + 63 - static_cast<unsigned>(std::countl_zero(bits[word]));
            }
        }
        return 256;
    }
    // Each value through f; an unknown value is every value, so that asl a of one gives every
    // even value, which is what keeps its mark worth anything.
    template <typename F> ValueSet map(F f) const {
        ValueSet result;
        each([&](unsigned v) { result.insert(static_cast<std::uint8_t>(f(v))); });
        return result;
    }
    template <typename P> ValueSet keep(P predicate) const {
        ValueSet result;
        result.shifted = shifted;
        each([&](unsigned v) {
            if (predicate(v)) {
                result.insert(v);
            }
        });
        return result;
    }
    // The values that are also in mask.
    ValueSet within(const ValueSet& mask) const {
        ValueSet result = *this;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            result.bits[i] &= mask.bits[i];
        }
        return result;
    }
    // The values from first to last, wrapping past 255 when last is below first.
    static ValueSet range(unsigned first, unsigned last) {
        if (last < first) {
            ValueSet set = range(first, 0xFF);
            set.unite(range(0, last));
            return set;
        }
        // Each word holds the values of the range that fall in its 64.
        ValueSet set;
        for (unsigned word = first >> 6; word <= last >> 6; ++word) {
            const unsigned low = std::max(first, word * 64) - word * 64;
            const unsigned high = std::min(last, word * 64 + 63) - word * 64;
            const std::uint64_t upto =
                high == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (high + 1)) - 1;
            set.bits[word] = upto & ~((std::uint64_t{1} << low) - 1);
        }
        return set;
    }
    // Each value plus delta, modulo 256: the bits turned round.
    ValueSet plus(unsigned delta) const {
        delta &= 0xFF;
        ValueSet result;
        const unsigned words = delta >> 6;
        const unsigned shift = delta & 63;
        for (unsigned word = 0; word < 4; ++word) {
            result.bits[(word + words) & 3] |= bits[word] << shift;
            if (shift != 0) {
                result.bits[(word + words + 1) & 3] |= bits[word] >> (64 - shift);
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

// What the flags were last set from: a compare of a register with a known value, or a register's
// new value (a load, a move, a shift, an increment).
struct FlagSource {
    enum class Kind : std::uint8_t { none, compare, value } kind = Kind::none;
    Register reg = Register::none;
    std::uint8_t operand = 0;
};

// The bytes of memory that a path has made known, by address: at most `capacity` of them, the
// oldest forgotten first.
class KnownBytes {
  public:
    static constexpr std::size_t capacity = 32;

    std::optional<std::uint8_t> at(std::uint16_t address) const {
        for (std::size_t i = 0; i < count_; ++i) {
            if (addresses_[i] == address) {
                return values_[i];
            }
        }
        return std::nullopt;
    }
    void set(std::uint16_t address, std::optional<std::uint8_t> value) {
        forget_if([address](std::uint16_t at) { return at == address; });
        if (!value) {
            return;
        }
        if (count_ == capacity) {
            std::move(addresses_.begin() + 1, addresses_.end(), addresses_.begin());
            std::move(values_.begin() + 1, values_.end(), values_.begin());
            --count_;
        }
        addresses_[count_] = address;
        values_[count_++] = *value;
    }
    template <typename P> void forget_if(P predicate) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            if (!predicate(addresses_[i])) {
                addresses_[kept] = addresses_[i];
                values_[kept++] = values_[i];
            }
        }
        count_ = kept;
    }
    void forget_all() { count_ = 0; }
    std::size_t size() const { return count_; }

  private:
    std::array<std::uint16_t, capacity> addresses_{};
    std::array<std::uint8_t, capacity> values_{};
    std::size_t count_ = 0;
};

// The state of a path as it is replayed forward from an unknown start.
struct PathState {
    ValueSet a = ValueSet::unknown(), x = ValueSet::unknown(), y = ValueSet::unknown();
    FlagSource flags;
    int carry = -1;    // 0, 1, or unknown
    int page_flag = 0; // P: 0, 1, or unknown; clear unless a setp on the path sets it
    KnownBytes memory; // the known bytes
    // The pushed values, innermost last; a pop from an empty stack gives an unknown value.
    std::array<ValueSet, 8> stack;
    std::size_t depth = 0;
    // The last call whose edge the path took into its routine, and the address it returns to;
    // -1 for none.
    std::int32_t last_call = -1;
    std::int32_t last_return = -1;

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
    // The address of direct-page byte d under P, or none while P is unknown.
    std::optional<std::uint16_t> direct(std::uint8_t d) const {
        if (page_flag < 0) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(page_flag << 8 | d);
    }
    // The known byte of the direct page at d under P.
    std::optional<std::uint8_t> direct_byte(std::uint8_t d) const {
        const std::optional<std::uint16_t> address = direct(d);
        return address ? memory.at(*address) : std::nullopt;
    }
};

// The conditional branches that the flags decide as step replays them: the zero, sign and carry
// flags, which a compare or a register's new value sets. The others (bvs and bvc on the overflow,
// bbs and bbc on a memory bit, cbne on a byte in memory) narrow no value and rule out no path.
constexpr bool decided_by_flags(Mnemonic mnemonic) {
    switch (mnemonic) {
    case Mnemonic::beq:
    case Mnemonic::bne:
    case Mnemonic::bmi:
    case Mnemonic::bpl:
    case Mnemonic::bcs:
    case Mnemonic::bcc:
        return true;
    default:
        return false;
    }
}

// Whether an instruction of the row may change the values of register which (a, x or y) or rule
// a path out, as step replays it: a conditional branch that the flags decide, which may narrow
// the value that its flags were set from or find that no value goes its way, a call, after whose
// return nothing is known, or an instruction that writes the register, or ya: its first operand
// (unless it only compares or pushes it), or (x)+, which moves x on. Any other instruction, one
// that reads the register or indexes through it among them, leaves the register's values as they
// are, and every path through it open.
constexpr bool may_change(const OpcodeEntry& row, Register which) {
    if ((row.flow == FlowClass::conditional_branch && decided_by_flags(row.mnemonic)) ||
        is_call(row.flow)) {
        return true;
    }
    const bool reads_first = row.mnemonic == Mnemonic::cmp || row.mnemonic == Mnemonic::cmpw ||
                             row.mnemonic == Mnemonic::push;
    const auto names = [which](const Operand& operand) {
        return operand.kind == OperandKind::cpu_register &&
               (operand.cpu_register == which || (operand.cpu_register == Register::ya &&
                                                  (which == Register::a || which == Register::y)));
    };
    return std::any_of(
               row.operands.begin(), row.operands.end(),
               [&](const Operand& operand) { return names(operand) && operand.post_increment; }) ||
           (names(row.operands[0]) && row.operands[0].indirection == Indirection::none &&
            !reads_first);
}

// One instruction of a path, given the next address that the path goes to: what it does to the
// state, as far as the values are known. False where the path cannot be taken (a branch whose
// flags rule out every value).
bool step(const Instruction& instruction, std::uint16_t next, PathState& state);

} // namespace spc700::detail
