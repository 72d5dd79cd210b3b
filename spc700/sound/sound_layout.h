// What a dump's DSP registers say of the listing's data: where the directory's entries, the
// samples' BRR blocks and the echo buffer lie, and the names of the samples, as the walk and the
// label table read them.
#pragma once

#include "spc700/sound.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace spc700::detail {

class SoundLayout {
  public:
    enum class Mark : std::uint8_t { none, entry, block };

    explicit SoundLayout(const SoundFile& sound);

    // What starts at address: a directory entry's line, a BRR block's line, the echo buffer.
    Mark mark_at(std::uint16_t address) const { return static_cast<Mark>(marks_[address] & 3); }
    // The first address at or after from and before end where a data line must end: the start
    // or end of an entry, a block or the echo buffer; end when there is none.
    std::uint32_t boundary_in(std::uint32_t from, std::uint32_t end) const {
        for (; from < end; ++from) {
            if ((marks_[from] & boundary) != 0) {
                return from;
            }
        }
        return end;
    }
    // Whether the echo buffer, while written, begins at address.
    bool heads_echo(std::uint16_t address) const { return (marks_[address] & echo_head) != 0; }
    // Whether the DSP finds data by address at address: the directory's first entry, or the
    // echo buffer's first byte while it is written. An asar source holds such a place where it is.
    bool pins(std::uint16_t address) const { return (marks_[address] & pinned) != 0; }
    std::uint32_t echo_size() const { return echo_size_; }

    // Whether the word at address, in the directory, refers to a sample: a valid entry's start,
    // or its loop point inside its chain.
    bool word_refers(std::uint16_t address) const { return (marks_[address] & refers) != 0; }
    // A sample's name at address, "brr_NN" or "brr_NN_loop"; empty where there is none.
    std::string_view name_at(std::uint16_t address) const;

  private:
    static constexpr std::uint8_t boundary = 0x04;
    static constexpr std::uint8_t refers = 0x08;
    static constexpr std::uint8_t named = 0x10;
    static constexpr std::uint8_t echo_head = 0x20;
    static constexpr std::uint8_t pinned = 0x40;

    struct SampleName {
        std::uint16_t address;
        std::array<char, 12> text;
        std::uint8_t size;
    };

    void mark_boundaries(std::uint32_t first, std::uint32_t end);

    std::vector<std::uint8_t> marks_;
    std::vector<SampleName> names_; // by address
    std::uint32_t echo_size_ = 0;
};

} // namespace spc700::detail
