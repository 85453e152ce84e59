// dorva run --jobs N against --jobs 1 on a scenario large enough to be read
// and settled on several threads (the June example's loans, every road
// and traced loans among them, repeated): the results, the trace and the
// loans after the run byte for byte the same for every N; an invalid
// scenario gives the same message and exit status and writes nothing.
// Run under ThreadSanitizer by scripts/tsan.sh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

// The example's scenario with its loans repeated `times` times.
std::string Repeated(int times) {
  const std::string example = ReadFile(std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json");
  const std::size_t open = example.find('[', example.find("\"loans\""));
  const std::size_t close = example.rfind(']');
  const std::string loans = example.substr(open + 1, close - open - 1);
  std::string text = example.substr(0, open + 1);
  for (int i = 0; i < times; ++i) {
    if (i > 0) text += ",";
    text += loans;
  }
  return text + example.substr(close);
}

struct Played {
  Outcome outcome;
  std::string results, trace, after, report;
};

Played Play(const TempDir& dir, const std::string& scenario, unsigned jobs) {
  const std::string tag = std::to_string(jobs);
  Played r;
  r.outcome = RunDorva(
      {"run", scenario, "--output", dir / ("r" + tag + ".csv"), "--trace", dir / ("t" + tag + ".txt"),
       "--loans-out", dir / ("l" + tag + ".json"), "--report", dir / ("p" + tag + ".html"), "--jobs", tag},
      dir);
  r.results = ReadFile(dir / ("r" + tag + ".csv"));
  r.trace = ReadFile(dir / ("t" + tag + ".txt"));
  r.after = ReadFile(dir / ("l" + tag + ".json"));
  r.report = ReadFile(dir / ("p" + tag + ".html"));
  return r;
}

TEST(Jobs, EveryOutputIsTheSameForEveryNumberOfJobs) {
  TempDir dir;
  const std::string scenario = dir / "s.json";
  WriteFile(scenario, Repeated(2000));  // 52 000 loans, 13 MB
  const Played one = Play(dir, scenario, 1);
  ASSERT_EQ(one.outcome.status, 0) << one.outcome.err;
  ASSERT_GT(one.trace.size(), 1000u);
  ASSERT_GT(one.results.size(), 100000u);
  ASSERT_NE(one.report.find("The first 200 of 2000 traced loans."), std::string::npos);
  for (const unsigned jobs : {2u, 3u, 8u}) {
    const Played many = Play(dir, scenario, jobs);
    ASSERT_EQ(many.outcome.status, 0) << many.outcome.err;
    EXPECT_TRUE(many.results == one.results) << jobs << " jobs: results differ";
    EXPECT_TRUE(many.trace == one.trace) << jobs << " jobs: trace differs";
    EXPECT_TRUE(many.after == one.after) << jobs << " jobs: loans after the run differ";
    EXPECT_TRUE(many.report == one.report) << jobs << " jobs: report differs";
    EXPECT_EQ(many.outcome.out, one.outcome.out);
  }
}

TEST(Jobs, AnInvalidScenarioGivesTheSameMessageAndWritesNothing) {
  TempDir dir;
  std::string text = Repeated(1000);
  std::size_t at = 0;
  for (int i = 0; i < 9000; ++i) at = text.find("\"F_Prestamo\"", at + 1);
  text.replace(text.find("20", at), 10, "2026-02-30");
  const std::string scenario = dir / "bad.json";
  WriteFile(scenario, text);
  std::string first;
  for (const unsigned jobs : {1u, 2u, 8u}) {
    const Played r = Play(dir, scenario, jobs);
    EXPECT_EQ(r.outcome.status, 2);
    if (jobs == 1) first = r.outcome.err;
    EXPECT_NE(first.find("loans[8999].MSP.F_Prestamo: not a real date"), std::string::npos) << first;
    EXPECT_EQ(r.outcome.err, first) << jobs << " jobs";
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"bad.json"})) << jobs << " jobs";
  }
}

TEST(Jobs, ANumberOfJobsThatIsNotOneIsAUsageError) {
  TempDir dir;
  WriteFile(dir / "s.json", Repeated(1));
  for (const char* jobs : {"0", "-1", "3x", "", "1025", "99999999999"}) {
    const Outcome o = RunDorva({"run", dir / "s.json", "--jobs", jobs}, dir);
    EXPECT_EQ(o.status, 2) << jobs;
    EXPECT_NE(o.err.find("--jobs needs a number of threads from 1 to 1024"), std::string::npos) << o.err;
  }
  const Outcome missing = RunDorva({"run", dir / "s.json", "--jobs"}, dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("option --jobs needs a number of threads"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace dorva::testing
