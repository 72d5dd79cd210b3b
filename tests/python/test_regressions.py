"""Behaviours of the module that no other test pinned: label lines of one listing after another,
the opcode in an error message, the operand's repr and comparison, and an entry at 0000."""

import pytest

import ondrix


def image_with(pokes):
    """A zeroed 64 KB image holding each {address: bytes} of pokes."""
    image = bytearray(0x10000)
    for address, data in pokes.items():
        image[address : address + len(data)] = data
    return bytes(image)


def test_each_listing_counts_its_own_references():
    # jmp $0000 at 0000, 0003, ... fffc: 65535 // 3 = 21845 of them, four named and 21841 more.
    full = ondrix.listing(b"\x5f\x00\x00" * 21845 + b"\x5f", labels=True)
    assert full.startswith("loc_0000:  ; 0000, 0003, 0006, 0009 and 21841 more\r\n")
    small = image_with({0x0000: b"\x5f\x00\x00"})
    assert ondrix.listing(small, 0x0000, 0x0003, labels=True) == (
        "loc_0000:  ; 0000\r\n"
        "0000: 5f 00 00  jmp   loc_0000\r\n")


def test_error_names_the_opcode_in_two_digits():
    with pytest.raises(ValueError, match="opcode 05 takes 3 bytes, 1 given"):
        ondrix.decode(b"\x05", 0x0400)


def test_operand_repr_writes_a_small_value_as_it_is():
    assert repr(ondrix.decode(b"\xe8\x05", 0x0400).operands[1]) == (
        "<Operand immediate value=0x5>")


def test_operands_differing_only_in_their_index_differ():
    # mov a,$1234+x; mov a,$1234+y; mov a,$1234
    by_x, by_y, plain = (ondrix.decode(bytes([opcode, 0x34, 0x12]), 0x0400).operands[1]
                         for opcode in (0xF5, 0xF6, 0xE5))
    assert (by_x.value, by_y.value, plain.value) == (0x1234, 0x1234, 0x1234)
    assert by_x != by_y and by_x != plain and by_y != plain


def test_an_entry_at_0000_is_followed():
    # nop at 0000, ret at 0001.
    assert ondrix.instruction_starts(image_with({0x0000: b"\x00\x6f"}), [0x0000]) == {
        0x0000, 0x0001}
