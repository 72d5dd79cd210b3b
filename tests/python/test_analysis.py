"""The analysis as the command line runs it: the loaded bytes, a dump's listing, the
references of the label lines and what the recognition of tables decided."""

import os
import pathlib
import subprocess
import tempfile

import pytest

import ondrix
from test_sound import make_dump


def image_with(address, code):
    image = bytearray(b"\xff" * 0x10000)
    image[address:address + len(code)] = code
    return bytes(image)


def lines(*texts):
    return "".join(text + "\r\n" for text in texts)


# A handler at 0400 and a jump through a table built by "asl a" at 0406: two words of the
# loaded ten bytes, a third past them, then a word that names the jump's own operand, which
# ends the table wherever the loaded bytes end.
TABLE = bytes.fromhex("6f 1c 5d 1f0604 0004 0004") + bytes.fromhex("0004 0404")
LOADED_END = 0x040A
PROGRAM = ("0400: 6f        ret", "0401: 1c        asl   a", "0402: 5d        mov   x,a",
           "0403: 1f 06 04  jmp   ($0406+x)")


def test_loaded_ends_a_table_at_the_end_of_the_loaded_bytes():
    image = image_with(0x0400, TABLE)
    whole = ondrix.tables(image, [0x0401])
    loaded = ondrix.tables(image, [0x0401], loaded=(0x0400, LOADED_END))
    assert [(t.address, t.entry_count) for t in whole] == [(0x0406, 3)]
    assert [(t.address, t.entry_count) for t in loaded] == [(0x0406, 2)]
    assert ondrix.listing(image, 0x0400, 0x040E, entries=[0x0401], tables=True) == lines(
        *PROGRAM, "0406:           dw    $0400,$0400,$0400", "040c:           db    $04,$04")
    assert ondrix.Image(image).listing(0x0400, 0x040E, entries=[0x0401], tables=True,
                                       loaded=(0x0400, LOADED_END)) == lines(
        *PROGRAM, "0406:           dw    $0400,$0400", "040a:           db    $00,$04,$04,$04")
    # A table outside the loaded bytes is none: the jump goes nowhere that is known.
    assert ondrix.instruction_starts(image, [0x0401], True, loaded=(0x0400, 0x0406)) == {
        0x0401, 0x0402, 0x0403}


@pytest.mark.parametrize("loaded, error", [
    (0x0400, TypeError), ((0x0400,), ValueError), ((0x0400, 0x0300), ValueError),
    ((0x0400, 0x10001), ValueError), ((-1, 0x0500), ValueError), (("0400", 0x0500), TypeError),
], ids=["int", "one", "backwards", "past_top", "negative", "str"])
def test_loaded_that_is_no_range_is_refused(loaded, error):
    with pytest.raises(error):
        ondrix.tables(bytes(0x10000), [0x0400], loaded=loaded)


# make_dump's image with "mov a,#$00" at its saved counter 04ee, then nop up to the directory at
# 0500, which the program would run into but for the fence around a dump's data.
DUMP = bytearray(make_dump())
DUMP[0x100 + 0x04EE:0x100 + 0x0500] = bytes.fromhex("e8 00") + bytes(16)
DUMP = bytes(DUMP)
NOPS = ["%04x: 00        nop" % address for address in range(0x04F0, 0x0500)]


def test_a_dump_is_listed_as_spc_on_lists_it():
    sound = ondrix.load_spc(DUMP)
    assert ondrix.listing(sound, stop=0x04F3) == lines("04ee: e8 00     mov   a,#$00", *NOPS[:3])
    # With the summary, and with the flow the directory and the two samples as data.
    summary = "".join("; " + line + "\r\n" for line in sound.summary())
    assert ondrix.listing(sound, stop=0x052B, entries=[], sound=True) == summary + lines(
        "04ee: e8 00     mov   a,#$00",
        *NOPS,
        "0500:           dw    $0510,$0510",
        "0504:           dw    $0519,$0522",
        "0508:           db    $00,$00,$00,$00,$ff,$ff,$ff,$ff",
        "0510:           db    $01,$00,$00,$00,$00,$00,$00,$00,$00  ; brr shift 0, filter 0, end",
        "0519:           db    $c0,$00,$00,$00,$00,$00,$00,$00,$00  ; brr shift 12, filter 0",
        "0522:           db    $03,$00,$00,$00,$00,$00,$00,$00,$00  ; brr shift 0, filter 0, "
        "loop, end")
    # pc moves the start; the saved counter is still an entry point.
    assert ondrix.listing(sound, 0x04EC, 0x04F2, entries=[]) == lines(
        "04ec:           db    $ff,$ff", "04ee: e8 00     mov   a,#$00", *NOPS[:2])
    with pytest.raises(TypeError):
        ondrix.listing(sound.image, sound=True)


# The same runs of the program and the module, where the tests know the program.
RUNS = [
    ("plain", [], {}),
    ("sound", ["-sound", "on"], dict(sound=True)),
    ("sound_flow_labels_regs", ["-sound", "on", "-flow", "on", "-labels", "on", "-regs", "on"],
     dict(sound=True, entries=[], labels=True, register_comment=True)),
    ("sound_tables_asar", ["-sound", "on", "-tables", "on", "-asar", "on"],
     dict(sound=True, tables=True, asar=True)),
    ("entry_pc_stop", ["-flow", "on", "-entry", "0500", "-pc", "04e0", "-stop", "0600"],
     dict(entries=[0x0500], pc=0x04E0, stop=0x0600)),
    ("run", ["-run", "1"], dict(run=1)),
    ("run_regs_tables", ["-run", "1", "-regs", "on", "-tables", "on"],
     dict(run=1, register_comment=True, tables=True)),
    ("run_sound_pc", ["-run", "1", "-sound", "on", "-pc", "0400"], dict(run=1, sound=True, pc=0x0400)),
]


@pytest.mark.skipif("ONDRIX_PROGRAM" not in os.environ, reason="the program's path is not given")
@pytest.mark.parametrize("options, keywords", [r[1:] for r in RUNS], ids=[r[0] for r in RUNS])
def test_a_dump_is_listed_as_the_program_lists_it(options, keywords):
    with tempfile.TemporaryDirectory() as folder:
        dump = pathlib.Path(folder, "song.spc")
        dump.write_bytes(DUMP)
        listing = pathlib.Path(folder, "song.s")
        subprocess.run([os.environ["ONDRIX_PROGRAM"], str(dump), "-spc", "on", *options,
                        str(listing)], check=True, stdin=subprocess.DEVNULL, capture_output=True)
        expected = listing.read_bytes().decode("latin-1")
    assert ondrix.listing(ondrix.load_spc(DUMP), **keywords) == expected


# Seven lines refer to 0410: three calls, two branches, a jump, and a load of 0411, inside the
# line at 0410, which refers to its start.
REFERRED = bytes.fromhex("3f1004 3f1004 3f1004 d005 f003 5f1004 e51104 6f")


def test_references_are_every_line_of_a_label_line():
    image = image_with(0x0400, REFERRED)
    assert ondrix.references(image, [0x0400], 0x0400, 0x0414) == {0x0410: [
        (0x0400, "sub"), (0x0403, "sub"), (0x0406, "sub"), (0x0409, "loc"), (0x040B, "loc"),
        (0x040D, "loc"), (0x0410, "dat")]}
    # Not followed, the same bytes are the same instructions.
    assert ondrix.references(image, None, 0x0400, 0x0414) == ondrix.references(
        image, [0x0400], 0x0400, 0x0414)
    # The label line shows the first four.
    assert "sub_0410:  ; 0400, 0403, 0406, 0409 and 3 more\r\n" in ondrix.listing(
        image, 0x0400, 0x0414, labels=True, entries=[0x0400])
    # Only what the range lists is labelled; a name of the user's is, referred to or not.
    assert ondrix.references(image, [0x0400], 0x0400, 0x0410) == {}
    named = 'label { name "Start"; addr $0400; };'
    assert ondrix.Image(image).references([0x0400], 0x0400, 0x0414, info=named) == {
        0x0400: [], 0x0410: ondrix.references(image, [0x0400], 0x0400, 0x0414)[0x0410]}


def test_references_through_a_table():
    image = image_with(0x0400, TABLE)
    assert ondrix.references(image, [0x0401], 0x0400, LOADED_END, tables=True,
                             loaded=(0x0400, LOADED_END)) == {
        0x0400: [(0x0406, "loc")], 0x0406: [(0x0403, "dat")]}
    # As the label line lists them: the table's line once, though both its words name 0400.
    assert "loc_0400:  ; 0406\r\n" in ondrix.listing(
        image, 0x0400, LOADED_END, labels=True, entries=[0x0401], tables=True,
        loaded=(0x0400, LOADED_END))


# mov a,$10 / cmp a,#$04 / bcs / asl a / mov x,a, the words of the table at 0420 loaded into
# $22/$23 (inc x between) and read through ($22)+y; its second word the placeholder 0000, its
# fourth 9000, outside the loaded bytes, which end after it.
POINTERS = bytes.fromhex("e410 6804 b011 1c 5d f52004 c422 3d f52004 c423 8d00 f722 6f"
                         "1122334455667788 1804 0000 1c04 0090")


def pointers_image():
    """POINTERS at 0400, and the end of the loaded bytes, right after them."""
    image = bytes(0x400) + POINTERS + b"\xff" * (0x10000 - 0x400 - len(POINTERS))
    return image, 0x400 + len(POINTERS)


def test_references_leave_a_pointer_tables_placeholder_unnamed():
    # The placeholder lies in the listed lines from 0000 and stays a number there.
    image, end = pointers_image()
    found = ondrix.references(image, [0x0400], 0, end, tables=True, loaded=(0, end))
    assert 0x0000 not in found
    assert found[0x0420] == [(0x0408, "dat"), (0x040E, "dat")]
    assert found[0x0418] == [(0x0420, "dat")]
    assert "dw    dat_0418,$0000,dat_041c\r\n" in ondrix.listing(
        image, 0, end, labels=True, entries=[0x0400], tables=True, loaded=(0, end))


# At 0400: mov a,$10 / cmp a,#$02 / bcs 040f / asl a / mov y,a / call 0600, whose routine pops
# its return address into $20/$21 and jumps through the word at ($20)+y: the words 0430 and
# 0436 after the call, for y of 0 and 2, are its table. At 040f: mov a,$11 / cmp a,#$04 /
# bcs 0419 / mov x,a / mov a,$0500+x, which reads 0500 to 0503; then mov x,$10 /
# jmp ($0300+x), whose index nothing bounds. The handler at 0430 stores into the displacement of
# the bcs at 0404.
DECIDED = {
    0x0400: "e410 6802 b009 1c fd 3f0006 3004 3604 e411 6804 b004 5d f50005 f810 1f0003",
    0x0430: "e800 c50504 6f e801 6f",
    0x0600: "ae c420 ae c421 f720 5d fc f720 c421 d820 cd00 1f2000",
}


def test_table_analysis_says_what_the_recognition_decided():
    image = bytearray(b"\xff" * 0x10000)
    for address, code in DECIDED.items():
        image[address:address + len(bytes.fromhex(code))] = bytes.fromhex(code)
    image = bytes(image)
    found = ondrix.table_analysis(image, [0x0400])
    assert found.starts == {
        0x0400, 0x0402, 0x0404, 0x0406, 0x0407, 0x0408, 0x040F, 0x0411, 0x0413, 0x0415, 0x0416,
        0x0419, 0x041B, 0x0430, 0x0432, 0x0435, 0x0436, 0x0438, 0x0600, 0x0601, 0x0603, 0x0604,
        0x0606, 0x0608, 0x0609, 0x060A, 0x060C, 0x060E, 0x0610, 0x0612}
    assert found.starts == ondrix.instruction_starts(image, [0x0400], tables=True)
    [table] = found.tables
    assert (table.address, table.entry_count, table.form, table.dispatch, table.readers,
            table.targets) == (0x040B, 2, "inline_table", 0x0408, [0x0408], [0x0430, 0x0436])
    [data] = found.data
    assert (data.address, data.length, data.entry_size, data.readers) == (0x0500, 4, 1, [0x0416])
    [site] = found.refused
    assert (site.dispatch, site.reason, site.text) == (
        0x041B, ondrix.Refusal.index_not_bounded, "index not bounded")
    assert site.reason == "index_not_bounded"
    assert found.popping_routines == [0x0600]
    assert found.patched_branches == [0x0404]
    assert repr(found) == "TableAnalysis(tables=1, data=1, refused=1)"
    assert repr(table) == "Table(address=0x040b, entry_count=2)"
    assert repr(data) == "DataTable(address=0x0500, length=4)"
    assert repr(site) == "RefusedSite(dispatch=0x041b, reason=index_not_bounded)"
    # The same from an Image; the dispatch tables are those that tables gives.
    again = ondrix.Image(image).table_analysis([0x0400], loaded=None)
    assert [repr(t) for t in again.tables] == [repr(t) for t in ondrix.tables(image, [0x0400])]
    assert again.refused[0].reason == site.reason and again.starts == found.starts
    # The listing says the same.
    listed = ondrix.listing(image, 0x0400, 0x0440, entries=[0x0400], tables=True)
    assert "; table not followed: index not bounded\r\n041b: 1f 00 03  jmp   ($0300+x)\r\n" in listed
    assert ondrix.listing(image, 0x0600, 0x0601, entries=[0x0400], tables=True) == lines(
        "; takes its return address: the bytes after each call are its table",
        "0600: ae        pop   a")


def test_table_analysis_gives_a_table_of_pointers_as_words():
    # The words at 0420, read by 0408 and 040e with x of 0, 2, 4 and 6, end before the fourth.
    image, end = pointers_image()
    [pointers] = ondrix.table_analysis(image, [0x0400], loaded=(0, end)).data
    assert (pointers.address, pointers.length, pointers.entry_size, pointers.readers) == (
        0x0420, 6, 2, [0x0408, 0x040E])
