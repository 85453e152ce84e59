// The one temporary-file mechanism (platform/temp_file.h): a file put in
// place whole, replacing or never replacing, and the stale temporaries of a
// creator that is gone removed by the next creation for the same target,
// a live one's kept. Runs on Linux and, built for Windows, under Wine.
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace dorva {
namespace {

namespace fs = std::filesystem;
using platform::TempFile;

bool WriteTo(int fd, const std::string& text) {
#ifdef _WIN32
  return ::_write(fd, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
#else
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
#endif
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("temp_file_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_))
      names.insert(e.path().filename().string());
    return names;
  }
  std::string Target(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(TempFileTest, ReplacePutsTheWholeFileInPlaceOfTheOldAndLeavesNoOtherName) {
  for (const TempFile::Kind kind : {TempFile::kUnnamed, TempFile::kNamed}) {
    Put(dir_ / "out.csv", "old\n");
    TempFile temp;
    ASSERT_EQ(temp.Create(Target("out.csv"), kind), 0);
    EXPECT_TRUE(kind == TempFile::kUnnamed || !temp.path().empty()) << "a named file has its name";
    ASSERT_TRUE(WriteTo(temp.fd(), "new\n"));
    EXPECT_EQ(Read(dir_ / "out.csv"), "old\n") << "in place before it was put there";
    ASSERT_EQ(temp.Replace(), 0);
    EXPECT_FALSE(temp.active());
    EXPECT_EQ(Read(dir_ / "out.csv"), "new\n");
    EXPECT_EQ(Entries(), std::set<std::string>{"out.csv"});
  }
}

// Of two creators of one new file, the first to place it wins; the second
// gets EEXIST and the winner's file stays as it was.
TEST_F(TempFileTest, PlaceNewNeverReplacesAFileThatAppearedMeanwhile) {
  for (const TempFile::Kind kind : {TempFile::kUnnamed, TempFile::kNamed}) {
    fs::remove(dir_ / "store.db");
    TempFile first, second;
    ASSERT_EQ(first.Create(Target("store.db"), kind), 0);
    ASSERT_EQ(second.Create(Target("store.db"), kind), 0);
    ASSERT_TRUE(WriteTo(first.fd(), "first"));
    ASSERT_TRUE(WriteTo(second.fd(), "second"));
    ASSERT_EQ(first.PlaceNew(), 0);
    EXPECT_EQ(second.PlaceNew(), EEXIST);
    EXPECT_TRUE(second.active()) << "kept for the caller to discard";
    second.Discard();
    EXPECT_EQ(Read(dir_ / "store.db"), "first");
    EXPECT_EQ(Entries(), std::set<std::string>{"store.db"});
  }
}

// A temporary of the target's name that nobody holds (its creator was
// killed) goes, with the files a database engine leaves beside it, when the
// next temporary of that target is created; a live creator's stays, and so
// do the names of other targets and names that only look alike.
TEST_F(TempFileTest, CreatingRemovesTheTargetsStaleTemporariesOnly) {
  const std::string stale = ".out.csv.dorva-Ab3xY9";
  std::set<std::string> others = {".other.csv.dorva-Ab3xY9", ".out.csv.dorva-Ab3xY9z",
                                  "out.csv.dorva-Ab3xY9"};
  Put(dir_ / stale, "left by a killed run");
  Put(dir_ / (stale + "-journal"), "journal");
  for (const std::string& name : others) Put(dir_ / name, "not ours");

  TempFile live;
  ASSERT_EQ(live.Create(Target("out.csv"), TempFile::kNamed), 0);
  std::set<std::string> expected = others;
  expected.insert(fs::path(live.path()).filename().string());
  EXPECT_EQ(Entries(), expected);

  TempFile next;
  ASSERT_EQ(next.Create(Target("out.csv"), TempFile::kUnnamed), 0);
  next.Discard();
  ASSERT_TRUE(WriteTo(live.fd(), "live"));
  EXPECT_EQ(live.Replace(), 0) << "a live creator's temporary was removed";
  EXPECT_EQ(Read(dir_ / "out.csv"), "live");
  others.insert("out.csv");
  EXPECT_EQ(Entries(), others);
}

TEST_F(TempFileTest, AMissingDirectoryIsTheErrorOfCreate) {
  TempFile temp;
  EXPECT_EQ(temp.Create(Target("missing/out.csv"), TempFile::kUnnamed), ENOENT);
  EXPECT_FALSE(temp.active());
}

}  // namespace
}  // namespace dorva
