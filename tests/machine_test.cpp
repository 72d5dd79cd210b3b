// The machine's CPU against single-step cases of the processor: the registers, the RAM bytes and
// the cycles after one instruction, all 64 KB as plain memory.
#include "spc700/machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using spc700::Machine;

// Members stand in the order of the cases file, which read_registers and the brace list in
// check_case both rely on. They are wider than the machine's registers, so its values widen before
// the comparison.
struct Registers {
    unsigned pc = 0, a = 0, x = 0, y = 0, sp = 0, psw = 0;
    friend bool operator==(const Registers&, const Registers&) = default;
};

struct StepCase {
    std::string name;
    Registers before, after;
    std::vector<std::pair<unsigned, unsigned>> ram_before, ram_after;
    unsigned cycles = 0;
};

// GoogleTest finds this when a comparison fails and prints both sides in hex, as the cases file
// writes them.
std::ostream& operator<<(std::ostream& out, const Registers& r) {
    return out << std::hex << "pc " << r.pc << " a " << r.a << " x " << r.x << " y " << r.y
               << " sp " << r.sp << " psw " << r.psw;
}

Registers read_registers(const std::string& field) {
    std::istringstream in(field);
    Registers r;
    in >> std::hex >> r.pc >> r.a >> r.x >> r.y >> r.sp >> r.psw;
    return r;
}

// Each token is an address and a value in hex: "1f0:2a" gives 0x1F0 and 0x2A. An empty field gives
// an empty list.
std::vector<std::pair<unsigned, unsigned>> read_bytes(const std::string& field) {
    std::istringstream in(field);
    std::vector<std::pair<unsigned, unsigned>> bytes;
    for (std::string pair; in >> pair;) {
        const std::size_t colon = pair.find(':');
        bytes.emplace_back(std::stoul(pair.substr(0, colon), nullptr, 16),
                           std::stoul(pair.substr(colon + 1), nullptr, 16));
    }
    return bytes;
}

// The cases of a file, by opcode: each line's six fields apart at "; ".
std::map<unsigned, std::vector<StepCase>> read_cases(const std::string& path) {
    // A file that does not open gives an empty map, which both tests turn into a failure.
    std::ifstream file(path);
    std::map<unsigned, std::vector<StepCase>> cases;
    for (std::string line; std::getline(file, line);) {
        std::vector<std::string> fields;
        // At the last field end is npos, and substr cuts the oversized length at the line's end.
        // Two separators in a row give an empty field, so a case without RAM bytes keeps its six
        // places.
        for (std::size_t from = 0;;) {
            const std::size_t end = line.find("; ", from);
            fields.push_back(line.substr(from, end - from));
            if (end == std::string::npos) {
                break;
            }
            from = end + 2;
        }
        // The failure is not fatal, so the lines after a bad one are still read. A blank line
        // counts as bad, since it splits into one field.
        if (fields.size() != 6) {
            ADD_FAILURE() << "not a case: " << line;
            continue;
        }
        // The line alternates registers and RAM, before and then after, while StepCase groups the
        // registers first; hence the indices 1, 3, 2, 4. The cycles are decimal.
        StepCase step{fields[0],
                      read_registers(fields[1]),
                      read_registers(fields[3]),
                      read_bytes(fields[2]),
                      read_bytes(fields[4]),
                      static_cast<unsigned>(std::stoul(fields[5]))};
        // The name's first two characters are the opcode in hex: a name that starts with "e8" goes
        // under 232.
        cases[static_cast<unsigned>(std::stoul(fields[0].substr(0, 2), nullptr, 16))].push_back(
            std::move(step));
    }
    return cases;
}

// Each case gets a machine of its own, so nothing carries over from the case before. The checks
// are not fatal, and one run shows every mismatch of a case.
void check_case(const StepCase& step) {
    SCOPED_TRACE(step.name);
    Machine machine;
    machine.plain_memory = true;
    machine.pc = static_cast<std::uint16_t>(step.before.pc);
    machine.a = static_cast<std::uint8_t>(step.before.a);
    machine.x = static_cast<std::uint8_t>(step.before.x);
    machine.y = static_cast<std::uint8_t>(step.before.y);
    machine.sp = static_cast<std::uint8_t>(step.before.sp);
    machine.psw = static_cast<std::uint8_t>(step.before.psw);
    for (const auto& [address, value] : step.ram_before) {
        machine.ram[static_cast<std::uint16_t>(address)] = static_cast<std::uint8_t>(value);
    }
    EXPECT_EQ(machine.step(), step.cycles);
    EXPECT_EQ((Registers{machine.pc, machine.a, machine.x, machine.y, machine.sp, machine.psw}),
              step.after);
    // Only listed addresses are compared, so a case must list each byte that it wants checked.
    for (const auto& [address, value] : step.ram_after) {
        EXPECT_EQ(machine.ram[static_cast<std::uint16_t>(address)], value)
            << "at " << std::hex << address;
    }
}

// The file is read once, at the first call, and shared by the tests of all opcodes. The reference
// matters too: find() and end() in the test must come from the same map.
const std::map<unsigned, std::vector<StepCase>>& vendored_cases() {
    static const auto cases =
        read_cases(ONDRIX_SOURCE_DIR "/tests/fixtures/spc700-single-step/cases.txt");
    return cases;
}

class SingleStep : public testing::TestWithParam<unsigned> {};

TEST_P(SingleStep, MatchesTheProcessor) {
    const auto found = vendored_cases().find(GetParam());
    // Stops the test for an opcode without cases, before the loop dereferences the end iterator.
    ASSERT_NE(found, vendored_cases().end());
    for (const StepCase& step : found->second) {
        check_case(step);
    }
}

INSTANTIATE_TEST_SUITE_P(Opcodes, SingleStep, testing::Range(0u, 256u),
                         [](const testing::TestParamInfo<unsigned>& opcode) {
                             std::ostringstream name;
                             // The two hex digits are written apart to keep a leading zero: opcode
                             // 5 becomes "op_05".
                             name << "op_" << std::hex << (opcode.param >> 4)
                                  << (opcode.param & 15);
                             return name.str();
                         });

// A larger file of cases in the same form, where ONDRIX_SINGLE_STEP_CASES names one.
TEST(SingleStep, MatchesTheCasesOfAGivenFile) {
    const char* const path = std::getenv("ONDRIX_SINGLE_STEP_CASES");
    if (path == nullptr) {
        GTEST_SKIP() << "ONDRIX_SINGLE_STEP_CASES names no file of cases";
    }
    const auto cases = read_cases(path);
    // Without this a path that cannot be read would pass with no case run.
    ASSERT_FALSE(cases.empty());
    for (const auto& [opcode, steps] : cases) {
        for (const StepCase& step : steps) {
            check_case(step);
        }
    }
}

} // namespace
