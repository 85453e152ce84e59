#include "scenario/finding_places.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/input_file.h"

namespace dorva::scenario {
namespace {

struct Place {
  std::size_t line = 1, column = 1;
};

// The scenario's bytes as rapidjson reads them, a piece at a time, with the
// line and column of each byte taken (the column in characters, as the
// messages count it), and where the last '{' and the last string outside
// strings began.
class PlacedStream {
 public:
  using Ch = char;
  // `refill` puts the next bytes in the buffer it is given and returns
  // their count, 0 at the end.
  explicit PlacedStream(std::function<std::size_t(std::vector<char>&)> refill) : refill_(std::move(refill)) {
    Fill();
  }

  Ch Peek() const { return at_ < end_ ? buffer_[at_] : '\0'; }
  Ch Take() {
    if (at_ == end_) return '\0';
    const char c = buffer_[at_++];
    if (in_string_) {
      if (escape_) {
        escape_ = false;
      } else if (c == '\\') {
        escape_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
    } else if (c == '"') {
      in_string_ = true;
      string_start_ = here_;
    } else if (c == '{') {
      brace_ = here_;
    }
    if (c == '\n') {
      ++here_.line;
      here_.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++here_.column;
    }
    ++taken_;
    if (at_ == end_) Fill();
    return c;
  }
  std::size_t Tell() const { return taken_; }
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  Place brace() const { return brace_; }
  Place string_start() const { return string_start_; }

 private:
  void Fill() {
    end_ = refill_(buffer_);
    at_ = 0;
  }

  std::function<std::size_t(std::vector<char>&)> refill_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, end_ = 0, taken_ = 0;
  Place here_, brace_, string_start_;
  bool in_string_ = false, escape_ = false;
};

enum class Frame : std::uint8_t { kRoot, kPeriod, kLoans, kLoan, kMsp, kCmp, kOther };

class Placer : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Placer> {
 public:
  Placer(PlacedStream& stream, std::vector<Finding>& findings) : stream_(stream), f_(findings) {
    while (next_ < f_.size() && f_[next_].loan == kNoLoan) ++next_;
    setting_end_ = next_;
    for (std::size_t i = 0; i < setting_end_; ++i) At(f_[i], {1, 1});
  }

  bool Default() { return true; }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    const std::string_view key(str, length);
    if (depth_ == 0 || depth_ > levels_.size()) return true;
    Level& l = levels_[depth_ - 1];
    l.key = key;
    const Place at = stream_.string_start();
    switch (l.frame) {
      case Frame::kPeriod:
        Given(0, setting_end_, "period.", key, at);
        break;
      case Frame::kLoan:
        Given(loan_begin_, loan_end_, "", key, at);
        break;
      case Frame::kMsp:
        Given(loan_begin_, loan_end_, "MSP.", key, at);
        break;
      case Frame::kCmp:
        Given(loan_begin_, loan_end_, "CMP.", key, at);
        break;
      default:
        break;
    }
    return true;
  }
  bool StartObject() {
    const Frame frame = Inner(true);
    const Place at = stream_.brace();
    if (frame == Frame::kLoan) {
      // The findings of this loan, placed at its '{' until a field says more.
      const std::size_t index = loans_seen_++;
      loan_begin_ = next_;
      while (next_ < f_.size() && f_[next_].loan == index) At(f_[next_++], at);
      loan_end_ = next_;
    } else if (frame == Frame::kPeriod) {
      Within(0, setting_end_, "period.", at);
    } else if (frame == Frame::kMsp) {
      Within(loan_begin_, loan_end_, "MSP.", at);
    } else if (frame == Frame::kCmp) {
      Within(loan_begin_, loan_end_, "CMP.", at);
    }
    return Push(frame);
  }
  bool EndObject(rapidjson::SizeType) { return Pop(); }
  bool StartArray() { return Push(Inner(false)); }
  bool EndArray(rapidjson::SizeType) { return Pop(); }

 private:
  struct Level {
    Frame frame;
    std::string_view key;
  };

  // The frame of the container that begins now.
  Frame Inner(bool object) const {
    if (depth_ == 0) return object ? Frame::kRoot : Frame::kOther;
    if (depth_ > levels_.size()) return Frame::kOther;
    const Level& l = levels_[depth_ - 1];
    switch (l.frame) {
      case Frame::kRoot:
        if (!object && l.key == "loans") return Frame::kLoans;
        if (object && l.key == "period") return Frame::kPeriod;
        return Frame::kOther;
      case Frame::kLoans:
        return object ? Frame::kLoan : Frame::kOther;
      case Frame::kLoan:
        if (object && l.key == "MSP") return Frame::kMsp;
        if (object && l.key == "CMP") return Frame::kCmp;
        return Frame::kOther;
      default:
        return Frame::kOther;
    }
  }
  bool Push(Frame frame) {
    if (depth_ < levels_.size()) levels_[depth_] = {frame, {}};
    ++depth_;
    return true;
  }
  bool Pop() {
    --depth_;
    // Stop once nothing is left to place.
    return !(depth_ < levels_.size() && levels_[depth_].frame == Frame::kLoan && next_ == f_.size() &&
             (setting_end_ == 0 || period_seen_));
  }
  static void At(Finding& f, Place p) {
    f.line = p.line;
    f.column = p.column;
  }
  // The findings in [b, e) of fields inside the object that begins at `at`.
  void Within(std::size_t b, std::size_t e, std::string_view prefix, Place at) {
    if (prefix == "period.") period_seen_ = true;
    for (std::size_t i = b; i < e; ++i)
      if (f_[i].field.starts_with(prefix)) At(f_[i], at);
  }
  // The findings in [b, e) of the field `prefix` + `key`, given at `at`.
  void Given(std::size_t b, std::size_t e, std::string_view prefix, std::string_view key, Place at) {
    for (std::size_t i = b; i < e; ++i) {
      const std::string_view field = f_[i].field;
      if (field.size() == prefix.size() + key.size() && field.starts_with(prefix) && field.ends_with(key))
        At(f_[i], at);
    }
  }

  PlacedStream& stream_;
  std::vector<Finding>& f_;
  std::size_t setting_end_ = 0;  // the findings of the period come first
  std::size_t next_ = 0;         // the first finding of a loan not reached yet
  std::size_t loan_begin_ = 0, loan_end_ = 0;
  std::size_t loans_seen_ = 0;
  bool period_seen_ = false;
  std::array<Level, 8> levels_{};
  std::size_t depth_ = 0;
};

void Place(PlacedStream& stream, std::vector<Finding>& findings) {
  if (findings.empty()) return;
  Placer placer(stream, findings);
  rapidjson::Reader reader;
  // Only a valid scenario comes here: a stop, or a fault, leaves the
  // places found so far.
  reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, placer);
}

}  // namespace

void PlaceFindings(std::string_view json, std::vector<Finding>& findings) {
  bool given = false;
  PlacedStream stream([&](std::vector<char>& buffer) -> std::size_t {
    if (given) return 0;
    given = true;
    buffer.assign(json.begin(), json.end());
    return buffer.size();
  });
  Place(stream, findings);
}

bool PlaceFindingsInFile(const std::string& path, std::vector<Finding>& findings, std::string& error) {
  platform::InputFile file;
  if (!file.Open(path, error)) return false;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::size_t offset = 0;
  bool failed = false;
  PlacedStream stream([&](std::vector<char>& buffer) -> std::size_t {
    buffer.resize(kPiece);
    const std::ptrdiff_t n = file.ReadAt(offset, buffer.data(), kPiece);
    if (n < 0) failed = true;
    if (n <= 0) return 0;
    offset += static_cast<std::size_t>(n);
    return static_cast<std::size_t>(n);
  });
  Place(stream, findings);
  if (!failed) return true;
  error = "cannot read: " + file.error();
  for (Finding& f : findings) f.line = f.column = 0;
  return false;
}

}  // namespace dorva::scenario
