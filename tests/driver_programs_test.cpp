// Generated drivers (driver_programs.h): each program of a fixed stream of choices must be
// followed exactly as it was built -- every instruction start, every table and every patched
// branch, and nothing else.
#include "driver_programs.h"

#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ondrix_drivers::Builder;
using ondrix_drivers::Bytes;
using ondrix_drivers::generate;
using ondrix_drivers::origin;
using ondrix_drivers::Plan;
using ondrix_drivers::popping_routine;
using ondrix_drivers::Program;
using spc700::DispatchForm;
using spc700::DispatchTable;

spc700::TableAnalysis analyse(std::uint16_t at, const Bytes& bytes) {
    spc700::SpcRam ram;
    ram.fill(0xFF);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ram[static_cast<std::uint16_t>(at + i)] = bytes[i];
    }
    spc700::TableSettings settings;
    settings.loaded = {at, static_cast<std::uint32_t>(at + bytes.size())};
    const std::uint16_t entries[] = {at};
    return spc700::find_tables(ram, entries, settings);
}

// The program's differences from what the recognition found, or nothing.
std::string differences(const Program& program) {
    const spc700::TableAnalysis analysis = analyse(origin, program.bytes);
    std::ostringstream out;
    out << std::hex;
    std::vector<std::uint16_t> missing, extra;
    for (std::uint32_t at = 0; at < spc700::spc_ram_size; ++at) {
        const auto address = static_cast<std::uint16_t>(at);
        const bool expected =
            std::binary_search(program.starts.begin(), program.starts.end(), address);
        if (expected && !analysis.starts.contains(address)) {
            missing.push_back(address);
        } else if (!expected && analysis.starts.contains(address)) {
            extra.push_back(address);
        }
    }
    const auto list = [&](const char* what, const std::vector<std::uint16_t>& addresses) {
        if (!addresses.empty()) {
            out << what << ":";
            for (const std::uint16_t address : addresses) {
                out << ' ' << address;
            }
            out << '\n';
        }
    };
    list("starts not reached", missing);
    list("starts that are no instruction", extra);
    const auto describe = [&](const char* what, const std::vector<DispatchTable>& tables) {
        for (const DispatchTable& t : tables) {
            out << what << ": " << t.address << " x" << t.entry_count << ' '
                << spc700::dispatch_form_names[std::size_t(t.form)] << " at " << t.dispatch
                << " ->";
            for (const std::uint16_t target : t.targets) {
                out << ' ' << target;
            }
            out << '\n';
        }
    };
    if (analysis.tables != program.tables) {
        describe("expected table", program.tables);
        describe("found table", analysis.tables);
    }
    if (analysis.patched_branches != program.patched) {
        list("expected patched", program.patched);
        list("found patched", analysis.patched_branches);
    }
    if (analysis.popping_routines != program.popping) {
        list("expected popping", program.popping);
        list("found popping", analysis.popping_routines);
    }
    return out.str();
}

Program build(const Plan& plan) { return Builder(plan).build(); }

constexpr std::uint64_t program_count = 200;

TEST(DriverPrograms, EveryTableHandlerAndInstructionFoundAndNothingElse) {
    for (std::uint64_t seed = 1; seed <= program_count; ++seed) {
        const Program program = build(generate(seed));
        EXPECT_TRUE(program.branches_fit) << "program " << seed << ": a branch too far";
        const std::string found = differences(program);
        EXPECT_TRUE(found.empty()) << "program " << seed << ":\n" << found;
    }
}

// The benchmark's driver-like images hold the shapes that real code has around its sites: a
// guard in the caller before the call, instructions that leave the index alone before the jump,
// a constant index on a fast path, tables of values read from a biased base, tables of pointers.
// Every handler and instruction is found, every dispatch table exactly, nothing else, and every
// table of pointers as a table of words.
TEST(DriverPrograms, DriverImagesAsRealCodeShapesThemFoundWhole) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        const Program program = build(ondrix_drivers::driver_image(seed, 30));
        ASSERT_TRUE(program.branches_fit) << "image " << seed;
        const std::string found = differences(program);
        EXPECT_TRUE(found.empty()) << "image " << seed << ":\n" << found;
        const spc700::TableAnalysis analysis = analyse(origin, program.bytes);
        for (const ondrix_drivers::DataBytes& table : program.pointers) {
            EXPECT_TRUE(std::any_of(analysis.data.begin(), analysis.data.end(),
                                    [&](const spc700::DataTable& data) {
                                        return data.address == table.address &&
                                               data.entry_size == 2 && data.length == table.size;
                                    }))
                << "image " << seed << ": the table of pointers at " << table.address;
        }
    }
}

// The benchmark's driver-like images, as it builds them: what each records must be a program
// whose instructions do not overlap and go where instructions start, whose tables and data hold no
// byte of an instruction, and whose table entries name instructions, pointed data and the
// definitions that tables of pointers point at.
TEST(DriverPrograms, DriverImageRecordsAProgram) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const Program program = build(ondrix_drivers::driver_image(seed, 30));
        ASSERT_TRUE(program.branches_fit) << "image " << seed;
        ASSERT_GE(program.bytes.size(), 16u * 1024) << "image " << seed;
        ASSERT_LE(origin + program.bytes.size(), spc700::spc_ram_size) << "image " << seed;
        spc700::SpcRam ram;
        ram.fill(0xFF);
        std::copy(program.bytes.begin(), program.bytes.end(), ram.room_from(origin).begin());

        std::vector<bool> code(spc700::spc_ram_size);
        std::vector<std::uint16_t> targets; // of the branches, jumps and calls
        std::uint32_t end = 0;
        for (const std::uint16_t start : program.starts) {
            EXPECT_GE(start, end) << "image " << seed << ": an instruction overlaps " << start;
            const spc700::Instruction insn = spc700::decode(ram, start);
            end = start + insn.length;
            targets.push_back(insn.has_target ? insn.target : start);
            for (std::uint32_t at = start; at < end; ++at) {
                code[at] = true;
            }
        }
        EXPECT_LE(end, origin + program.bytes.size()) << "image " << seed;
        const auto is_start = [&](std::uint16_t address) {
            return std::binary_search(program.starts.begin(), program.starts.end(), address);
        };
        const auto no_code = [&](std::uint16_t address, std::uint32_t size) {
            for (std::uint32_t at = address; at < address + size; ++at) {
                if (code[at]) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(std::all_of(targets.begin(), targets.end(), is_start)) << "image " << seed;
        std::size_t forms[spc700::dispatch_form_names.size()] = {};
        for (const DispatchTable& table : program.tables) {
            ++forms[static_cast<std::size_t>(table.form)];
            EXPECT_TRUE(no_code(table.address, 2u * table.entry_count))
                << "image " << seed << ": the table at " << table.address;
            EXPECT_TRUE(std::all_of(table.targets.begin(), table.targets.end(), is_start))
                << "image " << seed << ": the table at " << table.address;
        }
        EXPECT_TRUE(std::all_of(std::begin(forms), std::end(forms),
                                [](std::size_t count) { return count == 30; }))
            << "image " << seed;
        for (const auto* data : {&program.values, &program.pointers, &program.pointed}) {
            for (const ondrix_drivers::DataBytes& bytes : *data) {
                EXPECT_TRUE(no_code(bytes.address, bytes.size))
                    << "image " << seed << ": the data at " << bytes.address;
            }
        }
        for (const ondrix_drivers::DataBytes& table : program.pointers) {
            for (std::uint32_t at = table.address; at < table.address + table.size; at += 2) {
                const std::size_t i = at - origin;
                const auto word =
                    static_cast<std::uint16_t>(program.bytes[i] | program.bytes[i + 1] << 8);
                // Pointed data, or a definition whose words are pointers in turn.
                const auto at_word = [&](const ondrix_drivers::DataBytes& block) {
                    return block.address == word;
                };
                EXPECT_TRUE(std::any_of(program.pointed.begin(), program.pointed.end(), at_word) ||
                            std::any_of(program.pointers.begin(), program.pointers.end(), at_word))
                    << "image " << seed << ": the pointer at " << at;
            }
        }
    }
}

// The popping routine, at routine: the table's words are read through the return address.
Bytes with_popping_routine(Bytes bytes) {
    for (const Bytes& insn : popping_routine) {
        bytes.insert(bytes.end(), insn.begin(), insn.end());
    }
    return bytes;
}

// mov a,$10 / call $0406 / dw $0405 / ret at 0405 / the popping routine at 0406. Decoded after
// the call, the word is or a,$6f04, which falls into the routine.
TEST(DriverPrograms, InlineTableWhoseWordsFallIntoThePoppingRoutine) {
    const spc700::TableAnalysis analysis =
        analyse(0x03FE, with_popping_routine({0xE4, 0x10, 0x3F, 0x06, 0x04, 0x05, 0x04, 0x6F}));
    ASSERT_EQ(analysis.tables.size(), 1u);
    EXPECT_EQ(analysis.tables[0].address, 0x0403);
    EXPECT_EQ(analysis.tables[0].entry_count, 1);
    EXPECT_EQ(analysis.tables[0].form, DispatchForm::inline_table);
    EXPECT_EQ(analysis.tables[0].targets, (std::vector<std::uint16_t>{0x0405}));
    EXPECT_EQ(analysis.popping_routines, (std::vector<std::uint16_t>{0x0406}));
    EXPECT_FALSE(analysis.starts.contains(0x0403));
}

// main: call $0417 / call $0409 / jmp $0400. At 0409: mov a,$10 / call $0430 / dw $042f, ended by
// the unloaded word 0102. At 0417, after a ret at 0416: mov a,$11 / cmp a,#2 / bcs $0416 /
// asl a / mov x,a / jmp ($0412+x), its table of two at 0412, their handlers (ret) at 0422 and
// 0423; the inline table's handler at 042f, the popping routine at 0430. Decoded after the call,
// the word 042f is bra $0414, into the second slot of the table at 0412, which the first round
// then bounds at one.
TEST(DriverPrograms, InlineTableWhoseWordsRunIntoATableOfTheSameRound) {
    Bytes bytes{0x3F, 0x17, 0x04, 0x3F, 0x09, 0x04, 0x5F, 0x00, 0x04, 0xE4, 0x10, 0x3F,
                0x30, 0x04, 0x2F, 0x04, 0x02, 0x01, 0x22, 0x04, 0x23, 0x04, 0x6F, 0xE4,
                0x11, 0x68, 0x02, 0xB0, 0xF9, 0x1C, 0x5D, 0x1F, 0x12, 0x04, 0x6F, 0x6F};
    bytes.resize(0x2F, 0xFF);
    bytes.push_back(0x6F);
    const spc700::TableAnalysis analysis = analyse(0x0400, with_popping_routine(bytes));
    ASSERT_EQ(analysis.tables.size(), 2u);
    EXPECT_EQ(analysis.tables[0].address, 0x040E);
    EXPECT_EQ(analysis.tables[0].entry_count, 1);
    EXPECT_EQ(analysis.tables[0].form, DispatchForm::inline_table);
    EXPECT_EQ(analysis.tables[1].address, 0x0412);
    EXPECT_EQ(analysis.tables[1].entry_count, 2);
    EXPECT_EQ(analysis.tables[1].targets, (std::vector<std::uint16_t>{0x0422, 0x0423}));
    EXPECT_TRUE(analysis.starts.contains(0x0423));
}

} // namespace
