"""The package's ctypes view of dorva.h held to the header: the sizes and
member offsets of the binding structures and the facts, and every
constant the package names."""

import ctypes
import re

from dorva import _abi
from conftest import SOURCE

HEADER = (SOURCE / "include" / "dorva" / "dorva.h").read_text(encoding="utf-8")
DEFINES = {m[1]: int(m[2]) for m in re.finditer(r"#define (DORVA_\w+) \(?(-?\d+)u?\)?", HEADER)}
P = ctypes.sizeof(ctypes.c_void_p)


def test_structures_have_the_headers_layout():
    # The members in the header's order, each one pointer wide after an
    # `unsigned version` padded to a pointer.
    assert ctypes.sizeof(_abi.ThreadRecords) == 9 * P
    assert ctypes.sizeof(_abi.ThreadRecordsV2) == 11 * P
    assert ctypes.sizeof(_abi.HostV2) == 12 * P
    offsets = {name: getattr(_abi.HostV2, name).offset for name, _ in _abi.HostV2._fields_}
    assert offsets == {
        "version": 0,
        "context": P,
        "thread_records": 2 * P,
        "clear_record": 3 * P,
        "get_by_key": 4 * P,
        "add_record": 5 * P,
        "queue_buffer": 6 * P,
        "queue": 7 * P,
        "add_row": 8 * P,
        "varcptgen": 9 * P,
        "o_sldmsp": 10 * P,
        "facts": 11 * P,
    }
    assert ctypes.sizeof(_abi.CallFacts) == 48
    assert {name: getattr(_abi.CallFacts, name).offset for name, _ in _abi.CallFacts._fields_} == {
        "interest": 0,
        "installment": 8,
        "capital": 16,
        "insurance": 24,
        "size": 32,
        "fch_fnl_int": 36,
        "due": 40,
        "interest_method": 41,
        "interest_generated": 42,
        "installment_bounded": 43,
        "capital_concept": 44,
        "insurance_outcome": 45,
        "write_backs": 46,
        "reserved": 47,
    }


def Uncommented(text):
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def test_members_are_in_the_headers_order():
    body = Uncommented(HEADER[HEADER.index("typedef struct dorva_host_v2") : HEADER.index("} dorva_host_v2;")])
    members = [m[0] or m[1] for m in re.findall(r"\(DORVA_CALL\* (\w+)\)|^\s+[\w ]+?\*? (\w+);", body, re.M)]
    assert members == [name for name, _ in _abi.HostV2._fields_]
    body = Uncommented(HEADER[HEADER.index("typedef struct dorva_call_facts") : HEADER.index("} dorva_call_facts;")])
    members = re.findall(r"^\s+(?:double|unsigned char|unsigned) (\w+)", body, re.M)
    assert members == [name for name, _ in _abi.CallFacts._fields_]


def test_constants_are_the_headers():
    assert DEFINES["DORVA_HOST_VERSION_1"] == _abi.HOST_VERSION_1
    assert DEFINES["DORVA_HOST_VERSION_2"] == _abi.HOST_VERSION_2
    assert DEFINES["DORVA_OK"] == _abi.OK
    for name in ("NULL_HOST", "VERSION", "MISSING_FUNCTION", "MISSING_BUFFER"):
        assert DEFINES[f"DORVA_ERR_{name}"] == getattr(_abi, f"ERR_{name}")
        assert getattr(_abi, f"ERR_{name}") in _abi.ERRORS
    tables = {"INTEREST": _abi.INTEREST_METHODS, "CAPITAL": _abi.CAPITAL_CONCEPTS, "INSURANCE": _abi.INSURANCE_OUTCOMES}
    for prefix, table in tables.items():
        header = {v: k for k, v in DEFINES.items() if k.startswith(f"DORVA_{prefix}_")}
        assert set(header) == set(table), prefix
        for value, name in header.items():
            suffix = name[len(f"DORVA_{prefix}_") :]
            # The package's names are the header's, lower-cased; the capital
            # concepts keep the field's own spelling ("K", "KN").
            expected = suffix if prefix == "CAPITAL" and suffix != "NONE" else suffix.lower()
            assert table[value] == expected, name
    assert DEFINES["DORVA_WROTE_F_ULT_INT"] == _abi.WROTE_F_ULT_INT
    assert DEFINES["DORVA_WROTE_PER_I"] == _abi.WROTE_PER_I
