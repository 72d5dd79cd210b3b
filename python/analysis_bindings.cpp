// The Python module's listing and analysis: the listing of an image or a dump, its symbol file,
// the references of its label lines, and the program followed through an image with what its
// tables' recognition decided, each through the library's one entry to the analysis.
#include "arguments.h"
#include "module_parts.h"
#include "strings.h"

#include <spc700/analysis.h>
#include <spc700/info.h>
#include <spc700/spc700.h>

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix_python {

namespace {

// A listing gathered into a string.
class StringListing final : public spc700::BufferedListing<16 * 1024> {
  public:
    // Complete only after the stream's flush(), because it holds what drain has been handed and
    // nothing that is still buffered.
    std::string lines;

  private:
    // Appending copies the characters, so the span need not outlive the call. The function touches
    // only C++ memory and can therefore run while the interpreter's lock is released. It reports
    // success each time, since a failed append throws instead.
    bool drain(std::span<const char> drained) override {
        lines.append(drained.data(), drained.size());
        return true;
    }
};

// The user's knowledge from the text of one file, or from an iterable of texts in turn;
// ValueError with the line and the problem for the first one found.
std::unique_ptr<spc700::Info> to_info(py::handle object) {
    // One Info takes in every text, so names and ranges from several files add up to one body of
    // knowledge. On an error the exception destroys it with whatever was read so far.
    auto info = std::make_unique<spc700::Info>();
    std::vector<std::string> texts;
    // The test for str has to come before the one for iterables: a str is iterable too, and "abc"
    // would otherwise be taken as three texts of one character.
    if (py::isinstance<py::str>(object)) {
        texts.push_back(py::cast<std::string>(object));
    } else if (py::isinstance<py::iterable>(object)) {
        // The iterable is used up before anything is parsed. A generator therefore works, and an
        // item of the wrong type raises TypeError even if an earlier text has a problem in it.
        for (const py::handle text : py::reinterpret_borrow<py::iterable>(object)) {
            if (!py::isinstance<py::str>(text)) {
                throw py::type_error("each info must be a str, not '" + type_name(text) + "'");
            }
            texts.push_back(py::cast<std::string>(text));
        }
    } else {
        throw py::type_error("info must be a str or an iterable of str, not '" + type_name(object) +
                             "'");
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        spc700::InfoError error;
        // Each text is read into the same Info, in the order given, and the first one that fails
        // ends the loop.
        if (!spc700::read_info(texts[i], *info, error)) {
            std::string message = "line " + std::to_string(error.line) + ": " + error.what;
            if (texts.size() > 1) {
                message = "info " + std::to_string(i) + ", " + message;
            }
            throw py::value_error(message);
        }
    }
    return info;
}

// The bytes that were loaded, (start, end) with end exclusive, as the command line takes them
// from -load and the file's length; None for the whole image.
spc700::AddressRange to_loaded(py::handle object) {
    // With an exclusive end the whole image needs 0x10000 as its end, one more than the last
    // address.
    if (object.is_none()) {
        return {0x0000, spc700::spc_ram_size};
    }
    // Only a tuple or a list will do. Other sequences are refused here, so a str of two characters
    // gets the TypeError about a pair and not a complaint about its first item.
    if (!py::isinstance<py::tuple>(object) && !py::isinstance<py::list>(object)) {
        throw py::type_error("loaded must be a (start, end) pair of addresses, not '" +
                             type_name(object) + "'");
    }
    const auto pair = py::reinterpret_borrow<py::sequence>(object);
    if (pair.size() != 2) {
        throw py::value_error("loaded must be a (start, end) pair of addresses, not " +
                              std::to_string(pair.size()) + " items");
    }
    // The start is converted first because it is the lower bound for the end.
    const std::uint16_t start = to_address(pair[0], "loaded's start");
    // The end is kept in 32 bits, as 0x10000 does not fit in 16. It may equal the start, which
    // gives an empty range: (0x0400, 0x0400) is accepted and (0x0400, 0x0300) is refused.
    const auto end = static_cast<std::uint32_t>(
        to_integer(pair[1], "loaded's end", start, spc700::spc_ram_size,
                   "an address from the start to 0x10000, the top of memory"));
    return {start, end};
}

// What a listing is made of: its image, range, settings, the user's knowledge, the flow's
// entries, the loaded bytes, and for a dump the dump with its saved counter; then the analysis
// that the settings point to.
struct ListingRequest {
    // Where the listing starts and stops. When the program is followed and no entry is given,
    // range.pc also serves as the entry of an image that is not a dump.
    spc700::ListingRange range;
    // Holds plain pointers to info, run and the analysis's tables, all owned by this same request.
    // The request must stay in place and outlive every use of its settings: moving it would leave
    // settings.tables pointing into the old object.
    spc700::ListingSettings settings;
    // Null when no info was given, and passed on as null to the analysis.
    std::unique_ptr<spc700::Info> info;
    // Whether the program is followed at all. It can be true although no entries were passed,
    // since tables, a run or ranges in the info also turn it on.
    bool follow = false;
    std::vector<std::uint16_t> entries;
    bool tables = false;
    spc700::AddressRange loaded;
    // A dump's directory, samples and echo buffer, fenced as data with its summary's lines.
    const spc700::SoundFile* sound = nullptr;
    // Empty unless the caller fills it before starts(), which hands it to the analysis.
    std::vector<spc700::AddressRange> fenced;
    // Empty until starts() has followed the program. The pointer that starts() returns and
    // settings.tables both lead into it, so a second call to starts() would invalidate what the
    // first one gave.
    std::optional<spc700::Analysis> analysis;
    // With run, the seconds of sound time that the machine plays first: from the dump's saved
    // state, or from pc as after a reset; what ran is code and what it read or wrote is data.
    std::uint32_t run_seconds = 0;
    // Set by the caller after construction and before starts(), which picks the machine's initial
    // state by it; null for a plain image.
    const spc700::SoundFile* dump = nullptr;
    // Made by starts() and null without a run. It is kept here because settings.run goes on
    // pointing to it while the listing is written.
    std::unique_ptr<spc700::RunRecord> run;

    // saved_pc is a dump's saved counter: where the listing starts unless pc says otherwise,
    // and an entry point too wherever the program is followed, after the entries, as on the
    // command line.
    ListingRequest(py::handle pc, py::handle stop, bool branch_targets, bool address_column,
                   bool byte_column, bool register_comment, bool labels, bool asar,
                   py::handle entries_object, py::handle info_object, bool follow_tables,
                   py::handle loaded_object, std::optional<std::uint16_t> saved_pc = {},
                   py::handle run_object = py::none()) {
        // A run of 0 seconds leaves run_seconds as it is, so it means the same as None.
        if (!run_object.is_none()) {
            run_seconds = static_cast<std::uint32_t>(
                to_integer(run_object, "run", 0, 0xFFFF, "seconds from 0 to 65535"));
        }
        // After a run of a dump, which shows code below its counter too, the listing starts at
        // 0000, as on the command line.
        const std::uint16_t listed_from = run_seconds != 0 ? 0x0000 : saved_pc.value_or(0x0000);
        // A pc that was passed wins over both defaults. For a dump whose counter is 0430, the
        // listing starts at 0430 without a run, at 0000 with run=5, and at 0500 in either case
        // when pc is 0x0500.
        const std::uint16_t start = pc.is_none() ? listed_from : to_address(pc, "pc");
        range = {start, to_address(stop, "stop")};
        settings.format.branch_targets = branch_targets;
        settings.format.address_column = address_column;
        settings.format.byte_column = byte_column;
        settings.format.register_comment = register_comment;
        settings.format.syntax = asar ? spc700::Syntax::asar : spc700::Syntax::listing;
        settings.labels = labels;
        loaded = to_loaded(loaded_object);
        // Only None means that no entries were given. An empty iterable still has the program
        // followed, and for a plain image from nowhere, because the fallback to pc below applies
        // only while follow is false.
        follow = !entries_object.is_none();
        if (follow) {
            entries = to_addresses(entries_object);
        }
        bool ranges_follow = false;
        if (!info_object.is_none()) {
            info = to_info(info_object);
            // The settings borrow the pointer; the request keeps the ownership. Labels are
            // switched on as well, even if the caller passed labels=False, because the info's
            // names appear as labels.
            settings.info = info.get();
            settings.labels = true;
            // Code ranges and jump tables call for the flow analysis.
            ranges_follow = spc700::ranges_follow_program(*info);
        }
        // So do the tables; both from pc when no entry is given, a dump's from its counter.
        tables = follow_tables;
        // A dump gets no entry here, as its counter is added just below. With tables=True, no
        // entries and pc=0x0400, an image is followed from 0400; a dump with its counter at 0430
        // is followed from 0430, even if pc says 0500.
        if ((ranges_follow || tables || run_seconds != 0) && !follow) {
            follow = true;
            if (!saved_pc) {
                entries.push_back(range.pc);
            }
        }
        // The counter goes after the caller's entries: entries=[0x0500] and a counter of 0430 give
        // 0500, 0430.
        if (follow && saved_pc) {
            entries.push_back(*saved_pc);
        }
    }

    // The starts of the listing, with the analysis that the settings point to; nullptr where
    // the program is not followed.
    const spc700::InstructionStarts* starts(const spc700::SpcRam& ram) {
        // Works on C++ values alone, since the constructor has already converted every Python
        // argument, so callers may run it with the interpreter's lock released. It must come
        // before any use of settings, because it fills in settings.run and settings.tables. A
        // requested run is not lost by the early return: the constructor sets follow whenever
        // run_seconds is not 0.
        if (!follow) {
            return nullptr;
        }
        if (run_seconds != 0) {
            // A dump carries its own saved state. A plain image has none, so it starts at
            // range.pc, which is 0000 if no pc was passed.
            spc700::Machine machine = dump != nullptr ? spc700::Machine::from_sound_file(*dump)
                                                      : spc700::Machine::after_reset(ram, range.pc);
            // The run comes before the analysis because the analysis takes its record as input.
            // The machine itself is local and is gone after this block; only the record remains.
            run =
                std::make_unique<spc700::RunRecord>(spc700::run_machine(machine, ram, run_seconds));
            settings.run = run.get();
        }
        spc700::AnalysisSettings analysed;
        analysed.loaded = loaded;
        analysed.info = info.get();
        analysed.fenced = fenced;
        analysed.tables = tables;
        // Null without a run, just as info is null when none was given.
        analysed.run = run.get();
        // Stored in the member and not in a local, so that the pointers taken from it on the next
        // two lines stay valid as long as the request does.
        analysis = spc700::analyse(ram, entries, analysed);
        // Taken from the stored analysis, and null where the analysis has no tables.
        settings.tables = analysis->tables ? &*analysis->tables : nullptr;
        return &analysis->starts;
    }
};

// Serves both the module's function and Image's method. It settles what the image is, builds a
// ListingRequest from the Python arguments, then follows the program and writes the lines without
// the interpreter's lock, and turns the text into a str once the lock is held again. Mistakes in
// the arguments surface as Python exceptions before any of the long work begins.
py::str listing(py::handle image_object, py::handle pc, py::handle stop, bool branch_targets,
                bool address_column, bool byte_column, bool register_comment, bool labels,
                bool asar, py::handle entries_object, py::handle info_object, bool tables,
                py::handle loaded_object, bool sound, py::handle run) {
    // Points into the caller's Python object, which the call's own argument keeps alive until the
    // function returns. It is null for anything that is not a SoundFile.
    const SoundFileObject* const dump = py::isinstance<SoundFileObject>(image_object)
                                            ? &image_object.cast<const SoundFileObject&>()
                                            : nullptr;
    if (sound && dump == nullptr) {
        throw py::type_error("sound needs a SoundFile, not '" + type_name(image_object) + "'");
    }
    // A dump is listed from the image it holds; any other object is taken as the image itself.
    const ImageArgument image(dump != nullptr ? py::handle(dump->image) : image_object);
    // Only a dump passes a saved counter. The empty optional makes an image start at 0000 by
    // default and gives it no additional entry.
    ListingRequest request(pc, stop, branch_targets, address_column, byte_column, register_comment,
                           labels, asar, entries_object, info_object, tables, loaded_object,
                           dump != nullptr ? std::optional(dump->sound.pc) : std::nullopt, run);
    if (dump != nullptr) {
        // Needed before starts(): without it a run would begin as after a reset and not from the
        // dump's saved state.
        request.dump = &dump->sound;
    }
    if (sound) {
        // The summary is written whether or not the program is followed. The fenced ranges have an
        // effect only when it is, because they go to the analysis alone.
        request.sound = &dump->sound;
        request.fenced = dump->sound.fenced_ranges();
    }
    // Declared outside the block so that its text outlives the release of the lock.
    StringListing stream;
    {
        // An Image and a dump do not change, so they are read without the interpreter's lock.
        const py::gil_scoped_release unlocked;
        // This has to precede write_listing, which reads the settings that starts() completes. A
        // null result tells it that the program was not followed. If anything throws in here,
        // unwinding takes the lock back before the exception becomes a Python one.
        const spc700::InstructionStarts* const starts = request.starts(image.ram());
        if (request.sound != nullptr) {
            spc700::write_listing(image.ram(), request.range, starts, request.settings, stream,
                                  *request.sound);
        } else {
            spc700::write_listing(image.ram(), request.range, starts, request.settings, stream);
        }
        // Hands the last, partly filled buffer to drain; without it the end of the listing would
        // be missing from the string.
        stream.flush();
    }
    // Creating a Python object needs the interpreter's lock, which is held again from the end of
    // the block above.
    return py::str(stream.lines);
}

// Goes through the same ListingRequest as listing, so that range, entries and info are understood
// alike and the symbols agree with the listing's labels. The request is made without tables, a
// saved counter or a run.
py::str symbols(py::handle image_object, py::handle pc, py::handle stop, bool asar,
                py::handle entries_object, py::handle info_object, const std::string& format,
                py::handle loaded_object) {
    // The format is checked first, so a wrong one is reported before the image or the other
    // arguments are looked at. "wla" passes both tests and keeps the default.
    spc700::SymbolFormat symbol_format = spc700::SymbolFormat::wla;
    if (format == "mlb") {
        symbol_format = spc700::SymbolFormat::mlb;
    } else if (format != "wla") {
        throw py::value_error("format must be 'wla' or 'mlb', not '" + format + "'");
    }
    const ImageArgument image(image_object);
    // The fixed values are, in order, branch targets, address column, byte column, no register
    // comment, and labels on, which is what the symbols are made from.
    ListingRequest request(pc, stop, true, true, true, false, true, asar, entries_object,
                           info_object, false, loaded_object);
    std::string text;
    {
        const py::gil_scoped_release unlocked;
        // As in listing, this comes before the settings are used. Even with entries=None it may
        // follow the program from pc, if the info has ranges that call for it.
        const spc700::InstructionStarts* const starts = request.starts(image.ram());
        // Both steps produce plain C++ values, so the whole file is composed before the lock is
        // needed again.
        text = spc700::write_symbols(
            spc700::listing_symbols(image.ram(), request.range, starts, request.settings),
            symbol_format);
    }
    return py::str(text);
}

// A referrer's kind as its label's name begins.
constexpr std::array<std::string_view, 4> referrer_kinds{"", "dat", "loc", "sub"};

// Collects the references in one of two ways, depending on whether the program is followed, and
// then turns them into a dict of lists. It uses the request for its argument rules only and does
// not call starts(), since it needs an analysis with other settings.
py::dict references(py::handle image_object, py::handle entries_object, py::handle pc,
                    py::handle stop, py::handle loaded_object, bool tables, py::handle info_object,
                    bool asar) {
    const ImageArgument image(image_object);
    ListingRequest request(pc, stop, true, true, true, false, true, asar, entries_object,
                           info_object, tables, loaded_object);
    std::vector<spc700::LabelReferences> found;
    {
        const py::gil_scoped_release unlocked;
        // Tested on the request and not on entries_object, because the request also follows the
        // program for tables or for ranges in the info when entries is None.
        if (request.follow) {
            spc700::AnalysisSettings analysed;
            analysed.loaded = request.loaded;
            analysed.info = request.info.get();
            analysed.tables = request.tables;
            // The range and the syntax are what this analysis has beyond the one in starts(): they
            // describe the listing whose label lines are wanted.
            analysed.listed = request.range;
            analysed.syntax = request.settings.format.syntax;
            // Only the references are kept; the rest of the analysis is dropped at the end of this
            // statement.
            found = spc700::analyse(image.ram(), request.entries, analysed).references;
        } else {
            // Not followed: the listing's lines are instructions from pc on.
            found =
                spc700::listing_references(image.ram(), request.range, nullptr, request.settings);
        }
    }
    // Built after the lock is back. A dict keeps the order of insertion, so the addresses come out
    // in the order in which the library returned them.
    py::dict labelled;
    for (const spc700::LabelReferences& label : found) {
        py::list referrers;
        for (const spc700::Referrer& referrer : label.referrers) {
            // The enumerator's value is the index, so the order of referrer_kinds must match that
            // of the library's enumeration. A new kind there needs a new entry in the array.
            const std::string_view kind = referrer_kinds[static_cast<std::size_t>(referrer.kind)];
            // The length is passed along because a string_view does not promise a terminating
            // zero.
            referrers.append(py::make_tuple(referrer.line, py::str(kind.data(), kind.size())));
        }
        labelled[py::int_(label.address)] = referrers;
    }
    return labelled;
}

// The program of the image followed from entries, as analyse follows it.
spc700::Analysis follow(const ImageArgument& image, py::handle entries_object, bool tables,
                        py::handle loaded_object) {
    // Both this conversion and that of the loaded range read Python objects, so they have to be
    // finished before the lock is released below.
    const std::vector<std::uint16_t> entries = to_addresses(entries_object);
    spc700::AnalysisSettings analysed;
    analysed.loaded = to_loaded(loaded_object);
    analysed.tables = tables;
    const py::gil_scoped_release unlocked;
    // The result is built while the lock is still released, which is fine as it holds no Python
    // objects. The lock returns when the function ends, so callers can create Python objects from
    // it right away.
    return spc700::analyse(image.ram(), entries, analysed);
}

// Walks the starts by asking for the first one at or after an address: with starts at 0400 and
// 0402, the search from 0401 finds 0402. The address must be wider than 16 bits, so that the step
// after FFFF gives 10000 and ends the loop; a 16-bit one would wrap to 0000 and go round again. It
// creates Python objects and needs the lock.
py::set address_set(const spc700::InstructionStarts& starts) {
    py::set addresses;
    for (std::uint32_t address = starts.first_in(0, spc700::spc_ram_size);
         address < spc700::spc_ram_size;
         address = starts.first_in(address + 1, spc700::spc_ram_size)) {
        addresses.add(address);
    }
    return addresses;
}

// A list and not a set, so the order of the vector is kept; the "ascending" in the properties'
// descriptions relies on that.
py::list address_list(const std::vector<std::uint16_t>& addresses) {
    py::list list;
    for (const std::uint16_t address : addresses) {
        list.append(address);
    }
    return list;
}

// Casting from a const reference copies each item, so the Python objects stay valid after the
// analysis is gone. The item's class has to be registered with pybind11 by the time this runs.
template <typename Item> py::list object_list(const std::vector<Item>& items) {
    py::list list;
    for (const Item& item : items) {
        list.append(py::cast(item));
    }
    return list;
}

// Follows the program and keeps nothing but the starts. The tables flag changes the result, as
// code reached only through a dispatch table is found only with it.
py::set instruction_starts(py::handle image_object, py::handle entries_object, bool tables,
                           py::handle loaded_object) {
    const ImageArgument image(image_object);
    const auto analysis =
        std::make_unique<spc700::Analysis>(follow(image, entries_object, tables, loaded_object));
    return address_set(analysis->starts);
}

// The tables that the program of the image dispatches through, followed from entries.
py::list tables(py::handle image_object, py::handle entries_object, py::handle loaded_object) {
    // The tables are asked for by the true passed to follow below, and the loop after it relies on
    // that when it dereferences analysis->tables without a test.
    const ImageArgument image(image_object);
    const auto analysis =
        std::make_unique<spc700::Analysis>(follow(image, entries_object, true, loaded_object));
    py::list list;
    for (spc700::DispatchTable& table : analysis->tables->tables) {
        // Each table is moved into its Python object, which is why the loop variable is not const;
        // the analysis is discarded straight after.
        list.append(py::cast(std::move(table)));
    }
    return list;
}

// The program of the image followed through its tables from entries, with what the
// recognition decided.
py::object table_analysis(py::handle image_object, py::handle entries_object,
                          py::handle loaded_object) {
    const ImageArgument image(image_object);
    auto analysis =
        std::make_unique<spc700::Analysis>(follow(image, entries_object, true, loaded_object));
    // Moves the whole result into one Python object that owns it, so its properties can be read
    // long after the image and the rest of the analysis are gone.
    return py::cast(std::move(*analysis->tables));
}

// The recognised tables, their reads and what was decided, as the classes of the module.
void add_table_classes(py::module_& module) {
    // None of the classes here binds a constructor, so Python code gets their objects only from
    // the analysis functions. Plain numbers are exposed as read-only fields, while lists and sets
    // are built anew at every access: changing a returned list does not change the object behind
    // it.
    py::class_<spc700::DispatchTable>(module, "Table",
                                      "A table of code addresses that the program dispatches "
                                      "through, as -tables on recognises it.")
        .def_readonly("address", &spc700::DispatchTable::address)
        .def_readonly("entry_count", &spc700::DispatchTable::entry_count)
        .def_readonly("entry_size", &spc700::DispatchTable::entry_size)
        .def_readonly("dispatch", &spc700::DispatchTable::dispatch)
        .def_property_readonly(
            "form",
            [](const spc700::DispatchTable& table) { return to_str(spc700::name(table.form)); })
        .def_property_readonly(
            "readers",
            [](const spc700::DispatchTable& table) { return address_list(table.readers); })
        .def_property_readonly(
            "targets",
            [](const spc700::DispatchTable& table) { return address_list(table.targets); })
        .def("__repr__", [](const spc700::DispatchTable& table) {
            // Shows just enough to tell tables apart, with the address padded to four digits:
            // Table(address=0x1200, entry_count=8).
            return "Table(address=0x" + hex_number(table.address, 4) +
                   ", entry_count=" + std::to_string(table.entry_count) + ")";
        });

    py::class_<spc700::DataTable>(module, "DataTable",
                                  "A table of data that reached indexed reads read, as -tables "
                                  "on lists it: bytes, or words for a table of pointers.")
        .def_readonly("address", &spc700::DataTable::address, "The first byte read.")
        .def_readonly("length", &spc700::DataTable::length, "In bytes, at least 1.")
        .def_readonly("entry_size", &spc700::DataTable::entry_size,
                      "1, or 2 for a table of pointers to data, listed as words.")
        .def_property_readonly(
            "readers", [](const spc700::DataTable& table) { return address_list(table.readers); },
            "The instructions that read it, ascending.")
        .def("__repr__", [](const spc700::DataTable& table) {
            // The length is in bytes, not entries: a table of four pointers shows length=8.
            return "DataTable(address=0x" + hex_number(table.address, 4) +
                   ", length=" + std::to_string(table.length) + ")";
        });

    py::class_<spc700::RefusedSite>(module, "RefusedSite",
                                    "A dispatching instruction whose table was refused, and why.")
        .def_readonly("dispatch", &spc700::RefusedSite::dispatch,
                      "The jump, the first load of a pushed return, or the call before an inline "
                      "table.")
        .def_property_readonly(
            "reason", [](const spc700::RefusedSite& site) { return refusal_member(site.reason); },
            "A Refusal.")
        .def_property_readonly(
            "text",
            [](const spc700::RefusedSite& site) { return to_str(spc700::text(site.reason)); },
            "The reason as the listing's comment line gives it: \"index not bounded\".")
        .def("__repr__", [](const spc700::RefusedSite& site) {
            // Uses the reason's name, whereas the text property gives the wording of the listing's
            // comment line.
            return "RefusedSite(dispatch=0x" + hex_number(site.dispatch, 4) +
                   ", reason=" + std::string(spc700::name(site.reason)) + ")";
        });

    // Wraps the result of table_analysis. Its lists of tables, data and refused sites hold copies
    // as objects of the three classes above, so those have to be registered too.
    py::class_<spc700::TableAnalysis>(module, "TableAnalysis",
                                      "The program followed through its tables, as -tables on "
                                      "follows it, and what the recognition decided.")
        .def_property_readonly(
            "starts",
            [](const spc700::TableAnalysis& analysis) { return address_set(analysis.starts); },
            "The instruction starts, as instruction_starts(..., tables=True) gives them.")
        .def_property_readonly(
            "tables",
            [](const spc700::TableAnalysis& analysis) { return object_list(analysis.tables); },
            "The recognised tables, by address, as tables gives them.")
        .def_property_readonly(
            "data",
            [](const spc700::TableAnalysis& analysis) { return object_list(analysis.data); },
            "The tables of data, by address.")
        .def_property_readonly(
            "refused",
            [](const spc700::TableAnalysis& analysis) { return object_list(analysis.refused); },
            "The sites whose table was refused, by the dispatching instruction's address.")
        .def_property_readonly(
            "popping_routines",
            [](const spc700::TableAnalysis& analysis) {
                return address_list(analysis.popping_routines);
            },
            "The routines that take their return address, ascending: the words after each call "
            "to one are its table.")
        .def_property_readonly(
            "patched_branches",
            [](const spc700::TableAnalysis& analysis) {
                return address_list(analysis.patched_branches);
            },
            "The branches that a reached store writes into, ascending, followed both ways.")
        .def("__repr__", [](const spc700::TableAnalysis& analysis) {
            // Only the sizes are shown, which avoids building the lists for a repr.
            return "TableAnalysis(tables=" + std::to_string(analysis.tables.size()) +
                   ", data=" + std::to_string(analysis.data.size()) +
                   ", refused=" + std::to_string(analysis.refused.size()) + ")";
        });
}

} // namespace

// Requires that Image has already been added to the module, because its methods are attached to
// the existing class; otherwise the lookup of the attribute throws.
void add_analysis(py::module_& module) {
    // The setting lasts as long as this object, that is, to the end of the function, and covers
    // the classes too. It keeps pybind11 from putting generated signatures before the handwritten
    // ones with which the functions' texts begin.
    py::options options;
    options.disable_function_signatures();

    // The signature in this text is written by hand and is not tied to the py::arg defaults. A
    // changed default or a new option has to be entered here, in the module's function and in
    // Image's method.
    const char* const listing_doc =
        "listing(image, pc=None, stop=0, *, branch_targets=True, address_column=True, "
        "byte_column=True, register_comment=False, labels=False, asar=False, "
        "entries=None, info=None, tables=False, loaded=None, sound=False, run=None) -> str\n\n"
        "The listing of a 64 KB image as the program writes it, CR LF included: from pc "
        "(None: 0) until the first line after which the address is at or above stop, or a "
        "line that reaches the top of memory; a stop of 0 is the top of memory. Given "
        "entries, an iterable of addresses, the program is followed from them first and "
        "what it does not reach is listed as data. Given info, the text of an info file, "
        "a WLA symbol file or a label file (or an iterable of such texts, read in turn), "
        "its names, comments and ranges are the listing's, as with -info; ValueError for "
        "the first problem in it. With tables, the program is also followed through the "
        "tables it dispatches through, from entries or else pc, and they are listed as "
        "\"dw\" lines, as with -tables on; loaded, (start, end) with end exclusive, says "
        "which bytes were loaded (None: the whole image), and a table ends at its end. "
        "Given a SoundFile, its image is listed as -spc on lists it: from its saved counter "
        "unless pc is given, which is an entry point too wherever the program is followed; "
        "with sound, as -sound on: its summary first, and where the program is followed "
        "its directory, samples and echo buffer as data. With run, seconds of sound time, "
        "the machine plays the image first, as -run does: a dump from its saved state (the "
        "listing then from 0000 unless pc is given), an image from pc as after a reset; what "
        "ran is code, what it read or wrote is data, and the run's comment lines head it.";
    // Kept in step by hand with both registrations of references, just like the text for listing.
    const char* const references_doc =
        "references(image, entries, pc=0, stop=0, *, loaded=None, tables=False, info=None, "
        "asar=False) -> dict[int, list[tuple[int, str]]]\n\n"
        "The label lines of the listing with labels of the same image, range and options, "
        "the program followed from entries (None: not followed, unless tables or info's "
        "ranges call for it, from pc): each labelled address, in ascending order, to "
        "the lines that its label line lists, ascending, each as (address, kind) with kind "
        "'dat', 'loc' or 'sub', as its reference's kind names a label; all of them, not the "
        "first four and a count. A name of info's that no line refers to has none.";

    // Borrows the class that the module already has, so the definitions below add methods to it
    // and do not register a second type.
    auto image = py::reinterpret_borrow<py::class_<Image>>(module.attr("Image"));
    // The methods bind the same functions as the module does: self arrives as image_object, which
    // is why no py::arg names the image here. The remaining arguments must follow the order of the
    // C++ parameters.
    image
        .def("listing", &listing, py::arg("pc") = py::none(), py::arg("stop") = 0, py::kw_only(),
             py::arg("branch_targets") = true, py::arg("address_column") = true,
             py::arg("byte_column") = true, py::arg("register_comment") = false,
             py::arg("labels") = false, py::arg("asar") = false, py::arg("entries") = py::none(),
             py::arg("info") = py::none(), py::arg("tables") = false,
             py::arg("loaded") = py::none(), py::arg("sound") = false, py::arg("run") = py::none(),
             "listing(pc=None, stop=0, *, ...) -> str\n\nThe image's listing, as listing gives "
             "it.")
        .def("symbols", &symbols, py::arg("pc") = 0, py::arg("stop") = 0, py::kw_only(),
             py::arg("asar") = false, py::arg("entries") = py::none(), py::arg("info") = py::none(),
             py::arg("format") = "wla", py::arg("loaded") = py::none(),
             "symbols(pc=0, stop=0, *, ...) -> str\n\nThe image's symbol file, as symbols gives "
             "it.")
        .def("references", &references, py::arg("entries"), py::arg("pc") = 0, py::arg("stop") = 0,
             py::kw_only(), py::arg("loaded") = py::none(), py::arg("tables") = false,
             py::arg("info") = py::none(), py::arg("asar") = false,
             "references(entries, pc=0, stop=0, *, ...) -> dict\n\nThe image's label lines' "
             "references, as references gives them.")
        .def("instruction_starts", &instruction_starts, py::arg("entries"), py::kw_only(),
             py::arg("tables") = false, py::arg("loaded") = py::none(),
             "instruction_starts(entries: iterable of int, *, tables=False, loaded=None) -> "
             "set[int]\n\n"
             "The image's instruction starts, as instruction_starts gives them.")
        .def("tables", &tables, py::arg("entries"), py::kw_only(), py::arg("loaded") = py::none(),
             "tables(entries: iterable of int, *, loaded=None) -> list[Table]\n\n"
             "The image's tables, as tables gives them.")
        .def("table_analysis", &table_analysis, py::arg("entries"), py::kw_only(),
             py::arg("loaded") = py::none(),
             "table_analysis(entries: iterable of int, *, loaded=None) -> TableAnalysis\n\n"
             "The image's tables and what was decided, as table_analysis gives them.");

    // Results of tables and table_analysis are cast to these classes, so they must be known to
    // pybind11 before Python can call either one.
    add_table_classes(module);

    // The default for pc is None and not 0, so that an explicit 0 can be told from no pc at all:
    // for a SoundFile the first starts the listing at 0000 and the second at its saved counter.
    module.def(
        "listing", &listing, py::arg("image"), py::arg("pc") = py::none(), py::arg("stop") = 0,
        py::kw_only(), py::arg("branch_targets") = true, py::arg("address_column") = true,
        py::arg("byte_column") = true, py::arg("register_comment") = false,
        py::arg("labels") = false, py::arg("asar") = false, py::arg("entries") = py::none(),
        py::arg("info") = py::none(), py::arg("tables") = false, py::arg("loaded") = py::none(),
        py::arg("sound") = false, py::arg("run") = py::none(), listing_doc);
    // Here pc can simply default to 0, because symbols passes no saved counter to the request.
    module.def("symbols", &symbols, py::arg("image"), py::arg("pc") = 0, py::arg("stop") = 0,
               py::kw_only(), py::arg("asar") = false, py::arg("entries") = py::none(),
               py::arg("info") = py::none(), py::arg("format") = "wla",
               py::arg("loaded") = py::none(),
               "symbols(image, pc=0, stop=0, *, asar=False, entries=None, info=None, "
               "format='wla', loaded=None) -> str\n\n"
               "The symbol file that -symbols writes with the listing of the same image, range "
               "and options: every label of the listing and of info, as a WLA symbol file "
               "('wla') or a label file ('mlb'), CR LF after every line.");
    // The entries have no default: a caller who does not want the program followed has to say so
    // with None.
    module.def("references", &references, py::arg("image"), py::arg("entries"), py::arg("pc") = 0,
               py::arg("stop") = 0, py::kw_only(), py::arg("loaded") = py::none(),
               py::arg("tables") = false, py::arg("info") = py::none(), py::arg("asar") = false,
               references_doc);
    // The tables flag stands before kw_only here and may be passed by position, unlike in Image's
    // method, where it has to be named.
    module.def("instruction_starts", &instruction_starts, py::arg("image"), py::arg("entries"),
               py::arg("tables") = false, py::kw_only(), py::arg("loaded") = py::none(),
               "instruction_starts(image: Image or bytes-like, entries: iterable of int, "
               "tables=False, *, loaded=None) -> set[int]\n\n"
               "The addresses at which instructions start when the program of a 64 KB image is "
               "followed from entries, and with tables through the tables it dispatches "
               "through, as -tables on follows it, within the loaded bytes.");
    // Takes no tables flag, as the function always follows the program through its tables; the
    // same holds for table_analysis.
    module.def("tables", &tables, py::arg("image"), py::arg("entries"), py::kw_only(),
               py::arg("loaded") = py::none(),
               "tables(image: Image or bytes-like, entries: iterable of int, *, loaded=None) -> "
               "list[Table]\n\n"
               "The tables that -tables on recognises when the program is followed from "
               "entries, by address: each with its address, entry_count, entry_size, form, "
               "dispatch (the dispatching instruction's address), readers and targets (the "
               "entries followed). loaded, (start, end) with end exclusive, says which bytes "
               "were loaded (None: the whole image): a table ends at its end.");
    // Gives in one call what instruction_starts with tables=True and tables give separately, so a
    // caller who needs both has the program followed only once.
    module.def("table_analysis", &table_analysis, py::arg("image"), py::arg("entries"),
               py::kw_only(), py::arg("loaded") = py::none(),
               "table_analysis(image: Image or bytes-like, entries: iterable of int, *, "
               "loaded=None) -> TableAnalysis\n\n"
               "The program followed from entries through its tables, as -tables on follows "
               "it, with what the recognition decided: starts (the instruction starts), tables "
               "(as tables gives them), data (each DataTable with its address, length, "
               "entry_size, 2 for a table of pointers, and readers), refused (each RefusedSite "
               "with its dispatch, its reason, a Refusal, and its text, as the listing's "
               "comment line gives it), popping_routines (the routines that take their return "
               "address) and patched_branches (those that a reached store writes into). loaded "
               "is as for tables.");
}

} // namespace ondrix_python
