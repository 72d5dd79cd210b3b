// The DSP register that dspaddr selects, followed along the listing's lines for the register
// comment: known after a select, forgotten at data, at a line that a branch, jump or call
// reaches, after any other access to dspaddr and after an instruction that does not go on to
// the next. Where a run reached one DSP register only from a line, the line names that one.
#pragma once

#include "../text/text_forms.h"

#include "spc700/machine.h"

namespace spc700::detail {

class DspSelection {
  public:
    // The names for the instruction line at address; referred says that a listed instruction
    // branches, jumps or calls to it.
    formatting::DspNames before_instruction(const SpcRam& ram, std::uint16_t address,
                                            bool referred) {
        if (referred) {
            selected_ = -1;
        }
        formatting::DspNames names{selected_, -1};
        const bool pair = ram[address] == movw_opcode &&
                          ram[static_cast<std::uint16_t>(address + 1)] == dsp_address;
        if (pair) {
            names.paired = paired_select();
        }
        if (run_ != nullptr) {
            if (const int reached = run_->only_register_reached(address); reached >= 0) {
                // movw $f2,ya selects with its first byte what its second reaches.
                (pair ? names.paired : names.selected) = static_cast<std::int16_t>(reached);
            }
        }
        return names;
    }

    // Whether a register is selected before the next line: only then does it matter whether a
    // branch, jump or call reaches that line.
    bool selects() const { return selected_ >= 0; }

    // After the instruction line at address, which had names. Inlined into every walk that
    // follows the register, as it runs for each of their lines.
    [[gnu::always_inline]] void after_instruction(const SpcRam& ram, std::uint16_t address,
                                                  const formatting::DspNames& names) {
        const std::uint8_t opcode = ram[address];
        const std::uint8_t operand = ram[static_cast<std::uint16_t>(address + 1)];
        // Most lines leave the selection alone, and those that may only forget it change
        // nothing while no register is selected: both skip the switch.
        const Effect effect = effects[opcode];
        const bool changes = effect != Effect::none && (effect < Effect::ends_flow || selects());
        switch (changes ? effect : Effect::none) {
        case Effect::none:
            break;
        case Effect::select:
            if (ram[static_cast<std::uint16_t>(address + 2)] == dsp_address) {
                selected_ = operand;
            }
            break;
        case Effect::pair:
            if (operand == dsp_address) {
                selected_ = names.paired;
            }
            break;
        case Effect::ends_flow:
            selected_ = -1;
            break;
        case Effect::may_name:
            if (names_dsp_address(bytes_at(ram, address), address)) {
                selected_ = -1;
            }
            break;
        }
        recent_ = recent_ << 16 | std::uint32_t{opcode} << 8 | operand;
    }

    // After a data line of any kind.
    void after_data() {
        selected_ = -1;
        recent_ = 0;
    }

    // The run whose accesses name the registers, or nullptr.
    void use_run(const RunRecord* run) { run_ = run; }

  private:
    static constexpr std::uint8_t select_opcode = 0x8F; // mov $*b,#$*b, the immediate first
    static constexpr std::uint8_t movw_opcode = 0xDA;   // movw $*b,ya
    static constexpr std::uint8_t mov_a_opcode = 0xE8;  // mov a,#$*b
    static constexpr std::uint8_t mov_y_opcode = 0x8D;  // mov y,#$*b
    static constexpr std::uint8_t dsp_address = 0xF2;

    // What an opcode may do to the selection, worked out from its row when the library is built:
    // a select or the movw when they address dspaddr, forgetting it when its flow does not go on
    // to the next instruction, or when its register comment may name dspaddr (the two that only
    // forget last).
    enum class Effect : std::uint8_t { none, select, pair, ends_flow, may_name };
    static constexpr std::array<Effect, 256> effects = [] {
        std::array<Effect, 256> table{};
        for (std::size_t opcode = 0; opcode < table.size(); ++opcode) {
            const FlowClass flow = opcode_rows[opcode].flow;
            const formatting::CommentRule& rule = formatting::format_rows[opcode].comment;
            if (opcode == select_opcode) {
                table[opcode] = Effect::select;
            } else if (opcode == movw_opcode) {
                table[opcode] = Effect::pair;
            } else if (flow != FlowClass::falls_through && flow != FlowClass::conditional_branch) {
                table[opcode] = Effect::ends_flow;
            } else if (rule.names_register[0] || rule.names_register[1]) {
                table[opcode] = Effect::may_name;
            }
        }
        return table;
    }();

    // A's immediate when the two lines before are "mov a,#$aa" and "mov y,#$yy" in either order.
    std::int16_t paired_select() const {
        const std::uint32_t previous = recent_ & 0xFFFF;
        const std::uint32_t earlier = recent_ >> 16;
        if (previous >> 8 == mov_y_opcode && earlier >> 8 == mov_a_opcode) {
            return static_cast<std::int16_t>(earlier & 0xFF);
        }
        if (previous >> 8 == mov_a_opcode && earlier >> 8 == mov_y_opcode) {
            return static_cast<std::int16_t>(previous & 0xFF);
        }
        return -1;
    }

    // Whether the register comment names dspaddr for one of the instruction's operands.
    static bool names_dsp_address(const std::array<std::uint8_t, 3>& bytes, std::uint16_t address) {
        // dspaddr is f2 in a direct-page byte, a word's low byte or a memory bit's.
        if (bytes[1] != dsp_address && bytes[2] != dsp_address) {
            return false;
        }
        const formatting::CommentRule& rule = formatting::format_rows[bytes[0]].comment;
        Instruction instruction;
        decode_row(opcode_rows[bytes[0]], bytes, address, instruction);
        for (std::size_t i = 0; i < 2; ++i) {
            if (rule.names_register[i] && instruction.operands[i].value == dsp_address_register) {
                return true;
            }
        }
        return false;
    }

    std::int16_t selected_ = -1;
    const RunRecord* run_ = nullptr;
    // The two instruction lines before, each as its opcode and first operand byte in 16 bits, the
    // nearer in the low half: one word that each line shifts on. None reads as 0000, a nop's,
    // which is no immediate's move either.
    std::uint32_t recent_ = 0;
};

} // namespace spc700::detail
