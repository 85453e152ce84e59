"""Record buffers with their fields by name, in the encodings of layout.h:
texts as str (in the record's encoding, Latin-1 by default), reals as
float, wholes as int, dates as datetime.date (None for no date). A Record
owns its bytes (a ctypes array the module reads and writes during a call);
it is used on the thread that settles."""

from __future__ import annotations

import ctypes
import datetime
import struct
from collections.abc import Iterator, Mapping, MutableMapping
from typing import Any, NamedTuple, Union

from . import _layout
from ._layout import DATE, REAL, TEXT, WHOLE


class RawDate(NamedTuple):
    """A date field that holds no real date (month 13, 31 April, ...),
    as stored; the module reads it as no date."""

    day: int
    month: int
    year: int


# The encoding of texts unless a Host or Record is given another: the bytes
# the package has always sent, one byte per character.
DEFAULT_ENCODING = "latin-1"

# A message quotes at most this many characters of a text.
_QUOTED = 40


def quoted(text: Any) -> str:
    """repr() of a value for a message, a long text cut to a short prefix."""
    if isinstance(text, (str, bytes)) and len(text) > _QUOTED:
        return f"{text[:_QUOTED]!r}... ({len(text)} characters)"
    return repr(text)


def load_text(buffer: Any, offset: int, width: int, encoding: str = DEFAULT_ENCODING) -> str:
    raw = bytes(buffer[offset : offset + width])
    end = raw.find(b"\0")
    return (raw if end < 0 else raw[:end]).decode(encoding, "replace")


def store_text(
    buffer: Any, offset: int, width: int, text: str, name: str = "text", encoding: str = DEFAULT_ENCODING
) -> None:
    if not isinstance(text, str):
        raise TypeError(f"{name}: a text is a str, not {type(text).__name__}")
    try:
        data = text.encode(encoding)
    except UnicodeEncodeError as e:
        raise ValueError(f"{name}: {quoted(text)} holds a character that {encoding} cannot encode") from e
    if b"\0" in data:
        raise ValueError(f"{name}: {quoted(text)} holds a NUL")
    if len(data) > width - 1:
        raise ValueError(f"{name}: {quoted(text)} is longer than {width - 1} bytes in {encoding}")
    buffer[offset : offset + width] = data + b"\0" * (width - len(data))


def load_date(buffer: Any, offset: int) -> Union[datetime.date, RawDate, None]:
    day, month, year = buffer[offset], buffer[offset + 1], buffer[offset + 2] | buffer[offset + 3] << 8
    if day == 0 and month == 0 and year == 0:
        return None
    try:
        return datetime.date(year, month, day)
    except ValueError:
        return RawDate(day, month, year)


def store_date(buffer: Any, offset: int, value: Union[datetime.date, RawDate, str, None], name: str = "date") -> None:
    if value is None:
        day = month = year = 0
    elif isinstance(value, str):
        try:
            d = datetime.date.fromisoformat(value)
        except ValueError as e:
            raise ValueError(f"{name}: {quoted(value)} is not a date YYYY-MM-DD") from e
        day, month, year = d.day, d.month, d.year
    elif isinstance(value, (datetime.date, RawDate)):
        day, month, year = value.day, value.month, value.year
    else:
        raise TypeError(f"{name}: a date is a datetime.date, 'YYYY-MM-DD' or None, not {type(value).__name__}")
    if not (0 <= day <= 255 and 0 <= month <= 255 and 0 <= year <= 65535):
        raise ValueError(f"{name}: {value!r} does not fit the date field")
    buffer[offset : offset + 4] = bytes((day, month, year & 0xFF, year >> 8))


def load_real(buffer: Any, offset: int) -> float:
    return struct.unpack_from("<d", buffer, offset)[0]


def store_real(buffer: Any, offset: int, value: float, name: str = "real") -> None:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name}: a real is a float, not {type(value).__name__}")
    struct.pack_into("<d", buffer, offset, float(value))


def load_whole(buffer: Any, offset: int) -> int:
    return struct.unpack_from("<i", buffer, offset)[0]


def store_whole(buffer: Any, offset: int, value: int, name: str = "whole") -> None:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name}: a whole is an int, not {type(value).__name__}")
    if not -(2**31) <= value < 2**31:
        raise ValueError(f"{name}: {value} does not fit 32 bits")
    struct.pack_into("<i", buffer, offset, value)


_LOADERS = {
    TEXT: lambda b, o, w, e: load_text(b, o, w, e),
    REAL: lambda b, o, w, e: load_real(b, o),
    WHOLE: lambda b, o, w, e: load_whole(b, o),
    DATE: lambda b, o, w, e: load_date(b, o),
}
_STORERS = {
    TEXT: lambda b, o, w, v, n, e: store_text(b, o, w, v, n, e),
    REAL: lambda b, o, w, v, n, e: store_real(b, o, v, n),
    WHOLE: lambda b, o, w, v, n, e: store_whole(b, o, v, n),
    DATE: lambda b, o, w, v, n, e: store_date(b, o, v, n),
}


class Record(MutableMapping):
    """One record buffer; record["Cuota"] = 50000.0, record["F_Ult_Int"]
    -> datetime.date or None. Only the fields the module uses have names;
    the other bytes are the host's (record.raw)."""

    def __init__(self, prefix: str, size: int, fields: Mapping, encoding: str = DEFAULT_ENCODING) -> None:
        "".encode(encoding)  # an unknown encoding fails here, not at the first text
        self.prefix = prefix
        self.fields = fields
        self.encoding = encoding
        self.raw = (ctypes.c_ubyte * size)()
        self._view = memoryview(self.raw).cast("B")

    def _field(self, name: str) -> tuple:
        if not isinstance(name, str):
            raise TypeError(f"a field of {self.prefix}:RECORD is named by a str, not {type(name).__name__}")
        try:
            return self.fields[name]
        except KeyError:
            raise KeyError(f"{self.prefix}:{quoted(name)} is not a field of {self.prefix}:RECORD") from None

    def __getitem__(self, name: str) -> Any:
        offset, kind, width = self._field(name)
        return _LOADERS[kind](self._view, offset, width, self.encoding)

    def __setitem__(self, name: str, value: Any) -> None:
        offset, kind, width = self._field(name)
        _STORERS[kind](self._view, offset, width, value, f"{self.prefix}:{name}", self.encoding)

    def __delitem__(self, name: str) -> None:
        raise TypeError("a record's fields cannot be removed; clear() zeroes them")

    def __iter__(self) -> Iterator[str]:
        return iter(self.fields)

    def __len__(self) -> int:
        return len(self.fields)

    def clear(self) -> None:
        """Zeroes every byte: empty texts, 0, no date."""
        ctypes.memset(self.raw, 0, len(self.raw))

    def update_from(self, values: Mapping[str, Any]) -> None:
        """Sets every field of `values` (a mapping of field names)."""
        if not isinstance(values, Mapping):
            raise TypeError(
                f"{self.prefix}: the fields are given as a mapping of names to values, not {type(values).__name__}"
            )
        for name, value in values.items():
            self[name] = value

    def snapshot(self) -> bytes:
        return bytes(self.raw)

    def restore(self, data: bytes) -> None:
        ctypes.memmove(self.raw, data, len(self.raw))

    def address(self) -> int:
        return ctypes.addressof(self.raw)


def msp(encoding: str = DEFAULT_ENCODING) -> Record:
    return Record("MSP", _layout.MSP_SIZE, _layout.MSP_FIELDS, encoding)


def cmp(encoding: str = DEFAULT_ENCODING) -> Record:
    return Record("CMP", _layout.CMP_SIZE, _layout.CMP_FIELDS, encoding)


def cpr(encoding: str = DEFAULT_ENCODING) -> Record:
    return Record("CPR", _layout.CPR_SIZE, _layout.CPR_FIELDS, encoding)


def tnm(encoding: str = DEFAULT_ENCODING) -> Record:
    return Record("TNM", _layout.TNM_SIZE, _layout.TNM_FIELDS, encoding)


def cpt(encoding: str = DEFAULT_ENCODING) -> Record:
    return Record("CPT", _layout.CPT_SIZE, _layout.CPT_FIELDS, encoding)
