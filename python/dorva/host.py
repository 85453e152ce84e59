"""Host: a payroll host in Python over the library's C interface. It owns
the record buffers (fields by name), the concept file, the variables and
the balances as plain Python values, registers itself as the binding
(version 2) of the library when it settles, and returns what each call
posted, traced and reported.

Registration is one per process and library: the Host whose settle() runs
is the one registered, and the package keeps it (and so every buffer the
module may reach) alive while it is. Calls are made one at a time in the
process, on the thread that calls settle()."""

from __future__ import annotations

import ctypes
import dataclasses
import datetime
import itertools
import os
import threading
import warnings
import weakref
from collections.abc import Mapping
from typing import Any, Optional, Union

from . import _abi, _layout, records
from .records import DEFAULT_ENCODING, load_date, load_real, load_text, quoted


class DorvaError(Exception):
    """The library could not be used."""


class RegistrationError(DorvaError):
    """The library refused the binding; `code` is its DORVA_ERR_*."""

    def __init__(self, code: int, reason: Optional[str] = None) -> None:
        reason = reason or _abi.ERRORS.get(code, "code %d" % code)
        super().__init__(f"the library refused the binding: {reason}")
        self.code = code


class CallbackError(DorvaError):
    """A callback of the host raised during a call: the call's rows, trace
    and facts are dropped and the records are as they were before it. The
    exception raised is the __cause__."""


@dataclasses.dataclass(frozen=True)
class Facts:
    """What a call decided beyond its rows (dorva_call_facts)."""

    due: bool
    interest_method: str  # "none", "by_days", "normal"
    interest_generated: bool
    interest: float
    installment: float
    installment_bounded: bool
    capital: float
    capital_concept: str  # "none", "K", "KN"
    insurance_outcome: str  # "not_run", "no_concept", ..., "posted"
    insurance: float
    fch_fnl_int: Optional[datetime.date]
    write_backs: frozenset  # of "F_Ult_Int", "Per_I"

    @classmethod
    def from_c(cls, f: Any) -> Facts:
        wrote = set()
        if f.write_backs & _abi.WROTE_F_ULT_INT:
            wrote.add("F_Ult_Int")
        if f.write_backs & _abi.WROTE_PER_I:
            wrote.add("Per_I")
        return cls(
            due=bool(f.due),
            interest_method=_abi.INTEREST_METHODS.get(f.interest_method, "unknown"),
            interest_generated=bool(f.interest_generated),
            interest=f.interest,
            installment=f.installment,
            installment_bounded=bool(f.installment_bounded),
            capital=f.capital,
            capital_concept=_abi.CAPITAL_CONCEPTS.get(f.capital_concept, "unknown"),
            insurance_outcome=_abi.INSURANCE_OUTCOMES.get(f.insurance_outcome, "unknown"),
            insurance=f.insurance,
            fch_fnl_int=load_date(f.fch_fnl_int, 0),
            write_backs=frozenset(wrote),
        )


@dataclasses.dataclass(frozen=True)
class Settlement:
    """The outcome of one call: rows (concept, amount) in the order posted,
    trace lines without their padding, and the facts."""

    rows: list  # of (concept, amount)
    trace: list  # of str
    facts: Facts


# ---- the process's registrations ----

_libraries = {}  # path -> _abi.Library
_registered = {}  # library path -> the Host registered there (kept alive)
_hosts = weakref.WeakValueDictionary()  # context -> Host
_contexts = itertools.count(1)
_one_call_at_a_time = threading.Lock()

# The handles of the host's files, key and queue: any values, handed back.
_CPT_FILE, _CPT_KEY, _RRU_FILE, _QUEUE = 1, 2, 3, 4
# The installed library, as the system's loader finds it by name.
_INSTALLED = "dorva.dll" if os.name == "nt" else "libdorva.so.1"
_FOUND = ctypes.create_string_buffer(b"")
_NOT_FOUND = ctypes.create_string_buffer(b"record not found")


def _library(path: Union[str, os.PathLike]) -> _abi.Library:
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"the library is named by a path, not {type(path).__name__}")
    path = os.fspath(path)
    named_by_path = os.sep in path or bool(os.altsep and os.altsep in path)
    if named_by_path:
        path = os.path.realpath(path)  # one library, however it is named; a bare name is the loader's
    if path not in _libraries:
        if named_by_path and not os.path.exists(path):
            raise DorvaError(f"{quoted(path)}: no such file")
        try:
            _libraries[path] = _abi.Library(path)
        except OSError as e:
            if not named_by_path:
                raise DorvaError(f"{quoted(path)}: no such file where the loader looks ({e})") from e
            raise DorvaError(f"{quoted(path)}: cannot be loaded ({e})") from e
        except AttributeError as e:
            raise DorvaError(f"{quoted(path)}: not the loan-deduction library ({e})") from e
    return _libraries[path]


def _ascii_lower(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def _concept_key(code):
    return code[:4].rstrip(" ")


# ---- the callbacks: one set for the process, the context names the Host ----


def _callback(prototype, failed):
    """Wraps a method of Host as a C callback: an exception is kept for
    settle() to raise and `failed` is returned to the module instead."""

    def wrap(method):
        def call(context, *args):
            host = _hosts.get(context)
            if host is None or host._failure is not None:
                return failed
            try:
                return method(host, *args)
            except BaseException as e:  # noqa: B036 - nothing may unwind through C
                host._failure = e
                return failed

        return prototype(call)

    return wrap


@_callback(_abi.THREAD_RECORDS, None)
def _thread_records(host):
    return ctypes.addressof(host._thread_records)


@_callback(_abi.CLEAR_RECORD, None)
def _clear_record(host, file):
    if file == _CPT_FILE:
        host.cpt.clear()


@_callback(_abi.GET_BY_KEY, ctypes.addressof(_NOT_FOUND))
def _get_by_key(host, file, key):
    if file != _CPT_FILE or key != _CPT_KEY:
        return ctypes.addressof(_NOT_FOUND)
    found = host.concept_exists(host.cpt["Codigo"])
    return ctypes.addressof(_FOUND if found else _NOT_FOUND)


@_callback(_abi.ADD_RECORD, None)
def _add_record(host, file):
    if file == _RRU_FILE:
        host._trace.append(host._rru.raw.rstrip(b" ").decode(host.encoding, "replace"))


@_callback(_abi.ADD_ROW, None)
def _add_row(host, queue):
    if queue == _QUEUE:
        b = host._queue_buffer
        code = load_text(b, _layout.TAB_CPTO, _layout.TAB_CPTO_WIDTH, host.encoding)
        host._rows.append((code, load_real(b, _layout.TAB_VALOR)))


@_callback(_abi.VARCPTGEN, None)
def _varcptgen(host, name, arg2, arg3, concept, option, length):
    value = host.variable(
        ctypes.string_at(name).decode(host.encoding, "replace"),
        ctypes.string_at(concept).decode(host.encoding, "replace"),
    )
    if value is None:
        length[0] = 0
        return None  # reads as ""
    data = str(value).encode(host.encoding)
    host._text = ctypes.create_string_buffer(data)  # valid until the next callback
    length[0] = len(data)
    return ctypes.addressof(host._text)


@_callback(_abi.O_SLDMSP, 0.0)
def _o_sldmsp(host, concept, loan, option1, option2, option3):
    loan_text = ctypes.string_at(loan).decode(host.encoding, "replace")
    value = host.balance(ctypes.string_at(concept).decode(host.encoding, "replace"), loan_text)
    return _balance_value(host, value, f"the balance of {quoted(loan_text)}")


def _balance_value(host: Host, value: Any, what: str) -> float:
    """A balance as a float. A str that reads as a number is taken, with a
    DeprecationWarning raised once the call is over (it will be refused in a
    later release, as record fields refuse it); any other type is refused."""
    if isinstance(value, str):
        try:
            number = float(value)
        except ValueError:
            raise TypeError(f"{what}: a balance is a float, not the str {quoted(value)}") from None
        host._deprecations.append(
            f"{what}: a balance given as a str ({quoted(value)}) is deprecated and will be refused in a later "
            "release; give a float"
        )
        return number
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{what}: a balance is a float, not {type(value).__name__}")
    return float(value)


@_callback(_abi.FACTS, None)
def _facts(host, facts):
    host._facts = Facts.from_c(facts.contents)


class Host:
    """A payroll host of its own: its records, concept file, variables and
    balances, settled one loan at a time through the library.

        host = Host("build/release/libdorva.so")
        host.concepts = {"K002", "I001"}
        host.variables = {("MSP:TpCalcInt", "I001"): "N"}
        host.balances = {("K002", "PL-2026-0001"): 400000}
        host.cpr.update_from({"F_Ini": "2026-06-01", "F_Fin": "2026-06-30"})
        host.tnm.update_from({"dias_p": 30, "fac_seg": 1, "div_seg": 30})
        s = host.settle(msp={...}, cmp={...})   # s.rows, s.trace, s.facts

    Variables are keyed by (name, concept) and found with the name's ASCII
    case ignored and the concept's first 4 characters without trailing
    spaces; an unset variable answers "". Balances are keyed by (capital
    concept, loan number), trailing spaces ignored; an unknown loan has a
    balance of 0. A subclass may answer otherwise by overriding
    variable(), balance() and concept_exists()."""

    def __init__(self, library: Union[str, os.PathLike, None] = None, *, encoding: str = DEFAULT_ENCODING) -> None:
        """`library`: the library's path; by default $DORVA_LIBRARY, else the
        installed libdorva.so.1 (dorva.dll on Windows). `encoding`: how the
        texts of the records, variables, balances and trace become the
        module's bytes ("cp1252" for a Windows payroll's data, "utf-8" on
        Linux); Latin-1 by default, the bytes the package has always sent."""
        if not isinstance(encoding, str):
            raise TypeError(f"encoding is the name of a codec, not {type(encoding).__name__}")
        # The module compares and writes ASCII bytes of its own (concept
        # codes, payment modes, switches, dates): an encoding that writes
        # ASCII otherwise (EBCDIC, UTF-16, a byte order mark) would settle
        # every loan wrongly without a word.
        printable = "".join(map(chr, range(0x20, 0x7F)))
        if printable.encode(encoding) != printable.encode("ascii"):
            raise ValueError(f"encoding {encoding!r} does not write ASCII as ASCII bytes, which the module needs")
        path = library if library is not None else os.environ.get("DORVA_LIBRARY") or _INSTALLED
        self._library = _library(path)
        if not self._library.host_versions() & (1 << _abi.HOST_VERSION_2):
            raise DorvaError(f"{path}: release {self._library.version()} does not accept binding version 2")

        self.encoding = encoding
        self.msp = records.msp(encoding)
        self.cmp = records.cmp(encoding)
        self.cpr = records.cpr(encoding)
        self.tnm = records.tnm(encoding)
        self.cpt = records.cpt(encoding)
        self.concepts: set = set()
        self.variables: dict = {}
        self.balances: dict = {}

        self._rru = ctypes.create_string_buffer(b" " * _layout.RRU_SIZE, _layout.RRU_SIZE)
        self._queue_buffer = (ctypes.c_ubyte * _layout.TAB_ROW_SIZE)()
        t = _abi.ThreadRecordsV2()
        t.records.msp = self.msp.address()
        t.records.cmp = self.cmp.address()
        t.records.cpr = self.cpr.address()
        t.records.tnm = self.tnm.address()
        t.records.cpt = self.cpt.address()
        t.records.rru = ctypes.addressof(self._rru)
        t.records.cpt_file = _CPT_FILE
        t.records.cpt_key = _CPT_KEY
        t.records.rru_file = _RRU_FILE
        t.queue_buffer = ctypes.addressof(self._queue_buffer)  # the host's own: no lock
        t.queue = _QUEUE
        self._thread_records = t

        self._context = next(_contexts)
        _hosts[self._context] = self
        b = _abi.HostV2()
        b.version = _abi.HOST_VERSION_2
        b.context = self._context
        b.thread_records = _thread_records
        b.clear_record = _clear_record
        b.get_by_key = _get_by_key
        b.add_record = _add_record
        b.queue_buffer = None
        b.queue = None
        b.add_row = _add_row
        b.varcptgen = _varcptgen
        b.o_sldmsp = _o_sldmsp
        b.facts = _facts
        self._binding = b

        self._failure = None
        self._rows, self._trace, self._facts, self._text = [], [], None, None
        self._deprecations: list = []
        self._variable_index = None
        self._closed = False

    # ---- the services; override to answer otherwise ----

    def variable(self, name: str, concept: str) -> Optional[str]:
        """The text of a named variable for a concept, or None when unset."""
        return self._variable_index.get((_ascii_lower(name), _concept_key(concept)))

    def balance(self, concept: str, loan: str) -> float:
        """The outstanding balance of a loan for its capital concept."""
        return self._balance_index.get((concept.rstrip(" "), loan.rstrip(" ")), 0.0)

    def concept_exists(self, code: str) -> bool:
        """Whether the concept file holds the code (trailing spaces ignored)."""
        return code.rstrip(" ") in self._concept_index

    # ---- settling ----

    @property
    def library_version(self) -> str:
        return self._library.version()

    def settle(self, msp: Optional[Mapping[str, Any]] = None, cmp: Optional[Mapping[str, Any]] = None) -> Settlement:
        """Sets the given fields of MSP:RECORD and CMP:RECORD, calls DORVA
        once and returns the call's Settlement. The records keep what the
        module wrote back (MSP:F_Ult_Int, MSP:Per_I, CPT:RECORD). Raises
        DorvaError once the Host is closed, and when called from one of its
        own callbacks (a call inside a call would wait for itself)."""
        if self._closed:
            raise DorvaError("the Host is closed")
        if _calling_thread == threading.get_ident():
            raise DorvaError("settle() was called from a callback of a call in progress")
        if msp is not None:
            self.msp.update_from(msp)
        if cmp is not None:
            self.cmp.update_from(cmp)
        with _one_call_at_a_time:
            self._register()
            self._variable_index = {
                (_ascii_lower(name), _concept_key(concept)): value for (name, concept), value in self.variables.items()
            }
            self._deprecations = []
            self._balance_index = {
                (concept.rstrip(" "), loan.rstrip(" ")): _balance_value(self, value, f"balances[{quoted(loan)}]")
                for (concept, loan), value in self.balances.items()
            }
            self._concept_index = {code.rstrip(" ") for code in self.concepts}
            before = (self.msp.snapshot(), self.cmp.snapshot(), self.cpt.snapshot())
            self._failure = None
            self._rows, self._trace, self._facts = [], [], None
            _enter_call()
            try:
                self._library.settle()
            finally:
                _leave_call()
            self._text = None
            failure, self._failure = self._failure, None
            if failure is not None:
                self.msp.restore(before[0])
                self.cmp.restore(before[1])
                self.cpt.restore(before[2])
                if not isinstance(failure, Exception):
                    raise failure  # KeyboardInterrupt, SystemExit: as they are, once the call is over
                raise CallbackError(f"a callback raised {type(failure).__name__}: {failure}") from failure
            if self._facts is None:
                raise DorvaError("the library reported no facts for the call")
            for message in self._deprecations:
                warnings.warn(message, DeprecationWarning, stacklevel=2)
            return Settlement(self._rows, self._trace, self._facts)

    def _register(self) -> None:
        path = self._library.path
        if _registered.get(path) is self:
            return
        code = self._library.set_host_v2(self._binding)
        if code != _abi.OK:
            raise RegistrationError(code, self._library.last_error_text())
        _registered[path] = self  # the previous Host may go now

    def close(self) -> None:
        """Closes the Host: unregisters it if it is the one registered (the
        library's clear waits for any call in flight); a later settle()
        raises DorvaError. Closing twice does nothing."""
        if _calling_thread == threading.get_ident():
            raise DorvaError("close() was called from a callback of a call in progress")
        with _one_call_at_a_time:
            self._closed = True
            path = self._library.path
            if _registered.get(path) is self:
                self._library.clear_host()
                del _registered[path]

    @property
    def closed(self) -> bool:
        return self._closed

    def __enter__(self) -> Host:
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    @property
    def registered(self) -> bool:
        return _registered.get(self._library.path) is self


# The thread inside the library's DORVA, while a call runs (calls are one
# at a time): a settle() on it comes from a callback.
_calling_thread: Optional[int] = None


def _enter_call() -> None:
    global _calling_thread
    _calling_thread = threading.get_ident()


def _leave_call() -> None:
    global _calling_thread
    _calling_thread = None


def date(text: Optional[str]) -> Optional[datetime.date]:
    """'YYYY-MM-DD' as a datetime.date; '' or None as None."""
    return datetime.date.fromisoformat(text) if text else None
