/*
 * Turns byte offsets into line and column texts by counting characters forward from the start of
 * the input. Places visits the offsets in ascending order with one LineCounter, so no byte is
 * counted twice, while a callback feeds it the bytes between neighbouring offsets, from memory or
 * from the file in blocks. The single-offset functions take the same path with a list of one.
 */
#include "scenario/text_position.h"

#include <algorithm>
#include <vector>

namespace dorva::scenario {

void LineCounter::Feed(std::string_view bytes) {
  // A byte order mark at the start is no character of the text.
  if (!fed_ && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // An empty piece, as for offset 0, leaves the mark still to be looked for.
  fed_ = fed_ || !bytes.empty();
  for (const char c : bytes) {
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so the two bytes C3 A9 move the
      // column by one.
      ++column_;
    }
  }
}

std::string LineCounter::Text() const { return std::to_string(line_) + ":" + std::to_string(column_); }

namespace {

// The places of `offsets`, the bytes before each fed by `read`(from, to,
// lines), which returns false when it cannot read them.
template <typename Read>
std::vector<std::string> Places(const std::vector<std::size_t>& offsets, const Read& read) {
  std::vector<std::size_t> order(offsets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<std::string> places(offsets.size());
  LineCounter lines;
  std::size_t done = 0;
  bool readable = true;
  for (const std::size_t i : order) {
    // After a failed read the later offsets, none smaller, get their byte number without another
    // try; a repeated offset feeds nothing and gets the same place.
    readable = readable && read(done, offsets[i], lines);
    if (readable) done = offsets[i];
    places[i] = readable ? lines.Text() : "at byte " + std::to_string(offsets[i]);
  }
  return places;
}

}  // namespace

std::string TextPlace(std::string_view text_before) {
  return TextPlaces(text_before, {text_before.size()})[0];
}

std::string FilePlace(platform::InputFile& file, std::size_t offset) { return FilePlaces(file, {offset})[0]; }

std::vector<std::string> TextPlaces(std::string_view text, const std::vector<std::size_t>& offsets) {
  return Places(offsets, [&](std::size_t from, std::size_t to, LineCounter& lines) {
    if (to > text.size()) return false;
    lines.Feed(text.substr(from, to - from));
    return true;
  });
}

std::vector<std::string> FilePlaces(platform::InputFile& file, const std::vector<std::size_t>& offsets) {
  std::vector<char> block(std::size_t{1} << 18);
  return Places(offsets, [&](std::size_t from, std::size_t to, LineCounter& lines) {
    while (from < to) {
      const std::size_t want = std::min(block.size(), to - from);
      const std::ptrdiff_t n = file.ReadAt(from, block.data(), want);
      // A short read is carried on from where it ended; only no bytes or an error gives up.
      if (n <= 0) return false;
      lines.Feed({block.data(), static_cast<std::size_t>(n)});
      from += static_cast<std::size_t>(n);
    }
    return true;
  });
}

}  // namespace dorva::scenario
