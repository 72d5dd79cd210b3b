// Writes a generated driver-like image and what it holds, for the benchmarks:
//   ondrix_make_driver_image SEED IMAGE TRUTH [SITES]
// with SITES dispatch sites of each form (30 unless given), as many tables of values and of
// pointers, and a third as many tables of pointers to definitions, whose words are pointers too.
// The image is the program's bytes, to be loaded and started at its origin. The truth is a text
// of one item a line: "load ADDR", "size N", and for every instruction "code ADDR LENGTH", for
// every dispatch table "table ADDR WORDS FORM TRAIT..." (its guard, and whether it has a fast
// path, instructions before the site that leave the index alone, or the table apart), for every
// table of values "values ADDR BYTES", for every table of pointers (a definition's words among
// them) "pointers ADDR BYTES" and for the data they point to "pointed ADDR BYTES", all numbers
// hexadecimal.
#include "driver_programs.h"

#include "spc700/spc700.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr unsigned default_sites = 30;
constexpr std::size_t least_size = 16 * 1024;

std::string hex(unsigned value, int digits) {
    static constexpr char digit[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = digit[value & 0xF];
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: ondrix_make_driver_image SEED IMAGE TRUTH [SITES]\n";
        return 2;
    }
    const std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const auto sites_per_form =
        argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : default_sites;
    const ondrix_drivers::Program program =
        ondrix_drivers::Builder(ondrix_drivers::driver_image(seed, sites_per_form)).build();
    if (!program.branches_fit) {
        std::cerr << "seed " << seed << ": a branch of the image does not reach its target\n";
        return 1;
    }
    if (program.bytes.size() < least_size ||
        ondrix_drivers::origin + program.bytes.size() > spc700::spc_ram_size) {
        std::cerr << "seed " << seed << ": the image holds " << program.bytes.size()
                  << " bytes, not between " << least_size << " and the top of memory\n";
        return 1;
    }

    std::ofstream image(argv[2], std::ios::binary);
    image.write(reinterpret_cast<const char*>(program.bytes.data()),
                static_cast<std::streamsize>(program.bytes.size()));
    image.close();
    if (!image) {
        std::cerr << "cannot write " << argv[2] << '\n';
        return 1;
    }

    spc700::SpcRam ram;
    ram.fill(0xFF);
    for (std::size_t i = 0; i < program.bytes.size(); ++i) {
        ram[static_cast<std::uint16_t>(ondrix_drivers::origin + i)] = program.bytes[i];
    }
    std::ofstream truth(argv[3], std::ios::binary);
    truth << "load " << hex(ondrix_drivers::origin, 4) << '\n'
          << "size " << hex(static_cast<unsigned>(program.bytes.size()), 4) << '\n';
    for (const std::uint16_t start : program.starts) {
        truth << "code " << hex(start, 4) << ' ' << hex(spc700::decode(ram, start).length, 1)
              << '\n';
    }
    for (std::size_t i = 0; i < program.tables.size(); ++i) {
        const spc700::DispatchTable& table = program.tables[i];
        truth << "table " << hex(table.address, 4) << ' ' << hex(table.entry_count, 2) << ' '
              << spc700::dispatch_form_names[static_cast<std::size_t>(table.form)] << ' '
              << program.table_traits[i] << '\n';
    }
    const auto ranges = [&](const char* what, const auto& list) {
        for (const ondrix_drivers::DataBytes& data : list) {
            truth << what << ' ' << hex(data.address, 4) << ' ' << hex(data.size, 2) << '\n';
        }
    };
    ranges("values", program.values);
    ranges("pointers", program.pointers);
    ranges("pointed", program.pointed);
    truth.close();
    if (!truth) {
        std::cerr << "cannot write " << argv[3] << '\n';
        return 1;
    }
    return 0;
}
