// The run: the machine played for seconds of sound time, and what it did recorded.
#include "../table/opcode_table.h"
#include "bus.h"

#include <algorithm>

namespace spc700 {

namespace detail {

// The hash keeps the top log2_slots bits of a 32-bit product: 14 gives a shift of 18 and slots 0
// to 16383. Capacity must stay below the number of slots, since a probe for a key not held stops
// only at an empty one.
KeySet::KeySet(unsigned log2_slots, std::size_t capacity)
    : slots_(std::make_unique<std::uint32_t[]>(std::size_t{1} << log2_slots)),
      mask_((1u << log2_slots) - 1), shift_(32 - log2_slots), capacity_(capacity) {
    std::fill_n(slots_.get(), std::size_t{1} << log2_slots, empty_slot);
}

} // namespace detail

namespace {

// Room for the pairs of a run: 4 bytes a slot, a quarter of them kept free.
constexpr unsigned data_slots_log2 = 17;
constexpr unsigned dsp_slots_log2 = 14;
// 12288 keys in 16384 slots, the same three quarters as the data set.
constexpr std::size_t dsp_capacity = std::size_t{3} << 12;
static_assert(RunRecord::data_capacity == (std::size_t{3} << (data_slots_log2 - 2)));

} // namespace

// The record is held by reference and must outlive the recorder.
RunRecorder::RunRecorder(RunRecord& record)
    : record_(record), data_pairs_(data_slots_log2, RunRecord::data_capacity),
      dsp_pairs_(dsp_slots_log2, dsp_capacity) {}

// The sets yield keys in slot order, so each list is sorted after it is filled. The data bytes and
// the completeness flag are not touched here: data() sets them in the record during the run.
void RunRecorder::finish() {
    record_.data.clear();
    record_.data.reserve(data_pairs_.size());
    data_pairs_.visit([&](std::uint32_t key) {
        record_.data.push_back(
            {static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(key >> 16)});
    });
    std::sort(record_.data.begin(), record_.data.end(), [](DataAccess left, DataAccess right) {
        return left.address != right.address ? left.address < right.address
                                             : left.line < right.line;
    });
    record_.dsp_writes.clear();
    record_.dsp_reached.clear();
    dsp_pairs_.visit([&](std::uint32_t key) {
        const DspAccess access{static_cast<std::uint8_t>(key >> 16 & 0x7F),
                               static_cast<std::uint16_t>(key)};
        ((key & written_key) != 0 ? record_.dsp_writes : record_.dsp_reached).push_back(access);
    });
    // Adds the first writers whose keys found the set full. The reached list is checked
    // separately, because the plain key may have taken the last place and left none for the marked
    // one. This has to come before the sorts.
    for (std::uint32_t number = 0; number < first_writer_.size(); ++number) {
        const std::uint32_t line = first_writer_[number];
        const std::uint32_t key = number << 16 | line;
        if (line != no_line && !dsp_pairs_.contains(key | written_key)) {
            const DspAccess access{static_cast<std::uint8_t>(number),
                                   static_cast<std::uint16_t>(line)};
            record_.dsp_writes.push_back(access);
            if (!dsp_pairs_.contains(key)) {
                record_.dsp_reached.push_back(access);
            }
        }
    }
    std::sort(
        record_.dsp_writes.begin(), record_.dsp_writes.end(), [](DspAccess left, DspAccess right) {
            return left.dsp_register != right.dsp_register ? left.dsp_register < right.dsp_register
                                                           : left.line < right.line;
        });
    // Sorted by line first, unlike the writes, because reached_by and only_register_reached search
    // this list by line.
    std::sort(record_.dsp_reached.begin(), record_.dsp_reached.end(),
              [](DspAccess left, DspAccess right) {
                  return left.line != right.line ? left.line < right.line
                                                 : left.dsp_register < right.dsp_register;
              });
}

// Needs the order that finish leaves. The registers come out ascending and without repeats; a line
// that reached none gives an empty vector.
std::vector<std::uint8_t> RunRecord::reached_by(std::uint16_t line) const {
    const auto first = std::lower_bound(
        dsp_reached.begin(), dsp_reached.end(), line,
        [](const DspAccess& access, std::uint16_t wanted) { return access.line < wanted; });
    std::vector<std::uint8_t> registers;
    for (auto at = first; at != dsp_reached.end() && at->line == line; ++at) {
        registers.push_back(at->dsp_register);
    }
    return registers;
}

int RunRecord::only_register_reached(std::uint16_t line) const {
    const auto first = std::lower_bound(
        dsp_reached.begin(), dsp_reached.end(), line,
        [](const DspAccess& access, std::uint16_t wanted) { return access.line < wanted; });
    if (first == dsp_reached.end() || first->line != line) {
        return -1;
    }
    const auto next = first + 1;
    // Pairs are unique, so a second entry for the line means a second register. The result is -1
    // for none as well as for several.
    return next != dsp_reached.end() && next->line == line ? -1 : first->dsp_register;
}

RunRecord run_machine(Machine& machine, const SpcRam& image, std::uint32_t seconds) {
    // Seconds is widened before the multiplication, so the product is not cut to 32 bits.
    return run_machine_for(machine, image, std::uint64_t{seconds} * cycles_per_second);
}

RunRecord run_machine_for(Machine& machine, const SpcRam& image, std::uint64_t cycles) {
    RunRecord record;
    RunRecorder recorder(record);
    // The recorder lives only for this call, so the machine gets its previous pointer back
    // afterwards.
    RunRecorder* const previous = machine.recorder;
    machine.recorder = &recorder;
    // The machine's clock isn't reset, so both the limit and the recorded length are relative to
    // this value.
    const std::uint64_t start = machine.cycles;
    detail::run_until(machine, image, start + cycles, record, recorder);
    machine.recorder = previous;
    record.cycles = machine.cycles - start;
    for (std::uint32_t at = record.executed_as_image.first_in(0, spc_ram_size); at < spc_ram_size;
         at = record.executed_as_image.first_in(at + 1, spc_ram_size)) {
        const auto start_address = static_cast<std::uint16_t>(at);
        // Marks the operand bytes along with the opcode: 8F at 0500 has length 3 and marks 0500 to
        // 0502. Lengths come from the image, as the run may have changed machine.ram. The cast
        // wraps an instruction at FFFF round to 0000.
        for (std::uint8_t i = 0; i < opcode_rows[image[start_address]].length; ++i) {
            record.instruction_bytes.insert(static_cast<std::uint16_t>(start_address + i));
        }
    }
    recorder.finish();
    return record;
}

} // namespace spc700
