// An instruction's text for other programs: the text writer's text in a buffer of the caller's.
#include "text_writer.h"

#include <array>

namespace spc700 {

namespace {

// A sink that writes what fits its room and counts the whole text.
class BoundedSink {
  public:
    explicit BoundedSink(std::span<char> room) : room_(room) {}

    void text(std::string_view piece) {
        for (const char c : piece) {
            character(c);
        }
    }
    void character(char c) {
        if (size_ < room_.size()) {
            room_[size_] = c;
        }
        ++size_;
    }
    void name(std::size_t, std::string_view name) { text(name); }
    void field(Field field, std::size_t index, const Operand& operand, char separator) {
        std::array<char, field_width(Field::memory_bit)> digits{};
        detail::CharSink sink(digits.data());
        sink.field(field, index, operand, separator);
        text(std::string_view(digits.data(), sink.size()));
    }
    std::size_t size() const { return size_; }

  private:
    std::span<char> room_;
    std::size_t size_ = 0;
};

} // namespace

std::size_t format_text(std::span<char> text, const Instruction& instruction,
                        const TextOptions& options) {
    BoundedSink sink(text);
    write_text(sink, instruction, options);
    return sink.size();
}

} // namespace spc700
