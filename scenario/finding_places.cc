#include "scenario/finding_places.h"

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

// The scenario's bytes, a piece at a time, with the line and column of the
// next one (the column in characters, as the messages count it).
class PlacedStream {
 public:
  // `refill` puts the next bytes in the buffer it is given and returns
  // their count, 0 at the end.
  explicit PlacedStream(std::function<std::size_t(std::vector<char>&)> refill) : refill_(std::move(refill)) {
    Fill();
  }

  bool end() const { return at_ == end_; }
  char Peek() const { return at_ < end_ ? buffer_[at_] : '\0'; }
  char Take() {
    if (at_ == end_) return '\0';
    const char c = buffer_[at_++];
    if (c == '\n') {
      ++here_.line;
      here_.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++here_.column;
    }
    if (at_ == end_) Fill();
    return c;
  }
  Place here() const { return here_; }

 private:
  void Fill() {
    end_ = refill_(buffer_);
    at_ = 0;
  }

  std::function<std::size_t(std::vector<char>&)> refill_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, end_ = 0;
  Place here_;
};

enum class Frame : std::uint8_t { kRoot, kPeriod, kLoans, kLoan, kMsp, kCmp, kOther };

// Places the findings as the walk meets the scenario's objects and keys.
class Placer {
 public:
  explicit Placer(std::vector<Finding>& findings) : f_(findings) {
    while (next_ < f_.size() && f_[next_].loan == kNoLoan) ++next_;
    setting_end_ = next_;
    for (std::size_t i = 0; i < setting_end_; ++i) At(f_[i], {1, 1});
  }

  // Whether every finding has its place: the walk may stop.
  bool done() const { return done_; }

  void Key(const std::string& key, Place at) {
    if (depth_ == 0 || depth_ > levels_.size()) return;
    Level& l = levels_[depth_ - 1];
    l.key = key;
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
  }
  void StartObject(Place at) {
    const Frame frame = Inner(true);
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
    Push(frame);
  }
  void StartArray() { Push(Inner(false)); }
  void End() { Pop(); }

 private:
  struct Level {
    Frame frame;
    std::string key;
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
  void Push(Frame frame) {
    if (depth_ < levels_.size()) levels_[depth_] = {frame, {}};
    ++depth_;
  }
  void Pop() {
    if (depth_ == 0) return;
    --depth_;
    // Done once a loan ends with nothing left to place.
    done_ = depth_ < levels_.size() && levels_[depth_].frame == Frame::kLoan && next_ == f_.size() &&
            (setting_end_ == 0 || period_seen_);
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

  std::vector<Finding>& f_;
  bool done_ = false;
  std::size_t setting_end_ = 0;  // the findings of the period come first
  std::size_t next_ = 0;         // the first finding of a loan not reached yet
  std::size_t loan_begin_ = 0, loan_end_ = 0;
  std::size_t loans_seen_ = 0;
  bool period_seen_ = false;
  std::array<Level, 8> levels_{};
  std::size_t depth_ = 0;
};

// A string's text, from its opening quote on, with its escapes read (a
// \u escape beyond ASCII as a byte no key holds); kept only when `keep`.
std::string ReadString(PlacedStream& in, bool keep) {
  std::string text;
  in.Take();
  while (!in.end()) {
    char c = in.Take();
    if (c == '"') break;
    if (c == '\\') {
      const char e = in.Take();
      switch (e) {
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'u': {
          unsigned code = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = in.Take();
            code = code * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          }
          c = code < 0x80 ? static_cast<char>(code) : '\x01';
          break;
        }
        default:
          c = e;  // '"', '\\' and '/'
          break;
      }
    }
    if (keep) text.push_back(c);
  }
  return text;
}

// Walks the structure of the valid scenario in `in`, telling `placer` of
// its objects, arrays and keys, until it is done.
void Walk(PlacedStream& in, std::vector<Finding>& findings) {
  if (findings.empty()) return;
  Placer placer(findings);
  std::vector<bool> objects;  // the open containers: true for an object
  bool key_next = false;
  while (!in.end() && !placer.done()) {
    const char c = in.Peek();
    switch (c) {
      case ' ':
      case '\t':
      case '\r':
      case '\n':
        in.Take();
        break;
      case '{':
        placer.StartObject(in.here());
        in.Take();
        objects.push_back(true);
        key_next = true;
        break;
      case '[':
        in.Take();
        placer.StartArray();
        objects.push_back(false);
        key_next = false;
        break;
      case '}':
      case ']':
        in.Take();
        if (!objects.empty()) objects.pop_back();
        placer.End();
        key_next = false;
        break;
      case ',':
        in.Take();
        key_next = !objects.empty() && objects.back();
        break;
      case ':':
        in.Take();
        key_next = false;
        break;
      case '"': {
        const Place at = in.here();
        const std::string text = ReadString(in, key_next);
        if (key_next) placer.Key(text, at);
        key_next = false;
        break;
      }
      default:  // a number, true, false or null
        while (!in.end() && in.Peek() != ',' && in.Peek() != '}' && in.Peek() != ']' && in.Peek() != ' ' &&
               in.Peek() != '\n' && in.Peek() != '\r' && in.Peek() != '\t')
          in.Take();
        break;
    }
  }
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
  Walk(stream, findings);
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
  Walk(stream, findings);
  if (!failed) return true;
  error = "cannot read: " + file.error();
  for (Finding& f : findings) f.line = f.column = 0;
  return false;
}

}  // namespace dorva::scenario
