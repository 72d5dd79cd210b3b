// Replaying one instruction of a path: what it does to the values of the registers, the flags,
// the direct page and the stack, as far as they are known.
#include "path_values.h"

namespace spc700::detail {

namespace {

// Whether the branch is taken for a value of its flag source, or nullopt where the flags do not
// decide it.
std::optional<bool> branch_taken(std::uint8_t opcode, const FlagSource& flags, unsigned value) {
    // A compare is judged on the value minus its operand modulo 256, while a plain value is judged
    // as it stands, with 0 subtracted. For cmp a,#$20 with A at 0x10 the result is 0xF0, so bne
    // and bmi are taken and beq and bpl are not.
    const bool compare = flags.kind == FlagSource::Kind::compare;
    const unsigned result = (value - (compare ? flags.operand : 0u)) & 0xFF;
    switch (opcode) {
    case 0xF0: // beq
        return result == 0;
    case 0xD0: // bne
        return result != 0;
    // The sign branches look at bit 7 of the wrapped difference, which is not a signed ordering:
    // 0x90 compared with 0x01 leaves 0x8F and counts as minus.
    case 0x30: // bmi
        return (result & 0x80) != 0;
    case 0x10: // bpl
        return (result & 0x80) == 0;
    // The carry after a compare means no borrow, so it is set exactly when the register is at
    // least the operand. A load or a move says nothing about the carry, hence no answer for other
    // sources.
    case 0xB0: // bcs
        if (compare) {
            return value >= flags.operand;
        }
        return std::nullopt;
    case 0x90: // bcc
        if (compare) {
            return value < flags.operand;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

// The switch handles the forms it can model and returns; an operand shape that it does not model
// breaks out to the shared code below, which deals with calls, branches and, last, plain
// instructions whose results are forgotten. The state is changed in place, also when the result is
// false.
bool step(const Instruction& instruction, std::uint16_t next, PathState& state) {
    const auto& ops = instruction.operands;
    const Operand& first = ops[0];
    const Operand& second = ops[1];
    const bool two = instruction.operand_count == 2;
    // Yields only a, x or y, or none. Each of those three has a set in PathState, so a result
    // other than none may go through *state.reg() without a null check.
    const auto target_register = [&](const Operand& operand) -> Register {
        for (const Register which : {Register::a, Register::x, Register::y}) {
            if (is_register(operand, which)) {
                return which;
            }
        }
        return Register::none;
    };
    const Register dest = instruction.operand_count > 0 ? target_register(first) : Register::none;
    const std::optional<std::uint8_t> dest_page =
        instruction.operand_count > 0 ? page_address(first) : std::nullopt;

    switch (instruction.mnemonic) {
    case Mnemonic::mov:
        if (dest != Register::none && two) {
            const Register from = target_register(second);
            if (second.kind == OperandKind::immediate) {
                state.load(dest, ValueSet::of(static_cast<std::uint8_t>(second.value)));
            } else if (from != Register::none) {
                // The whole set is copied, with its shifted mark, so a doubled index stays
                // recognisable after a move from A to X or Y.
                state.load(dest, *state.reg(from));
            } else if (const std::optional<std::uint8_t> source = page_address(second)) {
                state.load(dest, state.page_value(*source));
            } else {
                // Loading an unknown set still ties the flags to the register, so a following beq
                // or bne can narrow it: on the taken edge of beq only 0 remains.
                state.load(dest, ValueSet::unknown());
            }
            // X moves on after the access, and its new value is dropped rather than computed. This
            // follows the load, and it clears the flags only if they describe X.
            if (second.post_increment) {
                state.forget(Register::x);
            }
            return true;
        }
        if (dest_page && two) {
            // A store sets no flags.
            const Register from = target_register(second);
            if (second.kind == OperandKind::immediate) {
                state.set_page(*dest_page, static_cast<std::uint8_t>(second.value));
            } else if (from != Register::none) {
                // The page holds one byte or nothing per address, so a set with two or more values
                // is stored as unknown, and the shifted mark does not survive a trip through the
                // page.
                state.set_page(*dest_page, *state.reg(from));
            } else if (const std::optional<std::uint8_t> source = page_address(second)) {
                state.set_page(*dest_page, state.page_byte(*source));
            } else {
                state.set_page(*dest_page, std::nullopt);
            }
            return true;
        }
        break;
    case Mnemonic::movw:
        // A takes the low byte and Y the byte after it, the address wrapping from 0xFF to 0x00
        // inside the page. The flags then describe a 16-bit value, which a source naming a single
        // register cannot express, so they are cleared.
        if (is_register(first, Register::ya)) {
            const std::optional<std::uint8_t> source = page_address(second);
            state.a = source ? state.page_value(*source) : ValueSet::unknown();
            state.y = source ? state.page_value(static_cast<std::uint8_t>(*source + 1))
                             : ValueSet::unknown();
            state.flags = {};
            return true;
        }
        if (dest_page) {
            state.set_page(*dest_page, state.a);
            state.set_page(static_cast<std::uint8_t>(*dest_page + 1), state.y);
            return true;
        }
        break;
    case Mnemonic::asl:
    case Mnemonic::lsr:
    case Mnemonic::inc:
    case Mnemonic::dec:
        if (dest != Register::none) {
            // The new set is built apart from the register and stored by load below. Since map
            // starts with a clear mark, only asl yields a shifted set; asl on an unknown register
            // leaves the 128 even values, and inc takes 0xFF round to 0.
            const ValueSet& value = *state.reg(dest);
            ValueSet result;
            switch (instruction.mnemonic) {
            case Mnemonic::asl:
                result = value.map([](unsigned v) { return v << 1; });
                result.shifted = true;
                break;
            case Mnemonic::lsr:
                result = value.map([](unsigned v) { return v >> 1; });
                break;
            case Mnemonic::inc:
                result = value.map([](unsigned v) { return v + 1; });
                break;
            default:
                result = value.map([](unsigned v) { return v - 1; });
                break;
            }
            state.load(dest, result);
            // A shift moves a bit out into the carry, and that bit is not followed. Inc and dec
            // share this line, which can only lose knowledge.
            state.carry = -1;
            return true;
        }
        if (dest_page && instruction.operand_count == 1) {
            const std::optional<std::uint8_t> value = state.page_byte(*dest_page);
            std::optional<std::uint8_t> result;
            if (value) {
                switch (instruction.mnemonic) {
                case Mnemonic::asl:
                    result = static_cast<std::uint8_t>(*value << 1);
                    break;
                case Mnemonic::lsr:
                    result = static_cast<std::uint8_t>(*value >> 1);
                    break;
                case Mnemonic::inc:
                    result = static_cast<std::uint8_t>(*value + 1);
                    break;
                default:
                    result = static_cast<std::uint8_t>(*value - 1);
                    break;
                }
            }
            state.set_page(*dest_page, result);
            // A flag source can name only a register, so a result left in the page gives later
            // branches nothing to narrow.
            state.flags = {};
            state.carry = -1;
            return true;
        }
        break;
    case Mnemonic::incw:
    case Mnemonic::decw:
        if (dest_page) {
            const auto low = state.page_byte(*dest_page);
            const auto high_address = static_cast<std::uint8_t>(*dest_page + 1);
            const auto high = state.page_byte(high_address);
            // Both bytes are needed because the step may carry between them: 0x12FF plus 1 is
            // 0x1300, stored as 0x00 and 0x13. With either byte unknown, both are forgotten.
            if (low && high) {
                const int delta = instruction.mnemonic == Mnemonic::incw ? 1 : -1;
                const auto word = static_cast<std::uint16_t>((*low | *high << 8) + delta);
                state.set_page(*dest_page, static_cast<std::uint8_t>(word));
                state.set_page(high_address, static_cast<std::uint8_t>(word >> 8));
            } else {
                state.set_page(*dest_page, std::nullopt);
                state.set_page(high_address, std::nullopt);
            }
            state.flags = {};
            return true;
        }
        break;
    case Mnemonic::and_:
    case Mnemonic::or_:
    case Mnemonic::eor:
    case Mnemonic::adc:
    case Mnemonic::sbc:
        // Only A with an immediate is worked out. This can bound an unknown A: and #$0F leaves the
        // 16 values 0 to 15.
        if (dest == Register::a && second.kind == OperandKind::immediate) {
            const auto n = static_cast<unsigned>(second.value);
            const int carry = state.carry;
            ValueSet result;
            switch (instruction.mnemonic) {
            case Mnemonic::and_:
                result = state.a.map([n](unsigned v) { return v & n; });
                break;
            case Mnemonic::or_:
                result = state.a.map([n](unsigned v) { return v | n; });
                break;
            case Mnemonic::eor:
                result = state.a.map([n](unsigned v) { return v ^ n; });
                break;
            case Mnemonic::adc:
                // With the carry unknown, both sums.
                if (carry != 1) {
                    result.unite(state.a.map([n](unsigned v) { return v + n; }));
                }
                if (carry != 0) {
                    result.unite(state.a.map([n](unsigned v) { return v + n + 1; }));
                }
                break;
            // For sbc a set carry means no borrow, and a clear one subtracts one more. From A =
            // 0x10, sbc a,#$01 gives 0x0F with the carry set, 0x0E with it clear, and both when it
            // is unknown.
            default:
                if (carry != 0) {
                    result.unite(state.a.map([n](unsigned v) { return v - n; }));
                }
                if (carry != 1) {
                    result.unite(state.a.map([n](unsigned v) { return v - n - 1; }));
                }
                break;
            }
            state.load(Register::a, result);
            state.carry = -1;
            return true;
        }
        if (dest_page && instruction.mnemonic == Mnemonic::adc &&
            second.kind == OperandKind::immediate && second.value == 0) {
            // adc $d,#0 carries into a pointer's high byte: the base it holds stays.
            state.flags = {};
            state.carry = -1;
            return true;
        }
        break;
    case Mnemonic::cmp:
        if (dest != Register::none && second.kind == OperandKind::immediate) {
            // The register keeps its values; only the source is noted, for a later branch to
            // narrow them.
            state.flags = {FlagSource::Kind::compare, dest,
                           static_cast<std::uint8_t>(second.value)};
            // Branches on the carry after a compare are decided from the flag source; this field
            // serves only adc and sbc.
            state.carry = -1;
            return true;
        }
        state.flags = {};
        state.carry = -1;
        return true;
    case Mnemonic::push:
        if (dest != Register::none) {
            state.push(*state.reg(dest));
        } else {
            // Something must be pushed even when its value is not tracked, or later pops would be
            // paired with the wrong pushes.
            state.push(ValueSet::unknown());
        }
        return true;
    case Mnemonic::pop:
        if (dest != Register::none) {
            *state.reg(dest) = state.pop();
            // A pop sets no flags, so load is not used. Flags that described the old value of this
            // register must go, or a later branch would filter the popped value by them.
            if (state.flags.reg == dest) {
                state.flags = {};
            }
        } else {
            // The entry is taken off to keep the depth right. As the destination is none of a, x
            // and y, the flags and the carry are given up too.
            state.pop();
            state.flags = {};
            state.carry = -1;
        }
        return true;
    case Mnemonic::clrc:
        state.carry = 0;
        return true;
    case Mnemonic::setc:
        state.carry = 1;
        return true;
    case Mnemonic::nop:
        return true;
    default:
        break;
    }

    if (is_call(instruction.flow)) {
        // Only the edge into the routine pushes. For a return address of 0x1234 the pushes are
        // 0x12 and 0x34, so the first pop in the routine gets the low byte.
        if (instruction.has_target && next == instruction.target) {
            // The call pushes its return address, high byte first.
            const std::uint16_t back = instruction.next_address();
            state.push(ValueSet::of(static_cast<std::uint8_t>(back >> 8)));
            state.push(ValueSet::of(static_cast<std::uint8_t>(back)));
            state.last_call = instruction.address;
            state.last_return = back;
        }
        return true;
    }
    if (instruction.flow == FlowClass::conditional_branch) {
        // The counter is forgotten on both edges; which one the path takes is not used to narrow
        // it.
        if (instruction.mnemonic == Mnemonic::dbnz) {
            if (dest != Register::none) {
                state.forget(dest);
            } else if (dest_page) {
                state.set_page(*dest_page, std::nullopt);
            }
            state.flags = {};
            return true;
        }
        const std::uint16_t fall = instruction.next_address();
        // If both outcomes lead to the same address, or the path goes to neither, the edge does
        // not tell whether the branch was taken.
        if (instruction.target == fall || (next != fall && next != instruction.target)) {
            return true;
        }
        const bool taken = next == instruction.target;
        ValueSet* value = state.reg(state.flags.reg);
        if (state.flags.kind == FlagSource::Kind::none || value == nullptr) {
            return true;
        }
        // Whether the flags decide the branch depends on the opcode and the kind of source, not on
        // the value, so one probe with 0 answers for all values. The dereference in the filter
        // below relies on it.
        if (!branch_taken(instruction.opcode, state.flags, 0)) {
            return true;
        }
        // Keeps the values that agree with the edge. After cmp x,#$08, a taken bcc leaves 0 to 7
        // and the fall-through 8 to 255. If X was known to be 0x10, the taken edge leaves nothing
        // and the path is reported as impossible.
        const std::uint8_t opcode = instruction.opcode;
        const FlagSource flags = state.flags;
        *value = value->keep([&](unsigned v) { return *branch_taken(opcode, flags, v) == taken; });
        return !value->empty();
    }
    if (instruction.flow != FlowClass::falls_through) {
        return true;
    }
    // Anything else: what it writes of the registers and the direct page becomes unknown.
    for (std::size_t i = 0; i < instruction.operand_count; ++i) {
        if (ops[i].post_increment) {
            state.forget(Register::x);
        }
    }
    // The first operand counts as written even if the instruction merely reads it; that costs
    // knowledge but never leaves an outdated value in the register.
    if (is_register(first, Register::ya)) {
        state.forget(Register::a);
        state.forget(Register::y);
    } else if (dest != Register::none) {
        state.forget(dest);
    }
    // The following byte goes as well, because byte and word writes are not told apart here.
    if (dest_page) {
        state.set_page(*dest_page, std::nullopt);
        state.set_page(static_cast<std::uint8_t>(*dest_page + 1), std::nullopt);
    }
    if (instruction.mnemonic == Mnemonic::div) {
        state.forget(Register::x);
    }
    // With the source cleared a later branch narrows nothing, and with the carry unknown a later
    // adc or sbc on A considers both results.
    state.flags = {};
    state.carry = -1;
    return true;
}

} // namespace spc700::detail
