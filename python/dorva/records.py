"""Record buffers with their fields by name, in the encodings of layout.h:
texts as str, reals as float, wholes as int, dates as datetime.date (None
for no date). A Record owns its bytes (a ctypes array the module reads and
writes during a call); it is used on the thread that settles."""

import ctypes
import datetime
import struct
from collections.abc import MutableMapping
from typing import NamedTuple

from . import _layout
from ._layout import DATE, REAL, TEXT, WHOLE


class RawDate(NamedTuple):
    """A date field that holds no real date (month 13, 31 April, ...),
    as stored; the module reads it as no date."""

    day: int
    month: int
    year: int


def load_text(buffer, offset, width):
    raw = bytes(buffer[offset : offset + width])
    end = raw.find(b"\0")
    return (raw if end < 0 else raw[:end]).decode("latin-1")


def store_text(buffer, offset, width, text, name="text"):
    if not isinstance(text, str):
        raise TypeError(f"{name}: a text is a str, not {type(text).__name__}")
    try:
        data = text.encode("latin-1")
    except UnicodeEncodeError as e:
        raise ValueError(f"{name}: {text!r} holds a character outside Latin-1") from e
    if b"\0" in data:
        raise ValueError(f"{name}: {text!r} holds a NUL")
    if len(data) > width - 1:
        raise ValueError(f"{name}: {text!r} is longer than {width - 1} characters")
    buffer[offset : offset + width] = data + b"\0" * (width - len(data))


def load_date(buffer, offset):
    day, month, year = buffer[offset], buffer[offset + 1], buffer[offset + 2] | buffer[offset + 3] << 8
    if day == 0 and month == 0 and year == 0:
        return None
    try:
        return datetime.date(year, month, day)
    except ValueError:
        return RawDate(day, month, year)


def store_date(buffer, offset, value, name="date"):
    if value is None:
        day = month = year = 0
    elif isinstance(value, str):
        try:
            d = datetime.date.fromisoformat(value)
        except ValueError as e:
            raise ValueError(f"{name}: {value!r} is not a date YYYY-MM-DD") from e
        day, month, year = d.day, d.month, d.year
    elif isinstance(value, (datetime.date, RawDate)):
        day, month, year = value.day, value.month, value.year
    else:
        raise TypeError(f"{name}: a date is a datetime.date, 'YYYY-MM-DD' or None, not {type(value).__name__}")
    if not (0 <= day <= 255 and 0 <= month <= 255 and 0 <= year <= 65535):
        raise ValueError(f"{name}: {value!r} does not fit the date field")
    buffer[offset : offset + 4] = bytes((day, month, year & 0xFF, year >> 8))


def load_real(buffer, offset):
    return struct.unpack_from("<d", buffer, offset)[0]


def store_real(buffer, offset, value, name="real"):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name}: a real is a float, not {type(value).__name__}")
    struct.pack_into("<d", buffer, offset, float(value))


def load_whole(buffer, offset):
    return struct.unpack_from("<i", buffer, offset)[0]


def store_whole(buffer, offset, value, name="whole"):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name}: a whole is an int, not {type(value).__name__}")
    if not -(2**31) <= value < 2**31:
        raise ValueError(f"{name}: {value} does not fit 32 bits")
    struct.pack_into("<i", buffer, offset, value)


_LOADERS = {
    TEXT: lambda b, o, w: load_text(b, o, w),
    REAL: lambda b, o, w: load_real(b, o),
    WHOLE: lambda b, o, w: load_whole(b, o),
    DATE: lambda b, o, w: load_date(b, o),
}
_STORERS = {
    TEXT: lambda b, o, w, v, n: store_text(b, o, w, v, n),
    REAL: lambda b, o, w, v, n: store_real(b, o, v, n),
    WHOLE: lambda b, o, w, v, n: store_whole(b, o, v, n),
    DATE: lambda b, o, w, v, n: store_date(b, o, v, n),
}


class Record(MutableMapping):
    """One record buffer; record["Cuota"] = 50000.0, record["F_Ult_Int"]
    -> datetime.date or None. Only the fields the module uses have names;
    the other bytes are the host's (record.raw)."""

    def __init__(self, prefix, size, fields):
        self.prefix = prefix
        self.fields = fields
        self.raw = (ctypes.c_ubyte * size)()
        self._view = memoryview(self.raw).cast("B")

    def _field(self, name):
        try:
            return self.fields[name]
        except KeyError:
            raise KeyError(f"{self.prefix}:{name} is not a field of {self.prefix}:RECORD") from None

    def __getitem__(self, name):
        offset, encoding, width = self._field(name)
        return _LOADERS[encoding](self._view, offset, width)

    def __setitem__(self, name, value):
        offset, encoding, width = self._field(name)
        _STORERS[encoding](self._view, offset, width, value, f"{self.prefix}:{name}")

    def __delitem__(self, name):
        raise TypeError("a record's fields cannot be removed; clear() zeroes them")

    def __iter__(self):
        return iter(self.fields)

    def __len__(self):
        return len(self.fields)

    def clear(self):
        """Zeroes every byte: empty texts, 0, no date."""
        ctypes.memset(self.raw, 0, len(self.raw))

    def update_from(self, values):
        """Sets every field of `values` (a mapping of field names)."""
        for name, value in values.items():
            self[name] = value

    def snapshot(self):
        return bytes(self.raw)

    def restore(self, data):
        ctypes.memmove(self.raw, data, len(self.raw))

    def address(self):
        return ctypes.addressof(self.raw)


def msp():
    return Record("MSP", _layout.MSP_SIZE, _layout.MSP_FIELDS)


def cmp():
    return Record("CMP", _layout.CMP_SIZE, _layout.CMP_FIELDS)


def cpr():
    return Record("CPR", _layout.CPR_SIZE, _layout.CPR_FIELDS)


def tnm():
    return Record("TNM", _layout.TNM_SIZE, _layout.TNM_FIELDS)


def cpt():
    return Record("CPT", _layout.CPT_SIZE, _layout.CPT_FIELDS)
