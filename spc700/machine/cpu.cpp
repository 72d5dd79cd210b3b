// The CPU: each opcode's operation made at compile time from its row of the opcode table, by
// its mnemonic and the shapes of its operands, and its cycles from the timing grid.
#include "../table/opcode_table.h"
#include "bus.h"
#include "timing.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace spc700 {

namespace detail {

namespace {

// The low 16 or 8 bits of a value that the arithmetic widened.
template <std::integral Value> constexpr std::uint16_t to_word(Value value) {
    return static_cast<std::uint16_t>(value);
}
template <std::integral Value> constexpr std::uint8_t to_byte(Value value) {
    return static_cast<std::uint8_t>(value);
}

template <std::size_t Op, std::size_t I>
inline constexpr Operand operand_of = opcode_rows[Op].operands[I];

// ---------------------------------------------------------------------------------------------
// Flags

void set_flag(Machine& m, std::uint8_t flag, bool on) {
    // The flag argument may hold several bits at once: clrv passes overflow and half carry
    // together and clears both in one call.
    m.psw = on ? to_byte(m.psw | flag) : to_byte(m.psw & ~flag);
}
bool flag(const Machine& m, std::uint8_t which) { return (m.psw & which) != 0; }
// N and Z as a byte result sets them, by the result.
constexpr std::array<std::uint8_t, 256> negative_zero = [] {
    // An entry copies bit 7 of its index as the N flag and holds Z at index 0 alone: 0x00 gives Z,
    // 0x80 gives N, 0x01 gives neither. The table is built at compile time, so a byte result costs
    // one lookup.
    std::array<std::uint8_t, 256> flags{};
    for (std::size_t value = 0; value < flags.size(); ++value) {
        flags[value] = to_byte((value & 0x80) | (value == 0 ? psw_flag::zero : 0));
    }
    return flags;
}();

void set_nz(Machine& m, std::uint8_t value) {
    // The two overloads differ in the argument's type, which decides whether N comes from bit 7 or
    // bit 15. A caller has to narrow with to_byte or to_word first, as a plain int would make the
    // call ambiguous.
    m.psw = to_byte((m.psw & ~(psw_flag::negative | psw_flag::zero)) | negative_zero[value]);
}
void set_nz(Machine& m, std::uint16_t value) {
    // Shifting right by 8 puts bit 15 at bit 7, the place of N: 0x8000 sets N, while 0x0080 sets
    // neither flag.
    m.psw = to_byte((m.psw & ~(psw_flag::negative | psw_flag::zero)) | (value >> 8 & 0x80) |
                    (value == 0 ? psw_flag::zero : 0));
}

// ---------------------------------------------------------------------------------------------
// Operands

// The place among the values that the instruction's bytes supply of operand I.
template <std::size_t Op, std::size_t I> constexpr std::size_t value_position() {
    // Operands that need no byte, such as a register, are skipped. In mov a,$34 the second operand
    // has place 0, and in mov $12,$34 it has place 1.
    std::size_t position = 0;
    for (std::size_t i = 0; i < I; ++i) {
        position += takes_value(opcode_rows[Op].operands[i].kind) ? 1 : 0;
    }
    return position;
}

// The value of operand I as the bytes hold it.
template <std::size_t Op, std::size_t I> std::uint16_t operand_value(const Bus& bus) {
    constexpr OperandLayout layout = opcode_rows[Op].layout;
    if constexpr (layout == OperandLayout::word1) {
        // The low byte comes first: bytes 34 12 after the opcode give 0x1234. The order of the two
        // fetches is free, because fetch reads RAM directly and has no effects.
        return to_word(bus.fetch(1) | bus.fetch(2) << 8);
    } else {
        return bus.fetch(operand_offsets(layout)[value_position<Op, I>()]);
    }
}

template <Register Which> std::uint8_t& cpu_register(Machine& m) {
    // A reference is returned, so that Place reads and writes a register through the same
    // function. A register outside this list stops the build.
    if constexpr (Which == Register::a) {
        return m.a;
    } else if constexpr (Which == Register::x) {
        return m.x;
    } else if constexpr (Which == Register::y) {
        return m.y;
    } else if constexpr (Which == Register::sp) {
        return m.sp;
    } else {
        static_assert(Which == Register::psw);
        return m.psw;
    }
}

// The address of the byte after address within its page: a direct-page word's high byte.
constexpr std::uint16_t next_in_page(std::uint16_t address) {
    // The sum is cut to a byte before the page is put back, so 0x01FF is followed by 0x0100 and
    // not by 0x0200.
    return to_word((address & 0xFF00) | to_byte(address + 1));
}

// The word whose low byte is at address of the direct page, its high byte wrapping in the page.
std::uint16_t read_direct_word(Bus& bus, std::uint16_t address) {
    // The low byte is read in a statement of its own because C++ sets no order for the two sides
    // of |, and a read of F0-FF can have effects. Joining the two reads in one expression would
    // leave their order to the compiler.
    const std::uint8_t low = bus.read(address);
    return to_word(low | bus.read(next_in_page(address)) << 8);
}

// The address that operand I reaches: pointers read through, indexes added (within the direct
// page for its operands, at 16 bits otherwise).
template <std::size_t Op, std::size_t I> std::uint16_t effective_address(Bus& bus) {
    constexpr Operand operand = operand_of<Op, I>;
    Machine& m = bus.m;
    if constexpr (operand.kind == OperandKind::cpu_register) { // (x), (y), (x)+
        // X or Y is the offset itself here, so no byte of the instruction is used. A register
        // other than X would be taken as Y.
        return to_word(bus.direct_page() | (operand.cpu_register == Register::x ? m.x : m.y));
    } else if constexpr (operand.kind == OperandKind::direct_page) {
        const std::uint8_t offset = to_byte(operand_value<Op, I>(bus));
        if constexpr (operand.indirection == Indirection::indexed_indirect) {
            // X is added before the pointer is read, and the sum wraps within the page: offset F0
            // with X = 20 (hex) finds the pointer at 10.
            return read_direct_word(bus, to_word(bus.direct_page() | to_byte(offset + m.x)));
        } else if constexpr (operand.indirection == Indirection::indirect_indexed) {
            // Y is added after the pointer is read and at 16 bits, so the result may lie in
            // another page: pointer 0x12F0 with Y = 0x20 gives 0x1310.
            return to_word(read_direct_word(bus, to_word(bus.direct_page() | offset)) + m.y);
        } else if constexpr (operand.index == Index::x) {
            return to_word(bus.direct_page() | to_byte(offset + m.x));
        } else if constexpr (operand.index == Index::y) {
            return to_word(bus.direct_page() | to_byte(offset + m.y));
        } else {
            return to_word(bus.direct_page() | offset);
        }
    } else if constexpr (operand.kind == OperandKind::absolute) {
        const std::uint16_t word = operand_value<Op, I>(bus);
        if constexpr (operand.indirection == Indirection::indexed_indirect) {
            // The pointer's own address is indexed at 16 bits, and its high byte is at the next
            // address even across a page border, unlike in read_direct_word.
            const auto pointer = to_word(word + m.x);
            const std::uint8_t low = bus.read(pointer);
            return to_word(low | bus.read(to_word(pointer + 1)) << 8);
        } else if constexpr (operand.index == Index::x) {
            return to_word(word + m.x);
        } else if constexpr (operand.index == Index::y) {
            return to_word(word + m.y);
        } else {
            return word;
        }
    } else if constexpr (operand.kind == OperandKind::memory_bit) {
        // The low 13 bits are the address and the upper three the bit number, which execute takes
        // out itself. The word 0x6123 means bit 3 of address 0x0123.
        return to_word(operand_value<Op, I>(bus) & 0x1FFF);
    } else {
        static_assert(operand.kind == OperandKind::page_offset);
        return to_word(0xFF00 | operand_value<Op, I>(bus));
    }
}

// Where operand I's byte is: a register, the immediate, or memory at its effective address,
// which is found once, when the place is made.
template <std::size_t Op, std::size_t I> class Place {
    static constexpr Operand operand = operand_of<Op, I>;

  public:
    // The forms (x), (y) and (x)+ also have the register kind, but their indirection makes them
    // memory operands.
    static constexpr bool in_register =
        operand.kind == OperandKind::cpu_register && operand.indirection == Indirection::none;
    static constexpr bool immediate = operand.kind == OperandKind::immediate;

    // Making a place can already read the bus, when the operand goes through a pointer. The point
    // at which execute makes it is therefore part of the order of accesses that the timers, ports
    // and recorder see.
    explicit Place(Bus& bus) {
        if constexpr (immediate) {
            value_ = to_byte(operand_value<Op, I>(bus));
        } else if constexpr (!in_register) {
            address_ = effective_address<Op, I>(bus);
        }
    }
    std::uint8_t read(Bus& bus) const {
        if constexpr (in_register) {
            return cpu_register<operand.cpu_register>(bus.m);
        } else if constexpr (immediate) {
            return value_;
        } else {
            // Each call is a new bus access, with its effects and its record, so execute reads
            // once and keeps the value where it needs it again.
            return bus.read(address_);
        }
    }
    void write(Bus& bus, std::uint8_t value) const {
        if constexpr (in_register) {
            cpu_register<operand.cpu_register>(bus.m) = value;
        } else {
            // A member of a class template is compiled only when it is used, so places for
            // immediates are fine as long as nothing calls write on them.
            static_assert(!immediate, "an immediate is never written");
            bus.write(address_, value);
        }
    }
    // This has a meaning for memory operands only; for a register or an immediate it stays 0. The
    // word operations use it to reach both bytes themselves.
    std::uint16_t address() const { return address_; }

  private:
    std::uint16_t address_ = 0;
    std::uint8_t value_ = 0;
};

// A branch's target: the displacement of operand I from the next instruction.
template <std::size_t Op, std::size_t I> std::uint16_t branch_target(const Bus& bus) {
    // The cast to a signed byte makes 0x80-0xFF negative. A two-byte bra at 0x0200 with
    // displacement FE goes to 0x0200 + 2 - 2, which is itself.
    const auto displacement = static_cast<std::int8_t>(operand_value<Op, I>(bus));
    return to_word(bus.line() + opcode_rows[Op].length + displacement);
}

// The index of the operand of the given kind.
template <std::size_t Op> constexpr std::size_t operand_index(OperandKind kind) {
    // Index 1 is the answer whenever operand 0 is of another kind, without a look at operand 1, so
    // the caller must know that one of the two fits.
    return opcode_rows[Op].operands[0].kind == kind ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

std::uint8_t add_with_carry(Machine& m, std::uint8_t left, std::uint8_t right) {
    // Carry is bit 0 of the PSW, so the masked value is added as 0 or 1. It has to be read before
    // the flags below are replaced.
    const unsigned sum = left + right + (m.psw & psw_flag::carry);
    const auto result = to_byte(sum);
    // Overflow means that both inputs have the same sign and the result has the other. For 0x7F +
    // 0x01 = 0x80, V, H and N are set and C is clear.
    set_flag(m, psw_flag::overflow, (~(left ^ right) & (left ^ result) & 0x80) != 0);
    set_flag(m, psw_flag::half_carry, ((left ^ right ^ result) & 0x10) != 0);
    set_flag(m, psw_flag::carry, sum > 0xFF);
    set_nz(m, result);
    return result;
}

void compare(Machine& m, std::uint8_t left, std::uint8_t right) {
    // Carry set means that no borrow was needed. Comparing 5 with 7 clears C and gives the
    // difference FE, which sets N. Unlike sbc, this leaves V and H alone and ignores the incoming
    // carry.
    set_flag(m, psw_flag::carry, left >= right);
    set_nz(m, to_byte(left - right));
}

// The operation of the arithmetic and logic mnemonics on two bytes.
template <Mnemonic Which> std::uint8_t combine(Machine& m, std::uint8_t left, std::uint8_t right) {
    if constexpr (Which == Mnemonic::or_) {
        left = to_byte(left | right);
    } else if constexpr (Which == Mnemonic::and_) {
        left = to_byte(left & right);
    } else if constexpr (Which == Mnemonic::eor) {
        left = to_byte(left ^ right);
    } else if constexpr (Which == Mnemonic::adc) {
        // The add and subtract cases return here because add_with_carry has already set N and Z
        // along with C, V and H.
        return add_with_carry(m, left, right);
    } else {
        static_assert(Which == Mnemonic::sbc);
        // Subtraction is the addition of the complement, with carry as "no borrow": 5 - 3 with C
        // set is 05 + FC + 1 = 0x102, giving 2 with C set. With C clear the result is one less.
        return add_with_carry(m, left, to_byte(~right));
    }
    set_nz(m, left);
    return left;
}

// The one-operand operations that give a byte back.
template <Mnemonic Which> std::uint8_t modify(Machine& m, std::uint8_t value) {
    std::uint8_t result = 0;
    if constexpr (Which == Mnemonic::inc) {
        result = to_byte(value + 1);
    } else if constexpr (Which == Mnemonic::dec) {
        result = to_byte(value - 1);
    } else if constexpr (Which == Mnemonic::asl) {
        set_flag(m, psw_flag::carry, (value & 0x80) != 0);
        result = to_byte(value << 1);
    } else if constexpr (Which == Mnemonic::lsr) {
        set_flag(m, psw_flag::carry, (value & 0x01) != 0);
        result = to_byte(value >> 1);
    } else if constexpr (Which == Mnemonic::rol) {
        // The old carry must be saved before set_flag overwrites it, since it becomes the new bit
        // 0. Value 0x80 with C set gives 0x01 and leaves C set.
        const unsigned carry = m.psw & psw_flag::carry;
        set_flag(m, psw_flag::carry, (value & 0x80) != 0);
        result = to_byte(static_cast<unsigned>(value << 1) | carry);
    } else if constexpr (Which == Mnemonic::ror) {
        const unsigned carry = m.psw & psw_flag::carry;
        set_flag(m, psw_flag::carry, (value & 0x01) != 0);
        // The old carry enters at bit 7 while bit 0 leaves into C: 0x01 with C set gives 0x80,
        // with C still set.
        result = to_byte(value >> 1 | carry << 7);
    } else {
        static_assert(Which == Mnemonic::xcn);
        // The two halves of the byte change places, 0x12 becoming 0x21; carry is not touched.
        result = to_byte(value >> 4 | value << 4);
    }
    set_nz(m, result);
    return result;
}

// addw and subw: the high bytes added with the carry of the low bytes, as the processor does,
// so that H and V are the high byte's; Z is the whole word's.
std::uint16_t add_words(Machine& m, std::uint16_t left, std::uint16_t right, bool subtract) {
    // The program's carry does not enter: an addition starts with 0, and a subtraction with the 1
    // that completes the two's complement. For 0x0100 - 0x0001, the low bytes give 00 + FE + 1 =
    // FF without carry, the high bytes 01 + FF + 0 = 00 with carry, so the result is 0x00FF with C
    // set.
    set_flag(m, psw_flag::carry, subtract);
    const std::uint8_t flip = subtract ? 0xFF : 0x00;
    const std::uint8_t low = add_with_carry(m, to_byte(left), to_byte(right ^ flip));
    const std::uint8_t high = add_with_carry(m, to_byte(left >> 8), to_byte(right >> 8 ^ flip));
    const auto result = to_word(high << 8 | low);
    // The second addition left Z for the high byte alone, which would be wrong for a result such
    // as 0x0001. N needs no such step, as bit 15 is the high byte's bit 7.
    set_flag(m, psw_flag::zero, result == 0);
    return result;
}

// div ya,x as the processor computes it, also where the quotient does not fit in a byte: the
// result then follows its shift-and-subtract steps, not the true quotient.
void divide(Machine& m) {
    const auto dividend = to_word(m.y << 8 | m.a);
    // For a nonzero X, Y >= X is the same as a quotient of 256 or more, so V serves as the
    // quotient's ninth bit. V and H must be found before Y is overwritten with the remainder.
    set_flag(m, psw_flag::overflow, m.y >= m.x);
    set_flag(m, psw_flag::half_carry, (m.y & 0x0F) >= (m.x & 0x0F));
    // Below this limit the quotient is under 512, and A keeps its low 8 bits: 0x0104 / 0x0A gives
    // A = 26 and Y = 0. X = 0 cannot come in here, since no Y is less than 0, so there is no
    // division by zero.
    if (m.y < (m.x << 1)) {
        m.a = to_byte(dividend / m.x);
        m.y = to_byte(dividend % m.x);
    } else {
        // Y >= 2X makes the dividend at least X * 512, so the unsigned difference cannot go below
        // 0. With X = 0 the divisor is 256: YA = 0x1234 gives A = FF - 12 = ED and Y = 34.
        const unsigned rest = dividend - (static_cast<unsigned>(m.x) << 9);
        const unsigned divisor = 256u - m.x;
        m.a = to_byte(255u - rest / divisor);
        m.y = to_byte(m.x + rest % divisor);
    }
    set_nz(m, m.a);
}

void adjust_for_addition(Machine& m) {
    // The upper digit is tested first, while A still holds the unadjusted sum; adding 0x60 leaves
    // the lower digit as it was for the second test. 0x9A becomes 0xFA with C set and then 0x00,
    // the decimal 100. C is never cleared here.
    if (flag(m, psw_flag::carry) || m.a > 0x99) {
        m.a = to_byte(m.a + 0x60);
        set_flag(m, psw_flag::carry, true);
    }
    if (flag(m, psw_flag::half_carry) || (m.a & 0x0F) > 9) {
        m.a = to_byte(m.a + 6);
    }
    set_nz(m, m.a);
}

void adjust_for_subtraction(Machine& m) {
    // Here a clear flag means that a borrow took place. 0x42 - 0x15 leaves 0x2D with C set and H
    // clear, so only the lower digit is corrected, to 0x27.
    if (!flag(m, psw_flag::carry) || m.a > 0x99) {
        m.a = to_byte(m.a - 0x60);
        set_flag(m, psw_flag::carry, false);
    }
    if (!flag(m, psw_flag::half_carry) || (m.a & 0x0F) > 9) {
        m.a = to_byte(m.a - 6);
    }
    set_nz(m, m.a);
}

// ---------------------------------------------------------------------------------------------
// Flow

void push_word(Bus& bus, std::uint16_t word) {
    // The stack grows downward, so pushing the high byte first leaves the word in memory with its
    // low byte at the lower address. pop_word takes them back in the opposite order.
    bus.push(to_byte(word >> 8));
    bus.push(to_byte(word));
}
std::uint16_t pop_word(Bus& bus) {
    // The first pop needs its own statement: each pop moves SP, and within one expression the two
    // could run in either order and swap the bytes.
    const std::uint8_t low = bus.pop();
    return to_word(low | bus.pop() << 8);
}
std::uint16_t read_vector(Bus& bus, std::uint16_t vector) {
    const std::uint8_t low = bus.read(vector);
    return to_word(low | bus.read(to_word(vector + 1)) << 8);
}

// Whether a branch of the flag tests goes.
template <Mnemonic Which> bool flag_condition(const Machine& m) {
    using enum Mnemonic;
    if constexpr (Which == bra) {
        return true;
    } else if constexpr (Which == bpl || Which == bmi) {
        // One comparison serves both mnemonics of a pair: bmi goes when the flag is set, bpl when
        // it is clear. The pairs below work the same way.
        return flag(m, psw_flag::negative) == (Which == bmi);
    } else if constexpr (Which == bvc || Which == bvs) {
        return flag(m, psw_flag::overflow) == (Which == bvs);
    } else if constexpr (Which == bcc || Which == bcs) {
        return flag(m, psw_flag::carry) == (Which == bcs);
    } else {
        static_assert(Which == bne || Which == beq);
        return flag(m, psw_flag::zero) == (Which == beq);
    }
}

// ---------------------------------------------------------------------------------------------
// The instruction

template <std::size_t Op> std::uint32_t execute(Machine& m) {
    using enum Mnemonic;
    constexpr OpcodeEntry row = opcode_rows[Op];
    constexpr Mnemonic which = row.mnemonic;
    // The bus must take the opcode's address before pc moves on, because operand fetches, branch
    // targets and the recorder all count from it. After the next line, pc is the following
    // instruction, which is also the return address that calls push.
    Bus bus(m, m.pc);
    m.pc = to_word(m.pc + row.length);
    std::uint32_t cycles = opcode_cycles[Op];
    const auto branch_if = [&](bool taken, std::uint16_t target) {
        if (taken) {
            m.pc = target;
            // bra's cycles are always those of a branch taken.
            if constexpr (row.flow == FlowClass::conditional_branch) {
                cycles += branch_taken_cycles;
            }
        }
    };

    if constexpr (which == nop) {
    } else if constexpr (which == mov) {
        // The source is read completely before the destination's address is worked out, so pointer
        // reads and I/O effects come in that order. The arithmetic below and cmp keep the same
        // order.
        const Place<Op, 1> source(bus);
        const std::uint8_t value = source.read(bus);
        const Place<Op, 0> destination(bus);
        destination.write(bus, value);
        // Moves to memory and to SP leave the flags as they were; A, X and Y set N and Z.
        if constexpr (Place<Op, 0>::in_register && operand_of<Op, 0>.cpu_register != Register::sp) {
            set_nz(m, value);
        }
        // X moves on after both places are finished with it, so the access uses the old X. The
        // flags, where they are set, come from the value moved and not from X.
        if constexpr (operand_of<Op, 0>.post_increment || operand_of<Op, 1>.post_increment) {
            ++m.x;
        }
    } else if constexpr (which == or_ || which == and_ || which == eor || which == adc ||
                         which == sbc) {
        const Place<Op, 1> source(bus);
        const std::uint8_t right = source.read(bus);
        const Place<Op, 0> destination(bus);
        destination.write(bus, combine<which>(m, destination.read(bus), right));
    } else if constexpr (which == cmp) {
        const Place<Op, 1> source(bus);
        const std::uint8_t right = source.read(bus);
        const Place<Op, 0> destination(bus);
        compare(m, destination.read(bus), right);
    } else if constexpr (which == inc || which == dec || which == asl || which == lsr ||
                         which == rol || which == ror || which == xcn) {
        const Place<Op, 0> place(bus);
        place.write(bus, modify<which>(m, place.read(bus)));
    } else if constexpr (which == push) {
        bus.push(Place<Op, 0>(bus).read(bus));
    } else if constexpr (which == pop) {
        // pop psw replaces every flag with the byte from the stack, so no pop sets N and Z by
        // itself.
        Place<Op, 0>(bus).write(bus, bus.pop());
    } else if constexpr (which == movw) {
        if constexpr (operand_of<Op, 0>.kind == OperandKind::cpu_register) { // movw ya,$*b
            const std::uint16_t address = Place<Op, 1>(bus).address();
            const std::uint16_t word = read_direct_word(bus, address);
            m.a = to_byte(word);
            m.y = to_byte(word >> 8);
            set_nz(m, word);
        } else { // movw $*b,ya
            // Only the address is taken from the place, so neither byte is read before it is
            // written. No flag changes.
            const std::uint16_t address = Place<Op, 0>(bus).address();
            bus.write(address, m.a);
            bus.write(next_in_page(address), m.y);
        }
    } else if constexpr (which == incw || which == decw) {
        const std::uint16_t address = Place<Op, 0>(bus).address();
        // Adding 0xFFFF and cutting to 16 bits subtracts 1: 0x0000 becomes 0xFFFF. Both bytes are
        // read before either is written, and carry stays as it was.
        const auto word = to_word(read_direct_word(bus, address) + (which == incw ? 1 : 0xFFFF));
        bus.write(address, to_byte(word));
        bus.write(next_in_page(address), to_byte(word >> 8));
        set_nz(m, word);
    } else if constexpr (which == addw || which == subw || which == cmpw) {
        const std::uint16_t word = read_direct_word(bus, Place<Op, 1>(bus).address());
        const auto ya = to_word(m.y << 8 | m.a);
        if constexpr (which == cmpw) {
            // The comparison works on whole words and changes C, N and Z, whereas addw and subw go
            // through add_words and also set V and H.
            set_flag(m, psw_flag::carry, ya >= word);
            set_nz(m, to_word(ya - word));
        } else {
            const std::uint16_t result = add_words(m, ya, word, which == subw);
            m.a = to_byte(result);
            m.y = to_byte(result >> 8);
        }
    } else if constexpr (which == mul) {
        // The largest product, 255 * 255 = 0xFE01, fits in the word. N and Z follow Y alone, so
        // 0x10 * 0x02 = 0x0020 sets Z although the product is not zero.
        const auto product = to_word(m.y * m.a);
        m.a = to_byte(product);
        m.y = to_byte(product >> 8);
        set_nz(m, m.y);
    } else if constexpr (which == div) {
        divide(m);
    } else if constexpr (which == daa) {
        adjust_for_addition(m);
    } else if constexpr (which == das) {
        adjust_for_subtraction(m);
    } else if constexpr (which == set1 || which == clr1) {
        constexpr auto mask = to_byte(1u << operand_of<Op, 0>.bit);
        const Place<Op, 0> place(bus);
        const std::uint8_t value = place.read(bus);
        place.write(bus, which == set1 ? to_byte(value | mask) : to_byte(value & ~mask));
    } else if constexpr (which == tset1 || which == tclr1) {
        const Place<Op, 0> place(bus);
        const std::uint8_t value = place.read(bus);
        // N and Z come from A minus the old memory value, as in cmp, so they tell equality and not
        // whether the tested bits were set. Carry is left alone.
        set_nz(m, to_byte(m.a - value));
        place.write(bus, which == tset1 ? to_byte(value | m.a) : to_byte(value & ~m.a));
    } else if constexpr (which == or1 || which == and1 || which == eor1 || which == mov1 ||
                         which == not1) {
        constexpr std::size_t bit_operand = operand_index<Op>(OperandKind::memory_bit);
        // The bit number is in the top three bits of the operand word, so it is known only at run
        // time, unlike the bit of set1 and clr1, which the opcode fixes.
        const auto mask = to_byte(1u << (operand_value<Op, bit_operand>(bus) >> 13));
        const Place<Op, bit_operand> place(bus);
        const std::uint8_t value = place.read(bus);
        const bool carry = flag(m, psw_flag::carry);
        if constexpr (which == not1) {
            place.write(bus, to_byte(value ^ mask));
        } else if constexpr (which == mov1 && bit_operand == 0) { // mov1 $*m,c
            place.write(bus, carry ? to_byte(value | mask) : to_byte(value & ~mask));
        } else {
            // The comparison with inverted flips the bit for the operand forms that use its
            // complement. The final case below is mov1 into carry, which ignores the old carry.
            const bool bit = ((value & mask) != 0) != operand_of<Op, bit_operand>.inverted;
            set_flag(m, psw_flag::carry,
                     which == or1    ? carry || bit
                     : which == and1 ? carry && bit
                     : which == eor1 ? carry != bit
                                     : bit);
        }
    } else if constexpr (which == bra || which == beq || which == bne || which == bcs ||
                         which == bcc || which == bvs || which == bvc || which == bmi ||
                         which == bpl) {
        branch_if(flag_condition<which>(m), branch_target<Op, 0>(bus));
    } else if constexpr (which == bbs || which == bbc) {
        constexpr auto mask = to_byte(1u << operand_of<Op, 0>.bit);
        const bool set = (Place<Op, 0>(bus).read(bus) & mask) != 0;
        branch_if(set == (which == bbs), branch_target<Op, 1>(bus));
    } else if constexpr (which == cbne) {
        const std::uint8_t value = Place<Op, 0>(bus).read(bus);
        branch_if(value != m.a, branch_target<Op, 1>(bus));
    } else if constexpr (which == dbnz) {
        const Place<Op, 0> place(bus);
        // The decrement sets no flags. A counter that starts at 0 becomes 0xFF and branches, so
        // such a loop runs 256 times.
        const auto value = to_byte(place.read(bus) - 1);
        place.write(bus, value);
        branch_if(value != 0, branch_target<Op, 1>(bus));
    } else if constexpr (which == jmp) {
        m.pc = effective_address<Op, 0>(bus);
    } else if constexpr (which == call || which == pcall) {
        const std::uint16_t target = effective_address<Op, 0>(bus);
        push_word(bus, m.pc);
        m.pc = target;
    } else if constexpr (which == tcall) {
        push_word(bus, m.pc);
        // Vectors go down by two per number: tcall 0 reads its target at 0xFFDE, tcall 15 at
        // 0xFFC0. They are read as data through the bus, so the recorder is told.
        m.pc = read_vector(bus, to_word(0xFFDE - 2 * operand_of<Op, 0>.value));
    } else if constexpr (which == brk) {
        push_word(bus, m.pc);
        bus.push(m.psw);
        set_flag(m, psw_flag::break_, true);
        set_flag(m, psw_flag::interrupt, false);
        m.pc = read_vector(bus, 0xFFDE);
    } else if constexpr (which == ret) {
        m.pc = pop_word(bus);
    } else if constexpr (which == reti) {
        // The PSW was the last byte pushed, so it has to come off before the return address.
        m.psw = bus.pop();
        m.pc = pop_word(bus);
    } else if constexpr (which == clrc || which == setc) {
        set_flag(m, psw_flag::carry, which == setc);
    } else if constexpr (which == notc) {
        set_flag(m, psw_flag::carry, !flag(m, psw_flag::carry));
    } else if constexpr (which == clrv) {
        set_flag(m, psw_flag::overflow | psw_flag::half_carry, false);
    } else if constexpr (which == clrp || which == setp) {
        set_flag(m, psw_flag::direct_page, which == setp);
    } else if constexpr (which == di || which == ei) {
        set_flag(m, psw_flag::interrupt, which == ei);
    } else {
        static_assert(which == sleep || which == stop);
        // pc already points past the instruction. From here on step does nothing and returns 0,
        // and run_until leaves its loop.
        m.halted = true;
    }
    return cycles;
}

using Handler = std::uint32_t (*)(Machine&);

template <std::size_t... Ops>
constexpr std::array<Handler, 256> make_handlers(std::index_sequence<Ops...>) {
    // The list expands in order, so the index in the table is the opcode. Instantiating execute
    // for all 256 values also makes its static_asserts check each row of the opcode table during
    // the build.
    return {&execute<Ops>...};
}

constexpr std::array<Handler, 256> handlers = make_handlers(std::make_index_sequence<256>{});

} // namespace

} // namespace detail

std::uint32_t Machine::step() {
    if (halted) {
        return 0;
    }
    // The handler has to finish first: count_cycles looks at the timer control bits as the
    // instruction left them. The opcode comes straight from RAM and is not told to the recorder as
    // data.
    const std::uint32_t spent = detail::handlers[ram[pc]](*this);
    detail::count_cycles(*this, spent);
    return spent;
}

namespace detail {

namespace {

constexpr std::uint16_t boot_rom_start = 0xFFC0;
constexpr std::uint8_t boot_rom_bit = 0x80;

void mark_bytes(InstructionStarts& bytes, std::uint16_t start, std::uint8_t opcode) {
    // The length comes from the opcode actually executed, and the addresses wrap from 0xFFFF to
    // 0x0000.
    for (std::uint8_t i = 0; i < opcode_rows[opcode].length; ++i) {
        bytes.insert(static_cast<std::uint16_t>(start + i));
    }
}

} // namespace

void run_until(Machine& machine, const SpcRam& image, std::uint64_t end, RunRecord& record,
               RunRecorder& recorder) {
    // Counted in a local and added to the record at the end, so a record that already holds a
    // count keeps it.
    std::uint64_t instructions = 0;
    // The starts executed with another opcode than the image's; all others go to
    // executed_as_image, and executed is both.
    InstructionStarts& other_opcode = record.executed;
    // Kept outside the loop because the last opcode executed tells sleep from stop once the
    // machine has halted.
    std::uint8_t opcode = 0;
    // The cycles are counted here, and the timers stepped, in stretches: each ends with the first
    // instruction that passes a multiple of 16 while timer 2 is enabled, of 128 otherwise, or
    // with one that starts or stops timer 2 (its write ends the stretch). No instruction reads
    // the machine's count, and only a stretch's last instruction can step a timer.
    std::uint64_t cycles = machine.cycles;
    // The starts of the image's opcodes one byte each while the machine runs, a store cheaper
    // than a bit's; into the record's set at the end.
    const auto as_image = std::make_unique<std::array<std::uint8_t, spc_ram_size>>();
    // Both ways out of this function must call this. Until then machine.cycles lags behind the
    // local count, and record.executed lacks the starts that ran with the image's opcode.
    const auto finish = [&] {
        machine.cycles = cycles;
        record.instructions += instructions;
        for (std::uint32_t at = 0; at < spc_ram_size; ++at) {
            if ((*as_image)[at] != 0) {
                record.executed_as_image.insert(static_cast<std::uint16_t>(at));
            }
        }
        record.executed.add(record.executed_as_image);
    };
    while (!machine.halted && cycles < end) {
        const std::uint64_t period_mask = (machine.io.control & 0x04u) != 0 ? 15 : 127;
        // The end is the next multiple of the period, or the caller's end if that is nearer: with
        // a period of 128, 100 gives 128, and 128 gives 256. It is kept in the recorder, and the
        // loop reads it again after each instruction, so that a write can cut the stretch short.
        recorder.stretch_end = std::min(end, (cycles | period_mask) + 1);
        std::uint64_t last_start = cycles;
        do {
            const std::uint16_t line = machine.pc;
            // The test comes before the opcode is fetched, so the instruction at this address is
            // neither executed nor counted, and pc still points to it on return.
            if (line >= boot_rom_start && !machine.plain_memory &&
                (machine.io.control & boot_rom_bit) != 0) [[unlikely]] {
                record.ended = RunEnd::boot_rom;
                finish();
                return;
            }
            opcode = machine.ram[line];
            // Only the opcode is compared. An instruction whose operand bytes have changed since
            // the image still counts as the image's.
            if (opcode == image[line]) [[likely]] {
                (*as_image)[line] = 1;
            } else {
                // With another opcode the length may differ from the image's instruction at this
                // address, so the bytes it covers are recorded as well.
                other_opcode.insert(line);
                mark_bytes(record.instruction_bytes, line, opcode);
            }
            ++instructions;
            // This must be taken before the handler adds its cycles: step_timers needs the count
            // from before the stretch's last instruction to see which multiples that instruction
            // passed.
            last_start = cycles;
            cycles += handlers[opcode](machine);
        } while (cycles < recorder.stretch_end && !machine.halted);
        // The machine's count has to be brought up to date before step_timers, which works up to
        // that count.
        machine.cycles = cycles;
        if ((machine.io.control & 0x07u) != 0 && !machine.plain_memory) {
            step_timers(machine, last_start);
        }
    }
    // A machine that was already halted on entry ran nothing, so opcode holds no real value and
    // record.ended is left alone. It is also left alone when the cycles merely run out.
    if (machine.halted && instructions != 0) {
        record.ended =
            opcode_rows[opcode].mnemonic == Mnemonic::sleep ? RunEnd::sleep : RunEnd::stop;
    }
    finish();
}

} // namespace detail

std::uint8_t Machine::peek(std::uint16_t address) const {
    // I/O addresses go through peek_io, so looking at a register does not trigger the effects of a
    // read, and the recorder hears nothing. With plain_memory set, F0-FF are ordinary RAM.
    return !plain_memory && detail::is_io_address(address) ? detail::peek_io(*this, address)
                                                           : ram[address];
}

} // namespace spc700
