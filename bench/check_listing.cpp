// Checks a listing against what a generated image holds (ondrix_make_driver_image's truth):
//   ondrix_check_listing TRUTH LISTING
// and prints how many of the image's instructions the listing lists as instructions, how many
// of its listed instructions are none (data taken for code), and which tables it lists: each
// dispatch table and table of pointers whole as dw words, each table of values and the data
// that pointers point to without an instruction in it. The listing is one without labels
// (address, byte and text columns).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t image_size = 0x10000;

struct Range {
    unsigned address = 0, size = 0;
    std::vector<std::string> kinds; // a dispatch table's form and traits
};

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

unsigned hex_value(const std::string& text) {
    return static_cast<unsigned>(std::stoul(text, nullptr, 16));
}

// What each address holds in the image, and what the listing makes of it.
struct Image {
    std::array<std::uint8_t, image_size> length{}; // an instruction's, at its start
    std::array<bool, image_size> code{};           // a byte of an instruction
    std::vector<Range> tables, values, pointers, pointed;
};

struct Listing {
    std::array<std::uint8_t, image_size> length{}; // a listed instruction's, at its start
    std::array<bool, image_size> word{};           // a dw word starts here
};

bool read_truth(const char* name, Image& image) {
    std::ifstream in(name);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, address, size;
        fields >> kind >> address >> size;
        if (kind == "code") {
            const unsigned at = hex_value(address), bytes = hex_value(size);
            image.length[at] = static_cast<std::uint8_t>(bytes);
            for (unsigned i = 0; i < bytes; ++i) {
                image.code[(at + i) % image_size] = true;
            }
        } else if (kind == "table") {
            Range table{hex_value(address), 2 * hex_value(size), {}};
            for (std::string word; fields >> word;) {
                table.kinds.push_back(word);
            }
            image.tables.push_back(std::move(table));
        } else if (kind == "values") {
            image.values.push_back({hex_value(address), hex_value(size), {}});
        } else if (kind == "pointers") {
            image.pointers.push_back({hex_value(address), hex_value(size), {}});
        } else if (kind == "pointed") {
            image.pointed.push_back({hex_value(address), hex_value(size), {}});
        }
    }
    return in.eof();
}

// Lines "0400: e4 10     mov   a,$10" and "040b:           dw    $0411,$0414"; others (label
// and comment lines) are passed over.
bool read_listing(const char* name, Listing& listing) {
    std::ifstream in(name);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 16 || line[4] != ':' || line[5] != ' ' || !hex_digit(line[0]) ||
            !hex_digit(line[1]) || !hex_digit(line[2]) || !hex_digit(line[3])) {
            continue;
        }
        const unsigned at = hex_value(line.substr(0, 4));
        if (line[6] != ' ') {
            unsigned bytes = 0;
            for (std::size_t i = 6; i + 1 < 16 && hex_digit(line[i]); i += 3) {
                ++bytes;
            }
            listing.length[at] = static_cast<std::uint8_t>(bytes);
        } else if (line.compare(16, 2, "dw") == 0) {
            unsigned words = 1;
            for (const char c : line) {
                words += c == ',' ? 1 : 0;
            }
            for (unsigned i = 0; i < words; ++i) {
                listing.word[(at + 2 * i) % image_size] = true;
            }
        }
    }
    return in.eof();
}

double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ondrix_check_listing TRUTH LISTING\n";
        return 2;
    }
    static Image image;
    static Listing listing;
    if (!read_truth(argv[1], image) || !read_listing(argv[2], listing)) {
        std::cerr << "cannot read " << argv[1] << " or " << argv[2] << '\n';
        return 1;
    }

    std::size_t starts = 0, listed = 0, stray = 0, stray_bytes = 0;
    for (std::size_t at = 0; at < image_size; ++at) {
        if (image.length[at] != 0) {
            ++starts;
            listed += listing.length[at] != 0 ? 1 : 0;
        } else if (listing.length[at] != 0) {
            ++stray;
            for (std::size_t i = 0; i < listing.length[at]; ++i) {
                stray_bytes += image.code[(at + i) % image_size] ? 0 : 1;
            }
        }
    }
    std::printf("instructions listed: %zu of %zu (%.1f %%); listed instructions that are none: "
                "%zu (%zu bytes of data among them)\n",
                listed, starts, percent(listed, starts), stray, stray_bytes);

    const auto listed_whole = [&](const Range& range) {
        bool all = true;
        for (unsigned i = 0; i < range.size; i += 2) {
            all = all && listing.word[(range.address + i) % image_size];
        }
        return all;
    };
    const auto as_words = [&](const std::vector<Range>& ranges) {
        std::size_t whole = 0;
        for (const Range& range : ranges) {
            whole += listed_whole(range) ? 1 : 0;
        }
        return whole;
    };
    // Data without a listed instruction that covers one of its bytes.
    const auto as_data = [&](const std::vector<Range>& ranges) {
        std::size_t clean = 0;
        for (const Range& range : ranges) {
            bool free = true;
            for (unsigned i = 0; i < range.size; ++i) {
                for (unsigned back = 0; back < 3; ++back) {
                    const std::size_t at = (range.address + i + image_size - back) % image_size;
                    free = free && listing.length[at] <= back;
                }
            }
            clean += free ? 1 : 0;
        }
        return clean;
    };
    // Tables listed whole whose dw words go on past their end, into bytes of no other table.
    const auto overrun = [&](const std::vector<Range>& ranges) {
        std::vector<bool> table_starts(image_size);
        for (const std::vector<Range>* list : {&image.tables, &image.pointers}) {
            for (const Range& range : *list) {
                table_starts[range.address] = true;
            }
        }
        std::size_t longer = 0;
        for (const Range& range : ranges) {
            const std::size_t end = (range.address + range.size) % image_size;
            longer += listed_whole(range) && listing.word[end] && !table_starts[end] ? 1 : 0;
        }
        return longer;
    };
    std::printf("dispatch tables listed whole as dw: %zu of %zu (%zu of them with words past their "
                "end); tables of pointers: %zu of %zu\n",
                as_words(image.tables), image.tables.size(), overrun(image.tables),
                as_words(image.pointers), image.pointers.size());
    // The dispatch tables by their form (a table's first word) and by each of its traits.
    for (const bool traits : {false, true}) {
        std::vector<std::pair<std::string, std::array<std::size_t, 2>>> kinds;
        for (const Range& table : image.tables) {
            for (std::size_t k = traits ? 1 : 0; k < (traits ? table.kinds.size() : 1); ++k) {
                auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& entry) {
                    return entry.first == table.kinds[k];
                });
                if (it == kinds.end()) {
                    it = kinds.insert(kinds.end(), {table.kinds[k], {0, 0}});
                }
                it->second[0] += listed_whole(table) ? 1 : 0;
                ++it->second[1];
            }
        }
        std::sort(kinds.begin(), kinds.end());
        std::printf("  by %s:", traits ? "trait" : "form");
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            std::printf("%s %s %zu of %zu", i == 0 ? "" : ",", kinds[i].first.c_str(),
                        kinds[i].second[0], kinds[i].second[1]);
        }
        std::printf("\n");
    }
    std::printf("with no instruction in them: tables of values %zu of %zu, the data that "
                "pointers point to %zu of %zu\n",
                as_data(image.values), image.values.size(), as_data(image.pointed),
                image.pointed.size());
    return 0;
}
