"""dorva: a payroll host in pure Python over the loan-deduction library's C
interface (ctypes, binding version 2), for hosts and test benches.

    import dorva
    host = dorva.Host("build/release/libdorva.so")
    settlement = host.settle(msp={...}, cmp={...})

See Host, and docs/host-integration.md for the contract it follows."""

from .host import CallbackError, DorvaError, Facts, Host, RegistrationError, Settlement, date
from .records import RawDate, Record

__all__ = [
    "CallbackError",
    "DorvaError",
    "Facts",
    "Host",
    "RawDate",
    "Record",
    "RegistrationError",
    "Settlement",
    "date",
]
