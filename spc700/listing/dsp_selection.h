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
    // Writes the instruction line at address by write, given the names for it, and follows the
    // selection past it; referred says that a listed instruction branches, jumps or calls to it.
    // Inlined into every walk that follows the register, as it runs for each of their lines: one
    // look at the opcode's effect, kept across the writing, tells what the line does to the
    // selection, and most lines do nothing to it.
    template <typename Write>
    [[gnu::always_inline]] bool instruction_line(const SpcRam& ram, std::uint16_t address,
                                                 bool referred, Write&& write) {
        if (referred) {
            selected_ = -1;
        }
        const Effect effect = effects[ram[address]];
        formatting::DspNames names{selected_, -1};
        const bool pair =
            effect == Effect::pair && ram[static_cast<std::uint16_t>(address + 1)] == dsp_address;
        if (pair) {
            names.paired = paired_select(ram, address);
        }
        if (run_ != nullptr) {
            if (const int reached = run_->only_register_reached(address); reached >= 0) {
                // movw $f2,ya selects with its first byte what its second reaches.
                (pair ? names.paired : names.selected) = static_cast<std::int16_t>(reached);
            }
        }
        const bool written = write(names);
        // The lines that may only forget the selection change nothing while none is selected.
        const bool changes = effect != Effect::none && (effect < Effect::ends_flow || selects());
        switch (changes ? effect : Effect::none) {
        case Effect::none:
            break;
        case Effect::immediate:
            earlier_immediate_ = last_immediate_;
            last_immediate_ = address;
            break;
        case Effect::select:
            if (ram[static_cast<std::uint16_t>(address + 2)] == dsp_address) {
                selected_ = ram[static_cast<std::uint16_t>(address + 1)];
            }
            break;
        case Effect::pair:
            if (pair) {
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
        return written;
    }

    // Whether a register is selected before the next line: only then does it matter whether a
    // branch, jump or call reaches that line.
    bool selects() const { return selected_ >= 0; }

    // After a data line of any kind.
    void after_data() {
        selected_ = -1;
        last_immediate_ = no_line;
        earlier_immediate_ = no_line;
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
    // a select or the movw when they address dspaddr, an immediate's move into a or y that may
    // come before the movw, forgetting it when its flow does not go on to the next instruction,
    // or when its register comment may name dspaddr (the two that only forget last).
    enum class Effect : std::uint8_t { none, select, pair, immediate, ends_flow, may_name };
    static constexpr std::array<Effect, 256> effects = [] {
        std::array<Effect, 256> table{};
        for (std::size_t opcode = 0; opcode < table.size(); ++opcode) {
            const FlowClass flow = opcode_rows[opcode].flow;
            const formatting::CommentRule& rule = formatting::format_rows[opcode].comment;
            if (opcode == select_opcode) {
                table[opcode] = Effect::select;
            } else if (opcode == movw_opcode) {
                table[opcode] = Effect::pair;
            } else if (opcode == mov_a_opcode || opcode == mov_y_opcode) {
                table[opcode] = Effect::immediate;
            } else if (flow != FlowClass::falls_through && flow != FlowClass::conditional_branch) {
                table[opcode] = Effect::ends_flow;
            } else if (rule.names_register[0] || rule.names_register[1]) {
                table[opcode] = Effect::may_name;
            }
        }
        return table;
    }();

    // A's immediate when the two lines before the one at address are "mov a,#$aa" and
    // "mov y,#$yy" in either order. The walk's lines follow each other without a gap, and a data
    // line forgets both moves, so the two moves listed last are the lines right before the movw
    // when they end where it starts.
    std::int16_t paired_select(const SpcRam& ram, std::uint16_t address) const {
        const std::int32_t previous = std::int32_t{address} - 2;
        if (last_immediate_ != previous || earlier_immediate_ != previous - 2) {
            return -1;
        }
        const auto at = [&ram](std::int32_t line) { return ram[static_cast<std::uint16_t>(line)]; };
        if (at(previous) == mov_y_opcode && at(previous - 2) == mov_a_opcode) {
            return at(previous - 1);
        }
        if (at(previous) == mov_a_opcode && at(previous - 2) == mov_y_opcode) {
            return at(previous + 1);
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

    // No line of the image, which starts at 0000.
    static constexpr std::int32_t no_line = -0x10000;

    std::int16_t selected_ = -1;
    const RunRecord* run_ = nullptr;
    // The two lines of an immediate's move into a or y listed last since a data line, the later
    // first, or no_line.
    std::int32_t last_immediate_ = no_line;
    std::int32_t earlier_immediate_ = no_line;
};

} // namespace spc700::detail
