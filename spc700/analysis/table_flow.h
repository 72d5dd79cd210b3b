// The flow of one round of the table recognition: the instructions reached from the entry points
// and the tables' targets, through the one follower with the tables' hooks, the bytes they cover,
// the addresses that reached stores write, the branches that those stores patch, and the sites
// that may dispatch through a table.
#pragma once

#include "../table/decoding.h"
#include "follower.h"
#include "path_values.h"

#include "spc700/flow.h"
#include "spc700/references.h"
#include "spc700/tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace spc700::table_analysis {

using AddressSet = InstructionStarts;
using detail::PathState;
using detail::ValueSet;

constexpr std::uint16_t wrap(std::uint32_t address) { return static_cast<std::uint16_t>(address); }

constexpr bool is_branch(FlowClass flow) {
    return flow == FlowClass::conditional_branch || flow == FlowClass::always_branch;
}

// The target that the instruction at address names, read from its row, or none.
inline std::optional<std::uint16_t> target_of(const SpcRam& ram, std::uint16_t address) {
    std::uint16_t target = 0;
    if (detail::target_in_image(opcode_rows[ram[address]], ram, address, target)) {
        return target;
    }
    return std::nullopt;
}

// The addresses that an instruction writes and that its operands name outright, for the rule of
// patched branches: the first operand of a store or a read-modify-write to an absolute or
// direct-page address, or a memory bit's address; two for the word instructions.
struct Writes {
    std::array<std::uint16_t, 2> addresses{};
    std::size_t count = 0;
};

constexpr Writes known_writes(const Instruction& instruction) {
    Writes writes;
    if (instruction.operand_count == 0) {
        return writes;
    }
    const Operand& first = instruction.operands[0];
    switch (instruction.mnemonic) {
    case Mnemonic::mov1:
    case Mnemonic::not1:
        if (first.kind == OperandKind::memory_bit) {
            writes.addresses[writes.count++] = first.value;
        }
        return writes;
    case Mnemonic::mov:
    case Mnemonic::inc:
    case Mnemonic::dec:
    case Mnemonic::asl:
    case Mnemonic::lsr:
    case Mnemonic::rol:
    case Mnemonic::ror:
    case Mnemonic::set1:
    case Mnemonic::clr1:
    case Mnemonic::tset1:
    case Mnemonic::tclr1:
    case Mnemonic::or_:
    case Mnemonic::and_:
    case Mnemonic::eor:
    case Mnemonic::adc:
    case Mnemonic::sbc:
    case Mnemonic::dbnz:
    case Mnemonic::movw:
    case Mnemonic::incw:
    case Mnemonic::decw:
        break;
    default:
        return writes;
    }
    if ((first.kind != OperandKind::direct_page && first.kind != OperandKind::absolute) ||
        first.index != Index::none || first.indirection != Indirection::none) {
        return writes;
    }
    writes.addresses[writes.count++] = first.value;
    if (instruction.mnemonic == Mnemonic::movw || instruction.mnemonic == Mnemonic::incw ||
        instruction.mnemonic == Mnemonic::decw) {
        writes.addresses[writes.count++] = wrap(first.value + 1u);
    }
    return writes;
}

// How each opcode's written address is read from its bytes, for the flow, which does not decode
// whole records: none, a direct-page byte, an absolute word, or a memory bit's 13 bits; and
// whether the byte after it is written too.
struct WriteForm {
    OperandKind kind = OperandKind::none;
    std::uint8_t offset = 0;
    bool pair = false;
};

inline constexpr std::array<WriteForm, 256> write_forms = [] {
    std::array<WriteForm, 256> forms{};
    for (std::size_t opcode = 0; opcode < forms.size(); ++opcode) {
        const Writes writes = known_writes(detail::row_prototype(opcode));
        if (writes.count != 0) {
            const OpcodeEntry& row = opcode_rows[opcode];
            forms[opcode] = {row.operands[0].kind, operand_offsets(row.layout)[0],
                             writes.count == 2};
        }
    }
    return forms;
}();

// The register that indexes the value each opcode reads from $w+x or $w+y, by its row.
inline constexpr std::array<Register, 256> indexed_reads = [] {
    std::array<Register, 256> reads{};
    for (std::size_t opcode = 0; opcode < reads.size(); ++opcode) {
        reads[opcode] = detail::indexed_read_register(opcode_rows[opcode]);
    }
    return reads;
}();

// The instructions that the dispatch forms are made of, told by their rows.
enum class Part : std::uint8_t {
    none,
    indexed_jump,         // jmp ($w+x)
    load_indexed_x,       // mov a,$w+x
    load_indexed_y,       // mov a,$w+y
    load_through_pointer, // mov a,($d)+y
    push_a,               // push a
    decrement,            // decw $d, dec $d
};

inline constexpr std::array<Part, 256> parts = [] {
    std::array<Part, 256> found{};
    for (std::size_t opcode = 0; opcode < found.size(); ++opcode) {
        const OpcodeEntry& row = opcode_rows[opcode];
        const Operand& first = row.operands[0];
        const Operand& second = row.operands[1];
        const bool to_a = detail::is_register(first, Register::a);
        if (row.flow == FlowClass::indirect_jump) {
            found[opcode] = Part::indexed_jump;
        } else if (row.mnemonic == Mnemonic::mov && to_a && second.kind == OperandKind::absolute &&
                   second.indirection == Indirection::none && second.index != Index::none) {
            found[opcode] = second.index == Index::x ? Part::load_indexed_x : Part::load_indexed_y;
        } else if (row.mnemonic == Mnemonic::mov && to_a &&
                   second.kind == OperandKind::direct_page &&
                   second.indirection == Indirection::indirect_indexed) {
            found[opcode] = Part::load_through_pointer;
        } else if (row.mnemonic == Mnemonic::push && to_a) {
            found[opcode] = Part::push_a;
        } else if ((row.mnemonic == Mnemonic::decw || row.mnemonic == Mnemonic::dec) &&
                   first.kind == OperandKind::direct_page && first.index == Index::none &&
                   first.indirection == Indirection::none) {
            found[opcode] = Part::decrement;
        }
    }
    return found;
}();

// What the flow notes of each opcode's instruction when it is reached, read from the tables
// above once: whether it writes an address that its operands name, whether it branches, whether
// it may be a dispatch site, and whether it reads from $w+x or $w+y.
enum ReachMark : std::uint8_t {
    writes_known = 1,
    branches = 2,
    may_dispatch = 4,
    reads_indexed = 8,
};

inline constexpr std::array<std::uint8_t, 256> reach_marks = [] {
    std::array<std::uint8_t, 256> marks{};
    for (std::size_t opcode = 0; opcode < marks.size(); ++opcode) {
        const Part part = parts[opcode];
        marks[opcode] = static_cast<std::uint8_t>(
            (write_forms[opcode].kind != OperandKind::none ? writes_known : 0) |
            (is_branch(opcode_rows[opcode].flow) ? branches : 0) |
            (part == Part::indexed_jump || part == Part::load_indexed_x ||
                     part == Part::load_indexed_y || part == Part::load_through_pointer
                 ? may_dispatch
                 : 0) |
            (indexed_reads[opcode] != Register::none ? reads_indexed : 0));
    }
    return marks;
}();

// ---------------------------------------------------------------------------------------------
// One round's flow: the instructions reached from the entry points, the bytes they cover, the
// addresses that reached stores write, and the branches that those stores patch.

class Flow {
  public:
    // fencing says whether the fence holds any address yet, which spares the plain walk its
    // tests.
    Flow(const SpcRam& ram, const AddressSet& fence, const bool& fencing, const AddressSet& popping)
        : ram_(ram), fence_(fence), fencing_(fencing), popping_(popping), follower_(ram, *this) {}

    // Follows the program from address, as far as it goes (table_flow.cpp: compiled once, with
    // the hooks inlined into the follower's loop).
    void follow_from(std::uint16_t address);

    const AddressSet& starts() const { return follower_.starts(); }
    const AddressSet& patched() const { return patched_; }
    // Whether a reached instruction holds the byte at address.
    bool covers(std::uint16_t address) const {
        for (std::uint16_t back = 0; back < 3; ++back) {
            const std::uint16_t at = wrap(address - back);
            if (starts().contains(at) && opcode_rows[ram_[at]].length > back) {
                return true;
            }
        }
        return false;
    }
    // The reached instructions whose opcode may dispatch through a table: jmp ($w+x) and the
    // loads of a pushed return, in the order reached.
    std::span<const std::uint16_t> sites() const { return sites_; }
    // The reached instructions that read a value from $w+x or $w+y, in the order reached.
    std::span<const std::uint16_t> reads() const { return reads_; }
    // Each reached instruction that names a target, as target << 16 | its address.
    std::span<const std::uint32_t> edges() const { return edges_; }
    // The reached instructions and the patched branches, in the order in which they were found.
    std::span<const std::uint16_t> order() const { return order_; }
    std::span<const std::uint16_t> patched_order() const { return patched_order_; }

    // The follower's hooks: the tables' fence, the calls to a routine that pops its return
    // address, which do not return, and what each instruction adds: its edge, the branches that
    // its stores patch, the dispatch sites.
    bool fenced(std::uint16_t address, std::uint8_t length) const {
        if (fencing_) {
            for (std::uint8_t i = 0; i < length; ++i) {
                if (fence_.contains(wrap(address + i))) {
                    return true;
                }
            }
        }
        return false;
    }
    bool returns(std::uint16_t, const OpcodeEntry&, std::uint16_t target) const {
        return !popping_.contains(target);
    }
    void reached(std::uint16_t address, const OpcodeEntry& row, bool targeted,
                 std::uint16_t target) {
        order_.push_back(address);
        if (targeted) {
            edges_.push_back(std::uint32_t{target} << 16 | address);
        }
        const std::uint8_t marks = reach_marks[ram_[address]];
        if (marks == 0) {
            return;
        }
        if ((marks & writes_known) != 0) {
            note_writes(address);
        }
        if ((marks & branches) != 0 &&
            (written_.contains(address) || written_.contains(wrap(address + row.length - 1u)))) {
            patch(address);
        }
        if ((marks & may_dispatch) != 0) {
            sites_.push_back(address);
        }
        if ((marks & reads_indexed) != 0) {
            reads_.push_back(address);
        }
    }

  private:
    // The addresses that the instruction at address writes, which has a write form.
    void note_writes(std::uint16_t address) {
        const WriteForm& form = write_forms[ram_[address]];
        const std::uint8_t low = ram_[wrap(address + form.offset)];
        Writes writes;
        if (form.kind == OperandKind::direct_page) {
            writes.addresses[0] = low;
        } else {
            const auto word = static_cast<std::uint16_t>(low | ram_[wrap(address + 2u)] << 8);
            writes.addresses[0] = form.kind == OperandKind::memory_bit ? word & 0x1FFF : word;
        }
        writes.count = 1;
        if (form.pair) {
            writes.addresses[writes.count++] = wrap(writes.addresses[0] + 1u);
        }
        for (std::size_t i = 0; i < writes.count; ++i) {
            const std::uint16_t written = writes.addresses[i];
            if (written_.contains(written)) {
                continue;
            }
            written_.insert(written);
            // The opcode of a branch, or the displacement, its last byte.
            for (std::uint16_t back = 0; back < 3; ++back) {
                const std::uint16_t at = wrap(written - back);
                if (!starts().contains(at)) {
                    continue;
                }
                const OpcodeEntry& branch = opcode_rows[ram_[at]];
                if (is_branch(branch.flow) && (back == 0 || back == branch.length - 1)) {
                    patch(at);
                }
            }
        }
    }

    // A patched branch goes both ways, whatever it is.
    void patch(std::uint16_t address) {
        if (patched_.contains(address)) {
            return;
        }
        patched_.insert(address);
        patched_order_.push_back(address);
        follower_.follow(wrap(address + opcode_rows[ram_[address]].length));
        if (const std::optional<std::uint16_t> target = target_of(ram_, address)) {
            follower_.follow(*target);
        }
    }

    const SpcRam& ram_;
    const AddressSet& fence_;
    const bool& fencing_;
    const AddressSet& popping_;
    detail::Follower<Flow> follower_;
    AddressSet written_;
    AddressSet patched_;
    std::vector<std::uint16_t> sites_;
    std::vector<std::uint16_t> reads_;
    std::vector<std::uint32_t> edges_;
    std::vector<std::uint16_t> order_;
    std::vector<std::uint16_t> patched_order_;
};

} // namespace spc700::table_analysis
