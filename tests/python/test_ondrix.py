"""The Python module ondrix: the record, decoding, the listing, the flow analysis and the
arguments it refuses."""

import enum
import keyword
import pathlib
import re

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


def asar_texts():
    """The text of each instruction line of the hand-written asar source, by address, with the
    addresses in place of its labels, a name with its offset by the address it stands for: a
    record's text has no labels."""
    lines = (FIXTURES / "all_opcodes.asm").read_bytes().decode("ascii").split("\r\n")[4:-1]

    def address_of(name):
        return "$%04x" % (int(name[1], 16) + int(name[2] or "0"))

    texts = [re.sub(r"loc_([0-9a-f]{4})(?:\+([1-9]))?", address_of, line[4:]) for line in lines
             if line.startswith("    ")]
    addresses = [address for address, _, _ in fixture_lines()]
    assert len(texts) == len(addresses)
    return dict(zip(addresses, texts))


ASAR_TEXTS = asar_texts()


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
    assert instruction.text == text and instruction.text_in("listing") == text
    assert instruction.mnemonic == text.split(" ")[0]
    assert instruction.text_in("asar") == ASAR_TEXTS[address]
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


# bytes, the listing's mnemonic, the datasheet's, the first operand's bit
MNEMONICS = [
    ("02 12", "set0", "set1", 0),
    ("e2 12", "set7", "set1", 7),
    ("12 12", "clr0", "clr1", 0),
    ("32 12", "clr1", "clr1", 1),
    ("03 12 05", "bbs0", "bbs", 0),
    ("a3 12 05", "bbs5", "bbs", 5),
    ("13 12 05", "bbc0", "bbc", 0),
    ("f3 12 05", "bbc7", "bbc", 7),
    ("28 12", "and", "and", 0),
    ("08 12", "or", "or", 0),
    ("0e 34 12", "tset1", "tset1", 0),
    ("e1", "tcall", "tcall", 0),
]


@pytest.mark.parametrize("data, mnemonic, name, bit", MNEMONICS, ids=[m[0] for m in MNEMONICS])
def test_mnemonic_as_listed_and_as_named(data, mnemonic, name, bit):
    instruction = ondrix.decode(bytes.fromhex(data), 0x0400)
    assert instruction.mnemonic == mnemonic and type(instruction.mnemonic) is str
    assert instruction.mnemonic_id is ondrix.Mnemonic(name)
    assert instruction.operands[0].bit == bit


# bytes, the listing's text, asar's
TEXTS = [
    ("0d", "push  psw", "push  p"),
    ("af", "mov   (x)+,a", "mov   (x+),a"),
    ("0e 34 12", "tset1 $1234", "tset  $1234,a"),
    ("4e 34 12", "tclr1 $1234", "tclr  $1234,a"),
    ("2a 34 b2", "or1   c,!($1234,5)", "or1   c,!$1234.5"),
    ("10 fe", "bpl   $0400", "bpl   $0400"),
    ("6f", "ret", "ret"),
]


@pytest.mark.parametrize("data, listing, asar", TEXTS, ids=[t[0] for t in TEXTS])
def test_text_in_each_syntax(data, listing, asar):
    instruction = ondrix.decode(bytes.fromhex(data), 0x0400)
    assert (instruction.text_in("listing"), instruction.text_in("asar")) == (listing, asar)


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
    (ondrix.ReferenceKind, ["data", "location", "subroutine"]),
    # The datasheet's 66 mnemonics, one for each bit instruction's eight.
    (ondrix.Mnemonic, """adc addw and and1 asl bbc bbs bcc bcs beq bmi bne bpl bra brk bvc bvs
                         call cbne clr1 clrc clrp clrv cmp cmpw daa das dbnz dec decw di div ei
                         eor eor1 inc incw jmp lsr mov mov1 movw mul nop not1 notc or or1 pcall
                         pop push ret reti rol ror sbc set1 setc setp sleep stop subw tcall tclr1
                         tset1 xcn""".split()),
]


@pytest.mark.parametrize("enum_class, names", ENUMS, ids=[e[0].__name__ for e in ENUMS])
def test_enum_members_are_their_names(enum_class, names):
    assert issubclass(enum_class, enum.Enum) and issubclass(enum_class, str)
    assert enum_class.__module__ == "ondrix"
    assert [member.value for member in enum_class] == names
    # A member is its name; a Python keyword's member takes an underscore, as in C++.
    assert all(member == member.value and enum_class(member.value) is member and
               member.name == (member.value + "_" if keyword.iskeyword(member.value)
                               else member.value)
               for member in enum_class)


def test_keyword_mnemonics():
    assert ondrix.Mnemonic.and_ == "and" and ondrix.Mnemonic("or") is ondrix.Mnemonic.or_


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
# References and names

# tcall 0 and brk read the vector word at ffde, here 0600, from an image.
VECTORS = image_with({0x0400: b"\x01\x0f", 0xFFDE: b"\x00\x06"})

# the record, what it refers to as (kind, address) or None
REFERENCES = [
    ("call", ondrix.decode(b"\x3f\x00\x05", 0x0400), ("subroutine", 0x0500)),
    ("pcall", ondrix.decode(b"\x4f\x20", 0x0400), ("subroutine", 0xFF20)),
    ("tcall", ondrix.decode_image(VECTORS, 0x0400), ("subroutine", 0x0600)),
    ("brk", ondrix.decode_image(VECTORS, 0x0401), ("subroutine", 0x0600)),
    ("bra", ondrix.decode(b"\x2f\xfe", 0x0400), ("location", 0x0400)),
    ("bbs", ondrix.decode(b"\x03\x12\x05", 0x0400), ("location", 0x0408)),
    ("jmp", ondrix.decode(b"\x5f\x00\x06", 0x0400), ("location", 0x0600)),
    ("mov a,!abs", ondrix.decode(b"\xe5\x34\x12", 0x0400), ("data", 0x1234)),
    ("tset1", ondrix.decode(b"\x0e\x34\x12", 0x0400), ("data", 0x1234)),
    # Decoded from bytes alone, tcall has no target to refer to.
    ("tcall from bytes", ondrix.decode(b"\x01", 0x0400), None),
    ("immediate", ondrix.decode(b"\xe8\x12", 0x0400), None),
    ("direct page", ondrix.decode(b"\xe4\x12", 0x0400), None),
    ("memory bit", ondrix.decode(b"\x4a\x34\xb2", 0x0400), ("data", 0x1234)),
    ("ret", ondrix.decode(b"\x6f", 0x0400), None),
]


@pytest.mark.parametrize("instruction, expected", [r[1:] for r in REFERENCES],
                         ids=[r[0] for r in REFERENCES])
def test_reference_of(instruction, expected):
    reference = ondrix.reference_of(instruction)
    if expected is None:
        assert reference is None
    else:
        assert (reference.kind, reference.address) == expected
        assert reference.kind is ondrix.ReferenceKind(expected[0])
        assert reference == ondrix.reference_of(instruction) and len({reference, reference}) == 1


def test_reference_repr():
    call = ondrix.reference_of(ondrix.decode(b"\x3f\x00\x05", 0x0400))
    assert repr(call) == "<Reference subroutine 0500>"


NAMES = [
    (ondrix.mnemonic_name, ondrix.Mnemonic.and_, "and"),
    (ondrix.mnemonic_name, ondrix.Mnemonic.set1, "set1"),
    (ondrix.mnemonic_name, ondrix.decode(b"\xf3\x12\x05", 0).mnemonic_id, "bbc"),
    (ondrix.register_name, ondrix.Register.psw, "psw"),
    (ondrix.register_name, ondrix.decode(b"\xba\x12", 0).operands[0].cpu_register, "ya"),
    (ondrix.register_name, None, None),
    # Their values name them as well.
    (ondrix.mnemonic_name, "and", "and"),
    (ondrix.mnemonic_name, "set1", "set1"),
    (ondrix.register_name, "a", "a"),
    (ondrix.register_name, "psw", "psw"),
    # A refusal's text is the listing's comment line's.
    (ondrix.refusal_text, ondrix.Refusal.index_not_bounded, "index not bounded"),
    (ondrix.refusal_text, "table_not_loaded", "table outside the loaded bytes"),
    (ondrix.io_register_name, 0x00F0, "test"),
    (ondrix.io_register_name, 0x00F2, "dspaddr"),
    (ondrix.io_register_name, 0x00FF, "t2out"),
    (ondrix.io_register_name, 0x00EF, None),
    (ondrix.io_register_name, 0x01F2, None),
    (ondrix.dsp_register_name, 0x4C, "kon"),
    # The eighth bit selects a read-only mirror of the same register.
    (ondrix.dsp_register_name, 0xCC, "kon"),
    # Voice 0's 0a and 0b are not registers.
    (ondrix.dsp_register_name, 0x0A, None),
]


@pytest.mark.parametrize("function, argument, name", NAMES, ids=lambda v: None)
def test_names(function, argument, name):
    assert function(argument) == name


# ----------------------------------------------------------------------------------------------
# Iterating over instructions


def listed(instructions):
    return [(i.address, i.text) for i in instructions]


# data, address, keywords, (address, text) of each instruction
DISASSEMBLIES = [
    # The buffer's end cuts call short: the iteration ends before it, without an error.
    (b"\x00\xe8\x12\x3f\x00", 0x0400, {}, [(0x0400, "nop"), (0x0401, "mov   a,#$12")]),
    (b"\x00\xe8\x12\x6f", 0x0400, dict(count=2), [(0x0400, "nop"), (0x0401, "mov   a,#$12")]),
    (b"\x00\x00", 0x0400, dict(count=0), []),
    (b"", 0x0400, {}, []),
    # The stop rule: at least one; one across the stop is the last.
    (b"\x00\xe8\x12\x6f", 0x0400, dict(stop=0x0402), [(0x0400, "nop"), (0x0401, "mov   a,#$12")]),
    (b"\x00\x00\x00", 0x0400, dict(stop=0x0401), [(0x0400, "nop")]),
    (b"\x00\x00\x00", 0x0400, dict(stop=0x0100), [(0x0400, "nop")]),
    (b"\x00\x00\x00", 0x0400, dict(stop=0x0403, count=1), [(0x0400, "nop")]),
    # A stop of 0 is the top of memory, as in the listing: here the buffer's end comes first.
    (b"\x00\xe8\x12\x00", 0x0400, dict(stop=0),
     [(0x0400, "nop"), (0x0401, "mov   a,#$12"), (0x0403, "nop")]),
    (b"\x00\x00\x00", 0xFFFE, dict(stop=0), [(0xFFFE, "nop"), (0xFFFF, "nop")]),
    # The top of memory ends it, whatever the buffer holds beyond; the last takes its operand
    # from the buffer.
    (b"\x00\x00\x00", 0xFFFE, {}, [(0xFFFE, "nop"), (0xFFFF, "nop")]),
    (b"\x00\x00\x00", 0xFFFE, dict(stop=0x10000), [(0xFFFE, "nop"), (0xFFFF, "nop")]),
    (b"\xe8\x12\x00", 0xFFFF, {}, [(0xFFFF, "mov   a,#$12")]),
]


@pytest.mark.parametrize("data, address, keywords, expected", DISASSEMBLIES, ids=lambda v: None)
def test_disassemble(data, address, keywords, expected):
    assert listed(ondrix.disassemble(data, address, **keywords)) == expected


def test_disassemble_decodes_as_it_is_asked():
    data = bytearray(b"\x00\x00\x12")
    instructions = ondrix.disassemble(data, 0x0400)
    assert iter(instructions) is instructions
    assert listed([next(instructions)]) == [(0x0400, "nop")]
    # Read in place when asked for: mov a,#$12 now follows.
    data[1] = 0xE8
    # The buffer is held while it is read, so it cannot be resized, and let go at the end.
    with pytest.raises(BufferError):
        data.append(0)
    assert listed(instructions) == [(0x0401, "mov   a,#$12")]
    with pytest.raises(StopIteration):
        next(instructions)
    data.append(0)


# ----------------------------------------------------------------------------------------------
# Images


def test_image_decodes_and_disassembles():
    source = bytearray(image_with({0x0400: b"\x01\x3f\x00\x05", 0xFFDE: b"\x00\x06",
                                   0xFFFF: b"\xe8", 0x0000: b"\x12"}))
    image = ondrix.Image(source)
    # Copied once: the source may change after.
    source[0x0400] = 0x00
    assert (len(image), bytes(image)[0x0400], memoryview(image).readonly) == (0x10000, 0x01, True)
    tcall = image.decode(0x0400)
    assert (tcall.text, tcall.target) == ("tcall 0", 0x0600)
    assert image.decode(0xFFFF).bytes == b"\xe8\x12"
    assert listed(image.disassemble(0x0400, stop=0x0402)) == [(0x0400, "tcall 0"),
                                                              (0x0401, "call  $0500")]
    assert listed(image.disassemble(0x0400, count=1)) == [(0x0400, "tcall 0")]
    # Never past the top of memory: the last instruction's operand comes from 0000.
    assert listed(image.disassemble(0xFFFE)) == [(0xFFFE, "nop"), (0xFFFF, "mov   a,#$12")]


def test_a_stop_of_0_is_the_top_of_memory_everywhere():
    # From fff0 to the top of memory; the call at fffe runs past ffff, its high byte from 0000.
    data = bytearray(image_with({0xFFF0: b"\x00" + b"\xe8\x12" * 6 + b"\x00\x3f\x34"}))
    data[0x0000] = 0x12
    image = ondrix.Image(data)
    expected = ([(0xFFF0, "nop")] + [(0xFFF1 + 2 * i, "mov   a,#$12") for i in range(6)] +
                [(0xFFFD, "nop"), (0xFFFE, "call  $1234")])
    assert listed(image.disassemble(0xFFF0, stop=0)) == expected
    assert listed(ondrix.disassemble(bytes(data[0xFFF0:]) + b"\x12", 0xFFF0, stop=0)) == expected
    lines = ondrix.listing(image, 0xFFF0, 0, address_column=False, byte_column=False)
    assert lines.split("\r\n")[:-1] == [text for _, text in expected]


def test_image_in_place_of_bytes():
    image = ondrix.Image(FLOW_PROGRAM)
    assert ondrix.decode_image(image, 0x0400) == ondrix.decode_image(FLOW_PROGRAM, 0x0400)
    for listing in (ondrix.listing, ondrix.Image.listing):
        assert listing(image, 0x0400, 0x0410, entries=[0x0400], labels=True) == ondrix.listing(
            FLOW_PROGRAM, 0x0400, 0x0410, entries=[0x0400], labels=True)
    assert (ondrix.instruction_starts(image, [0x0400]) == image.instruction_starts([0x0400])
            == {0x0400, 0x0403, 0x0407})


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


# mov a,$10 / cmp a,#$03 / bcs to the ret at 0413 / asl a / mov x,a / jmp ($040b+x), the table
# of three handlers (mov a,#n / ret) right after the jump.
TABLE_PROGRAM = image_with({0x0400: bytes.fromhex(
    "e410 6803 b00d 1c 5d 1f0b04 1104 1404 1704 e8006f e8016f e8026f")})


def test_tables():
    (table,) = ondrix.tables(TABLE_PROGRAM, [0x0400])
    assert (table.address, table.entry_count, table.entry_size, table.dispatch) == (
        0x040B, 3, 2, 0x0408)
    assert (table.form, table.readers, table.targets) == (
        "indexed_jump", [0x0408], [0x0411, 0x0414, 0x0417])
    assert ondrix.Image(TABLE_PROGRAM).tables([0x0400])[0].targets == table.targets
    starts = ondrix.instruction_starts(TABLE_PROGRAM, [0x0400], tables=True)
    assert {0x0411, 0x0414, 0x0417} <= starts
    assert not starts & set(range(0x040B, 0x0411))
    assert 0x0411 not in ondrix.instruction_starts(TABLE_PROGRAM, [0x0400])
    assert ondrix.listing(TABLE_PROGRAM, 0x0408, 0x0411, tables=True, entries=[0x0400]) == (
        "0408: 1f 0b 04  jmp   ($040b+x)\r\n040b:           dw    $0411,$0414,$0417\r\n")
    # From pc when no entry is given; the handlers lie outside the range and keep numbers.
    assert ondrix.listing(TABLE_PROGRAM, 0x0400, 0x0411, tables=True, labels=True).endswith(
        "jmp   (dat_040b+x)\r\ndat_040b:  ; 0408\r\n"
        "040b:           dw    $0411,$0414,$0417\r\n")


def test_a_code_range_follows_the_program_from_pc():
    # The range's ret at 0500 reaches nothing else.
    image = image_with({0x0400: b"\xe8\x01\x6f", 0x0500: b"\x6f"})
    assert ondrix.listing(image, 0x0400, 0x0403,
                          info="range { start $0500; end $0500; type code; };") == (
        "0400: e8 01     mov   a,#$01\r\n0402: 6f        ret\r\n")


def sound_dump(tags, chunk=b""):
    """A dump with the header's tags at their offsets ({offset: bytes}), a zeroed image, DSP
    registers and the extended tag chunk after them."""
    header = bytearray(0x100)
    header[0:27] = b"SNES-SPC700 Sound File Data"
    header[0x23] = 26
    for offset, data in tags.items():
        header[offset : offset + len(data)] = data
    return bytes(header) + bytes(0x10000) + bytes(0x100) + chunk


def test_sound_tags_of_the_text_layout():
    tags = ondrix.load_spc(sound_dump(
        {0x2E: b"Song", 0x9E: b"2026-12-24", 0xA9: b"180", 0xAC: b"10000"})).tags
    assert (tags["song"], tags["dumped"], tags["length"], tags["fade"]) == (
        "Song", "2026-12-24", 180, 10000)


def test_a_damaged_extended_tag_chunk_gives_no_items():
    # One item of type 7, which no item has.
    chunk = b"xid6" + (4).to_bytes(4, "little") + b"\x01\x07\x00\x00"
    assert "xid6" not in ondrix.load_spc(sound_dump({0x2E: b"Song"}, chunk)).tags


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
    (lambda: ondrix.Image(bytes(100)), ValueError, "data must hold exactly 65536 bytes, not 100"),
    (lambda: ondrix.Image("00" * 0x8000), TypeError, "data must be .*bytes-like"),
    (lambda: ondrix.Image(IMAGE).decode(0x10000), ValueError, "address must be"),
    (lambda: ondrix.disassemble("e8 12", 0), TypeError, "data must be .*bytes-like"),
    (lambda: ondrix.disassemble(b"", 0x10000), ValueError, "address must be"),
    (lambda: ondrix.disassemble(b"", 0, count=-1), ValueError, "count must be 0 or more"),
    (lambda: ondrix.disassemble(b"", 0, count=1.0), TypeError, "count must be an int"),
    (lambda: ondrix.disassemble(b"", 0, stop=0x10001), ValueError, "stop must be"),
    (lambda: ondrix.Image(IMAGE).disassemble(0, stop=-1), ValueError, "stop must be"),
    (lambda: ondrix.decode(b"\x00", 0).text_in("intel"), ValueError, "'listing' or 'asar'"),
    (lambda: ondrix.decode(b"\x00", 0).text_in(1), TypeError, "'listing' or 'asar'"),
    (lambda: ondrix.reference_of(b"\x00"), TypeError, ""),
    (lambda: ondrix.mnemonic_name(1), TypeError, "mnemonic must be an ondrix.Mnemonic or its value.*'int'"),
    # The spelling with a bit number is no mnemonic's value, nor is a member's Python name.
    (lambda: ondrix.mnemonic_name("set3"), ValueError, "mnemonic must be an ondrix.Mnemonic.*'set3'"),
    (lambda: ondrix.mnemonic_name("and_"), ValueError, "'and_'"),
    (lambda: ondrix.register_name(""), ValueError, "register must be an ondrix.Register"),
    (lambda: ondrix.register_name(ondrix.Index.x), TypeError, "register must be an ondrix.Register"),
    # The text is no member's value.
    (lambda: ondrix.refusal_text("index not bounded"), ValueError, "reason must be an ondrix.Refusal"),
    (lambda: ondrix.refusal_text(ondrix.Register.a), TypeError, "reason must be an ondrix.Refusal"),
    (lambda: ondrix.io_register_name(0x10000), ValueError, "address must be"),
    (lambda: ondrix.dsp_register_name(0x100), ValueError, "number must be"),
    (lambda: ondrix.dsp_register_name(None), TypeError, "number must be an int"),
]


@pytest.mark.parametrize("call, error, message", ERRORS, ids=lambda v: None)
def test_bad_arguments_raise(call, error, message):
    with pytest.raises(error, match=message):
        call()
