// dorva run --jobs N against --jobs 1 on a scenario large enough to be read
// and settled on several threads (the June example's loans, every road
// and traced loans among them, repeated): the results, the trace and the
// loans after the run byte for byte the same for every N; an invalid
// scenario gives the same message and exit status and writes nothing.
// The run itself, through a loan source that hands small batches of
// copies, gives the same outcomes as over the scenario in memory. The
// schedule, settled period after period on the jobs, is the same for
// every N too. Run under ThreadSanitizer by scripts/tsan.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "run/loan_source.h"
#include "run/payroll_run.h"
#include "run/results_csv.h"
#include "scenario/scenario_loader.h"
#include "standin/balance_book.h"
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

struct Scheduled {
  Outcome outcome;
  std::string csv, json, report;
};

Scheduled PlaySchedule(const TempDir& dir, const std::string& scenario, unsigned jobs,
                       const std::vector<std::string>& options) {
  const std::string tag = std::to_string(jobs);
  Scheduled r;
  std::vector<std::string> csv{
      "schedule", scenario, "--output", dir / ("s" + tag + ".csv"), "--report", dir / ("s" + tag + ".html"),
      "--jobs",   tag};
  csv.insert(csv.end(), options.begin(), options.end());
  r.outcome = RunDorva(csv, dir);
  std::vector<std::string> json{"schedule", scenario, "--output", dir / ("s" + tag + ".json"), "--jobs", tag};
  json.insert(json.end(), options.begin(), options.end());
  const Outcome j = RunDorva(json, dir);
  EXPECT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.err, r.outcome.err) << "the warnings of the JSON run";
  r.csv = ReadFile(dir / ("s" + tag + ".csv"));
  r.json = ReadFile(dir / ("s" + tag + ".json"));
  r.report = ReadFile(dir / ("s" + tag + ".html"));
  return r;
}

// dorva run's balance warnings, looked at on the threads that settle the
// loans and summed up on the one that writes the outputs: the same counts,
// the same first loans and, with --all-warnings, every line in scenario
// order, for every number of jobs. A loan whose balance is already below 0
// deducts nothing (its capital part is negative) and is warned of by
// neither kind.
TEST(Jobs, TheBalanceWarningsAreTheSameForEveryNumberOfJobs) {
  TempDir dir;
  std::string text = Repeated(400);  // 10 400 loans
  const auto replace_all = [&text](const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replace_all("\"balance\": 90000\n", "\"balance\": 5000.5\n");  // E1009's capital part beyond
  replace_all("\"balance\": 900000\n", "\"balance\": -10\n");    // E1002's and E1004's negative
  const std::string scenario = dir / "s.json";
  WriteFile(scenario, text);
  const struct {
    const char* rule;
    const char* line;     // E1009's
    const char* summary;  // of its kind
  } cases[] = {
      {"on",
       "dorva: warning: E1009 AD-2026-0012: installment 5000.5 instead of 10000, paying off the balance "
       "5000.5\n",
       "dorva: warning: 400 loans paid off exactly by the final-installment rule, the installment "
       "lowered:\n"},
      {"off",
       "dorva: warning: E1009 AD-2026-0012: the capital part 10000 goes beyond the balance 5000.5, which "
       "ends at "
       "-4999.5\n",
       "dorva: warning: 400 loans with a deduction beyond the balance:\n"},
  };
  for (const auto& c : cases) {
    for (const bool all : {false, true}) {
      std::string first;
      for (const unsigned jobs : {1u, 2u, 8u}) {
        std::vector<std::string> args{
            "run",  scenario, "--output",          dir / "r.csv", "--final-installment",
            c.rule, "--jobs", std::to_string(jobs)};
        if (all) args.emplace_back("--all-warnings");
        const Outcome o = RunDorva(args, dir);
        ASSERT_EQ(o.status, 0) << o.err;
        if (jobs == 1) first = o.err;
        EXPECT_TRUE(o.err == first) << c.rule << ", " << jobs << " jobs: warnings differ"
                                    << (all ? " (--all-warnings)" : "");
      }
      EXPECT_EQ(first.find("E1002"), std::string::npos) << first.substr(0, 2000);
      EXPECT_EQ(first.find("E1004"), std::string::npos) << first.substr(0, 2000);
      if (all) {
        // Every line E1009's, one a repetition of the scenario, in order.
        std::size_t lines = 0;
        for (std::size_t at = first.find(c.line); at != std::string::npos; at = first.find(c.line, at + 1))
          ++lines;
        EXPECT_EQ(lines, 400u) << c.rule;
        EXPECT_EQ(first.find(c.line), 0u) << first.substr(0, 2000);
      } else {
        EXPECT_NE(first.find(c.summary), std::string::npos) << first;
        EXPECT_NE(first.find("and 395 more (--all-warnings lists them all)"), std::string::npos) << first;
      }
    }
  }
}

// The schedule settles each period on the jobs, which also make each
// loan's next period and its text: several batches of loans (60 periods
// hold 4 369 loans a batch), a skipped period inside and one at the end,
// loans paid off along the way and loans that repeat each other's
// employee and number (so that a look-up of another loan's balance finds
// the first). The CSV, the JSON, the report and the warnings are the same
// for every number of jobs; so are the scenarios of the periods.
TEST(Jobs, TheScheduleIsTheSameForEveryNumberOfJobs) {
  TempDir dir;
  const std::string scenario = dir / "s.json";
  WriteFile(scenario, Repeated(400));  // 10 400 loans
  const std::vector<std::string> options{"--periods", "60", "--skip", "2027-01-01", "--skip", "2031-05-01"};
  const Scheduled one = PlaySchedule(dir, scenario, 1, options);
  ASSERT_EQ(one.outcome.status, 0) << one.outcome.err;
  ASSERT_GT(std::count(one.csv.begin(), one.csv.end(), '\n'), 100000) << "too few lines to tell";
  ASSERT_NE(one.csv.find(",skipped,2031-05-01,2031-05-31,"), std::string::npos) << "no skipped last period";
  ASSERT_NE(one.outcome.err.find("warning"), std::string::npos);
  for (const unsigned jobs : {2u, 3u, 8u}) {
    const Scheduled many = PlaySchedule(dir, scenario, jobs, options);
    ASSERT_EQ(many.outcome.status, 0) << many.outcome.err;
    EXPECT_TRUE(many.csv == one.csv) << jobs << " jobs: CSV differs";
    EXPECT_TRUE(many.json == one.json) << jobs << " jobs: JSON differs";
    EXPECT_TRUE(many.report == one.report) << jobs << " jobs: report differs";
    EXPECT_TRUE(many.outcome.err == one.outcome.err) << jobs << " jobs: warnings differ";
  }

  const auto periods = [&](unsigned jobs) {
    const std::string tag = std::to_string(jobs);
    const Outcome o = RunDorva({"schedule", scenario, "--periods", "3", "--output",
                                dir / ("p" + tag + ".csv"), "--scenarios", dir / ("p" + tag), "--jobs", tag},
                               dir);
    EXPECT_EQ(o.status, 0) << o.err;
    std::string all = ReadFile(dir / ("p" + tag + ".csv"));
    for (const char* name : {"/0001.json", "/0002.json", "/0003.json"})
      all += ReadFile(dir / ("p" + tag) + name);
    return all;
  };
  const std::string first = periods(1);
  EXPECT_TRUE(periods(8) == first) << "8 jobs: the schedule or the scenarios of its periods differ";
}

// Without --trace the report keeps the lines of the first traced loans
// only, and the workers stop making lines once those are handed on.
TEST(Jobs, TheReportAloneShowsTheSameTracedLoansForEveryNumberOfJobs) {
  TempDir dir;
  const std::string scenario = dir / "s.json";
  WriteFile(scenario, Repeated(2000));
  std::string first;
  for (const unsigned jobs : {1u, 2u, 8u}) {
    const std::string page = dir / ("p" + std::to_string(jobs) + ".html");
    const Outcome o = RunDorva(
        {"run", scenario, "--output", dir / "r.csv", "--report", page, "--jobs", std::to_string(jobs)}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    if (jobs == 1) {
      first = ReadFile(page);
      // The 200 traced loans the page lays out, each with its lines.
      std::size_t traced = 0;
      for (std::size_t at = first.find("traced\" open>"); at != std::string::npos;
           at = first.find("traced\" open>", at + 1))
        ++traced;
      ASSERT_EQ(traced, 200u);
    }
    EXPECT_TRUE(ReadFile(page) == first) << jobs << " jobs: report differs";
  }
}

// The page's table writes an employee once for a run of their loans; with
// every loan one employee's (a code with a comma in it), each batch the
// workers hand on begins with a loan of the employee of the batch before.
TEST(Jobs, TheReportsTableIsTheSameWhenAnEmployeesLoansSpanBatches) {
  TempDir dir;
  const std::string scenario = dir / "s.json";
  std::string text = Repeated(250);  // 3 250 loans: 4 batches on 3 workers
  for (std::size_t at = text.find("\"EMPLEADO\": \"E1"); at != std::string::npos;
       at = text.find("\"EMPLEADO\": \"E1", at + 1))
    text.replace(at + 13, 5, "E,001");
  WriteFile(scenario, text);
  std::string first;
  for (const unsigned jobs : {1u, 3u}) {
    const std::string page = dir / ("p" + std::to_string(jobs) + ".html");
    const Outcome o = RunDorva(
        {"run", scenario, "--output", dir / "r.csv", "--report", page, "--jobs", std::to_string(jobs)}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    if (jobs == 1) {
      first = ReadFile(page);
      // The employee written once, every later row naming the one before.
      const auto count = [&first](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = first.find(what); at != std::string::npos; at = first.find(what, at + 1)) ++n;
        return n;
      };
      EXPECT_EQ(count("[\"AE,001\","), 1u);
      EXPECT_EQ(count("],[0,\""), 3249u);
      ASSERT_EQ(first.find("\"E1002\""), std::string::npos);
    }
    EXPECT_TRUE(ReadFile(page) == first) << jobs << " jobs: report differs";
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

// A source as a store might be: the loans of `all` handed `per_batch` at
// a time as copies in buffers of its own, each buffer reused (and spoilt
// first) once released; O_SLDMSP for other loans by a search of `all`.
class SmallBatches : public run::LoanSource {
 public:
  SmallBatches(const scenario::LoanArray& all, std::size_t per_batch) : all_(all), per_batch_(per_batch) {}

  std::size_t size() const override { return all_.size(); }
  Take Next(run::LoanBatch& batch, std::string& /*error*/) override {
    if (next_ == all_.size()) return Take::kEnd;
    std::unique_ptr<std::vector<scenario::LoanImage>> buffer;
    if (free_.empty()) {
      buffer = std::make_unique<std::vector<scenario::LoanImage>>();
    } else {
      buffer = std::move(free_.back());
      free_.pop_back();
    }
    buffer->clear();
    for (std::size_t i = next_; i < all_.size() && buffer->size() < per_batch_; ++i)
      buffer->push_back(all_[i]);
    batch.first = next_;
    batch.loans = std::span(*buffer);
    next_ += buffer->size();
    out_.push_back(std::move(buffer));
    ++taken_;
    return Take::kBatch;
  }
  void Release(const run::LoanBatch& batch) override {
    // Released once each, in the order taken.
    ASSERT_FALSE(out_.empty());
    ASSERT_EQ(batch.loans.data(), out_.front()->data());
    std::memset(static_cast<void*>(out_.front()->data()), 0xA5,
                out_.front()->size() * sizeof(scenario::LoanImage));
    free_.push_back(std::move(out_.front()));
    out_.pop_front();
  }
  double OtherBalance(std::string_view concept_code, std::string_view loan) override {
    ++balance_look_ups;
    for (std::size_t i = 0; i < all_.size(); ++i) {
      const scenario::LoanImage& l = all_[i];
      if (Trimmed(l.cmp.data() + DORVA_CMP_CPTO_K, 4) == concept_code &&
          Trimmed(l.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH) == loan)
        return l.balance;
    }
    return 0;
  }

  bool all_released() const { return out_.empty(); }
  std::size_t taken() const { return taken_; }
  std::atomic<std::size_t> balance_look_ups{0};

 private:
  static std::string_view Trimmed(const unsigned char* field, std::size_t width) {
    std::string_view text(reinterpret_cast<const char*>(field), width);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  const scenario::LoanArray& all_;
  std::size_t per_batch_;
  std::size_t next_ = 0;
  std::size_t taken_ = 0;
  std::deque<std::unique_ptr<std::vector<scenario::LoanImage>>> out_;
  std::vector<std::unique_ptr<std::vector<scenario::LoanImage>>> free_;
};

// Every outcome as bytes, in the order handed on: the loan's index, its
// CSV lines, trace, write-backs, facts and records after the call.
class Transcript : public run::RunObserver {
 public:
  void Settled(const run::LoanOutcome& o) override {
    if (o.loan != next_) text += "out of order at " + std::to_string(o.loan);
    ++next_;
    text += std::to_string(o.loan) + "\n";
    if (o.csv_lines_made) {
      text.append(o.csv_lines);
    } else {
      run::AppendCsvLines(o, text);
    }
    text.append(o.trace);
    trace_bytes += o.trace.size();
    for (const run::WriteBack& w : o.write_backs) text += std::string(w.field) + w.before + ">" + w.after;
    if (o.has_facts) text.append(reinterpret_cast<const char*>(&o.facts), sizeof o.facts);
    text.append(reinterpret_cast<const char*>(o.after), sizeof *o.after);
    // A balance of a loan that is not the current one is the source's to say.
    if (o.loan == 3) text += std::to_string(standin::LookUpBalance("ZZZZ", "no such loan"));
    if (o.explained) {
      explained += std::to_string(o.loan) + "\n";
      explained.append(o.explanation);
      explanations += !o.explanation.empty();
    }
  }
  std::string text;
  std::size_t trace_bytes = 0;
  std::string explained;  // each explained loan's index and explanation
  std::size_t explanations = 0;

 private:
  std::size_t next_ = 0;
};

// The scenario's loans as loaded, to compare with what the runs leave.
scenario::LoanArray CopyOfLoans(const scenario::Scenario& s) {
  scenario::LoanArray copy;
  for (std::size_t i = 0; i < s.loans.size(); ++i) copy.AppendBlank() = s.loans[i];
  return copy;
}

TEST(Jobs, ASourceOfSmallBatchesGivesTheSameOutcomes) {
  TempDir dir;
  WriteFile(dir / "s.json", Repeated(200));  // 5 200 loans
  scenario::Scenario s;
  std::string error;
  ASSERT_TRUE(scenario::LoadScenarioFile(dir / "s.json", s, error)) << error;
  const scenario::LoanArray before = CopyOfLoans(s);
  run::RunSettings settings;
  settings.keep_trace = true;
  Transcript expected;
  run::RunFigures figures;
  ASSERT_TRUE(run::RunPayroll(s, settings, expected, figures, error)) << error;
  ASSERT_EQ(figures.calls, before.size());
  ASSERT_GT(expected.trace_bytes, 100000u);

  for (const std::size_t per_batch : {1u, 7u, 1500u}) {
    for (const unsigned jobs : {1u, 3u, 8u}) {
      SCOPED_TRACE(std::to_string(per_batch) + " loans a batch, " + std::to_string(jobs) + " jobs");
      SmallBatches source(before, per_batch);
      settings.jobs = jobs;
      settings.csv_on_workers = jobs > 1;
      Transcript got;
      run::RunFigures f;
      ASSERT_TRUE(run::RunPayroll(s, source, settings, got, f, error)) << error;
      EXPECT_EQ(f.calls, before.size());
      EXPECT_TRUE(got.text == expected.text);
      EXPECT_TRUE(source.all_released());
      EXPECT_EQ(source.taken(), (before.size() + per_batch - 1) / per_batch);
      EXPECT_EQ(source.balance_look_ups, 1u);
    }
  }

  // The trace lines of the first 10 traced calls only (a report without a
  // trace file): the same 10 on every number of jobs, however far the
  // workers have gone ahead.
  settings.traced_calls_kept = 10;
  std::string first_ten;
  for (const unsigned jobs : {1u, 2u, 8u}) {
    for (const std::size_t per_batch : {1u, 7u}) {
      SCOPED_TRACE(std::to_string(per_batch) + " loans a batch, " + std::to_string(jobs) +
                   " jobs, 10 traced");
      SmallBatches source(before, per_batch);
      settings.jobs = jobs;
      Transcript got;
      run::RunFigures f;
      ASSERT_TRUE(run::RunPayroll(s, source, settings, got, f, error)) << error;
      if (first_ten.empty()) {
        first_ten = got.text;
        ASSERT_GT(got.trace_bytes, 0u);
        ASSERT_LT(got.trace_bytes, expected.trace_bytes / 10);
      }
      EXPECT_TRUE(got.text == first_ten);
    }
  }
}

// Loans explained on request: their calls made again with the trace on,
// for the explanation alone. Every other part of every outcome (rows, the
// data's own trace, write-backs, facts, the loan as left) is that of the
// run without them, on every number of jobs, the final-installment rule
// on or off; a loan the data traces (E1012) and one it does not (E1004).
TEST(Jobs, ExplainingLoansChangesNothingButTheirExplanation) {
  TempDir dir;
  WriteFile(dir / "s.json", Repeated(100));  // 1 300 loans
  scenario::Scenario s;
  std::string error;
  ASSERT_TRUE(scenario::LoadScenarioFile(dir / "s.json", s, error)) << error;
  const scenario::LoanArray before = CopyOfLoans(s);
  for (const bool final_installment : {false, true}) {
    run::RunSettings settings;
    settings.keep_trace = true;
    settings.final_installment = final_installment;
    Transcript plain;
    run::RunFigures figures;
    SmallBatches plain_source(before, 64);
    ASSERT_TRUE(run::RunPayroll(s, plain_source, settings, plain, figures, error)) << error;
    settings.explain = {{"E1004", ""}, {"E1012", "PL-2025-0777"}, {"E1001", "NO-SUCH-LOAN"}};
    std::string first;
    for (const unsigned jobs : {1u, 8u}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs, final installment " + (final_installment ? "on" : "off"));
      settings.jobs = jobs;
      SmallBatches source(before, 64);
      Transcript got;
      ASSERT_TRUE(run::RunPayroll(s, source, settings, got, figures, error)) << error;
      EXPECT_TRUE(got.text == plain.text);
      EXPECT_EQ(got.explanations, 200u);
      if (first.empty()) first = got.explained;
      EXPECT_TRUE(got.explained == first);
    }
  }
}

}  // namespace
}  // namespace dorva::testing
