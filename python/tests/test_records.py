"""Records by field name: each encoding converted both ways, bad values
refused with the field's name, and the package's layout held to
include/dorva/layout.h."""

import datetime
import re

import pytest

import dorva
from dorva import _layout, records
from conftest import SOURCE


def test_fields_in_their_encodings():
    msp = records.msp()
    msp["EMPLEADO"] = "E1001"
    msp["Cuota"] = 50000
    msp["Per_I"] = -2
    msp["F_Ult_Int"] = datetime.date(2026, 6, 30)
    raw = bytes(msp.raw)
    assert raw[0:6] == b"E1001\0"
    assert raw[167:175] == bytes.fromhex("00000000006ae840")  # 50000.0, little-endian
    assert raw[145:149] == b"\xfe\xff\xff\xff"
    assert raw[161:165] == bytes((30, 6, 0xEA, 0x07))
    assert (msp["EMPLEADO"], msp["Cuota"], msp["Per_I"], msp["F_Ult_Int"]) == (
        "E1001",
        50000.0,
        -2,
        datetime.date(2026, 6, 30),
    )
    msp["F_Ult_Int"] = None
    assert msp["F_Ult_Int"] is None and raw[161:165] != bytes(msp.raw)[161:165]
    msp.raw[161:165] = (0, 13, 0xEA, 0x07)  # month 13: no real date, shown as stored
    assert msp["F_Ult_Int"] == dorva.RawDate(0, 13, 2026)


@pytest.mark.parametrize(
    "field, value, error",
    [
        ("EMPLEADO", "x" * 21, ValueError),  # 21 bytes hold 20 characters
        ("EMPLEADO", 12, TypeError),
        ("EMPLEADO", "a\0b", ValueError),
        ("EMPLEADO", "\u20ac", ValueError),
        ("Cuota", "50000", TypeError),
        ("Per_I", 2**31, ValueError),
        ("Per_I", 1.5, TypeError),
        ("F_Ult_Int", "2026-02-30", ValueError),
        ("F_Ult_Int", 20260630, TypeError),
        ("Nope", 1, KeyError),
    ],
)
def test_bad_values_are_refused_with_the_field(field, value, error):
    msp = records.msp()
    before = bytes(msp.raw)
    with pytest.raises(error, match=field):
        msp[field] = value
    assert bytes(msp.raw) == before


def test_layout_is_that_of_the_header():
    header = (SOURCE / "include" / "dorva" / "layout.h").read_text(encoding="utf-8")
    defines = {m[1]: int(m[2]) for m in re.finditer(r"#define (DORVA_\w+) (\d+)", header)}
    tables = {
        "MSP": _layout.MSP_FIELDS,
        "CMP": _layout.CMP_FIELDS,
        "CPR": _layout.CPR_FIELDS,
        "TNM": _layout.TNM_FIELDS,
        "CPT": _layout.CPT_FIELDS,
    }
    seen = set()
    for prefix, fields in tables.items():
        assert getattr(_layout, f"{prefix}_SIZE") == defines[f"DORVA_{prefix}_SIZE"]
        for name, (offset, encoding, width) in fields.items():
            macro = f"DORVA_{prefix}_{name.upper()}"
            seen.add(macro)
            assert offset == defines[macro], macro
            if encoding == _layout.TEXT:
                assert width == defines[f"{macro}_WIDTH"], macro
            else:
                assert f"{macro}_WIDTH" not in defines and width == _layout.WIDTHS[encoding], macro
    fields_of_header = {
        m for m in defines if re.fullmatch(r"DORVA_(MSP|CMP|CPR|TNM|CPT)_\w+", m) and not re.search(r"_(SIZE|WIDTH)$", m)
    }
    assert seen == fields_of_header
    assert (_layout.RRU_SIZE, _layout.TAB_ROW_SIZE, _layout.TAB_CPTO, _layout.TAB_CPTO_WIDTH, _layout.TAB_VALOR) == (
        defines["DORVA_RRU_SIZE"],
        defines["DORVA_TAB_ROW_SIZE"],
        defines["DORVA_TAB_CPTO"],
        defines["DORVA_TAB_CPTO_WIDTH"],
        defines["DORVA_TAB_VALOR"],
    )
