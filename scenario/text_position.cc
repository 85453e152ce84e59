#include "scenario/text_position.h"

#include <algorithm>
#include <vector>

namespace dorva::scenario {

void LineCounter::Feed(std::string_view bytes) {
  // A byte order mark at the start is no character of the text.
  if (!fed_ && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  fed_ = fed_ || !bytes.empty();
  for (const char c : bytes) {
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column_;
    }
  }
}

std::string LineCounter::Text() const { return std::to_string(line_) + ":" + std::to_string(column_); }

std::string TextPlace(std::string_view text_before) {
  LineCounter lines;
  lines.Feed(text_before);
  return lines.Text();
}

std::string FilePlace(platform::InputFile& file, std::size_t offset) {
  LineCounter lines;
  std::vector<char> block(std::size_t{1} << 18);
  std::size_t done = 0;
  while (done < offset) {
    const std::size_t want = std::min(block.size(), offset - done);
    const std::ptrdiff_t n = file.ReadAt(done, block.data(), want);
    if (n <= 0) return "at byte " + std::to_string(offset);
    lines.Feed({block.data(), static_cast<std::size_t>(n)});
    done += static_cast<std::size_t>(n);
  }
  return lines.Text();
}

}  // namespace dorva::scenario
