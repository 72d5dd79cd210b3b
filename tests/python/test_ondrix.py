"""The Python module ondrix: the record, decoding, the listing, the flow analysis and the
arguments it refuses."""

import enum
import pathlib

import pytest

import ondrix

FIXTURES = pathlib.Path(__file__).resolve().parent.parent / "fixtures"
# Every opcode in order, each followed by the bytes 12 b4 as far as its length goes, from 0400.
ALL_OPCODES = (FIXTURES / "all_opcodes.bin").read_bytes()
ALL_OPCODES_LISTING = (FIXTURES / "all_opcodes.s").read_bytes().decode("ascii")


def fixture_lines():
    """(address, bytes, text) of each line of the hand-written listing: the address column is
    six characters, the byte column ten."""
    for line in ALL_OPCODES_LISTING.split("\r\n")[:-1]:
        yield int(line[0:4], 16), bytes.fromhex(line[6:16]), line[16:]


def image_with(pokes):
    """A zeroed 64 KB image holding each {address: bytes} of pokes."""
    image = bytearray(0x10000)
    for address, data in pokes.items():
        image[address : address + len(data)] = data
    return bytes(image)


# ----------------------------------------------------------------------------------------------
# Decoding


@pytest.mark.parametrize("address, data, text", list(fixture_lines()), ids=lambda v: None)
def test_every_opcode_decodes_to_its_listing_text(address, data, text):
    offset = address - 0x0400
    instruction = ondrix.decode(ALL_OPCODES[offset:], address)
    assert (instruction.address, instruction.opcode, instruction.length, instruction.bytes) == (
        address,
        data[0],
        len(data),
        data,
    )
    assert instruction.text == text
    assert instruction.next_address == address + len(data)
    image = image_with({0x0400: ALL_OPCODES})
    assert ondrix.decode_image(image, address).text == text


def operand(kind, **fields):
    """An operand's attributes: those given, the others as an operand without them has."""
    record = dict(
        kind=kind,
        cpu_register=None,
        index=None,
        indirection=None,
        post_increment=False,
        inverted=False,
        value=0,
        bit=0,
        displacement=0,
    )
    record.update(fields)
    return record


def register(name, **fields):
    return operand("cpu_register", cpu_register=name, **fields)


# address, bytes, mnemonic, operands in text order, flow, target, vector
RECORDS = [
    (0x0400, "e8 12", "mov", [register("a"), operand("immediate", value=0x12)],
     "falls_through", None, None),
    (0x0400, "8f 34 f2", "mov", [operand("direct_page", value=0xF2),
                                 operand("immediate", value=0x34)], "falls_through", None, None),
    (0x0400, "07 12", "or", [register("a"), operand("direct_page", value=0x12, index="x",
                                                    indirection="indexed_indirect")],
     "falls_through", None, None),
    (0x0400, "f7 12", "mov", [register("a"), operand("direct_page", value=0x12, index="y",
                                                     indirection="indirect_indexed")],
     "falls_through", None, None),
    (0x0400, "bf", "mov", [register("a"), register("x", indirection="indirect",
                                                    post_increment=True)],
     "falls_through", None, None),
    (0x0400, "bd", "mov", [register("sp"), register("x")], "falls_through", None, None),
    (0x0400, "ba 12", "movw", [register("ya"), operand("direct_page", value=0x12)],
     "falls_through", None, None),
    (0x0400, "0d", "push", [register("psw")], "falls_through", None, None),
    (0x0400, "6a 34 b2", "and1", [register("c"), operand("memory_bit", value=0x1234, bit=5,
                                                         inverted=True)],
     "falls_through", None, None),
    (0x0400, "10 fe", "bpl", [operand("relative", value=0x0400, displacement=-2)],
     "conditional_branch", 0x0400, None),
    (0x0400, "03 12 05", "bbs0", [operand("direct_page", value=0x12),
                                  operand("relative", value=0x0408, displacement=5)],
     "conditional_branch", 0x0408, None),
    (0x0000, "2f 80", "bra", [operand("relative", value=0xFF82, displacement=-128)],
     "always_branch", 0xFF82, None),
    (0x0400, "5f 00 06", "jmp", [operand("absolute", value=0x0600)], "jump", 0x0600, None),
    (0x0400, "1f 34 12", "jmp", [operand("absolute", value=0x1234, index="x",
                                         indirection="indexed_indirect")],
     "indirect_jump", None, None),
    (0x0400, "3f 00 05", "call", [operand("absolute", value=0x0500)], "call", 0x0500, None),
    (0x0400, "4f 20", "pcall", [operand("page_offset", value=0x20)], "page_call", 0xFF20, None),
    # Decoded from bytes alone, tcall and brk name their vector but have no target.
    (0x0400, "f1", "tcall", [operand("table_index", value=15)], "table_call", None, 0xFFC0),
    (0x0400, "0f", "brk", [], "software_break", None, 0xFFDE),
    (0x0400, "6f", "ret", [], "subroutine_return", None, None),
    (0x0400, "ef", "sleep", [], "halt", None, None),
]


@pytest.mark.parametrize("address, data, mnemonic, operands, flow, target, vector", RECORDS,
                         ids=[case[1] for case in RECORDS])
def test_record(address, data, mnemonic, operands, flow, target, vector):
    instruction = ondrix.decode(bytes.fromhex(data), address)
    assert instruction.mnemonic == mnemonic
    assert isinstance(instruction.operands, tuple)
    assert [{name: getattr(each, name) for name in expected} for each, expected in
            zip(instruction.operands, operands)] == operands
    assert len(instruction.operands) == len(operands)
    assert (instruction.flow, instruction.target, instruction.vector) == (flow, target, vector)


def test_decode_image_reads_vectors_and_wraps():
    # tcall 0 and brk share the vector at ffde, tcall 15 has ffc0; the word there is the target.
    image = image_with({0x0400: b"\x01\x0f\xf1", 0xFFDE: b"\x00\x06", 0xFFC0: b"\x34\x12",
                        0xFFFF: b"\xe8", 0x0000: b"\x12"})
    assert [(i.target, i.vector) for i in (ondrix.decode_image(image, a) for a in
            (0x0400, 0x0401, 0x0402))] == [(0x0600, 0xFFDE), (0x0600, 0xFFDE), (0x1234, 0xFFC0)]
    # An instruction at ffff takes its operand from 0000.
    last = ondrix.decode_image(image, 0xFFFF)
    assert (last.bytes, last.text, last.next_address) == (b"\xe8\x12", "mov   a,#$12", 0x0001)


@pytest.mark.parametrize("data", [b"\xe8\x12", bytearray(b"\xe8\x12\x00"),
                                  memoryview(b"\xe8\x12"), memoryview(b"\x00\xe8\x12")[1:]],
                         ids=["bytes", "bytearray", "memoryview", "memoryview slice"])
def test_decode_takes_any_bytes_like_object(data):
    assert ondrix.decode(data, 0x0400).bytes == b"\xe8\x12"


def test_records_are_values():
    instruction = ondrix.decode(b"\xe8\x12", 0x0400)
    assert repr(instruction) == "<Instruction 0400: mov   a,#$12>"
    assert ondrix.decode(bytearray(b"\xe8\x12\xff"), 0x0400) == instruction
    assert ondrix.decode(b"\xe8\x12", 0x0401) != instruction
    assert ondrix.decode(b"\xe8\x13", 0x0400) != instruction
    assert ondrix.decode(b"\x01", 0x0400) != ondrix.decode_image(image_with({0x0400: b"\x01"}),
                                                                 0x0400)
    assert len({instruction, ondrix.decode(b"\xe8\x12", 0x0400)}) == 1
    assert instruction != "mov   a,#$12" and instruction.operands[0] != "a"
    # mov a,$12: the same register, another operand.
    direct = ondrix.decode(b"\xe4\x12", 0x0400).operands
    assert direct[0] == instruction.operands[0] and direct[1] != instruction.operands[1]
    assert repr(instruction.operands[1]) == "<Operand immediate value=0x12>"
    assert (repr(ondrix.decode(b"\x6a\x34\xb2", 0).operands[1])
            == "<Operand memory_bit value=0x1234 bit=5 inverted>")
    with pytest.raises(AttributeError):
        instruction.address = 0
    with pytest.raises(AttributeError):
        instruction.operands[0].value = 1
    with pytest.raises(TypeError):
        ondrix.Instruction()


# ----------------------------------------------------------------------------------------------
# The enums

ENUMS = [
    (ondrix.OperandKind, ["cpu_register", "immediate", "direct_page", "absolute", "memory_bit",
                          "relative", "page_offset", "table_index"]),
    (ondrix.Register, ["a", "x", "y", "ya", "sp", "psw", "c"]),
    (ondrix.Index, ["x", "y"]),
    (ondrix.Indirection, ["indirect", "indexed_indirect", "indirect_indexed"]),
    (ondrix.FlowClass, ["falls_through", "conditional_branch", "always_branch", "jump",
                        "indirect_jump", "call", "page_call", "table_call", "software_break",
                        "subroutine_return", "halt"]),
]


@pytest.mark.parametrize("enum_class, names", ENUMS, ids=[e[0].__name__ for e in ENUMS])
def test_enum_members_are_their_names(enum_class, names):
    assert issubclass(enum_class, enum.Enum) and issubclass(enum_class, str)
    assert enum_class.__module__ == "ondrix"
    assert [member.name for member in enum_class] == names
    assert all(member == member.name and enum_class(member.name) is member
               for member in enum_class)


def test_record_gives_enum_members_and_none():
    call = ondrix.decode(b"\x3f\x00\x05", 0x0400)
    assert call.flow is ondrix.FlowClass.call and call.flow == "call"
    immediate = ondrix.decode(b"\xe8\x12", 0x0400).operands[1]
    assert immediate.kind is ondrix.OperandKind.immediate
    assert (immediate.cpu_register, immediate.index, immediate.indirection) == (None, None, None)
    indexed = ondrix.decode(b"\x07\x12", 0x0400).operands[1]
    assert (indexed.index, indexed.indirection) == (ondrix.Index.x,
                                                    ondrix.Indirection.indexed_indirect)


# ----------------------------------------------------------------------------------------------
# The listing

def test_listing_of_every_opcode():
    image = image_with({0x0400: ALL_OPCODES})
    stop = 0x0400 + len(ALL_OPCODES)
    assert ondrix.listing(image, 0x0400, stop) == ALL_OPCODES_LISTING
    bare = ondrix.listing(image, 0x0400, stop, address_column=False, byte_column=False)
    assert bare == "".join(text + "\r\n" for _, _, text in fixture_lines())


def test_asar_source_of_every_opcode():
    # As the program loads it: the filler ff around the code.
    image = bytearray(b"\xff" * 0x10000)
    image[0x0400 : 0x0400 + len(ALL_OPCODES)] = ALL_OPCODES
    source = ondrix.listing(bytes(image), 0x0400, 0x0400 + len(ALL_OPCODES), asar=True)
    assert source == (FIXTURES / "all_opcodes.asm").read_bytes().decode("ascii")


# pokes, pc, stop, settings, the listing
LISTINGS = [
    ({0x0400: b"\x10\xfe"}, 0x0400, 0x0402, dict(branch_targets=False),
     "0400: 10 fe     bpl   $fe\r\n"),
    ({0x0400: b"\x8f\x4c\xf2"}, 0x0400, 0x0403, dict(register_comment=True),
     "0400: 8f 4c f2  mov   $f2,#$4c      ; dspaddr, kon\r\n"),
    ({0x0400: b"\xe8\x12"}, 0x0400, 0x0402, dict(address_column=False),
     "e8 12     mov   a,#$12\r\n"),
    ({0x0400: b"\xe8\x12"}, 0x0400, 0x0402, dict(byte_column=False), "0400: mov   a,#$12\r\n"),
    # A branch to itself refers to its own line, which gets a label.
    ({0x0400: b"\x2f\xfe"}, 0x0400, 0x0402, dict(labels=True),
     "loc_0400:  ; 0400\r\n0400: 2f fe     bra   loc_0400\r\n"),
    # The stop rule: at least the line at pc; an instruction across the stop is listed whole.
    ({}, 0x0400, 0x0402, {}, "0400: 00        nop\r\n0401: 00        nop\r\n"),
    ({}, 0x0400, 0x0100, {}, "0400: 00        nop\r\n"),
    ({0x0400: b"\xe8\x12"}, 0x0400, 0x0401, {}, "0400: e8 12     mov   a,#$12\r\n"),
    # A stop of 0000 is the top of memory; the line that reaches it ends the listing, and takes
    # its operand from 0000.
    ({}, 0xFFFE, 0x0000, {}, "fffe: 00        nop\r\nffff: 00        nop\r\n"),
    ({0xFFFF: b"\xe8", 0x0000: b"\x12"}, 0xFFFF, 0x0000, {}, "ffff: e8 12     mov   a,#$12\r\n"),
]


@pytest.mark.parametrize("pokes, pc, stop, settings, expected", LISTINGS,
                         ids=lambda v: None)
def test_listing(pokes, pc, stop, settings, expected):
    assert ondrix.listing(image_with(pokes), pc, stop, **settings) == expected


def test_listing_defaults_to_the_whole_image():
    lines = ondrix.listing(bytearray(0x10000)).split("\r\n")
    assert (len(lines), lines[0], lines[-2], lines[-1]) == (
        0x10001, "0000: 00        nop", "ffff: 00        nop", "")


# 0400 calls 0407 and branches back; 0405 and 0408 on are never reached.
FLOW_PROGRAM = image_with({0x0400: b"\x3f\x07\x04\x2f\xfb\x12\x34\x6f"})


def test_listing_follows_the_program_from_entries():
    assert ondrix.listing(FLOW_PROGRAM, 0x0400, 0x0412, entries=[0x0400]) == (
        "0400: 3f 07 04  call  $0407\r\n"
        "0403: 2f fb     bra   $0400\r\n"
        "0405:           db    $12,$34\r\n"
        "0407: 6f        ret\r\n"
        "0408:           db    $00,$00,$00,$00,$00,$00,$00,$00\r\n"
        "0410:           db    $00,$00\r\n")
    assert ondrix.listing(FLOW_PROGRAM, 0x0403, 0x0407, entries=iter([0x0400]),
                          address_column=False, byte_column=False) == (
        "bra   $0400\r\ndb    $12,$34\r\n")
    # Followed from nowhere, nothing is code.
    assert ondrix.listing(FLOW_PROGRAM, 0x0400, 0x0402, entries=()) == (
        "0400:           db    $3f,$07\r\n")


def test_instruction_starts():
    assert ondrix.instruction_starts(FLOW_PROGRAM, [0x0400]) == {0x0400, 0x0403, 0x0407}
    assert ondrix.instruction_starts(FLOW_PROGRAM, []) == set()
    # tcall 0 goes through the vector word at ffde, here 0600, and returns to 0401; the other
    # entry, 0700, runs into 0701.
    program = image_with({0x0400: b"\x01\x6f", 0x0600: b"\x6f", 0x0700: b"\x00\x6f",
                          0xFFDE: b"\x00\x06"})
    assert ondrix.instruction_starts(program, (a for a in (0x0400, 0x0700))) == {
        0x0400, 0x0401, 0x0600, 0x0700, 0x0701}


# ----------------------------------------------------------------------------------------------
# Bad arguments

IMAGE = bytes(0x10000)

ERRORS = [
    (lambda: ondrix.decode(b"", 0x0400), ValueError, "end before the instruction"),
    (lambda: ondrix.decode(b"\x3f\x00", 0x0400), ValueError,
     "opcode 3f takes 3 bytes, 2 given"),
    (lambda: ondrix.decode(b"\x00", -1), ValueError, "address must be .* 0x0000 to 0xffff"),
    (lambda: ondrix.decode(b"\x00", 0x10000), ValueError, "not 65536"),
    (lambda: ondrix.decode(b"\x00", 2**100), ValueError, "address must be"),
    (lambda: ondrix.decode(b"\x00", -2**100), ValueError, "address must be"),
    (lambda: ondrix.decode(b"\x00", 1.0), TypeError, "address must be an int.*'float'"),
    (lambda: ondrix.decode(b"\x00", "0400"), TypeError, "'str'"),
    (lambda: ondrix.decode("e8 12", 0x0400), TypeError, "data must be .*bytes-like.*'str'"),
    (lambda: ondrix.decode(memoryview(b"\xe8\x00\x12")[::2], 0), TypeError, "contiguous"),
    (lambda: ondrix.decode(None, 0), TypeError, "'NoneType'"),
    (lambda: ondrix.decode_image(bytes(0xFFFF), 0), ValueError, "65536 bytes, not 65535"),
    (lambda: ondrix.decode_image(bytes(0x10001), 0), ValueError, "not 65537"),
    (lambda: ondrix.decode_image(IMAGE, 0x10000), ValueError, "address must be"),
    (lambda: ondrix.decode_image([0] * 0x10000, 0), TypeError, "image must be .*'list'"),
    (lambda: ondrix.listing(bytes(100)), ValueError, "exactly 65536 bytes"),
    (lambda: ondrix.listing(IMAGE, 0x10000), ValueError, "pc must be"),
    (lambda: ondrix.listing(IMAGE, 0, -1), ValueError, "stop must be"),
    (lambda: ondrix.listing(IMAGE, entries=[0x0400, 0x10000]), ValueError, "each entry must be"),
    (lambda: ondrix.listing(IMAGE, entries=["0400"]), TypeError, "each entry must be an int"),
    (lambda: ondrix.listing(IMAGE, entries=0x0400), TypeError, "entries must be an iterable"),
    (lambda: ondrix.listing(IMAGE, 0, 0, False), TypeError, ""),
    (lambda: ondrix.listing(IMAGE, relative=False), TypeError, ""),
    (lambda: ondrix.listing(IMAGE, address_column="no"), TypeError, ""),
    (lambda: ondrix.instruction_starts(bytes(10), [0]), ValueError, "exactly 65536 bytes"),
    (lambda: ondrix.instruction_starts(IMAGE, None), TypeError, "entries must be an iterable"),
    (lambda: ondrix.instruction_starts(IMAGE, [-1]), ValueError, "each entry must be"),
]


@pytest.mark.parametrize("call, error, message", ERRORS, ids=lambda v: None)
def test_bad_arguments_raise(call, error, message):
    with pytest.raises(error, match=message):
        call()
