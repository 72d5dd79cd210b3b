// The Python module's sound-file dumps: a dump read from its bytes, with its image, saved
// registers, tags, sample directory and echo buffer.
#include "arguments.h"
#include "module_parts.h"

#include <spc700/spc700.h>

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>

namespace ondrix_python {

namespace {

// Turns the bytes of a dump into a Python SoundFile and binds its read-only views. load_spc parses
// the bytes once and keeps two things in the object: the parsed dump and a separate Python image
// holding a copy of its memory. The tags, directory, echo and summary are built anew from the
// parsed dump at each access, so a change made to the image does not show in them. Strings cross
// into Python as Latin-1, which gives every byte a character and so cannot fail on odd bytes as
// UTF-8 could.
SoundFileObject load_spc(py::handle data) {
    const ByteArgument argument(data, "data");
    std::optional<spc700::SoundFile> sound = spc700::read_sound_file(argument.bytes());
    if (!sound) {
        throw py::value_error("data is not a sound-file dump: it must hold at least 65792 bytes "
                              "and begin with 'SNES-SPC700 Sound File Data'");
    }
    auto image = std::make_unique<Image>();
    // The memory must be copied before the next statement moves the dump out of sound.
    image->ram = sound->image;
    // The cast hands the image over to Python, which frees it with its last reference. The object
    // holds one such reference, so reading image twice gives the same Python object and edits to
    // it persist.
    return SoundFileObject{std::move(*sound), py::cast(std::move(image))};
}

// The header's tags by name, each string with one character a byte (Latin-1), length and fade
// as numbers; a binary date as its number. The extended tag chunk's items follow as (id, value)
// pairs under "xid6". Empty when the dump holds none.
py::dict sound_tags(const spc700::SoundFile& sound) {
    py::dict tags;
    // Without header tags these keys are absent rather than empty; xid6 may still follow by
    // itself.
    if (sound.tag_form != spc700::TagForm::none) {
        const spc700::SoundTags& t = sound.tags;
        const auto text = [](const std::string& value) {
            return py::bytes(value).attr("decode")("latin-1");
        };
        tags["song"] = text(t.song);
        tags["game"] = text(t.game);
        tags["artist"] = text(t.artist);
        tags["dumper"] = text(t.dumper);
        tags["comments"] = text(t.comments);
        // The type of "dumped" depends on the tag form, so callers must expect either a str or an
        // int.
        if (sound.tag_form == spc700::TagForm::text) {
            tags["dumped"] = text(t.dumped);
        } else {
            tags["dumped"] = t.dumped_date;
        }
        // Python's own int conversion parses the text as decimal: "0180" gives 180.
        tags["length"] = py::int_(py::str(t.length));
        tags["fade"] = py::int_(py::str(t.fade));
    }
    // A damaged chunk leaves the key out altogether, while an intact chunk without items gives an
    // empty list.
    if (sound.has_xid6 && !sound.xid6_damaged) {
        py::list items;
        for (const spc700::Xid6Item& item : sound.xid6) {
            // Type 1 carries its value in text; the other types are given by number.
            items.append(item.type == 1 ? py::make_tuple(item.id, py::bytes(item.text).attr(
                                                                      "decode")("latin-1"))
                                        : py::make_tuple(item.id, item.number));
        }
        tags["xid6"] = items;
    }
    return tags;
}

} // namespace

void add_sound(py::module_& module) {
    // The docstrings give the signatures, as module_parts.h says.
    py::options options;
    // The setting lasts as long as options lives, so options must stay in scope until the last def
    // below; its destructor restores the former setting.
    options.disable_function_signatures();

    // No constructor is bound, so calling SoundFile() from Python raises TypeError; load_spc makes
    // the objects.
    py::class_<SoundFileObject>(module, "SoundFile",
                                "A sound-file dump: its image, saved registers, DSP registers, "
                                "tags, sample directory and echo buffer.")
        .def_property_readonly("image", [](const SoundFileObject& file) { return file.image; })
        .def_property_readonly("pc", [](const SoundFileObject& file) { return file.sound.pc; })
        .def_property_readonly("a", [](const SoundFileObject& file) { return file.sound.a; })
        .def_property_readonly("x", [](const SoundFileObject& file) { return file.sound.x; })
        .def_property_readonly("y", [](const SoundFileObject& file) { return file.sound.y; })
        .def_property_readonly("psw", [](const SoundFileObject& file) { return file.sound.psw; })
        .def_property_readonly("sp", [](const SoundFileObject& file) { return file.sound.sp; })
        .def_property_readonly("dsp",
                               [](const SoundFileObject& file) {
                                   const auto& dsp = file.sound.dsp;
                                   // The size is passed because registers may be zero, which would
                                   // otherwise end the string early. The bytes are a copy.
                                   return py::bytes(reinterpret_cast<const char*>(dsp.data()),
                                                    dsp.size());
                               })
        .def_property_readonly("tags",
                               [](const SoundFileObject& file) { return sound_tags(file.sound); })
        .def_property_readonly("directory",
                               [](const SoundFileObject& file) {
                                   py::list entries;
                                   for (const spc700::SampleEntry& entry : file.sound.entries) {
                                       // Skipping invalid entries closes the gaps, so a position
                                       // in the list is not a sample number: with entries 0 and 2
                                       // valid and 1 not, entry 2 comes at position 1.
                                       if (entry.valid) {
                                           entries.append(py::make_tuple(entry.start, entry.loop));
                                       }
                                   }
                                   return entries;
                               })
        .def_property_readonly("echo",
                               [](const SoundFileObject& file) {
                                   const spc700::EchoRegion& echo = file.sound.echo;
                                   return py::make_tuple(echo.start, echo.size, echo.writes_on);
                               })
        .def(
            "summary",
            [](const SoundFileObject& file) {
                py::list lines;
                for (const std::string& line : spc700::sound_summary(file.sound)) {
                    lines.append(py::bytes(line).attr("decode")("latin-1"));
                }
                return lines;
            },
            "summary() -> list[str]\n\nThe summary's lines as the listing writes them, without "
            "\"; \" and line ends.");

    module.def("load_spc", &load_spc, py::arg("data"),
               "load_spc(data: bytes-like) -> SoundFile\n\n"
               "Reads a sound-file dump. ValueError for anything that is not one.");
}

} // namespace ondrix_python
