#include "scenario/scenario_loader.h"

#include <fcntl.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <unordered_map>
#include <vector>

#include "dorva/field_codec.hpp"
#include "host/real_text.h"
#include "scenario/scenario_fields.h"

namespace dorva::scenario {
namespace {

// Numbers arrive as their literal text, so that each is converted exactly
// once, by the rules of its field. Strings are decoded in place, in a
// private copy of the input, so the reader needs no buffer of its own.
// Parsing recurses, but never deeper than a scenario nests: the reader
// refuses any object or array the format does not have before rapidjson
// descends into it. UTF-8 is checked by the reader on each string it keeps
// (every other string is a key, which must be one of the ASCII field
// names), which lets rapidjson scan strings and white space with SIMD.
constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;

// ---- Conversions of one value -------------------------------------------

// Writes nothing; the validator needs somewhere to put what it checked.
struct NullOutput {
  void Put(char) {}
};

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == s.size()) return true;
  rapidjson::MemoryStream in(s.data() + i, s.size() - i);
  NullOutput out;
  while (in.Tell() < s.size() - i) {
    if (!rapidjson::UTF8<>::Validate(in, out)) return false;
  }
  return true;
}

// Shows a piece of the input in a message: quoted, control characters
// escaped (and every byte above 0x7f when the text is not valid UTF-8),
// cut after a few dozen bytes.
std::string Quote(std::string_view s) {
  constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789abcdef";
  const bool utf8 = IsValidUtf8(s);
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else if (c >= 0x80 && !utf8) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (s.size() > kShown) {
    // Never cut inside a character.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "...";
  }
  out.push_back('"');
  return out;
}

std::string ShownNumber(std::string_view s) {
  constexpr std::size_t kShown = 40;
  return s.size() > kShown ? std::string(s.substr(0, kShown)) + "..." : std::string(s);
}

bool IsIntegerLiteral(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

// The common short decimal (at most 15 digits, no exponent), such as
// 50123.25: its digits as a whole number and a power of ten are both exact
// doubles, so one division gives the correctly rounded value, the same
// that from_chars gives, in a fraction of the time.
bool ShortDecimal(std::string_view number, double& out) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !number.empty() && number[0] == '-';
  if (negative) i = 1;
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = -1;  // digits after the point, once one is seen
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double v = static_cast<double>(digits) / kPowersOfTen[decimals < 0 ? 0 : decimals];
  out = negative ? -v : v;
  return true;
}

// A JSON number as the nearest double. A magnitude too small for a double
// rounds to zero as any decimal reading does; one too large is refused.
bool ToReal(std::string_view number, double& out, std::string& why) {
  if (ShortDecimal(number, out)) return true;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), out);
  if (r.ec == std::errc() && r.ptr == number.data() + number.size()) return true;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unset on both overflow and underflow;
    // strtod tells them apart and rounds an underflow correctly.
    const std::string copy(number);
    const double v = std::strtod(copy.c_str(), nullptr);
    if (std::isfinite(v)) {
      out = v;
      return true;
    }
    why = "number too large for a real: " + ShownNumber(number);
    return false;
  }
  why = "not a number: " + ShownNumber(number);
  return false;
}

bool ToWhole(std::string_view number, std::int32_t& out, std::string& why) {
  if (!IsIntegerLiteral(number)) {
    why = "not a whole number: " + ShownNumber(number);
    return false;
  }
  const auto r = std::from_chars(number.data(), number.data() + number.size(), out);
  if (r.ec == std::errc() && r.ptr == number.data() + number.size()) return true;
  why = "whole number outside the signed 32-bit range: " + ShownNumber(number);
  return false;
}

// "YYYY-MM-DD" of a Gregorian day from 0001-01-01 to 9999-12-31; "" is no
// date.
bool ToDate(std::string_view text, codec::PackedDate& out, std::string& why) {
  out = {};
  if (text.empty()) return true;
  auto digits = [&](std::size_t from, std::size_t n, unsigned& value) {
    value = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
  };
  unsigned y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(0, 4, y) || !digits(5, 2, m) ||
      !digits(8, 2, d)) {
    why = "not a date of the form \"YYYY-MM-DD\": " + Quote(text);
    return false;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{static_cast<int>(y)}, std::chrono::month{m},
                                        std::chrono::day{d}};
  if (y < 1 || !ymd.ok()) {
    why = "not a real date: " + Quote(text);
    return false;
  }
  out = {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m), static_cast<std::uint16_t>(y)};
  return true;
}

// A text of the scenario: no control character (below U+0020, tab and NUL
// included, or U+007F), since each text may reach a line of the trace;
// valid UTF-8; at most `max_bytes` bytes.
bool CheckText(std::string_view text, std::size_t max_bytes, std::string& why) {
  bool control = false;
  for (const char c : text) control |= static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
  if (control) {
    why = "text holds a control character: " + Quote(text);
    return false;
  }
  if (!IsValidUtf8(text)) {
    why = "text is not valid UTF-8: " + Quote(text);
    return false;
  }
  if (text.size() > max_bytes) {
    why = "text too long: " + std::to_string(text.size()) + " bytes, at most " + std::to_string(max_bytes) +
          ": " + Quote(text);
    return false;
  }
  return true;
}

// A variable's value given as a number, as the text the look-up answers:
// an integer literal as its digits, any other number as the real's text.
bool NumberAsText(std::string_view number, std::string& out, std::string& why) {
  if (IsIntegerLiteral(number)) {
    out = number == "-0" ? std::string("0") : std::string(number);
    return true;
  }
  double v = 0;
  if (!ToReal(number, v, why)) return false;
  out = host::RealText(v);
  return true;
}

// The key under which the look-up finds a variable: the name lower-cased
// (ASCII), the concept code without its trailing spaces.
std::string VariableKey(const Variable& v) {
  std::string key;
  key.reserve(v.name.size() + 1 + v.concept_code.size());
  for (const char c : v.name) key.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  key.push_back('\0');
  std::string_view code = v.concept_code;
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  key.append(code);
  return key;
}

// ---- Input ------------------------------------------------------------------

// A regular file read into memory ahead of the parser, in large steps,
// and given back behind it, so that a large file is never held whole. The
// buffer is one anonymous region as large as the file, of which only the
// part around the reading is ever resident; the bytes not yet read are
// zero, so the text always ends in a NUL there, where the SIMD scans (which
// look up to 15 bytes ahead) still find mapped memory. A file cut short
// while it is read simply ends early.
class ReadAheadFile {
 public:
  static constexpr std::size_t kAhead = std::size_t{8} << 20;  // kept read ahead of the parser
  static constexpr std::size_t kStep = std::size_t{16} << 20;  // read at a time

  ReadAheadFile() = default;
  ~ReadAheadFile() {
    if (base_ != nullptr) ::munmap(base_, length_);
  }
  ReadAheadFile(const ReadAheadFile&) = delete;
  ReadAheadFile& operator=(const ReadAheadFile&) = delete;

  bool Open(int fd, std::size_t size) {
    const long page = ::sysconf(_SC_PAGESIZE);
    page_ = page > 0 ? static_cast<std::size_t>(page) : 4096;
    fd_ = fd;
    capacity_ = size;
    length_ = (size + 64) / page_ * page_ + page_;
    void* region = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return false;
    base_ = static_cast<char*>(region);
    // Large pages, where the system has them, take most of the cost of
    // faulting the buffer in.
    ::madvise(base_, length_, MADV_HUGEPAGE);
    ReadUpTo(kStep);
    return true;
  }

  char* data() { return base_; }
  // Bytes read so far; the text ends there unless complete().
  std::size_t loaded() const { return loaded_; }
  bool complete() const { return end_; }
  int error() const { return error_; }

  // The parser has come to `at`: reads on when it nears the end of what is
  // read, gives back what lies well behind. Returns where to call again.
  const char* ReadOn(const char* at) {
    const auto offset = static_cast<std::size_t>(at - base_);
    if (!end_ && offset + kAhead > loaded_) ReadUpTo(offset + kAhead + kStep);
    if (offset > released_ + kStep + kAhead) {
      const std::size_t upto = (offset - kAhead) / page_ * page_;
      ::madvise(base_ + released_, upto - released_, MADV_DONTNEED);
      released_ = upto;
    }
    return end_ ? base_ + length_ : base_ + (loaded_ - kAhead / 2);
  }

  // Starts again with the whole file read, for a text that the parser ran
  // past the end of what was read (a single token longer than kAhead).
  void ReadWhole() {
    ::madvise(base_, length_, MADV_DONTNEED);  // back to zeros
    loaded_ = 0;
    released_ = 0;
    end_ = false;
    error_ = 0;
    ReadUpTo(capacity_);
  }

 private:
  void ReadUpTo(std::size_t target) {
    if (target > capacity_) target = capacity_;
    while (loaded_ < target) {
      const ssize_t n = ::pread(fd_, base_ + loaded_, target - loaded_, static_cast<off_t>(loaded_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) error_ = errno;
        end_ = true;
        return;
      }
      loaded_ += static_cast<std::size_t>(n);
    }
    if (loaded_ == capacity_) end_ = true;
  }

  int fd_ = -1;
  char* base_ = nullptr;
  std::size_t capacity_ = 0;  // the size of the file when opened
  std::size_t length_ = 0;
  std::size_t page_ = 4096;
  std::size_t loaded_ = 0;
  std::size_t released_ = 0;
  bool end_ = false;
  int error_ = 0;
};

// ---- The reader's state machine -----------------------------------------

// The containers of a scenario, each of which is one frame while it is read.
enum class Frame : std::uint8_t {
  kRoot,
  kPeriod,
  kPayrollType,
  kConcepts,
  kVariables,
  kVariable,
  kLoans,
  kLoan,
  kMsp,
  kCmp
};

// What the next value stands for.
enum class Slot : std::uint8_t {
  kTop,
  kPeriod,
  kPayrollType,
  kConcepts,
  kVariables,
  kLoans,
  kConceptCode,
  kVariable,
  kLoan,
  kMsp,
  kCmp,
  kField,
  kBalance,
  kVarName,
  kVarConcept,
  kVarValue,
};

struct KeySpec {
  std::string_view name;
  Slot slot;
};

constexpr KeySpec kRootKeys[] = {{"period", Slot::kPeriod},
                                 {"payroll_type", Slot::kPayrollType},
                                 {"concepts", Slot::kConcepts},
                                 {"variables", Slot::kVariables},
                                 {"loans", Slot::kLoans}};
constexpr std::size_t kLoansKey = 4;
constexpr KeySpec kLoanKeys[] = {{"MSP", Slot::kMsp}, {"CMP", Slot::kCmp}, {"balance", Slot::kBalance}};
constexpr KeySpec kVariableKeys[] = {
    {"name", Slot::kVarName}, {"concept", Slot::kVarConcept}, {"value", Slot::kVarValue}};

struct FrameState {
  Frame kind = Frame::kRoot;
  std::uint32_t seen = 0;  // keys given so far, by their index (objects)
  std::string_view key;    // the key whose value is read now or was last (objects)
  std::size_t count = 0;   // elements begun so far (arrays)
  std::size_t next = 0;    // index of the key likely to come next (objects)
};

class ScenarioReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ScenarioReader> {
 public:
  ScenarioReader(Scenario& out, ReadAheadFile* file) : s_(out), file_(file) {}

  // "path: what is wrong" of the fault that stopped the reading, if any.
  const std::string& fault() const { return fault_; }
  // Where the reading stands, for messages about malformed JSON.
  std::string Where() const { return Path(depth_); }

  bool Null() {
    const Slot slot = BeginValue();
    if (slot == Slot::kField && field_->kind == FieldKind::kDate) {
      codec::StoreDate(base_ + field_->offset, {});
      return true;
    }
    return WrongType(slot, "null");
  }
  bool Bool(bool b) { return WrongType(BeginValue(), b ? "true" : "false"); }
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    const std::string_view number(str, length);
    const Slot slot = BeginValue();
    std::string why;
    switch (slot) {
      case Slot::kField:
        if (field_->kind == FieldKind::kReal) {
          double v = 0;
          if (!ToReal(number, v, why)) return Fail(Path(depth_), why);
          codec::StoreReal(base_ + field_->offset, v);
          return true;
        }
        if (field_->kind == FieldKind::kWhole) {
          std::int32_t v = 0;
          if (!ToWhole(number, v, why)) return Fail(Path(depth_), why);
          codec::StoreWhole(base_ + field_->offset, v);
          return true;
        }
        break;
      case Slot::kBalance:
        if (!ToReal(number, loan_->balance, why)) return Fail(Path(depth_), why);
        return true;
      case Slot::kVarValue:
        if (!NumberAsText(number, variable_.value, why)) return Fail(Path(depth_), why);
        return true;
      default:
        break;
    }
    return WrongType(slot, "a number");
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    ReadOn(str);
    const std::string_view text(str, length);
    const Slot slot = BeginValue();
    std::string why;
    switch (slot) {
      case Slot::kField:
        if (field_->kind == FieldKind::kText) {
          if (!CheckText(text, field_->width - 1, why)) return Fail(Path(depth_), why);
          codec::StoreText(base_ + field_->offset, field_->width, text);
          return true;
        }
        if (field_->kind == FieldKind::kDate) {
          codec::PackedDate date;
          if (!ToDate(text, date, why)) return Fail(Path(depth_), why);
          codec::StoreDate(base_ + field_->offset, date);
          return true;
        }
        break;
      case Slot::kConceptCode:
        if (!CheckText(text, kConceptCodeLength, why)) return Fail(Path(depth_), why);
        s_.concepts.emplace_back(text);
        return true;
      case Slot::kVarName:
        if (!CheckText(text, text.size(), why)) return Fail(Path(depth_), why);
        variable_.name.assign(text);
        return true;
      case Slot::kVarConcept:
        if (!CheckText(text, kConceptCodeLength, why)) return Fail(Path(depth_), why);
        variable_.concept_code.assign(text);
        return true;
      case Slot::kVarValue:
        if (!CheckText(text, text.size(), why)) return Fail(Path(depth_), why);
        variable_.value.assign(text);
        return true;
      default:
        break;
    }
    return WrongType(slot, "a string");
  }
  bool StartObject() {
    const Slot slot = BeginValue();
    switch (slot) {
      case Slot::kTop:
        return Push(Frame::kRoot);
      case Slot::kPeriod:
        return Push(Frame::kPeriod);
      case Slot::kPayrollType:
        return Push(Frame::kPayrollType);
      case Slot::kVariable:
        variable_ = Variable{};
        return Push(Frame::kVariable);
      case Slot::kLoan:
        loan_ = &s_.loans.AppendBlank();
        return Push(Frame::kLoan);
      case Slot::kMsp:
        return Push(Frame::kMsp);
      case Slot::kCmp:
        return Push(Frame::kCmp);
      default:
        return WrongType(slot, "an object");
    }
  }
  bool StartArray() {
    const Slot slot = BeginValue();
    switch (slot) {
      case Slot::kConcepts:
        return Push(Frame::kConcepts);
      case Slot::kVariables:
        return Push(Frame::kVariables);
      case Slot::kLoans:
        return Push(Frame::kLoans);
      default:
        return WrongType(slot, "an array");
    }
  }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    ReadOn(str);
    const std::string_view key(str, length);
    FrameState& f = frames_[depth_ - 1];
    f.key = {};
    std::size_t index = f.next;  // files mostly list the keys in table order
    bool known = false;
    switch (f.kind) {
      case Frame::kRoot:
        known = FindKey(kRootKeys, key, index);
        break;
      case Frame::kLoan:
        known = FindKey(kLoanKeys, key, index);
        break;
      case Frame::kVariable:
        known = FindKey(kVariableKeys, key, index);
        break;
      case Frame::kPeriod:
        known = FindField(kPeriodFields, s_.cpr.data(), key, index);
        break;
      case Frame::kPayrollType:
        known = FindField(kPayrollTypeFields, s_.tnm.data(), key, index);
        break;
      case Frame::kMsp:
        known = FindField(kMspFields, loan_->msp.data(), key, index);
        break;
      case Frame::kCmp:
        known = FindField(kCmpFields, loan_->cmp.data(), key, index);
        break;
      default:
        break;
    }
    if (!known) {
      const std::string path = Path(depth_);
      return Fail(path.empty() ? std::string("top level") : path, "unknown key " + Quote(key));
    }
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((f.seen & bit) != 0) {
      f.key = pending_name_;
      return Fail(Path(depth_), "key given twice");
    }
    f.seen |= bit;
    f.key = pending_name_;
    f.next = index + 1;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    const FrameState& f = frames_[depth_ - 1];
    if (f.kind == Frame::kVariable) {
      const std::size_t index = s_.variables.size();
      const auto [it, added] = variable_keys_.emplace(VariableKey(variable_), index);
      if (!added) {
        return Fail(Path(depth_ - 1), "the same variable as variables[" + std::to_string(it->second) +
                                          "] (name " + Quote(variable_.name) + " ignoring case, concept " +
                                          Quote(variable_.concept_code) + ")");
      }
      s_.variables.push_back(std::move(variable_));
    } else if (f.kind == Frame::kRoot && (f.seen & (std::uint32_t{1} << kLoansKey)) == 0) {
      return Fail("loans", "missing: a scenario must list its loans");
    }
    --depth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    return true;
  }

 private:
  // Keys and strings are decoded where they stand in the input, so `at`
  // tells how far the reading has come.
  void ReadOn(const char* at) {
    if (file_ != nullptr && at >= next_look_) next_look_ = file_->ReadOn(at);
  }

  template <std::size_t N>
  bool FindKey(const KeySpec (&keys)[N], std::string_view key, std::size_t& index) {
    for (std::size_t k = 0; k < N; ++k) {
      const std::size_t i = (index + k) % N;
      if (keys[i].name == key) {
        index = i;
        pending_ = keys[i].slot;
        pending_name_ = keys[i].name;
        return true;
      }
    }
    return false;
  }
  template <std::size_t N>
  bool FindField(const FieldSpec (&fields)[N], unsigned char* base, std::string_view key,
                 std::size_t& index) {
    for (std::size_t k = 0; k < N; ++k) {
      const std::size_t i = (index + k) % N;
      if (fields[i].name == key) {
        index = i;
        pending_ = Slot::kField;
        pending_name_ = fields[i].name;
        field_ = &fields[i];
        base_ = base;
        return true;
      }
    }
    return false;
  }

  // The slot of the value that begins now; counts it in its array.
  Slot BeginValue() {
    if (depth_ == 0) return Slot::kTop;
    FrameState& f = frames_[depth_ - 1];
    switch (f.kind) {
      case Frame::kConcepts:
        ++f.count;
        return Slot::kConceptCode;
      case Frame::kVariables:
        ++f.count;
        return Slot::kVariable;
      case Frame::kLoans:
        ++f.count;
        return Slot::kLoan;
      default:
        return pending_;
    }
  }

  bool Push(Frame kind) {
    frames_[depth_++] = FrameState{kind, 0, {}, 0, 0};
    return true;
  }

  // The place of the innermost `depth` frames, as `loans[3].MSP.F_Ult_Int`.
  std::string Path(std::size_t depth) const {
    std::string path;
    for (std::size_t i = 0; i < depth; ++i) {
      const FrameState& f = frames_[i];
      const bool array = f.kind == Frame::kConcepts || f.kind == Frame::kVariables || f.kind == Frame::kLoans;
      if (array) {
        if (f.count > 0) path += "[" + std::to_string(f.count - 1) + "]";
      } else if (!f.key.empty()) {
        if (!path.empty()) path.push_back('.');
        path.append(f.key);
      }
    }
    return path;
  }

  bool WrongType(Slot slot, std::string_view found) {
    std::string expected;
    switch (slot) {
      case Slot::kConcepts:
      case Slot::kVariables:
      case Slot::kLoans:
        expected = "an array";
        break;
      case Slot::kConceptCode:
      case Slot::kVarName:
      case Slot::kVarConcept:
        expected = "a string";
        break;
      case Slot::kVarValue:
        expected = "a string or a number";
        break;
      case Slot::kBalance:
        expected = "a number";
        break;
      case Slot::kField:
        switch (field_->kind) {
          case FieldKind::kText:
            expected = "a string";
            break;
          case FieldKind::kReal:
            expected = "a number";
            break;
          case FieldKind::kWhole:
            expected = "a whole number";
            break;
          case FieldKind::kDate:
            expected = "a date \"YYYY-MM-DD\" or null";
            break;
        }
        break;
      default:
        expected = "an object";
        break;
    }
    const std::string path = depth_ == 0 ? std::string("top level") : Path(depth_);
    return Fail(path, "expected " + expected + ", found " + std::string(found));
  }

  bool Fail(const std::string& path, const std::string& what) {
    fault_ = path + ": " + what;
    return false;
  }

  Scenario& s_;
  ReadAheadFile* file_;                 // the file being read, when it is read ahead
  const char* next_look_ = nullptr;     // where the reading next asks the file to read on
  std::array<FrameState, 4> frames_{};  // root, loans, a loan, its MSP: the deepest a scenario goes
  std::size_t depth_ = 0;
  Slot pending_ = Slot::kTop;
  std::string_view pending_name_;
  const FieldSpec* field_ = nullptr;
  unsigned char* base_ = nullptr;
  LoanImage* loan_ = nullptr;
  Variable variable_;
  std::unordered_map<std::string, std::size_t> variable_keys_;
  std::string fault_;
};

// ---- Streams --------------------------------------------------------------

// Line and column (both from 1, the column in characters) reached after the
// bytes fed to it from the start of the input.
class LineCounter {
 public:
  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\n') {
        ++line_;
        column_ = 1;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++column_;
      }
    }
  }
  std::string Text() const { return std::to_string(line_) + ":" + std::to_string(column_); }

 private:
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

std::string SyntaxMessage(const rapidjson::ParseResult& r, const ScenarioReader& reader) {
  std::string what = r.Code() == rapidjson::kParseErrorNumberTooBig ? "number too large for a real"
                                                                    : rapidjson::GetParseError_En(r.Code());
  if (!what.empty() && what.back() == '.') what.pop_back();
  if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') what[0] = static_cast<char>(what[0] - 'A' + 'a');
  const std::string where = reader.Where();
  return where.empty() ? what : where + ": " + what;
}

// Runs the reader over `stream`, a NUL-terminated text of `size` bytes (or
// of file->loaded() bytes when it is the file being read ahead). On a
// fault returns false with `fault` holding either "path: what" (`syntax`
// false) or the JSON error and the byte offset where it was found
// (`syntax` true).
template <class Stream>
bool Read(Stream& stream, std::size_t size, Scenario& out, std::string& fault, bool& syntax,
          std::size_t& offset, ReadAheadFile* file = nullptr) {
  ScenarioReader handler(out, file);
  rapidjson::Reader reader;
  const rapidjson::ParseResult r = reader.Parse<kParseFlags>(stream, handler);
  syntax = false;
  if (r.IsError()) {
    if (r.Code() == rapidjson::kParseErrorTermination && !handler.fault().empty()) {
      fault = handler.fault();
      return false;
    }
    syntax = true;
    offset = r.Offset();
    fault = SyntaxMessage(r, handler);
    return false;
  }
  if (stream.Tell() != (file != nullptr ? file->loaded() : size)) {
    // rapidjson takes a NUL byte for the end of the text.
    syntax = true;
    offset = stream.Tell();
    fault = "unexpected NUL byte after the scenario";
    return false;
  }
  return true;
}

std::string SyntaxError(std::string_view file_name, std::string_view text_before, const std::string& fault) {
  LineCounter lines;
  lines.Feed(text_before);
  return std::string(file_name) + ":" + lines.Text() + ": " + fault;
}

}  // namespace

bool ParseScenario(std::string_view json, std::string_view file_name, Scenario& out, std::string& error) {
  out = Scenario{};
  try {
    // A NUL-terminated copy, padded for the SIMD scans.
    std::string text(json);
    text.append(16, '\0');
    rapidjson::InsituStringStream stream(text.data());
    std::string fault;
    bool syntax = false;
    std::size_t offset = 0;
    if (Read(stream, json.size(), out, fault, syntax, offset)) return true;
    out = Scenario{};
    error = syntax ? SyntaxError(file_name, json.substr(0, offset), fault)
                   : std::string(file_name) + ": " + fault;
  } catch (const std::exception& e) {
    out = Scenario{};
    error = std::string(file_name) + ": cannot be read: " + e.what();
  }
  return false;
}

namespace {

// Line and column of byte `offset` of the file, read again: the copy in
// memory no longer holds the text as it was.
std::string FilePlace(int fd, std::size_t offset) {
  LineCounter lines;
  std::vector<char> block(std::size_t{1} << 18);
  std::size_t done = 0;
  while (done < offset) {
    const std::size_t want = std::min(block.size(), offset - done);
    const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "at byte " + std::to_string(offset);
    lines.Feed({block.data(), static_cast<std::size_t>(n)});
    done += static_cast<std::size_t>(n);
  }
  return lines.Text();
}

// A regular file, read ahead of the parser. `opened` tells whether the
// buffer for it could be had.
bool LoadReadAhead(int fd, const std::string& path, std::size_t size, Scenario& out, std::string& error,
                   bool& opened) {
  ReadAheadFile file;
  opened = file.Open(fd, size);
  if (!opened) return false;
  std::string fault;
  bool syntax = false;
  std::size_t offset = 0;
  bool ok = false;
  for (;;) {
    rapidjson::InsituStringStream stream(file.data());
    out = Scenario{};
    ok = Read(stream, 0, out, fault, syntax, offset, &file);
    if (file.error() != 0) {
      error = path + ": cannot read: " + std::strerror(file.error());
      return false;
    }
    // The parser stops at the first byte not read yet: when it got there,
    // what it found says nothing about the file, which is read again whole.
    const bool ran_past = !file.complete() && (ok || (syntax && offset >= file.loaded()));
    if (!ran_past) break;
    file.ReadWhole();
  }
  if (ok) return true;
  error = syntax ? path + ":" + FilePlace(fd, offset) + ": " + fault : path + ": " + fault;
  return false;
}

// Anything else (a pipe, a terminal), read whole first.
bool LoadWhole(int fd, const std::string& path, Scenario& out, std::string& error) {
  std::string text;
  std::vector<char> block(std::size_t{1} << 18);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": cannot read: " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    text.append(block.data(), static_cast<std::size_t>(n));
  }
  return ParseScenario(text, path, out, error);
}

}  // namespace

bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error) {
  out = Scenario{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = path + ": is a directory";
    return false;
  }
  bool ok = false;
  try {
    bool read = false;  // whether the file was read by one of the ways for regular files
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
      ok = ParseScenario({}, path, out, error);  // nothing to read
      read = true;
    } else if (S_ISREG(st.st_mode)) {
      ok = LoadReadAhead(fd, path, static_cast<std::size_t>(st.st_size), out, error, read);
    }
    if (!read) ok = LoadWhole(fd, path, out, error);
  } catch (const std::exception& e) {
    ok = false;
    error = path + ": cannot be read: " + e.what();
  }
  ::close(fd);
  if (!ok) out = Scenario{};
  return ok;
}

}  // namespace dorva::scenario
