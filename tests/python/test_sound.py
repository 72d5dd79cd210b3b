"""load_spc: a small dump built here, read as a whole machine, and the files it refuses."""

import struct

import pytest

import ondrix

SIGNATURE = b"SNES-SPC700 Sound File Data"


def make_dump(chunk=b""):
    """Tags in the text layout, registers, a directory at 0500 of two samples (the second
    looping to its second block) and a third entry below 0200, the echo buffer at 0600, 2048
    bytes, written; then chunk at 10200h."""
    header = bytearray(0x100)
    header[0:27] = SIGNATURE
    header[0x23] = 26
    header[0x25:0x2C] = bytes([0xEE, 0x04, 0x12, 0x34, 0x56, 0x02, 0xEF])
    header[0x2E:0x33] = b"Tune\x00"
    header[0x4E:0x52] = b"Game"
    header[0xA9:0xAC] = b"180"
    header[0xAC:0xB1] = b"10000"
    header[0xB1:0xB4] = b"Art"
    ram = bytearray(b"\xff" * 0x10000)
    ram[0x0500:0x050C] = struct.pack("<6H", 0x0510, 0x0510, 0x0519, 0x0522, 0x0000, 0x0000)
    ram[0x0510:0x0519] = b"\x01" + bytes(8)  # end
    ram[0x0519:0x0522] = b"\xc0" + bytes(8)  # shift 12
    ram[0x0522:0x052B] = b"\x03" + bytes(8)  # loop, end
    dsp = bytearray(0x80)
    dsp[0x5D] = 0x05  # dir
    dsp[0x6D] = 0x06  # esa
    dsp[0x7D] = 0x01  # edl: 2048 bytes
    dsp[0x14] = 0x01  # voice 1 plays source 1
    return bytes(header) + bytes(ram) + bytes(dsp) + bytes(0x80) + chunk


def test_a_dump_as_a_whole_machine():
    chunk = b"xid6" + struct.pack("<I", 8) + b"\x34\x00\x12\x00" + b"\x01\x01\x00\x00"
    sound = ondrix.load_spc(make_dump(chunk))
    assert (sound.pc, sound.a, sound.x, sound.y, sound.psw, sound.sp) == (
        0x04EE, 0x12, 0x34, 0x56, 0x02, 0xEF)
    assert len(sound.dsp) == 128 and sound.dsp[0x5D] == 0x05
    assert bytes(sound.image)[0x0510] == 0x01 and len(sound.image) == 0x10000
    assert sound.tags["song"] == "Tune" and sound.tags["artist"] == "Art"
    assert sound.tags["length"] == 180 and sound.tags["fade"] == 10000
    # A string item of no bytes is empty.
    assert sound.tags["xid6"] == [(0x34, 0x12), (0x01, "")]
    # Entry 2 starts below 0200: the directory holds the two samples.
    assert sound.directory == [(0x0510, 0x0510), (0x0519, 0x0522)]
    assert sound.echo == (0x0600, 2048, True)
    assert sound.summary()[-1] == (
        "samples   directory 0500, 2 entries; echo buffer 0600-0dff, writes on")


def test_a_sample_that_loops_outside_its_chain_is_no_sample():
    dump = bytearray(make_dump())
    dump[0x100 + 0x0506:0x100 + 0x0508] = struct.pack("<H", 0x0520)  # not a block's start
    assert ondrix.load_spc(bytes(dump)).directory == [(0x0510, 0x0510)]


@pytest.mark.parametrize("data", [b"", SIGNATURE, make_dump()[:0x100FF],
                                  b"X" + make_dump()[1:]])
def test_what_is_not_a_dump(data):
    with pytest.raises(ValueError):
        ondrix.load_spc(data)


def test_arguments_of_the_wrong_type():
    with pytest.raises(TypeError):
        ondrix.load_spc("not bytes")
