// A SQLite store damaged at random places: bits flipped and the file cut
// anywhere. Whatever is damaged, every command that reads the store (a run
// settling a period again or the next one, show, export, log, statement,
// verify) either refuses it with exit 2 and a message naming the damage,
// or gives outputs byte for byte those of the undamaged store: never exit
// 0 with other numbers. And verify passes a store only where every other
// command gives the undamaged store's outputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

std::string Generate(const TempDir& dir, int loans) {
  const std::string path = dir / "gen.json";
  const std::string command = std::string("'") + DORVA_SCENARIO_GEN_PATH + "' --loans " +
                              std::to_string(loans) + " --trace --output '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return path;
}

// What a command reading the store wrote, and the file it wrote.
struct Reading {
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // file names in the test's directory
  bool printed = false;              // what it prints on standard output counts too
};

TEST(SqliteStoreDamage, EveryDamageIsRefusedOrChangesNoOutput) {
  TempDir dir;
  const std::string scenario = Generate(dir, 3000);
  const std::string whole_path = dir / "whole.db";
  ASSERT_EQ(RunDorva({"import", scenario, whole_path}, dir).status, 0);
  // Batches of 500 loans: several trace blocks and reader batches.
  ::setenv("DORVA_STORE_BATCH_LOANS", "500", 1);
  ASSERT_EQ(RunDorva({"run", whole_path, "--output", dir / "first.csv"}, dir).status, 0);

  const std::vector<Reading> readings = {
      {{"run", "damaged.db", "--period", "2026-06-01", "--replace", "--output", "run.csv", "--trace",
        "run.trace"},
       {"run.csv", "run.trace"}},
      {{"show", "damaged.db", "--run", "1", "--output", "show.csv", "--trace", "show.trace", "--loans-out",
        "show.json"},
       {"show.csv", "show.trace", "show.json"}},
      {{"export", "damaged.db", "--period", "2026-06-01", "export.json"}, {"export.json"}},
      {{"run", "damaged.db", "--next", "--output", "next.csv"}, {"next.csv"}},
      {{"log", "damaged.db"}, {}, true},
      {{"log", "damaged.db", "--format", "json"}, {}, true},
      {{"statement", "damaged.db", "--employee", "E0000007"}, {}, true},
      {{"verify", "damaged.db"}, {}},
  };
  // The outputs of the undamaged store.
  const std::string whole = ReadFile(whole_path);
  std::map<std::string, std::string> expected;
  for (const Reading& r : readings) {
    WriteFile(dir / "damaged.db", whole);
    const Outcome o = RunDorva(r.args, dir);
    ASSERT_EQ(o.status, 0) << r.args[0] << ": " << o.err;
    if (r.printed) expected[r.args[0] + " " + r.args.back()] = o.out;
    for (const std::string& out : r.outputs) {
      expected[out] = ReadFile(dir / out);
      std::filesystem::remove(dir / out);
    }
  }
  ASSERT_EQ(expected["run.csv"], ReadFile(dir / "first.csv"));

  // Two flips placed, then random ones: a column's name in the schema's
  // text (the store still opens, the column is gone), and the page that
  // holds the store's settings, which only some commands read.
  const std::size_t page_size =
      static_cast<unsigned char>(whole[16]) << 8 | static_cast<unsigned char>(whole[17]);
  const std::size_t placed[] = {whole.find("dorva_version") + 8,
                                whole.find("currency_digits2") / page_size * page_size};
  ASSERT_LT(placed[0], whole.size());
  ASSERT_LT(placed[1], whole.size());
  ASSERT_GT(placed[1], 0u);  // not the first page, whose header comes first
  std::mt19937_64 random(2201);
  int refused = 0, attempts = 0;
  for (int attempt = -2; attempt < 48; ++attempt) {
    std::string damaged = whole;
    std::string what;
    if (attempt < 0) {
      const std::size_t at = placed[attempt + 2];
      damaged[at] = static_cast<char>(damaged[at] ^ 4);
      what = "bit 2 of byte " + std::to_string(at) + " flipped";
    } else if (attempt % 4 == 3) {
      const std::size_t size = random() % damaged.size();
      damaged.resize(size);
      what = "cut to " + std::to_string(size) + " bytes";
    } else {
      // Past SQLite's header of 100 bytes, whose damage is refused on open.
      const std::size_t at = 100 + random() % (damaged.size() - 100);
      const int bit = static_cast<int>(random() % 8);
      damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
      what = "bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " flipped";
    }
    bool all_same = true;  // every command but verify: exit 0, the same outputs
    for (const Reading& r : readings) {
      WriteFile(dir / "damaged.db", damaged);
      std::filesystem::remove(dir / "damaged.db-wal");
      std::filesystem::remove(dir / "damaged.db-shm");
      const Outcome o = RunDorva(r.args, dir);
      ++attempts;
      SCOPED_TRACE(what + ", " + r.args[0] + ": " + o.err);
      if (r.args[0] == "verify") {
        EXPECT_TRUE(o.status != 0 || all_same) << "verify passed a store another command refused";
      } else if (o.status != 0) {
        all_same = false;
      }
      if (o.status == 0) {
        for (const std::string& out : r.outputs)
          EXPECT_TRUE(ReadFile(dir / out) == expected[out]) << out << " differs";
        if (r.printed) {
          EXPECT_TRUE(o.out == expected[r.args[0] + " " + r.args.back()]) << "its output differs";
        }
      } else {
        ++refused;
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.err.find("damaged") != std::string::npos ||
                    o.err.find("no longer match") != std::string::npos)
            << "the message names no damage";
        for (const std::string& out : r.outputs) EXPECT_FALSE(std::filesystem::exists(dir / out)) << out;
      }
      for (const std::string& out : r.outputs) std::filesystem::remove(dir / out);
    }
  }
  ::unsetenv("DORVA_STORE_BATCH_LOANS");
  // Most damage lands where a read sees it.
  EXPECT_GT(refused, attempts / 4);
}

}  // namespace
}  // namespace dorva::testing
