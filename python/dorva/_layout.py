"""The record layout of include/dorva/layout.h, field by field, and the
sizes of the buffers. The package's one copy of it; tests/test_layout.py
holds it to the header."""

REAL = "real"  # IEEE 754 double, 8 bytes, little-endian
WHOLE = "whole"  # signed 32-bit integer, 4 bytes, little-endian
DATE = "date"  # day, month, year (16 bits, little-endian); zeros: no date
TEXT = "text"  # characters up to the first NUL, at most width - 1 stored

WIDTHS = {REAL: 8, WHOLE: 4, DATE: 4}

MSP_SIZE = 192
CMP_SIZE = 112
CPR_SIZE = 216
TNM_SIZE = 64
CPT_SIZE = 5
RRU_SIZE = 1500
TAB_ROW_SIZE = 21
TAB_CPTO, TAB_CPTO_WIDTH = 0, 5
TAB_VALOR = 13

# name: (offset, encoding, width)
MSP_FIELDS = {
    "EMPLEADO": (0, TEXT, 21),
    "Prestamo": (21, TEXT, 57),
    "F_Prestamo": (78, DATE, 4),
    "Vlr_Prestamo": (82, REAL, 8),
    "Amortizacion": (110, WHOLE, 4),
    "Pag_Interes": (127, TEXT, 2),
    "I": (129, REAL, 8),
    "Per_I": (145, WHOLE, 4),
    "F_Ult_Dscto": (157, DATE, 4),
    "F_Ult_Int": (161, DATE, 4),
    "Cuota": (167, REAL, 8),
    "Tasa_Seg": (175, REAL, 8),
    "Tp_Ano": (185, TEXT, 2),
}
CMP_FIELDS = {
    "Cpto_K": (36, TEXT, 10),
    "Cpto_I": (46, TEXT, 5),
    "Vlr_I_Exc": (51, REAL, 8),
    "Cpto_S": (69, TEXT, 13),
    "Vlr_Min_Seg": (82, REAL, 8),
    "Cpto_KN": (96, TEXT, 10),
}
CPR_FIELDS = {
    "F_Ini": (203, DATE, 4),
    "F_Fin": (207, DATE, 4),
}
TNM_FIELDS = {
    "div_seg": (36, REAL, 8),
    "fac_seg": (44, REAL, 8),
    "dias_p": (52, REAL, 8),
}
CPT_FIELDS = {
    "Codigo": (0, TEXT, 5),
}
