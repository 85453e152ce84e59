// The stand-in's file trace sink: every line reaches the file once, ended by
// a line feed, in order, whether it fits the block's room, ends it exactly or
// crosses into the next block; and a write that fails is remembered.
#include "standin/file_trace_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace dorva::standin {
namespace {

// A line of `length` bytes, none like its neighbours, so that a piece
// copied twice or out of place shows.
std::string Line(std::size_t length, std::size_t seed) {
  std::string s(length, ' ');
  for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>('!' + (seed * 7 + i) % 90);
  return s;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FileTraceSink, LinesAroundEveryBlockEdgeReachTheFileWhole) {
  char path[] = "/tmp/dorva_trace_sinkXXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  constexpr std::size_t kBlock = FileTraceSink::kBlockSize;
  std::string expected;
  {
    FileTraceSink sink(fd);
    const auto write = [&](std::string line) {
      sink.WriteLine(line);
      expected += line;
      expected += '\n';
    };
    // Lines of every length near the room left at the end of the first and
    // second blocks: the line feed the last byte of a block, the first of the
    // next, a line split across two blocks; then a line longer than a block.
    std::size_t n = 0;
    for (std::size_t edge : {kBlock, 2 * kBlock}) {
      while (expected.size() + 200 < edge) write(Line(150, n++));
      for (std::size_t len = 0; expected.size() < edge + 10; ++len) write(Line(len % 7, n++));
    }
    write(Line(kBlock + 3, n++));
    write("last");
    EXPECT_TRUE(sink.Flush());
  }
  ::close(fd);
  const std::string written = ReadAll(path);
  std::remove(path);
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST(FileTraceSink, AFailedWriteIsRememberedAndLaterLinesDropped) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  FileTraceSink sink(fd);
  sink.WriteLine("a line");
  EXPECT_TRUE(sink.ok());  // still in the block
  EXPECT_FALSE(sink.Flush());
  EXPECT_EQ(sink.error(), ENOSPC);
  sink.WriteLine("dropped");
  EXPECT_FALSE(sink.Flush());
  ::close(fd);
}

}  // namespace
}  // namespace dorva::standin
