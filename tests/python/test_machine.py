"""The machine: one instruction against single-step cases, runs of a small driver, and the
listing of what ran."""

import pathlib

import pytest

import ondrix

CASES = pathlib.Path(__file__).parent.parent / "fixtures" / "spc700-single-step" / "cases.txt"


def read_cases(opcode):
    """The vendored cases of one opcode: (name, before, ram before, after, ram after, cycles)."""
    cases = []
    for line in CASES.read_text().splitlines():
        name, before, ram_before, after, ram_after, cycles = line.split("; ")
        if int(name[:2], 16) != opcode:
            continue
        pairs = [tuple(int(v, 16) for v in p.split(":")) for p in ram_before.split()]
        final = [tuple(int(v, 16) for v in p.split(":")) for p in ram_after.split()]
        cases.append((name, [int(v, 16) for v in before.split()], pairs,
                      [int(v, 16) for v in after.split()], final, int(cycles)))
    return cases


@pytest.mark.parametrize("opcode", [0x9E, 0xCF, 0xDF, 0xBE, 0x0F, 0x7F],
                         ids=["div", "mul", "daa", "das", "brk", "reti"])
def test_one_instruction_against_the_cases(opcode):
    for name, before, ram, after, final, cycles in read_cases(opcode):
        pc, a, x, y, sp, psw = before
        machine = ondrix.Machine(bytes(0x10000), pc=pc, a=a, x=x, y=y, psw=psw, sp=sp,
                                 plain_memory=True)
        for address, value in ram:
            machine.memory[address] = value
        assert machine.step() == cycles, name
        assert [machine.pc, machine.a, machine.x, machine.y, machine.sp, machine.psw] == after, name
        for address, value in final:
            assert machine.memory[address] == value, name


def driver_image():
    """At 0200: a store into the displacement of the bra at 0209 (to 0210 instead of 020b);
    there a DSP register number read from the table at 0230 is selected and written."""
    image = bytearray(b"\xff" * 0x10000)
    code = bytes([0xE8, 0x05, 0xC5, 0x0A, 0x02, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x00, 0xEF,
                  0xFF, 0xFF, 0xFF, 0xFF, 0xF5, 0x30, 0x02, 0xC4, 0xF2, 0x8F, 0x01, 0xF3, 0xEF])
    image[0x0200:0x0200 + len(code)] = code
    image[0x0230] = 0x4C  # kon
    return bytes(image)


def test_a_run_records_starts_data_and_dsp_registers():
    run = ondrix.run(driver_image(), 1, pc=0x0200)
    assert run.ended == "sleep"
    assert run.instructions == 11
    assert run.executed == [0x0200, 0x0202, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0210,
                            0x0213, 0x0215, 0x0218]
    assert run.data == {0x00F2: [0x0213], 0x00F3: [0x0215], 0x020A: [0x0202], 0x0230: [0x0210]}
    assert run.dsp_writes == {0x4C: [0x0215]}
    assert run.dsp_reached == {0x0215: [0x4C]}


def test_a_run_from_a_dump_starts_at_its_saved_state():
    header = bytearray(0x100)
    header[0:27] = b"SNES-SPC700 Sound File Data"
    header[0x25:0x2C] = bytes([0x10, 0x02, 0x00, 0x01, 0x00, 0x00, 0xEF])  # pc 0210, x 1
    ram = bytearray(driver_image())
    ram[0x0231] = 0x2D  # pmon
    sound = ondrix.load_spc(bytes(header) + bytes(ram) + bytes(0x100))
    run = ondrix.run(sound, 60)
    assert (run.executed, run.ended) == ([0x0210, 0x0213, 0x0215, 0x0218], "sleep")
    assert run.dsp_writes == {0x2D: [0x0215]}
    machine = ondrix.Machine(sound)
    assert (machine.pc, machine.x, machine.sp) == (0x0210, 1, 0xEF)
    assert ondrix.run(sound, 1, pc=0x0218).instructions == 1


def test_a_run_that_reads_more_pairs_than_it_keeps_still_names_every_address():
    # Two lines read all 64 KB through pointers at $10 and $12: twice as many pairs of address
    # and line as the record keeps, yet every address read is a key of data.
    image = bytearray(0x10000)
    image[0x0200:0x020F] = bytes([0x8D, 0x00,  # 0200 mov   y,#$00
                                  0xF7, 0x10,  # 0202 mov   a,[$10]+y
                                  0xF7, 0x12,  # 0204 mov   a,[$12]+y
                                  0xFC,        # 0206 inc   y
                                  0xD0, 0xF9,  # 0207 bne   $0202
                                  0xAB, 0x11,  # 0209 inc   $11
                                  0xAB, 0x13,  # 020b inc   $13
                                  0x2F, 0xF3])  # 020d bra   $0202
    run = ondrix.run(bytes(image), 2, pc=0x0200)
    assert not run.data_complete
    assert sorted(run.data) == list(range(0x10000))
    assert all(set(lines) <= {0x0202, 0x0204, 0x0209, 0x020B} for lines in run.data.values())


def test_the_ends_of_a_run():
    image = bytearray(0x10000)
    image[0x0000:0x0002] = b"\x2f\xfe"  # bra to itself, 4 cycles
    run = ondrix.run(bytes(image), 1)
    assert (run.ended, run.instructions, run.cycles) == ("time", 256000, 1024000)
    image[0x0000:0x0003] = b"\x5f\xc0\xff"  # jmp $ffc0, the boot ROM
    assert ondrix.run(bytes(image), 1).ended == "boot rom"
    image[0x0000] = 0xFF
    assert ondrix.run(bytes(image), 1).ended == "stop"


def test_the_listing_of_a_run():
    text = ondrix.listing(driver_image(), 0x0200, 0x0219, register_comment=True, run=1)
    lines = text.split("\r\n")
    assert lines[:2] == ["; run: 0 s, 11 instructions, 11 starts, ended by sleep",
                         "; dsp kon: 0215"]
    assert "0215: 8f 01 f3  mov   $f3,#$01      ; dspdata (kon)" in lines
    assert ondrix.listing(driver_image(), 0x0200, 0x0219, run=0) == ondrix.listing(
        driver_image(), 0x0200, 0x0219)


def test_the_memory_is_a_writable_buffer():
    machine = ondrix.Machine(bytes(0x10000), pc=0x0300)
    machine.memory[0x0300] = 0xE8  # mov a,#$7f
    machine.memory[0x0301] = 0x7F
    assert machine.step() == 2
    assert (machine.a, machine.pc) == (0x7F, 0x0302)
    assert len(machine.memory) == 0x10000


@pytest.mark.parametrize("keywords, error, message", [
    (dict(pc=0x10000), ValueError, "pc must be an address from 0x0000 to 0xffff, not 65536"),
    (dict(a=0x100), ValueError, "a must be a byte from 0 to 0xff, not 256"),
    (dict(sp=-1), ValueError, "sp must be a byte from 0 to 0xff, not -1"),
    (dict(x="1"), TypeError, "x must be an int, not 'str'"),
], ids=["pc_above_ffff", "a_above_ff", "sp_below_zero", "x_not_an_int"])
def test_registers_out_of_range_are_refused(keywords, error, message):
    with pytest.raises(error) as raised:
        ondrix.Machine(bytes(0x10000), **keywords)
    assert str(raised.value) == message
