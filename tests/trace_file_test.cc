// The stand-in trace file: each record added reaches the sink as one line
// without its trailing spaces, whatever the length of the line and of the
// padding, and whatever other bytes it holds.
#include "standin/trace_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace dorva::standin {
namespace {

std::string Clipped(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(TraceFile, EveryLineLengthLosesExactlyItsTrailingSpaces) {
  TraceFile file;
  MemoryTraceSink sink;
  file.set_sink(&sink);
  std::size_t expected_lines = 0;
  for (std::size_t length = 0; length <= DORVA_RRU_SIZE; ++length) {
    // A line ending in a letter, then the same with a space inside its last
    // block, and with bytes next to the space (tab, NUL, 0xA0) at its end.
    for (const char last : {'x', '\t', '\0', '\xA0'}) {
      std::string record(DORVA_RRU_SIZE, ' ');
      for (std::size_t i = 0; i < length; ++i) record[i] = static_cast<char>('a' + i % 26);
      if (length > 0) record[length - 1] = last;
      if (length > 2) record[length - 2] = ' ';
      std::memcpy(file.record(), record.data(), DORVA_RRU_SIZE);
      file.AddRecord();
      ++expected_lines;
      ASSERT_EQ(sink.lines.size(), expected_lines);
      ASSERT_EQ(sink.lines.back(), Clipped(record)) << "length " << length << ", last byte " << int(last);
    }
  }
}

TEST(TraceFile, WithoutASinkLinesAreDropped) {
  TraceFile file;
  std::memcpy(file.record(), "line", 4);
  file.AddRecord();  // must not fail
  MemoryTraceSink sink;
  file.set_sink(&sink);
  file.AddRecord();
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0], "line");
}

}  // namespace
}  // namespace dorva::standin
