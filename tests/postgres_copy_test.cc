// The binary form of COPY's values where a mistake would store another
// value unseen: dates far from the tests' payrolls (the days counted from
// 2000-01-01, as PostgreSQL 15 gives `date 'D' - date '2000-01-01'`), what
// is no date, and integers beyond a column's width.
#include "store/postgres/postgres_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dorva::store {
namespace {

// The 4-byte length and the big-endian value of a binary field.
std::int64_t Field(const std::string& out, std::size_t bytes) {
  EXPECT_EQ(out.size(), 4 + bytes);
  if (out.size() != 4 + bytes) return 0;
  auto big = [&out](std::size_t from, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = from; k < from + n; ++k) v = (v << 8) | static_cast<unsigned char>(out[k]);
    return v;
  };
  EXPECT_EQ(big(0, 4), bytes);
  // Sign-extended from the field's width.
  const int shift = 64 - 8 * static_cast<int>(bytes);
  return static_cast<std::int64_t>(big(4, bytes) << shift) >> shift;
}

TEST(PostgresCopyBinary, DatesAreTheServersDayNumbers) {
  const struct {
    const char* date;
    std::int64_t days;
  } cases[] = {{"2000-01-01", 0},       {"1999-12-31", -1},   {"0001-01-01", -730119},
               {"9999-12-31", 2921939}, {"2024-02-29", 8825}, {"1900-03-01", -36465}};
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(CopyBinaryDate(out, c.date)) << c.date;
    EXPECT_EQ(Field(out, 4), c.days) << c.date;
  }
  for (const char* no : {"2023-02-29", "1900-02-29", "2024-13-01", "2024-04-31", "0000-01-01", "2024-1-01",
                         "2024/01/01", "", "2024-01-0x"}) {
    std::string out;
    EXPECT_FALSE(CopyBinaryDate(out, no)) << no;
  }
}

TEST(PostgresCopyBinary, WholesOutsideTheColumnsWidthAreRefused) {
  std::string out;
  EXPECT_TRUE(CopyBinaryWhole(out, CopyType::kInt2, -32768));
  EXPECT_EQ(Field(out, 2), -32768);
  out.clear();
  EXPECT_FALSE(CopyBinaryWhole(out, CopyType::kInt2, 32768));
  EXPECT_TRUE(CopyBinaryWhole(out, CopyType::kInt4, 2147483647));
  EXPECT_EQ(Field(out, 4), 2147483647);
  out.clear();
  EXPECT_FALSE(CopyBinaryWhole(out, CopyType::kInt4, -2147483649LL));
  EXPECT_TRUE(CopyBinaryWhole(out, CopyType::kInt8, -5));
  EXPECT_EQ(Field(out, 8), -5);
  out.clear();
  EXPECT_FALSE(CopyBinaryWhole(out, CopyType::kText, 1));
}

}  // namespace
}  // namespace dorva::store
