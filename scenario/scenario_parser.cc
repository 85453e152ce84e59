#include "scenario/scenario_parser.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "host/text.h"
#include "host/variable_key.h"
#include "scenario/json_values.h"
#include "scenario/plain_loan_reader.h"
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
// A value read without a look past a fault nests no deeper than this.
constexpr std::size_t kDeepestSkip = 64;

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
  ScenarioReader(Scenario& out, platform::ReadAheadFile* file) : s_(out), file_(file) {}

  // Reads on past a fault in the data, collecting each (up to
  // kKeptFaults, counting the rest), for a text that starts at `text` and
  // is read through `stream`; without it the first fault stops the reading.
  void CollectFaults(const char* text, const rapidjson::InsituStringStream* stream) {
    text_ = text;
    stream_ = stream;
  }
  const std::vector<DataFault>& faults() const { return faults_; }
  std::size_t fault_count() const { return fault_count_; }
  // The employee and loan of the faults of a loan the reading stopped in.
  void NameOpenLoan() {
    if (loan_open_) NameLoanFaults();
  }

  // Reads elements of the `loans` array one at a time, as if the reading
  // stood inside that array after `first` elements: each next element goes
  // into `loans`[first], [first + 1], ..., which must be blank.
  void StartInsideLoans(LoanArray& loans, std::size_t first) {
    depth_ = 0;
    Push(Frame::kRoot);
    frames_[0].key = kRootKeys[kLoansKey].name;
    frames_[0].seen = std::uint32_t{1} << kLoansKey;
    Push(Frame::kLoans);
    frames_[1].count = first;
    target_ = &loans;
  }

  // "path: what is wrong" of the fault that stopped the reading, if any.
  const std::string& fault() const { return fault_; }
  // Where the reading stands, for messages about malformed JSON.
  std::string Where() const { return Path(depth_); }

  bool Null() {
    if (SkipScalar()) return true;
    const Slot slot = BeginValue();
    if (slot == Slot::kField && field_->kind == FieldKind::kDate) {
      codec::StoreDate(base_ + field_->offset, {});
      return true;
    }
    return WrongType(slot, "null", Taken(4));
  }
  bool Bool(bool b) {
    if (SkipScalar()) return true;
    return WrongType(BeginValue(), b ? "true" : "false", Taken(b ? 4 : 5));
  }
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    if (SkipScalar()) return true;
    const std::string_view number(str, length);
    const Slot slot = BeginValue();
    const std::size_t at = At(str);
    std::string why;
    switch (slot) {
      case Slot::kField:
        if (field_->kind == FieldKind::kReal) {
          double v = 0;
          if (!ToReal(number, v, why)) return Fail(Path(depth_), why, at);
          codec::StoreReal(base_ + field_->offset, v);
          return true;
        }
        if (field_->kind == FieldKind::kWhole) {
          std::int32_t v = 0;
          if (!ToWhole(number, v, why)) return Fail(Path(depth_), why, at);
          codec::StoreWhole(base_ + field_->offset, v);
          return true;
        }
        break;
      case Slot::kBalance:
        if (!ToReal(number, loan_->balance, why)) return Fail(Path(depth_), why, at);
        return true;
      case Slot::kVarValue:
        if (!NumberAsText(number, variable_.value, why)) return Fail(Path(depth_), why, at);
        return true;
      default:
        break;
    }
    return WrongType(slot, "a number", at);
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    ReadOn(str);
    if (SkipScalar()) return true;
    const std::string_view text(str, length);
    const Slot slot = BeginValue();
    const std::size_t at = At(str) - 1;  // its opening quote
    std::string why;
    switch (slot) {
      case Slot::kField:
        if (field_->kind == FieldKind::kText) {
          if (!CheckText(text, field_->width - 1, why)) return Fail(Path(depth_), why, at);
          codec::StoreText(base_ + field_->offset, field_->width, text);
          return true;
        }
        if (field_->kind == FieldKind::kDate) {
          codec::PackedDate date;
          if (!ToDate(text, date, why)) return Fail(Path(depth_), why, at);
          codec::StoreDate(base_ + field_->offset, date);
          return true;
        }
        break;
      case Slot::kConceptCode:
        if (!CheckText(text, kConceptCodeLength, why)) return Fail(Path(depth_), why, at);
        s_.concepts.emplace_back(text);
        return true;
      case Slot::kVarName:
        if (!CheckText(text, text.size(), why)) return Fail(Path(depth_), why, at);
        variable_.name.assign(text);
        return true;
      case Slot::kVarConcept:
        if (!CheckText(text, kConceptCodeLength, why)) return Fail(Path(depth_), why, at);
        variable_.concept_code.assign(text);
        return true;
      case Slot::kVarValue:
        if (!CheckText(text, text.size(), why)) return Fail(Path(depth_), why, at);
        variable_.value.assign(text);
        return true;
      default:
        break;
    }
    return WrongType(slot, "a string", at);
  }
  bool StartObject() {
    if (skip_ > 0 || skip_value_) return SkipContainer();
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
        variable_at_ = Taken(1);
        return Push(Frame::kVariable);
      case Slot::kLoan:
        loan_ = target_ != nullptr ? &(*target_)[frames_[depth_ - 1].count - 1] : &s_.loans.AppendBlank();
        loan_open_ = true;
        loan_faults_ = faults_.size();
        return Push(Frame::kLoan);
      case Slot::kMsp:
        return Push(Frame::kMsp);
      case Slot::kCmp:
        return Push(Frame::kCmp);
      default:
        return WrongType(slot, "an object", Taken(1)) && SkipInside();
    }
  }
  bool StartArray() {
    if (skip_ > 0 || skip_value_) return SkipContainer();
    const Slot slot = BeginValue();
    switch (slot) {
      case Slot::kConcepts:
        return Push(Frame::kConcepts);
      case Slot::kVariables:
        return Push(Frame::kVariables);
      case Slot::kLoans:
        return Push(Frame::kLoans);
      default:
        return WrongType(slot, "an array", Taken(1)) && SkipInside();
    }
  }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    ReadOn(str);
    if (skip_ > 0) return true;
    const std::string_view key(str, length);
    const std::size_t at = At(str) - 1;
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
      return Fail(path.empty() ? std::string("top level") : path, "unknown key " + Quote(key), at) &&
             SkipValue();
    }
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((f.seen & bit) != 0) {
      f.key = pending_name_;
      return Fail(Path(depth_), "key given twice", at) && SkipValue();
    }
    f.seen |= bit;
    f.key = pending_name_;
    f.next = index + 1;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    const FrameState& f = frames_[depth_ - 1];
    if (f.kind == Frame::kLoan) {
      NameLoanFaults();
    } else if (f.kind == Frame::kVariable) {
      const std::size_t index = s_.variables.size();
      const auto [it, added] =
          variable_keys_.emplace(host::VariableKey(variable_.name, variable_.concept_code), index);
      if (!added) {
        if (!Fail(Path(depth_ - 1),
                  "the same variable as variables[" + std::to_string(it->second) + "] (name " +
                      Quote(variable_.name) + " ignoring case, concept " + Quote(variable_.concept_code) +
                      ")",
                  variable_at_))
          return false;
      } else {
        s_.variables.push_back(std::move(variable_));
      }
    } else if (f.kind == Frame::kRoot && (f.seen & (std::uint32_t{1} << kLoansKey)) == 0) {
      if (!Fail("loans", "missing: a scenario must list its loans", Taken(1))) return false;
    }
    --depth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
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

  bool WrongType(Slot slot, std::string_view found, std::size_t at) {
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
    return Fail(path, "expected " + expected + ", found " + std::string(found), at);
  }

  // A fault at byte `at` of the text: it stops the reading, or, when
  // faults are collected, is kept and the reading goes on.
  bool Fail(const std::string& path, const std::string& what, std::size_t at) {
    if (stream_ == nullptr) {
      fault_ = path + ": " + what;
      return false;
    }
    if (++fault_count_ <= kKeptFaults) faults_.push_back({at, path + ": " + what, {}});
    return true;
  }

  // Byte offsets in the text: of `str`, a key or a value read in place,
  // and of a token of `length` bytes just taken.
  std::size_t At(const char* str) const { return static_cast<std::size_t>(str - text_); }
  std::size_t Taken(std::size_t length) const {
    return stream_ != nullptr ? static_cast<std::size_t>(stream_->src_ - text_) - length : 0;
  }

  // Past a fault, the value it spoiled is read on without a look: the next
  // value (of an unknown or repeated key), or the inside of a container
  // that is where a value of another type belongs. No deeper than
  // kDeepestSkip, which keeps rapidjson's descent bounded.
  bool SkipValue() {
    skip_value_ = true;
    return true;
  }
  bool SkipInside() {
    skip_ = 1;
    return true;
  }
  bool SkipScalar() {
    if (skip_ > 0) return true;
    if (!skip_value_) return false;
    skip_value_ = false;
    return true;
  }
  // A container that begins while skipping: false (the reading stops) when
  // it nests too deep.
  bool SkipContainer() {
    skip_value_ = false;
    if (++skip_ > kDeepestSkip) {
      // Counted as one more fault, the reading stops here.
      Fail(Path(depth_), "nested deeper than any scenario goes", Taken(1));
      return false;
    }
    return true;
  }
  // The employee and loan of the loan just read, in the faults found in it.
  void NameLoanFaults() {
    loan_open_ = false;
    if (faults_.size() == loan_faults_) return;
    const std::string_view employee = host::TrimTrailingSpaces(
        codec::LoadText(loan_->msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH));
    const std::string_view number = host::TrimTrailingSpaces(
        codec::LoadText(loan_->msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH));
    if (employee.empty() && number.empty()) return;
    std::string names = " (";
    if (!employee.empty()) names += "employee " + std::string(employee);
    if (!employee.empty() && !number.empty()) names += ", ";
    if (!number.empty()) names += "loan " + std::string(number);
    names += ")";
    for (std::size_t i = loan_faults_; i < faults_.size(); ++i) faults_[i].names = names;
  }

  Scenario& s_;
  platform::ReadAheadFile* file_;       // the file being read, when it is read ahead
  const char* next_look_ = nullptr;     // where the reading next asks the file to read on
  std::array<FrameState, 4> frames_{};  // root, loans, a loan, its MSP: the deepest a scenario goes
  std::size_t depth_ = 0;
  Slot pending_ = Slot::kTop;
  std::string_view pending_name_;
  const FieldSpec* field_ = nullptr;
  unsigned char* base_ = nullptr;
  LoanImage* loan_ = nullptr;
  LoanArray* target_ = nullptr;  // where the loans go when read one at a time
  Variable variable_;
  std::size_t variable_at_ = 0;  // where the variable being read begins
  // Collecting faults (CollectFaults).
  const char* text_ = nullptr;
  const rapidjson::InsituStringStream* stream_ = nullptr;
  std::vector<DataFault> faults_;
  std::size_t fault_count_ = 0;
  bool loan_open_ = false;       // inside an element of loans
  std::size_t loan_faults_ = 0;  // the first fault of that element
  std::size_t skip_ = 0;         // the containers being read without a look
  bool skip_value_ = false;      // the next value is read without a look
  std::unordered_map<std::string, std::size_t> variable_keys_;
  std::string fault_;
};

std::string SyntaxMessage(const rapidjson::ParseResult& r, const ScenarioReader& reader) {
  std::string what = r.Code() == rapidjson::kParseErrorNumberTooBig ? "number too large for a real"
                                                                    : rapidjson::GetParseError_En(r.Code());
  if (!what.empty() && what.back() == '.') what.pop_back();
  if (!what.empty()) what[0] = host::AsciiToLower(what[0]);
  const std::string where = reader.Where();
  return where.empty() ? what : where + ": " + what;
}

}  // namespace

bool ParseScenarioText(char* text, std::size_t size, Scenario& out, ParseFault& fault,
                       platform::ReadAheadFile* file) {
  // A UTF-8 byte order mark before the scenario, which JSON lets a reader
  // pass over, is passed over; offsets stay those of the whole text.
  const std::size_t mark = std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  rapidjson::InsituStringStream stream(text + mark);
  ScenarioReader handler(out, file);
  handler.CollectFaults(text, &stream);
  rapidjson::Reader reader;
  const rapidjson::ParseResult r = reader.Parse<kParseFlags>(stream, handler);
  fault = ParseFault{};
  if (r.IsError() && r.Code() != rapidjson::kParseErrorTermination) {
    fault.syntax = true;
    fault.offset = mark + r.Offset();
    fault.what = SyntaxMessage(r, handler);
    // rapidjson takes a NUL byte for the end of the text: one before any
    // value is no empty document.
    if (r.Code() == rapidjson::kParseErrorDocumentEmpty &&
        fault.offset < (file != nullptr ? file->loaded() : size))
      fault.what = "unexpected NUL byte";
  } else if (!r.IsError() && mark + stream.Tell() != (file != nullptr ? file->loaded() : size)) {
    // rapidjson takes a NUL byte for the end of the text.
    fault.syntax = true;
    fault.offset = mark + stream.Tell();
    fault.what = "unexpected NUL byte after the scenario";
  }
  handler.NameOpenLoan();
  fault.data = handler.faults();
  fault.data_count = handler.fault_count();
  return !fault.syntax && fault.data_count == 0;
}

struct LoanElementReader::State {
  State(LoanArray& loans, std::size_t first, ElementReading how)
      : loans(loans), next(first), plain(how == ElementReading::kPlainFirst), handler(scratch, nullptr) {}
  LoanArray& loans;
  std::size_t next;  // where the next element goes
  bool plain;
  Scenario scratch;  // the sections other than loans, which an element never reaches
  ScenarioReader handler;
  rapidjson::Reader reader;
};

LoanElementReader::LoanElementReader(LoanArray& loans, std::size_t first, ElementReading how)
    : state_(std::make_unique<State>(loans, first, how)) {}

LoanElementReader::~LoanElementReader() = default;

std::size_t LoanElementReader::Read(char* text) {
  State& s = *state_;
  LoanImage& loan = s.loans[s.next];
  if (s.plain) {
    if (const std::size_t n = ReadPlainLoan(text, loan); n != 0) {
      ++s.next;
      return n;
    }
    loan = LoanImage{};
  }
  s.handler.StartInsideLoans(s.loans, s.next);
  rapidjson::InsituStringStream stream(text);
  const rapidjson::ParseResult r =
      s.reader.Parse<kParseFlags | rapidjson::kParseStopWhenDoneFlag>(stream, s.handler);
  if (r.IsError()) return 0;
  ++s.next;
  return stream.Tell();
}

}  // namespace dorva::scenario
