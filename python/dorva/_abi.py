"""The C interface of include/dorva/dorva.h in ctypes: the binding of
version 2, the calling thread's records, the facts of a call, and the
library's entry points. Callbacks use the C calling convention (CFUNCTYPE),
which DORVA_CALL names on every platform."""

import ctypes
from ctypes import CFUNCTYPE, POINTER, Structure, c_double, c_int, c_size_t, c_ubyte, c_uint, c_void_p

HOST_VERSION_1 = 1
HOST_VERSION_2 = 2

OK = 0
ERR_NULL_HOST = -1
ERR_VERSION = -2
ERR_MISSING_FUNCTION = -3
ERR_MISSING_BUFFER = -4
ERR_REENTERED = -5
ERRORS = {
    ERR_NULL_HOST: "no binding",
    ERR_VERSION: "a binding version the library does not accept",
    ERR_MISSING_FUNCTION: "a required function of the binding is missing",
    ERR_MISSING_BUFFER: "the binding has no queue buffer",
    ERR_REENTERED: "DORVA was called from add_row on the shared queue",
}

INTEREST_METHODS = {0: "none", 1: "by_days", 2: "normal"}
CAPITAL_CONCEPTS = {0: "none", 1: "K", 2: "KN"}
INSURANCE_OUTCOMES = {
    0: "not_run",
    1: "no_concept",
    2: "no_rate",
    3: "not_found",
    4: "below_minimum",
    5: "no_balance",
    6: "not_positive",
    7: "posted",
}
WROTE_F_ULT_INT = 1
WROTE_PER_I = 2


class ThreadRecords(Structure):
    _fields_ = [
        ("msp", c_void_p),
        ("cmp", c_void_p),
        ("cpr", c_void_p),
        ("tnm", c_void_p),
        ("cpt", c_void_p),
        ("rru", c_void_p),
        ("cpt_file", c_void_p),
        ("cpt_key", c_void_p),
        ("rru_file", c_void_p),
    ]


class ThreadRecordsV2(Structure):
    _fields_ = [("records", ThreadRecords), ("queue_buffer", c_void_p), ("queue", c_void_p)]


class CallFacts(Structure):
    _fields_ = [
        ("interest", c_double),
        ("installment", c_double),
        ("capital", c_double),
        ("insurance", c_double),
        ("size", c_uint),
        ("fch_fnl_int", c_ubyte * 4),
        ("due", c_ubyte),
        ("interest_method", c_ubyte),
        ("interest_generated", c_ubyte),
        ("installment_bounded", c_ubyte),
        ("capital_concept", c_ubyte),
        ("insurance_outcome", c_ubyte),
        ("write_backs", c_ubyte),
        ("reserved", c_ubyte),
    ]


# Every pointer a callback returns is a plain address (c_void_p): ctypes
# would free a returned c_char_p's bytes before the module reads them.
THREAD_RECORDS = CFUNCTYPE(c_void_p, c_void_p)
CLEAR_RECORD = CFUNCTYPE(None, c_void_p, c_void_p)
GET_BY_KEY = CFUNCTYPE(c_void_p, c_void_p, c_void_p, c_void_p)
ADD_RECORD = CFUNCTYPE(None, c_void_p, c_void_p)
ADD_ROW = CFUNCTYPE(None, c_void_p, c_void_p)
VARCPTGEN = CFUNCTYPE(c_void_p, c_void_p, c_void_p, c_void_p, c_void_p, c_void_p, c_ubyte, POINTER(c_size_t))
O_SLDMSP = CFUNCTYPE(c_double, c_void_p, c_void_p, c_void_p, c_ubyte, c_ubyte, c_ubyte)
FACTS = CFUNCTYPE(None, c_void_p, POINTER(CallFacts))


class HostV2(Structure):
    _fields_ = [
        ("version", c_uint),
        ("context", c_void_p),
        ("thread_records", THREAD_RECORDS),
        ("clear_record", CLEAR_RECORD),
        ("get_by_key", GET_BY_KEY),
        ("add_record", ADD_RECORD),
        ("queue_buffer", c_void_p),
        ("queue", c_void_p),
        ("add_row", ADD_ROW),
        ("varcptgen", VARCPTGEN),
        ("o_sldmsp", O_SLDMSP),
        ("facts", FACTS),
    ]


class Library:
    """The entry points of one loaded library."""

    def __init__(self, path):
        self.path = str(path)
        self.dll = ctypes.CDLL(self.path)
        d = self.dll
        d.dorva_set_host_v2.argtypes = [POINTER(HostV2)]
        d.dorva_set_host_v2.restype = c_int
        d.dorva_clear_host.argtypes = []
        d.dorva_clear_host.restype = None
        d.dorva_last_error.argtypes = []
        d.dorva_last_error.restype = c_int
        # Not in older libraries: None there.
        self._last_error_text = getattr(d, "dorva_last_error_text", None)
        if self._last_error_text is not None:
            self._last_error_text.argtypes = []
            self._last_error_text.restype = ctypes.c_char_p
        d.dorva_version.argtypes = []
        d.dorva_version.restype = ctypes.c_char_p
        d.dorva_host_versions.argtypes = []
        d.dorva_host_versions.restype = c_uint
        d.DORVA.argtypes = []
        d.DORVA.restype = None

    def version(self):
        return self.dll.dorva_version().decode("ascii")

    def host_versions(self):
        return self.dll.dorva_host_versions()

    def set_host_v2(self, binding):
        return self.dll.dorva_set_host_v2(ctypes.byref(binding))

    def last_error_text(self):
        """The library's sentence for its last error, or None."""
        if self._last_error_text is None:
            return None
        return self._last_error_text().decode("ascii", "replace")

    def clear_host(self):
        self.dll.dorva_clear_host()

    def settle(self):
        self.dll.DORVA()
