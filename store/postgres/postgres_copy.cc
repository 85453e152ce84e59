#include "store/postgres/postgres_copy.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dorva::store {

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
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    row.append(buf, r.ptr);
  }
}

void CopyWhole(std::string& row, std::int64_t v) { row += std::to_string(v); }

void CopyNull(std::string& row) { row += "\\N"; }

void SplitCopyRow(std::string_view line, std::vector<std::string>& fields, std::vector<bool>& nulls) {
  fields.clear();
  nulls.clear();
  std::string field;
  bool escaped = false;
  auto finish = [&] {
    const bool null = field == "\\N" && !escaped;
    nulls.push_back(null);
    fields.push_back(null ? std::string() : field);
    field.clear();
    escaped = false;
  };
  field.reserve(32);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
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
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace dorva::store
