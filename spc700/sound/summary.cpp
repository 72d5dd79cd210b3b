// The summary of a dump at the top of its listing: tags, registers, DSP state, voices, the I/O
// registers of the image, and where the samples and the echo buffer are.
#include "spc700/sound.h"

#include <array>

namespace spc700 {

namespace {

// Turns a loaded dump into the text lines that head its listing, without changing the dump.
// sound_summary fixes the order of the lines and leaves out the tag and xid6 lines when the dump
// has none. The helpers above it work in layers: hex, quoted and binary_date format single values,
// join strings the pieces together, and field puts the padded name in front, so that the texts
// line up in one column.
constexpr char hex_digits[] = "0123456789abcdef";

std::string hex(std::uint32_t value, int digits) {
    std::string text;
    // Goes from the highest digit asked for down to the lowest, so short values get leading zeros
    // and higher digits are dropped: 1Fh in four digits is 001f.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text += hex_digits[(value >> shift) & 0x0F];
    }
    return text;
}

// The pieces one after another, each appended in turn.
template <typename... Pieces> std::string join(const Pieces&... pieces) {
    // Each piece must convert to a string_view, so numbers have to go through hex or
    // std::to_string first.
    std::string text;
    (text.append(std::string_view(pieces)), ...);
    return text;
}

// A field's name padded to ten characters, then its text.
std::string field(std::string_view name, std::string_view text) {
    std::string line(name);
    // resize also cuts: a name longer than ten characters would lose its end, and one of exactly
    // ten would touch the text. The longest used here, "registers", has nine.
    line.resize(10, ' ');
    line += text;
    return line;
}

// A string in quotes: '"' and '\' escaped, a byte outside 20h to 7Eh as \xNN.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // The cast gives a value from 0 to 255 whether or not char is signed, so the range test
        // below sees the byte itself.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            out += "\\x";
            out += hex(byte, 2);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// A binary date, YYYYMMDD in decimal, as yyyy-mm-dd; 0 is none.
std::string binary_date(std::uint32_t date) {
    if (date == 0) {
        return "\"\"";
    }
    // For 19990523 the year is 1999, the month 199905 % 100 = 5, shown as 05, and the day 23. The
    // parts are not checked against a calendar, so a month of 13 is printed as it stands.
    std::string year = std::to_string(date / 10000);
    // The size is compared first because 4 - year.size() is unsigned and would wrap for a year of
    // more than four digits.
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
    const auto two = [](std::uint32_t value) {
        return std::string{static_cast<char>('0' + value / 10),
                           static_cast<char>('0' + value % 10)};
    };
    return join(year, "-", two(date / 100 % 100), "-", two(date % 100));
}

// Indexed by item id up to 36h; ids without a name keep an empty view, which xid6_line takes as
// unknown.
constexpr std::array<std::string_view, 0x37> xid6_names = [] {
    std::array<std::string_view, 0x37> names{};
    names[0x01] = "song";
    names[0x02] = "game";
    names[0x03] = "artist";
    names[0x04] = "dumper";
    names[0x05] = "date";
    names[0x06] = "emulator";
    names[0x07] = "comments";
    names[0x10] = "ost";
    names[0x11] = "disc";
    names[0x12] = "track";
    names[0x13] = "publisher";
    names[0x14] = "copyright";
    names[0x30] = "intro";
    names[0x31] = "loop";
    names[0x32] = "end";
    names[0x33] = "fade";
    names[0x34] = "muted";
    names[0x35] = "loops";
    names[0x36] = "amp";
    return names;
}();

std::string xid6_line(const Xid6Item& item) {
    // The bound is tested before the table is read. An id past the end or in a gap is shown by
    // number, such as "id 20" for 20h.
    std::string text = item.id < xid6_names.size() && !xid6_names[item.id].empty()
                           ? std::string(xid6_names[item.id])
                           : join("id ", hex(item.id, 2));
    text += ' ';
    text += item.type == 1 ? quoted(item.text) : std::to_string(item.number);
    return field("xid6", text);
}

void add_tags(const SoundFile& sound, std::vector<std::string>& lines) {
    const SoundTags& tags = sound.tags;
    lines.push_back(field("song", quoted(tags.song)));
    lines.push_back(field("game", quoted(tags.game)));
    lines.push_back(field("artist", quoted(tags.artist)));
    lines.push_back(field("dumper", quoted(tags.dumper)));
    lines.push_back(field("comments", quoted(tags.comments)));
    // The form of the tags decides which of the two date fields is read: the text as it was
    // stored, or the number.
    lines.push_back(field("dumped", sound.tag_form == TagForm::text
                                        ? quoted(tags.dumped)
                                        : binary_date(tags.dumped_date)));
    lines.push_back(field("length", join(tags.length, " s, fade ", tags.fade, " ms")));
}

std::string dsp_lines_first(const std::array<std::uint8_t, 128>& dsp) {
    const auto byte = [&dsp](std::size_t number) { return hex(dsp[number], 2); };
    return join("mvol ", byte(0x0C), " ", byte(0x1C), ", evol ", byte(0x2C), " ", byte(0x3C),
                ", flg ", byte(0x6C), ", non ", byte(0x3D), ", pmon ", byte(0x2D), ", eon ",
                byte(0x4D), ", kon ", byte(0x4C), ", koff ", byte(0x5C), ", endx ", byte(0x7C));
}

std::string dsp_lines_second(const std::array<std::uint8_t, 128>& dsp) {
    const auto byte = [&dsp](std::size_t number) { return hex(dsp[number], 2); };
    std::string text = join("dir ", byte(0x5D), ", esa ", byte(0x6D), ", edl ", byte(0x7D),
                            ", efb ", byte(0x0D), ", fir");
    // The eight filter taps lie 16 registers apart, from 0Fh for tap 0 to 7Fh for tap 7.
    for (std::size_t tap = 0; tap < 8; ++tap) {
        text += ' ';
        text += byte(tap * 16 + 0x0F);
    }
    return text;
}

std::string voice_line(const std::array<std::uint8_t, 128>& dsp, std::size_t voice) {
    // A voice's registers start at 16 times its number, so voice 3 reads its volumes at 30h and
    // 31h. The voice must be below 8 to stay within the 128 registers.
    const auto byte = [&dsp, voice](std::size_t number) {
        return hex(dsp[voice * 16 + number], 2);
    };
    // Low byte first: 00h at register 2 and 10h at register 3 give 1000. The sixteen bits are
    // shown unmasked.
    const std::uint32_t pitch = dsp[voice * 16 + 2] | std::uint32_t{dsp[voice * 16 + 3]} << 8;
    return field(join("voice ", std::to_string(voice)),
                 join("vol ", byte(0), " ", byte(1), ", pitch ", hex(pitch, 4), ", srcn ", byte(4),
                      ", adsr ", byte(5), " ", byte(6), ", gain ", byte(7), ", envx ", byte(8),
                      ", outx ", byte(9)));
}

} // namespace

std::vector<std::string> sound_summary(const SoundFile& sound) {
    std::vector<std::string> lines;
    if (sound.tag_form != TagForm::none) {
        add_tags(sound, lines);
    }
    if (sound.has_xid6) {
        // Damaged data gets one line in place of its items, so whatever was read of them is not
        // shown.
        if (sound.xid6_damaged) {
            lines.push_back(field("xid6", "damaged"));
        } else {
            for (const Xid6Item& item : sound.xid6) {
                lines.push_back(xid6_line(item));
            }
        }
    }
    lines.push_back(
        field("registers", join("pc ", hex(sound.pc, 4), ", a ", hex(sound.a, 2), ", x ",
                                hex(sound.x, 2), ", y ", hex(sound.y, 2), ", psw ",
                                hex(sound.psw, 2), ", sp ", hex(sound.sp, 2))));
    lines.push_back(field("dsp", dsp_lines_first(sound.dsp)));
    lines.push_back(field("dsp", dsp_lines_second(sound.dsp)));
    for (std::size_t voice = 0; voice < 8; ++voice) {
        lines.push_back(voice_line(sound.dsp, voice));
    }
    // These values are the bytes that the memory image holds at the registers' addresses.
    const auto io = [&sound](std::uint16_t address) { return hex(sound.image[address], 2); };
    lines.push_back(field("io", join("control ", io(0x00F1), ", t0div ", io(0x00FA), ", t1div ",
                                     io(0x00FB), ", t2div ", io(0x00FC))));
    const std::size_t count = sound.entries.size();
    const EchoRegion& echo = sound.echo;
    // The end is exclusive, hence the minus one: an end of 6800h is shown as 67ff. The buffer is
    // listed even with writes off, whereas SoundLayout marks it only when they are on.
    lines.push_back(
        field("samples",
              join("directory ", hex(sound.directory, 4), ", ", std::to_string(count),
                   count == 1 ? " entry" : " entries", "; echo buffer ", hex(echo.start, 4), "-",
                   hex(echo.end() - 1, 4), echo.writes_on ? ", writes on" : ", writes off")));
    return lines;
}

} // namespace spc700
