/*
 * Encodes values for PostgreSQL's COPY in its text and binary forms, and decodes rows of the text
 * form. The writers append to the caller's string, so the order of calls makes the stream. In text
 * form the caller puts the tabs and line ends between values itself. In binary form the header
 * comes once, then for each row its field count and that many fields, then the trailer. A binary
 * writer that returns false has appended nothing, so the row can still take another value in that
 * place.
 */
#include "store/postgres/postgres_copy.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace dorva::store {

// Escapes what COPY would read as structure. With its backslash doubled, a text of \N stays
// distinct from the null that CopyNull writes.
void CopyText(std::string& row, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\':
        row += "\\\\";
        break;
      case '\t':
        row += "\\t";
        break;
      case '\n':
        row += "\\n";
        break;
      case '\r':
        row += "\\r";
        break;
      default:
        row.push_back(c);
    }
  }
}

void CopyReal(std::string& row, double v) {
  if (std::isnan(v)) {
    row += "NaN";
  } else if (std::isinf(v)) {
    row += v < 0 ? "-Infinity" : "Infinity";
  } else {
    char buf[32];
    // Without a precision, to_chars writes the shortest digits that read back to the same double,
    // at most 24 characters, so the buffer suffices. It adds no terminator; r.ptr marks the end.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    row.append(buf, r.ptr);
  }
}

void CopyWhole(std::string& row, std::int64_t v) { row += std::to_string(v); }

void CopyNull(std::string& row) { row += "\\N"; }

namespace {

// Appends v in network byte order, whatever the host's: an int16 of 258 gives the bytes 1, 2. The
// unsigned copy makes the shifts bring in zeros.
template <typename T>
void PutBig(std::string& out, T v) {
  using U = std::make_unsigned_t<T>;
  auto u = static_cast<U>(v);
  char bytes[sizeof(T)];
  for (std::size_t k = sizeof(T); k-- > 0;) {
    bytes[k] = static_cast<char>(u & 0xff);
    u = static_cast<U>(u >> 8);
  }
  out.append(bytes, sizeof(T));
}

// Days from 1970-01-01 of a day of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day last: 2000-01-01 becomes year 1999,
  // era 4, doy 306, and the result is 10957.
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

// Takes the server's internal type names, so "integer" gives kOther, which CopyBinaryWhole
// refuses.
CopyType CopyTypeNamed(std::string_view typname) {
  if (typname == "int2") return CopyType::kInt2;
  if (typname == "int4") return CopyType::kInt4;
  if (typname == "int8") return CopyType::kInt8;
  if (typname == "float8") return CopyType::kFloat8;
  if (typname == "text") return CopyType::kText;
  if (typname == "date") return CopyType::kDate;
  if (typname == "bytea") return CopyType::kBytea;
  return CopyType::kOther;
}

void CopyBinaryHeader(std::string& out) {
  // The length is explicit because the signature ends in a zero byte, which an append of a C
  // string would drop.
  out.append("PGCOPY\n\377\r\n\0", 11);
  PutBig<std::int32_t>(out, 0);  // flags
  PutBig<std::int32_t>(out, 0);  // no header extension
}

// A field count of -1 marks the end of the data.
void CopyBinaryTrailer(std::string& out) { PutBig<std::int16_t>(out, -1); }

void CopyBinaryRow(std::string& out, int fields) { PutBig(out, static_cast<std::int16_t>(fields)); }

// A length of -1 with no bytes after it is null; an empty text has length 0.
void CopyBinaryNull(std::string& out) { PutBig<std::int32_t>(out, -1); }

// The width must match the column's type, so a value out of its range is refused before anything
// is written.
bool CopyBinaryWhole(std::string& out, CopyType type, std::int64_t v) {
  switch (type) {
    case CopyType::kInt2:
      if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        return false;
      PutBig<std::int32_t>(out, 2);
      PutBig(out, static_cast<std::int16_t>(v));
      return true;
    case CopyType::kInt4:
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
      PutBig<std::int32_t>(out, 4);
      PutBig(out, static_cast<std::int32_t>(v));
      return true;
    case CopyType::kInt8:
      PutBig<std::int32_t>(out, 8);
      PutBig(out, v);
      return true;
    case CopyType::kFloat8:
      // Beyond 2^53 in magnitude, a whole number may be rounded to the nearest double here.
      CopyBinaryReal(out, static_cast<double>(v));
      return true;
    default:
      return false;
  }
}

void CopyBinaryReal(std::string& out, double v) {
  PutBig<std::int32_t>(out, 8);
  PutBig(out, std::bit_cast<std::uint64_t>(v));
}

void CopyBinaryBytes(std::string& out, std::string_view bytes) {
  PutBig(out, static_cast<std::int32_t>(bytes.size()));
  out.append(bytes);
}

bool CopyBinaryDate(std::string& out, std::string_view text) {
  auto digits = [&text](std::size_t at, std::size_t n, unsigned& v) {
    v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      v = v * 10 + static_cast<unsigned>(text[k] - '0');
    }
    return true;
  };
  unsigned y = 0, m = 0, d = 0;
  // The size is tested first, which keeps the indexed reads below within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(0, 4, y) || !digits(5, 2, m) ||
      !digits(8, 2, d) || y < 1 || m < 1 || m > 12 || d < 1)
    return false;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // 2024-02-29 passes, 2023-02-29 does not.
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
  // PostgreSQL counts a date's days from 2000-01-01.
  const std::int64_t days = DaysFromCivil(static_cast<int>(y), m, d) - DaysFromCivil(2000, 1, 1);
  PutBig<std::int32_t>(out, 4);
  // Days before 2000 are negative: 1999-12-31 gives -1.
  PutBig(out, static_cast<std::int32_t>(days));
  return true;
}

// Expects one row without its line end. An empty line gives one empty field, not none.
void SplitCopyRow(std::string_view line, std::vector<std::string>& fields, std::vector<bool>& nulls) {
  fields.clear();
  nulls.clear();
  std::string field;
  bool escaped = false;
  auto finish = [&] {
    // Both \N and \\N leave the same two characters in field; only the second sets escaped, so
    // only the first is null.
    const bool null = field == "\\N" && !escaped;
    nulls.push_back(null);
    fields.push_back(null ? std::string() : field);
    field.clear();
    escaped = false;
  };
  field.reserve(32);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A tab inside a value arrives as \t, so a raw one can only be a separator.
    if (c == '\t') {
      finish();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      if (e == 'N') {
        field += "\\N";
        continue;
      }
      escaped = true;
      switch (e) {
        case 't':
          field.push_back('\t');
          break;
        case 'n':
          field.push_back('\n');
          break;
        case 'r':
          field.push_back('\r');
          break;
        case 'b':
          field.push_back('\b');
          break;
        case 'f':
          field.push_back('\f');
          break;
        case 'v':
          field.push_back('\v');
          break;
        default:
          field.push_back(e);
      }
    } else {
      field.push_back(c);
    }
  }
  // No tab follows the last field, so it is closed here.
  finish();
}

bool ParseCopyReal(std::string_view text, double& out) {
  if (text == "NaN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (text == "Infinity" || text == "-Infinity") {
    out = text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be consumed: "1.5x" is refused, though out then already holds 1.5.
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace dorva::store
