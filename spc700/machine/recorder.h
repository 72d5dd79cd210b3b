// What a run records while the machine executes: every data access by its line, and the DSP
// registers that the lines' accesses to F3 reached, kept in fixed sets that never grow while
// the program runs.
#pragma once

#include "spc700/machine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace spc700 {

namespace detail {

// A set of 32-bit keys of fixed room, by open addressing. It takes no more keys than
// capacity: insert then says that the key was not kept.
class KeySet {
  public:
    KeySet(unsigned log2_slots, std::size_t capacity);

    // False when the key is new and the set is full.
    bool insert(std::uint32_t key) {
        if (key == empty_slot) {
            if (!holds_empty_key_ && size_ < capacity_) {
                holds_empty_key_ = true;
                ++size_;
            }
            return holds_empty_key_;
        }
        std::uint32_t slot = (key * 0x9E3779B1u) >> shift_;
        for (;;) {
            const std::uint32_t held = slots_[slot];
            if (held == key) {
                return true;
            }
            if (held == empty_slot) {
                break;
            }
            slot = (slot + 1) & mask_;
        }
        if (size_ == capacity_) {
            return false;
        }
        slots_[slot] = key;
        ++size_;
        return true;
    }

    bool contains(std::uint32_t key) const {
        if (key == empty_slot) {
            return holds_empty_key_;
        }
        for (std::uint32_t slot = (key * 0x9E3779B1u) >> shift_;; slot = (slot + 1) & mask_) {
            if (slots_[slot] == key) {
                return true;
            }
            if (slots_[slot] == empty_slot) {
                return false;
            }
        }
    }

    // Calls visit with every key held, in no order.
    template <typename Visit> void visit(Visit visit_key) const {
        for (std::uint32_t slot = 0; slot <= mask_; ++slot) {
            if (slots_[slot] != empty_slot) {
                visit_key(slots_[slot]);
            }
        }
        if (holds_empty_key_) {
            visit_key(empty_slot);
        }
    }
    std::size_t size() const { return size_; }

  private:
    static constexpr std::uint32_t empty_slot = 0xFFFFFFFF;
    std::unique_ptr<std::uint32_t[]> slots_;
    std::uint32_t mask_;
    unsigned shift_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool holds_empty_key_ = false;
};

} // namespace detail

class RunRecorder {
  public:
    explicit RunRecorder(RunRecord& record);

    void data(std::uint16_t address, std::uint16_t line) {
        // A loop's line reads the same address again and again: the last pair is not looked up.
        const std::uint32_t key = static_cast<std::uint32_t>(line) << 16 | address;
        if (key == last_data_key_) {
            return;
        }
        last_data_key_ = key;
        record_.data_bytes.insert(address);
        if (!data_pairs_.insert(key)) {
            record_.data_complete = false;
        }
    }
    void dsp(std::uint8_t dsp_register, std::uint16_t line, bool written) {
        const std::uint32_t key = static_cast<std::uint32_t>(dsp_register) << 16 | line;
        dsp_pairs_.insert(key);
        if (written) {
            dsp_pairs_.insert(key | written_key);
            if (first_writer_[dsp_register] == no_line) {
                first_writer_[dsp_register] = line;
            }
        }
    }
    // Moves the sets into the record, sorted.
    void finish();

    // Where the run looks at the timers next, in cycles; a write that starts or stops timer 2
    // makes it look right after the instruction.
    std::uint64_t stretch_end = 0;
    void end_stretch() { stretch_end = 0; }

  private:
    static constexpr std::uint32_t written_key = 0x0100'0000;
    RunRecord& record_;
    // Wider than a key, so that it holds none before the first access.
    std::uint64_t last_data_key_ = ~std::uint64_t{0};
    detail::KeySet data_pairs_;
    // Two keys per pair of register and line: reached, and written when it was.
    detail::KeySet dsp_pairs_;
    // The first line that wrote each register, kept apart from the pairs: where they no longer
    // fit, every register written still has its line.
    static constexpr std::uint32_t no_line = 0x10000;
    std::array<std::uint32_t, 128> first_writer_ = [] {
        std::array<std::uint32_t, 128> lines{};
        lines.fill(no_line);
        return lines;
    }();
};

} // namespace spc700
