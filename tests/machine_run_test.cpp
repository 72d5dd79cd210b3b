// The machine's I/O registers and timers, and its runs: how each ends and what it records.
#include "spc700/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using spc700::DataAccess;
using spc700::DspAccess;
using spc700::Machine;
using spc700::RunEnd;
using spc700::RunRecord;
using spc700::SpcRam;

constexpr std::uint16_t origin = 0x0200;

SpcRam image_with(const std::vector<std::uint8_t>& program, std::uint16_t at = origin) {
    SpcRam image;
    for (std::size_t i = 0; i < program.size(); ++i) {
        image[static_cast<std::uint16_t>(at + i)] = program[i];
    }
    return image;
}

// A timer stepped through nops (2 cycles each) from cycle 0, enabled from the start.
struct TimerCase {
    std::string name;
    unsigned timer;
    std::uint8_t target;
    unsigned nops;
    std::uint8_t counter;
};

class Timers : public testing::TestWithParam<TimerCase> {};

TEST_P(Timers, StepTheirCountersByTheirTargets) {
    const TimerCase& c = GetParam();
    SpcRam image;
    image.fill(0x00); // nop
    Machine machine = Machine::after_reset(image, origin);
    machine.io.control = static_cast<std::uint8_t>(1u << c.timer);
    machine.io.timer_target[c.timer] = c.target;
    for (unsigned i = 0; i < c.nops; ++i) {
        ASSERT_EQ(machine.step(), 2u);
    }
    EXPECT_EQ(machine.peek(static_cast<std::uint16_t>(0x00FD + c.timer)), c.counter);
}

INSTANTIATE_TEST_SUITE_P(Counters, Timers,
                         testing::Values(TimerCase{"t0_before_128_cycles", 0, 1, 63, 0},
                                         TimerCase{"t0_at_128_cycles", 0, 1, 64, 1},
                                         TimerCase{"t1_three_steps_a_count", 1, 3, 192, 1},
                                         TimerCase{"t1_before_its_third_step", 1, 3, 191, 0},
                                         TimerCase{"t2_before_16_cycles", 2, 1, 7, 0},
                                         TimerCase{"t2_at_16_cycles", 2, 1, 8, 1},
                                         TimerCase{"t2_target_0_counts_256", 2, 0, 2048, 1},
                                         TimerCase{"t2_target_0_before_256", 2, 0, 2047, 0},
                                         TimerCase{"t2_counter_wraps_at_16", 2, 1, 136, 1},
                                         TimerCase{"t0_target_ff", 0, 0xFF, 64 * 255, 1}),
                         [](const testing::TestParamInfo<TimerCase>& param_info) {
                             return param_info.param.name;
                         });

// A program at 0200 that ends in sleep; what it stored from 0020 on.
struct IoCase {
    std::string name;
    std::vector<std::uint8_t> program;
    std::vector<std::uint8_t> stored;
    std::uint8_t control = 0x80;
    std::array<std::uint8_t, 3> counters{};
};

constexpr std::uint8_t mov_dp_imm = 0x8F; // mov $dp,#$imm: imm, then dp
constexpr std::uint8_t mov_a_dp = 0xE4;
constexpr std::uint8_t mov_dp_a = 0xC4;
constexpr std::uint8_t nop = 0x00;
constexpr std::uint8_t sleep = 0xEF;

class Io : public testing::TestWithParam<IoCase> {};

TEST_P(Io, ReadsAndWritesAsTheRegistersDo) {
    const IoCase& c = GetParam();
    Machine machine = Machine::after_reset(image_with(c.program), origin);
    machine.io.control = c.control;
    machine.io.timer_counter = c.counters;
    machine.io.port_in = {0x11, 0x22, 0x33, 0x44};
    const RunRecord record = spc700::run_machine(machine, machine.ram, 1);
    ASSERT_EQ(record.ended, RunEnd::sleep);
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
        EXPECT_EQ(machine.ram[static_cast<std::uint16_t>(0x20 + i)], c.stored[i]) << "at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registers, Io,
    testing::Values(
        // Timer 2 enabled at cycle 10, stepped at 16 and 32; its counter read twice.
        IoCase{"counter_read_clears_it",
               {mov_dp_imm, 0x01,     0xFC, mov_dp_imm, 0x04, 0xF1,     nop,  nop,  nop,
                nop,        nop,      nop,  nop,        nop,  nop,      nop,  nop,  mov_a_dp,
                0xFF,       mov_dp_a, 0x20, mov_a_dp,   0xFF, mov_dp_a, 0x21, sleep},
               {0x02, 0x00}},
        IoCase{"enabling_clears_the_counter",
               {mov_dp_imm, 0x04, 0xF1, mov_a_dp, 0xFF, mov_dp_a, 0x20, sleep},
               {0x00},
               0x00,
               {0, 0, 7}},
        IoCase{"enabled_again_keeps_the_counter",
               {mov_dp_imm, 0x04, 0xF1, mov_a_dp, 0xFF, mov_dp_a, 0x20, sleep},
               {0x07},
               0x04,
               {0, 0, 7}},
        IoCase{"bit_4_clears_f4_f5",
               {mov_dp_imm, 0x10, 0xF1, mov_a_dp, 0xF4, mov_dp_a, 0x20, mov_a_dp, 0xF5, mov_dp_a,
                0x21, mov_a_dp, 0xF6, mov_dp_a, 0x22, sleep},
               {0x00, 0x00, 0x33}},
        IoCase{"bit_5_clears_f6_f7",
               {mov_dp_imm, 0x20, 0xF1, mov_a_dp, 0xF5, mov_dp_a, 0x20, mov_a_dp, 0xF7, mov_dp_a,
                0x21, sleep},
               {0x22, 0x00}},
        IoCase{"port_write_leaves_the_input",
               {mov_dp_imm, 0x99, 0xF4, mov_a_dp, 0xF4, mov_dp_a, 0x20, sleep},
               {0x11}},
        IoCase{"f0_f1_and_targets_read_0",
               {mov_dp_imm, 0x05, 0xFA, mov_a_dp, 0xFA, mov_dp_a, 0x20, mov_a_dp, 0xF1, mov_dp_a,
                0x21, mov_a_dp, 0xF0, mov_dp_a, 0x22, sleep},
               {0x00, 0x00, 0x00}},
        // FLG (6C) written, read back, then its read-only mirror (EC) written and read.
        IoCase{"dsp_pair_and_its_mirror",
               {mov_dp_imm, 0x6C, 0xF2,     mov_dp_imm, 0x20, 0xF3, mov_a_dp, 0xF3, mov_dp_a, 0x20,
                mov_dp_imm, 0xEC, 0xF2,     mov_dp_imm, 0x05, 0xF3, mov_a_dp, 0xF3, mov_dp_a, 0x21,
                mov_a_dp,   0xF2, mov_dp_a, 0x22,       sleep},
               {0x20, 0x20, 0xEC}}),
    [](const testing::TestParamInfo<IoCase>& param_info) { return param_info.param.name; });

// A run counts its cycles in stretches; one instruction at a time must give the same: timers 0
// and 2 read in a loop, timer 2 stopped and started between the loops.
TEST(Io, ARunSeesTheTimersAsSingleStepsDo) {
    const std::vector<std::uint8_t> loop = {
        0xCD, 0x20, // mov   x,#$20
        0xE4, 0xFD, // mov   a,$fd
        0x04, 0xFF, // or    a,$ff
        0xAF,       // mov   (x)+,a
        0xC8, 0xE0, // cmp   x,#$e0
        0xD0, 0xF7, // bne   back to mov a,$fd
    };
    std::vector<std::uint8_t> program = {mov_dp_imm, 0x03,       0xFA, mov_dp_imm, 0x01,
                                         0xFC,       mov_dp_imm, 0x05, 0xF1};
    program.insert(program.end(), loop.begin(), loop.end());
    program.insert(program.end(), {mov_dp_imm, 0x01, 0xF1, nop, nop, mov_dp_imm, 0x05, 0xF1});
    program.insert(program.end(), loop.begin(), loop.end());
    program.push_back(sleep);
    const SpcRam image = image_with(program);
    Machine stepped = Machine::after_reset(image, origin);
    while (!stepped.halted) {
        stepped.step();
    }
    Machine run = Machine::after_reset(image, origin);
    EXPECT_EQ(spc700::run_machine(run, image, 1).ended, RunEnd::sleep);
    EXPECT_EQ(run.cycles, stepped.cycles);
    EXPECT_TRUE(
        std::equal(run.ram.bytes().begin(), run.ram.bytes().end(), stepped.ram.bytes().begin()));
    EXPECT_NE(stepped.ram[std::uint16_t{0x0030}], 0x00); // the timers did count
}

TEST(Io, PlainMemoryHasNoRegisters) {
    Machine machine = Machine::after_reset(image_with({mov_a_dp, 0xFD}), origin);
    machine.plain_memory = true;
    machine.ram[std::uint16_t{0x00FD}] = 0x5A;
    machine.step();
    EXPECT_EQ(machine.a, 0x5A);
    EXPECT_EQ(machine.ram[std::uint16_t{0x00FD}], 0x5A);
}

TEST(Io, PortWritesAreNoted) {
    Machine machine = Machine::after_reset(image_with({mov_dp_imm, 0x99, 0xF7}), origin);
    machine.step();
    EXPECT_EQ(machine.io.port_out[3], 0x99);
    EXPECT_EQ(machine.peek(0x00F7), 0x00);
}

// How a run ends: its reason, its instructions and its cycles.
struct EndCase {
    std::string name;
    std::vector<std::uint8_t> program;
    std::uint32_t seconds;
    std::uint8_t control;
    RunEnd ended;
    std::uint64_t instructions;
    std::uint64_t cycles;
};

class RunEnds : public testing::TestWithParam<EndCase> {};

TEST_P(RunEnds, AsTheProgramOrTheTimeSays) {
    const EndCase& c = GetParam();
    SpcRam image = image_with(c.program);
    image[std::uint16_t{0xFFC0}] = sleep;
    Machine machine = Machine::after_reset(image, origin);
    machine.io.control = c.control;
    const RunRecord record = spc700::run_machine(machine, image, c.seconds);
    EXPECT_EQ(record.ended, c.ended);
    EXPECT_EQ(record.instructions, c.instructions);
    EXPECT_EQ(record.cycles, c.cycles);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEnds,
    testing::Values(
        // bra to itself, 4 cycles: 256,000 of them make a second.
        EndCase{"time", {0x2F, 0xFE}, 1, 0x80, RunEnd::time, 256000, 1024000},
        // bbc0 $20 to itself, 7 cycles taken: the last starts before the second is over.
        EndCase{"time_past_the_end", {0x13, 0x20, 0xFD}, 1, 0x80, RunEnd::time, 146286, 1024002},
        EndCase{"no_time", {0x00}, 0, 0x80, RunEnd::time, 0, 0},
        EndCase{"sleep", {nop, sleep, nop}, 1, 0x80, RunEnd::sleep, 2, 9},
        EndCase{"stop", {0xFF}, 1, 0x80, RunEnd::stop, 1, 7},
        EndCase{"boot_rom", {0x5F, 0xC0, 0xFF}, 1, 0x80, RunEnd::boot_rom, 1, 3},
        EndCase{"ram_at_ffc0", {0x5F, 0xC0, 0xFF}, 1, 0x00, RunEnd::sleep, 2, 10}),
    [](const testing::TestParamInfo<EndCase>& param_info) { return param_info.param.name; });

TEST(MachineRun, RecordsStartsDataAndDspRegisters) {
    const SpcRam image = image_with({
        0x8F, 0x6C, 0xF2, // 0200 mov $f2,#$6c
        0x8F, 0x20, 0xF3, // 0203 mov $f3,#$20
        0xCD, 0x00,       // 0206 mov x,#$00
        0xF5, 0x20, 0x03, // 0208 mov a,$0320+x
        0xC4, 0xF2,       // 020B mov $f2,a
        0x8F, 0x11, 0xF3, // 020D mov $f3,#$11
        0xEF,             // 0210 sleep
    });
    SpcRam with_table = image;
    with_table[std::uint16_t{0x0320}] = 0x4C;
    Machine machine = Machine::after_reset(with_table, origin);
    const RunRecord record = spc700::run_machine(machine, with_table, 1);
    EXPECT_EQ(record.ended, RunEnd::sleep);
    EXPECT_EQ(record.executed.count(), 7u);
    EXPECT_TRUE(record.executed.contains(0x020D));
    EXPECT_FALSE(record.executed.contains(0x0201));
    EXPECT_EQ(record.data, (std::vector<DataAccess>{{0x00F2, 0x0200},
                                                    {0x00F2, 0x020B},
                                                    {0x00F3, 0x0203},
                                                    {0x00F3, 0x020D},
                                                    {0x0320, 0x0208}}));
    EXPECT_EQ(record.dsp_writes, (std::vector<DspAccess>{{0x4C, 0x020D}, {0x6C, 0x0203}}));
    EXPECT_EQ(record.reached_by(0x020D), std::vector<std::uint8_t>{0x4C});
    EXPECT_EQ(record.reached_by(0x0208), std::vector<std::uint8_t>{});
    EXPECT_TRUE(record.instruction_bytes.contains(0x0202));
    EXPECT_FALSE(record.instruction_bytes.contains(0x0320));
}

// Two lines that read every address of the image through a pointer that moves on: 131,072
// pairs of address and line, more than the record holds; every address is a data byte all the
// same.
TEST(MachineRun, KeepsWithinItsRoomAndSaysSo) {
    const SpcRam image = image_with({
        0xF7, 0x10, // 0200 mov   a,($10)+y
        0xFC,       // 0202 inc   y
        0xF7, 0x10, // 0203 mov   a,($10)+y
        0xDC,       // 0205 dec   y
        0x3A, 0x10, // 0206 incw  $10
        0x2F, 0xF6, // 0208 bra   $0200
    });
    Machine machine = Machine::after_reset(image, origin);
    const RunRecord record = spc700::run_machine(machine, image, 2);
    EXPECT_EQ(record.ended, RunEnd::time);
    EXPECT_FALSE(record.data_complete);
    EXPECT_EQ(record.data.size(), RunRecord::data_capacity);
    EXPECT_EQ(record.data_bytes.count(), spc700::spc_ram_size);
}

// Sixty lines write each of the 128 DSP registers in turn: more pairs of register and line than
// the record holds, yet every register written keeps a writing line.
TEST(MachineRun, KeepsALineForEveryDspRegisterWritten) {
    std::vector<std::uint8_t> program = {0xCD, 0x00,  // 0200 mov   x,#$00
                                         0xD8, 0xF2}; // 0202 mov   $f2,x
    for (int line = 0; line < 60; ++line) {
        program.insert(program.end(), {0xC4, 0xF3}); // 0204-027a mov   $f3,a
    }
    program.insert(program.end(), {0x3D,       // 027c inc   x
                                   0xC8, 0x80, // 027d cmp   x,#$80
                                   0xD0, 0x81, // 027f bne   $0202
                                   0xEF});     // 0281 sleep
    const SpcRam image = image_with(program);
    Machine machine = Machine::after_reset(image, origin);
    const RunRecord record = spc700::run_machine(machine, image, 1);
    ASSERT_EQ(record.ended, RunEnd::sleep);
    std::vector<unsigned> written;
    for (const DspAccess& access : record.dsp_writes) {
        if (written.empty() || written.back() != access.dsp_register) {
            written.push_back(access.dsp_register);
        }
    }
    EXPECT_EQ(written.size(), 128u);
    for (const DspAccess& access : record.dsp_writes) {
        EXPECT_GE(access.line, 0x0204);
        EXPECT_LE(access.line, 0x027A);
    }
}

TEST(MachineRun, TellsStartsWhoseOpcodeTheProgramWrote) {
    // 0200 mov a,#$ef / 0202 mov $0206,a / 0205 nop / 0206 nop, which the store makes sleep.
    const SpcRam image = image_with({0xE8, 0xEF, 0xC5, 0x06, 0x02, 0x00, 0x00});
    Machine machine = Machine::after_reset(image, origin);
    const RunRecord record = spc700::run_machine(machine, image, 1);
    EXPECT_EQ(record.ended, RunEnd::sleep);
    EXPECT_TRUE(record.executed.contains(0x0206));
    EXPECT_FALSE(record.executed_as_image.contains(0x0206));
    EXPECT_TRUE(record.executed_as_image.contains(0x0205));
    EXPECT_TRUE(record.data_bytes.contains(0x0206));
    EXPECT_TRUE(record.instruction_bytes.contains(0x0206));
}

// The instruction at 0300 ran, read 0400 and 0410 and wrote its own operand byte 0301; a
// dump's fence covers 02f0-030f, and the user's code range starts at 0410.
TEST(RunFlowInputs, TheRunWinsOverFencesAndTheUsersRangesOverBoth) {
    RunRecord run;
    run.executed_as_image.insert(0x0300);
    for (const std::uint16_t at : std::array<std::uint16_t, 3>{0x0300, 0x0301, 0x0302}) {
        run.instruction_bytes.insert(at);
    }
    for (const std::uint16_t at : std::array<std::uint16_t, 3>{0x0301, 0x0400, 0x0410}) {
        run.data_bytes.insert(at);
    }
    const std::vector<spc700::AddressRange> fences = {{0x02F0, 0x0310}};
    spc700::Info info;
    info.ranges.push_back({0x0410, 0x0412, spc700::RangeType::code, {}, {}, 1});
    const spc700::RunFlowInputs inputs = spc700::run_flow_inputs(run, fences, &info);
    EXPECT_EQ(inputs.entries, std::vector<std::uint16_t>{0x0300});
    ASSERT_EQ(inputs.fenced.size(), 3u);
    EXPECT_EQ(inputs.fenced[0].first, 0x02F0);
    EXPECT_EQ(inputs.fenced[0].end, 0x0300u);
    EXPECT_EQ(inputs.fenced[1].first, 0x0303);
    EXPECT_EQ(inputs.fenced[1].end, 0x0310u);
    EXPECT_EQ(inputs.fenced[2].first, 0x0400);
    EXPECT_EQ(inputs.fenced[2].end, 0x0401u);
}

// Static starts that overlap the executed mov a,$0400 at 0300 give way to it.
TEST(RunFlowInputs, StartsInsideAnExecutedInstructionGiveWay) {
    SpcRam image;
    image[std::uint16_t{0x02FE}] = 0xE5; // mov a,$*w, over 0300
    image[std::uint16_t{0x0300}] = 0xE5;
    image[std::uint16_t{0x0301}] = 0x00; // nop inside it
    image[std::uint16_t{0x0303}] = 0x00;
    RunRecord run;
    run.executed_as_image.insert(0x0300);
    spc700::InstructionStarts starts;
    for (const std::uint16_t at : std::array<std::uint16_t, 4>{0x02FE, 0x0300, 0x0301, 0x0303}) {
        starts.insert(at);
    }
    const spc700::InstructionStarts settled = spc700::settle_run_starts(starts, run, image);
    EXPECT_FALSE(settled.contains(0x02FE));
    EXPECT_TRUE(settled.contains(0x0300));
    EXPECT_FALSE(settled.contains(0x0301));
    EXPECT_TRUE(settled.contains(0x0303));
    EXPECT_EQ(settled.count(), 2u);
}

} // namespace
