#!/usr/bin/env python3
"""Writes the seed inputs of dorva_fuzz into fuzz/corpus/dorva_fuzz/.

Each seed is an ordinary loan in the input layout that dorva_fuzz.cc
describes, so that the fuzzer starts from records that reach every step
(due control, both interest methods, capital, insurance, trace) rather than
from bytes that mostly hold no date. Run it again after changing the
layout; the seeds are committed.
"""
import os
import struct

MSP_SIZE, CMP_SIZE, CPR_SIZE, TNM_SIZE, CPT_SIZE, TAB_SIZE = 192, 112, 216, 64, 5, 21

# Special-value fields and tags, as dorva_fuzz.cc numbers them.
FIELDS = {"Vlr_Prestamo": 1, "I": 2, "Cuota": 3, "Tasa_Seg": 4, "Vlr_I_Exc": 5,
          "Vlr_Min_Seg": 6, "div_seg": 7, "fac_seg": 8, "dias_p": 9}
SPECIAL = {"nan": 0, "-nan": 1, "inf": 2, "-inf": 3, "max": 4, "-max": 5, "min": 6,
           "denorm": 7, "-0": 8, "1e300": 9, "-1e300": 10, "2^63": 11, "-2^63": 12}

VARIABLES = ["Msp:DebugDORVA", "Msp:CtlPag", "MSP:TpCalcInt", "MSP:DebugInt", "Msp:PerInt", "Seguro"]


def text(buf, off, width, s):
    b = s.encode()
    assert len(b) < width
    buf[off:off + width] = b + bytes(width - len(b))


def real(buf, off, v):
    buf[off:off + 8] = struct.pack("<d", v)


def whole(buf, off, v):
    buf[off:off + 4] = struct.pack("<i", v)


def date(buf, off, ymd):
    if ymd is None:
        buf[off:off + 4] = bytes(4)
    else:
        y, m, d = ymd
        buf[off:off + 4] = bytes([d, m]) + struct.pack("<H", y)


def seed(cuota=50000, vlr=1000000, amort=30, pag="A", rate=24, per_i=0, f_prestamo=(2026, 1, 10),
         f_ult_dscto=(2026, 5, 15), f_ult_int=None, tasa_seg=1.2, tp_ano="J",
         k="K001", i="I001", exc=0, s="S001", min_seg=0, kn="K002",
         f_ini=(2026, 6, 1), f_fin=(2026, 6, 30), dias_p=30, fac_seg=1, div_seg=30,
         cpt="", codes=("K001", "I001", "S001"), variables=None, balances=(400000,),
         specials=(), special_balances=()):
    msp = bytearray(MSP_SIZE)
    text(msp, 0, 21, "E001")
    text(msp, 21, 57, "L-0001")
    date(msp, 78, f_prestamo)
    real(msp, 82, vlr)
    whole(msp, 110, amort)
    text(msp, 127, 2, pag)
    real(msp, 129, rate)
    whole(msp, 145, per_i)
    date(msp, 157, f_ult_dscto)
    date(msp, 161, f_ult_int)
    real(msp, 167, cuota)
    real(msp, 175, tasa_seg)
    text(msp, 185, 7, tp_ano)
    cmp = bytearray(CMP_SIZE)
    text(cmp, 36, 10, k)
    text(cmp, 46, 5, i)
    real(cmp, 51, exc)
    text(cmp, 69, 13, s)
    real(cmp, 82, min_seg)
    text(cmp, 96, 10, kn)
    cpr = bytearray(CPR_SIZE)
    date(cpr, 203, f_ini)
    date(cpr, 207, f_fin)
    tnm = bytearray(TNM_SIZE)
    real(tnm, 36, div_seg)
    real(tnm, 44, fac_seg)
    real(tnm, 52, dias_p)
    cpt_buf = bytearray(CPT_SIZE)
    text(cpt_buf, 0, 5, cpt)
    tab = bytearray(b"\0" * 5 + b"DATAMOD!" + b"\0" * 8)

    out = bytearray()
    out += msp + cmp + cpr + tnm + cpt_buf + tab
    slots = list(specials)[:4]
    for name, value in slots + [(None, None)] * (4 - len(slots)):
        out += bytes([FIELDS[name], SPECIAL[value]]) if name else bytes(2)
    bal = [("raw", b) for b in balances] + [("special", b) for b in special_balances]
    bal = (bal * 4)[:4]
    for kind, v in bal:
        if kind == "raw":
            out += bytes([0]) + struct.pack("<d", v)
        else:
            out += bytes([SPECIAL[v] + 1]) + bytes(8)
    out += bytes([len(codes)])
    for c in codes:
        b = c.encode()
        out += bytes([len(b)]) + b
    values = variables or {}
    for name in VARIABLES:
        b = values.get(name, "").encode()
        out += struct.pack("<H", len(b)) + b
    return bytes(out)


SEEDS = {
    # The documented example: due control on, normal interest, capital and
    # insurance on the loan amount; trace on from the start.
    "normal-interest-traced": seed(variables={"Msp:DebugDORVA": "1", "Msp:CtlPag": "S",
                                              "MSP:TpCalcInt": "N", "MSP:DebugInt": "1"}),
    # Interest by elapsed days for a new loan: F_Ult_Int and Per_I are
    # completed from the loan date and the period (not generated).
    "elapsed-days-new-loan": seed(f_ult_dscto=None, f_ini=(2026, 1, 1), f_fin=(2026, 1, 31), dias_p=31,
                                  variables={"MSP:DebugInt": "1"}),
    # The same loan with Per_I 15: generated, 21 days, on the 360 basis.
    "elapsed-days-360": seed(per_i=15, tp_ano="", f_ini=(2026, 1, 1), f_fin=(2026, 1, 31), dias_p=31,
                             variables={"MSP:DebugInt": "1"}),
    # Period ending 28 February: the February excess days reach 2 March.
    "elapsed-days-february": seed(f_ult_int=(2026, 1, 31), per_i=30, f_ini=(2026, 2, 1), f_fin=(2026, 2, 28),
                                  dias_p=30, variables={"Msp:DebugDORVA": "1", "MSP:DebugInt": "1"}),
    # Mode V with an installment smaller than the interest: negative capital
    # posted under Cpto_KN.
    "mode-v-negative-capital": seed(cuota=5, rate=36, tp_ano="", pag="V", balances=(900,),
                                    variables={"MSP:TpCalcInt": "N"}),
    # Due control on and not due: last deduction 15 January, period of 15
    # paid days ending 31 January.
    "not-due": seed(f_ult_dscto=(2026, 1, 15), f_ini=(2026, 1, 16), f_fin=(2026, 1, 31), dias_p=15,
                    variables={"Msp:CtlPag": "s", "Msp:DebugDORVA": "1"}),
    # Insurance on the balance ("Seguro" s), interest concept blank.
    "insurance-on-balance": seed(i="", tasa_seg=1.25, variables={"Seguro": "s  "}),
    # Codes longer than four characters, trace switch 257 (reads 1).
    "long-codes": seed(k="K0011", s="S0011", kn="K0021", codes=("K001", "S001"),
                       variables={"Msp:DebugDORVA": "257", "MSP:TpCalcInt": "n", "Msp:PerInt": "P"}),
    # Balances that are not finite or out of every range.
    "special-balances": seed(special_balances=("nan", "inf", "-inf", "-max"),
                             variables={"MSP:TpCalcInt": "N", "Seguro": "S"}),
    # Special values in the records: no finite premium (div_seg 0 is raw).
    "special-records": seed(div_seg=0, specials=(("Cuota", "inf"), ("I", "nan"), ("dias_p", "-inf"),
                                                 ("Vlr_I_Exc", "max")),
                            variables={"Msp:DebugDORVA": "1e2", "MSP:DebugInt": " 1.9 "}),
}


def main():
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "dorva_fuzz")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
