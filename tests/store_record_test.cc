// The store as the payroll's record, against the built command on a SQLite
// store and a PostgreSQL one: runs kept whole when replaced and their
// outputs made again byte for byte (`dorva show`), a store of the last
// version migrated in one step, seals that find a change made outside
// dorva, gaps refused unless skipped, a period withdrawn, the log, and the
// messages that say what to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dorva/field_codec.hpp"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"
#include "tests/cli_test_support.h"
#include "tests/store_backends.h"

namespace dorva::testing {
namespace {

const std::string kJune = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";

scenario::Scenario Load(const std::string& path) {
  scenario::Scenario s;
  std::string error;
  EXPECT_TRUE(scenario::LoadScenarioFile(path, s, error)) << error;
  return s;
}

void SetPeriod(scenario::Scenario& s, codec::PackedDate first, codec::PackedDate last) {
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_INI, first);
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_FIN, last);
}

// June with 300 more copies of its fully traced loan E1012, so that the
// trace fills more than one block.
scenario::Scenario TracedJune() {
  scenario::Scenario s = Load(kJune);
  const scenario::LoanImage traced = s.loans[11];
  for (int i = 0; i < 300; ++i) {
    scenario::LoanImage& copy = s.loans.AppendBlank();
    copy = traced;
    codec::StoreText(copy.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH,
                     "PL-T-" + std::to_string(i));
  }
  return s;
}

std::unique_ptr<StoreBackend> MakeBackend(const std::string& name) {
  if (name == "sqlite") return std::make_unique<SqliteBackend>();
  return std::make_unique<PostgresBackend>();
}

class StoreRecord : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = MakeBackend(GetParam());
    store_ = backend_->NewStore(dir_);
    ASSERT_FALSE(store_.starts_with("error: ")) << store_;
  }
  bool sqlite() const { return GetParam() == "sqlite"; }
  Outcome Dorva(const std::vector<std::string>& args) { return RunDorva(args, dir_); }
  std::string Scalar(const std::string& sql) { return backend_->Scalar(store_, sql); }
  Outcome Import(const scenario::Scenario& s, const std::vector<std::string>& more = {}) {
    WriteFile(dir_ / "in.json", scenario::ScenarioJson(s));
    std::vector<std::string> args = {"import", dir_ / "in.json", store_};
    args.insert(args.end(), more.begin(), more.end());
    return Dorva(args);
  }
  // The outputs of a run (or a show) named `name` in the test's directory.
  std::vector<std::string> Outputs(const std::string& name) {
    return {"--output",    dir_ / (name + ".csv"),  "--trace",    dir_ / (name + ".trace"),
            "--loans-out", dir_ / (name + ".json"), "--next-out", dir_ / (name + ".next.json"),
            "--report",    dir_ / (name + ".html")};
  }
  void ExpectSameOutputs(const std::string& a, const std::string& b) {
    for (const char* ext : {".csv", ".trace", ".json", ".next.json", ".html"}) {
      EXPECT_EQ(ReadFile(dir_ / (a + ext)), ReadFile(dir_ / (b + ext))) << a << " and " << b << ": " << ext;
    }
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& outputs) {
    std::vector<std::string> all = {"run", store_};
    all.insert(all.end(), args.begin(), args.end());
    const std::vector<std::string> o = Outputs(outputs);
    all.insert(all.end(), o.begin(), o.end());
    return Dorva(all);
  }
  Outcome Show(const std::vector<std::string>& args, const std::string& outputs) {
    std::vector<std::string> all = {"show", store_};
    all.insert(all.end(), args.begin(), args.end());
    const std::vector<std::string> o = Outputs(outputs);
    all.insert(all.end(), o.begin(), o.end());
    return Dorva(all);
  }

  TempDir dir_;
  std::unique_ptr<StoreBackend> backend_;
  std::string store_;
};

// A replaced run is kept whole; `show` makes the outputs of the current
// run and of the replaced one again, byte for byte, the trace on.
TEST_P(StoreRecord, ShowMakesEveryOutputOfARunAgainReplacedRunsIncluded) {
  // Batches of 64 loans: the trace in several blocks.
  ::setenv("DORVA_STORE_BATCH_LOANS", "64", 1);
  ASSERT_EQ(Import(TracedJune()).status, 0);
  ASSERT_EQ(Run({}, "first").status, 0);
  const Outcome replaced = Run({"--period", "2026-06-01", "--replace"}, "second");
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  ASSERT_GT(std::stoll(Scalar("SELECT count(*) FROM trace_block WHERE run_id = 1")), 1) << "one block only";

  const Outcome current = Show({}, "shown");
  ASSERT_EQ(current.status, 0) << current.err;
  EXPECT_NE(current.err.find("the outputs of run 2 (settled"), std::string::npos) << current.err;
  ExpectSameOutputs("second", "shown");
  const Outcome first = Show({"--run", "1"}, "shown1");
  ASSERT_EQ(first.status, 0) << first.err;
  ExpectSameOutputs("first", "shown1");
  // By the period: its current run.
  ASSERT_EQ(Show({"--period", "2026-06-01"}, "byperiod").status, 0);
  ExpectSameOutputs("second", "byperiod");

  // One employee's part of the outputs: the CSV's lines of their loans,
  // their trace lines. The example's first eleven employees' loans come
  // first, one after the other; E1012's copies come after E1013.
  const std::string whole_csv = ReadFile(dir_ / "second.csv");
  const std::string whole_trace = ReadFile(dir_ / "second.trace");
  std::string first_traces;
  std::size_t trace_bytes = 0;
  for (int e = 1001; e <= 1013; ++e) {
    const std::string employee = "E" + std::to_string(e);
    ASSERT_EQ(Dorva({"show", store_, "--employee", employee, "--output", dir_ / "one.csv", "--trace",
                     dir_ / "one.trace"})
                  .status,
              0);
    std::string expected = whole_csv.substr(0, whole_csv.find('\n') + 1);  // the header
    for (std::size_t at = whole_csv.find('\n') + 1; at < whole_csv.size();) {
      const std::size_t end = whole_csv.find('\n', at) + 1;
      if (whole_csv.compare(at, employee.size() + 1, employee + ",") == 0)
        expected += whole_csv.substr(at, end - at);
      at = end;
    }
    EXPECT_TRUE(ReadFile(dir_ / "one.csv") == expected) << employee;
    const std::string trace = ReadFile(dir_ / "one.trace");
    if (e <= 1011) first_traces += trace;
    trace_bytes += trace.size();
  }
  EXPECT_TRUE(whole_trace.starts_with(first_traces));
  EXPECT_EQ(trace_bytes, whole_trace.size());
  ASSERT_EQ(Dorva({"show", store_, "--employee", "E1012", "--loan", "PL-T-7", "--trace", dir_ / "one.trace",
                   "--output", "/dev/null"})
                .status,
            0);
  EXPECT_FALSE(ReadFile(dir_ / "one.trace").empty());
  EXPECT_NE(ReadFile(dir_ / "second.trace").find(ReadFile(dir_ / "one.trace")), std::string::npos);

  ::unsetenv("DORVA_STORE_BATCH_LOANS");
  EXPECT_EQ(Dorva({"show", store_, "--run", "3"}).status, 2);
  const Outcome none = Dorva({"show", store_, "--period", "2026-06-02"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no period starts on 2026-06-02; it falls in the period 2026-06-01 to 2026-06-30"),
            std::string::npos)
      << none.err;
}

// A run with the host's final-installment rule on records it: `show`
// reproduces its report (the rule, the installment lowered), whatever
// `--final-installment` show is given, and `log` says the rule; a change
// to the installment used is damage its seal finds.
TEST_P(StoreRecord, TheFinalInstallmentRuleIsRecordedWithTheRun) {
  scenario::Scenario s = Load(kJune);
  for (std::size_t i = 0; i < s.loans.size(); ++i) {
    scenario::LoanImage& loan = s.loans[i];
    if (codec::LoadText(loan.msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH) == "E1006")
      loan.balance = 2299;  // below the payroll's installment
  }
  ASSERT_EQ(Import(s).status, 0);
  const Outcome ran = Run({"--final-installment", "on"}, "ran");
  ASSERT_EQ(ran.status, 0) << ran.err;
  ASSERT_NE(ReadFile(dir_ / "ran.html").find("instead of 40,000.00"), std::string::npos);
  for (const char* rule : {"off", "on"}) {
    const Outcome shown = Show({"--final-installment", rule}, "shown");
    ASSERT_EQ(shown.status, 0) << shown.err;
    ExpectSameOutputs("ran", "shown");
  }
  const std::string logged = Dorva({"log", store_}).out;
  EXPECT_NE(
      logged.find("    final-installment rule on\n      E1006 PL-2026-0058: installment 2,345.00 instead of "
                  "40,000.00\n"),
      std::string::npos)
      << logged;
  const std::string json = Dorva({"log", store_, "--format", "json"}).out;
  EXPECT_NE(json.find("\"final_installment\": true, \"lowered\": [{\"employee\": \"E1006\", \"loan\": "
                      "\"PL-2026-0058\", \"given\": 40000, \"used\": 2345}]"),
            std::string::npos)
      << json;
  EXPECT_EQ(Scalar("SELECT count(*) FROM call WHERE installment_used IS NOT NULL"), "1");
  // One period, one run, said so; and nothing said with --quiet.
  const Outcome verified = Dorva({"verify", store_});
  ASSERT_EQ(verified.status, 0);
  EXPECT_NE(verified.err.find(": 1 period and 1 run match their seals"), std::string::npos) << verified.err;
  EXPECT_NE(Dorva({"log", store_}).out.find(": 1 period, amounts to"), std::string::npos);
  for (const std::vector<std::string>& quiet_one :
       {std::vector<std::string>{"verify", store_, "-q"}, {"show", store_, "-q", "--output", "/dev/null"}}) {
    const Outcome quiet = Dorva(quiet_one);
    EXPECT_EQ(quiet.status, 0) << quiet_one[0] << ": " << quiet.err;
    EXPECT_EQ(quiet.err, "") << quiet_one[0];
  }
  ASSERT_TRUE(backend_->Exec(store_, "UPDATE call SET installment_used = 2331.5 WHERE installment_used > 0"));
  const Outcome changed = Dorva({"verify", store_});
  EXPECT_EQ(changed.status, 2);
  EXPECT_NE(changed.err.find("its facts no longer match its seal"), std::string::npos) << changed.err;
}

// Loans explained on request in a store run: their lines kept with the
// run, apart from the data's own trace, marked as asked for, sealed and
// checked; every output, the report with its explanations included, made
// again by `show` byte for byte; the results, trace and loans those of the
// same run of the file without them.
TEST_P(StoreRecord, LoansExplainedOnRequestAreKeptWithTheRun) {
  ::setenv("DORVA_STORE_BATCH_LOANS", "64", 1);
  ASSERT_EQ(Import(TracedJune()).status, 0);
  // E1004 is not traced by its data, E1012's copy PL-T-7 is.
  const Outcome ran = Run(
      {"--explain", "E1004", "--explain", "E1012/PL-T-7", "--explain", "E1001/NO-SUCH-LOAN"}, "explained");
  ASSERT_EQ(ran.status, 0) << ran.err;
  ::unsetenv("DORVA_STORE_BATCH_LOANS");
  std::vector<std::string> file = {"run", dir_ / "in.json"};
  for (const std::string& a : Outputs("file")) file.push_back(a);
  ASSERT_EQ(Dorva(file).status, 0);
  for (const char* ext : {".csv", ".trace", ".json", ".next.json"})
    EXPECT_TRUE(ReadFile(dir_ / ("explained" + std::string(ext))) ==
                ReadFile(dir_ / ("file" + std::string(ext))))
        << ext;
  const std::string page = ReadFile(dir_ / "explained.html");
  std::size_t explained = 0;
  for (std::size_t at = page.find("class=\"traced explained\""); at != std::string::npos;
       at = page.find("class=\"traced explained\"", at + 1))
    ++explained;
  EXPECT_EQ(explained, 2u);
  EXPECT_EQ(Scalar("SELECT count(*) FROM explained_trace"), "2");
  EXPECT_EQ(Scalar("SELECT count(*) FROM explain_asked"), "3");

  const Outcome shown = Show({}, "shown");
  ASSERT_EQ(shown.status, 0) << shown.err;
  ExpectSameOutputs("explained", "shown");
  const std::string logged = Dorva({"log", store_}).out;
  EXPECT_NE(logged.find("    explained on request: E1004, E1012/PL-T-7, E1001/NO-SUCH-LOAN; 2 loans\n"
                        "      E1004 PL-2026-0033\n      E1012 PL-T-7\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(Dorva({"log", store_, "--format", "json"})
                .out.find("\"explained\": [{\"employee\": \"E1004\", \"loan\": \"PL-2026-0033\"}, "
                          "{\"employee\": \"E1012\", \"loan\": \"PL-T-7\"}]"),
            std::string::npos);
  ASSERT_EQ(Dorva({"verify", store_}).status, 0);
  // Settled again without them: the same rows, trace, write-backs and
  // facts as the store keeps them (the first four digests of the sections),
  // only the explanations' fifth gone.
  ASSERT_EQ(Dorva({"run", store_, "--period", "2026-06-01", "--replace", "--output", "/dev/null"}).status, 0);
  const std::string explained_sections = Scalar("SELECT sections FROM run WHERE id = 1");
  const std::string plain_sections = Scalar("SELECT sections FROM run WHERE id = 2");
  EXPECT_EQ(explained_sections.size(), 5 * 65 - 1);
  EXPECT_EQ(explained_sections.substr(0, plain_sections.size()), plain_sections);
  EXPECT_EQ(plain_sections.size(), 4 * 65 - 1);

  // A change to what was asked, or to an explanation, is found; one that
  // no longer decodes is said as it is.
  const struct {
    const char* sql;
    const char* undo;
    const char* named;
  } changes[] = {
      {"UPDATE explain_asked SET employee = 'E1005' WHERE position = 0",
       "UPDATE explain_asked SET employee = 'E1004' WHERE position = 0",
       "run 1 (period 2026-06-01): its explanations no longer match its seal"},
      {"UPDATE explained_trace SET loan_position = 2 WHERE loan_position = 3",
       "UPDATE explained_trace SET loan_position = 3 WHERE loan_position = 2",
       "run 1 (period 2026-06-01): its explanations no longer match its seal"},
      {sqlite()
           ? "UPDATE explained_trace SET data = CAST(substr(data, 1, length(data) - 1) || x'00' AS BLOB) "
             "WHERE loan_position = 3"
           : "UPDATE explained_trace SET data = overlay(data placing '\\x00'::bytea from length(data)) "
             "WHERE loan_position = 3",
       nullptr, "run 1 (period 2026-06-01): its explanation of the loan at position 3 does not decode ("},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.sql);
    ASSERT_TRUE(backend_->Exec(store_, c.sql));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"verify", store_},
          {"show", store_, "--run", "1", "--report", dir_ / "damaged.html"}}) {
      const Outcome read = Dorva(command);
      EXPECT_EQ(read.status, 2) << command[0];
      EXPECT_NE(read.err.find(c.named), std::string::npos) << read.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "damaged.html"));
    if (c.undo != nullptr) {
      ASSERT_TRUE(backend_->Exec(store_, c.undo));
      EXPECT_EQ(Dorva({"verify", store_}).status, 0);
    }
  }
}

// The store of the last version (made by the release before: the example's
// June settled, replaced and followed by July) is taken to this one in one
// step, every seal kept as it was, and its runs made again byte for byte.
TEST_P(StoreRecord, AStoreOfTheLastVersionIsMigratedItsSealsKept) {
  const std::string dump = ReadFile(std::string(DORVA_TEST_DATA_DIR) + "/store-v4-" + GetParam() + ".sql");
  ASSERT_FALSE(dump.empty());
  if (sqlite()) std::ofstream{store_};  // an empty file is an empty database
  ASSERT_TRUE(backend_->Exec(store_, dump));
  const Outcome refused = Dorva({"log", store_});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("the store is of schema version 4, this dorva's is 5"), std::string::npos)
      << refused.err;
  const std::string seals = Scalar("SELECT seal FROM run ORDER BY id");
  ASSERT_EQ(std::count(seals.begin(), seals.end(), '|'), 2) << seals;
  const Outcome migrated = Dorva({"migrate", store_});
  ASSERT_EQ(migrated.status, 0) << migrated.err;
  EXPECT_NE(migrated.err.find("migrated from schema version 4 to 5"), std::string::npos) << migrated.err;
  EXPECT_EQ(migrated.err.find("trace_line"), std::string::npos) << migrated.err;
  EXPECT_EQ(Scalar("SELECT seal FROM run ORDER BY id"), seals);
  EXPECT_EQ(Dorva({"verify", store_}).status, 0);
  ASSERT_EQ(Dorva({"run", kJune, "--output", dir_ / "file.csv", "--trace", dir_ / "file.trace"}).status, 0);
  for (const char* run : {"1", "2"}) {
    ASSERT_EQ(
        Dorva({"show", store_, "--run", run, "--output", dir_ / "june.csv", "--trace", dir_ / "june.trace"})
            .status,
        0);
    EXPECT_EQ(ReadFile(dir_ / "june.csv"), ReadFile(dir_ / "file.csv")) << run;
    EXPECT_EQ(ReadFile(dir_ / "june.trace"), ReadFile(dir_ / "file.trace")) << run;
  }
  // The chain goes on from them, a loan explained.
  const Outcome next = Run({"--next", "--explain", "E1002"}, "august");
  ASSERT_EQ(next.status, 0) << next.err;
  ASSERT_EQ(Show({}, "shown").status, 0);
  ExpectSameOutputs("august", "shown");
  EXPECT_EQ(Dorva({"verify", store_}).status, 0);
}

// A store of version 3 (made by the release that wrote it: the example's
// June settled, replaced and followed by July) is taken to this one in one
// step, its record kept and sealed.
TEST_P(StoreRecord, AStoreOfVersion3IsMigratedAndSealed) {
  const std::string dump = ReadFile(std::string(DORVA_TEST_DATA_DIR) + "/store-v3-" + GetParam() + ".sql");
  ASSERT_FALSE(dump.empty());
  if (sqlite()) std::ofstream{store_};  // an empty file is an empty database
  ASSERT_TRUE(backend_->Exec(store_, dump));
  const Outcome refused = Dorva({"log", store_});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("the store is of schema version 3, this dorva's is 5"), std::string::npos)
      << refused.err;

  const Outcome migrated = Dorva({"migrate", store_});
  ASSERT_EQ(migrated.status, 0) << migrated.err;
  EXPECT_NE(migrated.err.find("migrated from schema version 3 to 5"), std::string::npos) << migrated.err;
  EXPECT_NE(migrated.err.find("no longer in the table trace_line"), std::string::npos) << migrated.err;
  EXPECT_EQ(Dorva({"verify", store_}).status, 0);
  const Outcome log = Dorva({"log", store_});
  ASSERT_EQ(log.status, 0) << log.err;
  EXPECT_NE(log.out.find("run 1: replaced by run 2"), std::string::npos) << log.out;
  EXPECT_NE(log.out.find("note: replaced before schema version 4, whose release removed its rows"),
            std::string::npos)
      << log.out;
  // The replaced run kept no rows to show; the current ones give the file's.
  EXPECT_EQ(Dorva({"show", store_, "--run", "1"}).status, 2);
  ASSERT_EQ(
      Dorva({"show", store_, "--run", "2", "--output", dir_ / "june.csv", "--trace", dir_ / "june.trace"})
          .status,
      0);
  ASSERT_EQ(Dorva({"run", kJune, "--output", dir_ / "file.csv", "--trace", dir_ / "file.trace"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "june.csv"), ReadFile(dir_ / "file.csv"));
  EXPECT_EQ(ReadFile(dir_ / "june.trace"), ReadFile(dir_ / "file.trace"));
  ASSERT_EQ(Dorva({"export", store_, "--period", "2026-07-01", dir_ / "july.json"}).status, 0);
  ASSERT_EQ(Dorva({"run", dir_ / "july.json", "--output", dir_ / "july-file.csv"}).status, 0);
  ASSERT_EQ(Dorva({"show", store_, "--output", dir_ / "july.csv"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "july.csv"), ReadFile(dir_ / "july-file.csv"));
  // The chain goes on from the migrated runs.
  const Outcome next = Dorva({"run", store_, "--next", "--output", "/dev/null"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(Dorva({"verify", store_}).status, 0);
  EXPECT_EQ(Dorva({"migrate", store_}).status, 0);
}

// What is changed outside dorva is found on the next read: the run, show,
// export and verify refuse it, naming the period or run and what of it,
// and nothing is kept or put in place.
TEST_P(StoreRecord, AChangeMadeOutsideDorvaIsRefusedWhereverItIs) {
  ASSERT_EQ(Import(TracedJune()).status, 0);
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);
  scenario::Scenario july = Load(kJune);
  SetPeriod(july, {1, 7, 2026}, {31, 7, 2026});
  ASSERT_EQ(Import(july).status, 0);
  ASSERT_EQ(Dorva({"verify", store_}).status, 0);
  const struct {
    const char* sql;
    const char* undo;
    const char* named;
  } changes[] = {
      {"UPDATE loan SET balance = balance + 1 WHERE position = 5 AND period_id = 2",
       "UPDATE loan SET balance = balance - 1 WHERE position = 5 AND period_id = 2",
       "period 2026-07-01: its loans no longer match"},
      {"UPDATE variable SET value = value || '0' WHERE period_id = 2",
       "UPDATE variable SET value = substr(value, 1, length(value) - 1) WHERE period_id = 2",
       "period 2026-07-01: its setting"},
      {"UPDATE call SET amount_1 = amount_1 + 0.01 WHERE run_id = 1 AND loan_position = 0",
       "UPDATE call SET amount_1 = amount_1 - 0.01 WHERE run_id = 1 AND loan_position = 0",
       "run 1 (period 2026-06-01): its rows no longer match its seal"},
      {"UPDATE run SET os_user = 'someone' WHERE id = 1",
       "UPDATE run SET os_user = (SELECT os_user FROM period "
       "WHERE id = 1) WHERE id = 1",
       "run 1 (period 2026-06-01): its record"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.sql);
    ASSERT_TRUE(backend_->Exec(store_, c.sql));
    const Outcome verify = Dorva({"verify", store_});
    EXPECT_EQ(verify.status, 2);
    EXPECT_NE(verify.err.find(c.named), std::string::npos) << verify.err;
    const bool in_july = std::string(c.named).find("2026-07-01") != std::string::npos;
    const Outcome read = in_july ? Dorva({"run", store_, "--output", dir_ / "july.csv"})
                                 : Dorva({"show", store_, "--output", dir_ / "june.csv"});
    EXPECT_EQ(read.status, 2);
    EXPECT_NE(read.err.find(c.named), std::string::npos) << read.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "july.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "june.csv"));
    if (in_july) {
      EXPECT_EQ(Dorva({"export", store_, dir_ / "july.json"}).status, 2);
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM run"), "1");
    ASSERT_TRUE(backend_->Exec(store_, c.undo));
    EXPECT_EQ(Dorva({"verify", store_}).status, 0);
  }
  // What no longer reads is said plainly, as it is.
  ASSERT_TRUE(backend_->Exec(
      store_, sqlite()
                  ? "UPDATE trace_block SET data = CAST(substr(data, 1, length(data) - 1) || x'00' AS BLOB)"
                  : "UPDATE trace_block SET data = overlay(data placing '\\x00'::bytea from length(data))"));
  const Outcome garbled = Dorva({"verify", store_});
  EXPECT_EQ(garbled.status, 2);
  EXPECT_NE(garbled.err.find("): its trace block 0 does not decode ("), std::string::npos) << garbled.err;
  EXPECT_NE(garbled.err.find("): the store was damaged or changed outside dorva\ndorva: "), std::string::npos)
      << garbled.err;
  EXPECT_NE(garbled.err.find(": 1 mismatch in 2 periods and 1 run checked\n"), std::string::npos)
      << garbled.err;
}

// A gap between periods is refused unless the import says so; the gap it
// records is shown by the log, and a plain run does not cross one that no
// import recorded.
TEST_P(StoreRecord, AGapIsRefusedUnlessTheImportSkipsIt) {
  ASSERT_EQ(Dorva({"import", kJune, store_}).status, 0);
  scenario::Scenario august = Load(kJune);
  SetPeriod(august, {1, 8, 2026}, {31, 8, 2026});
  const Outcome refused = Import(august);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("the period 2026-08-01 to 2026-08-31 would leave a gap from 2026-07-01 to "
                             "2026-07-31 after the period 2026-06-01 to 2026-06-30"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--skip 2026-07-01"), std::string::npos) << refused.err;
  EXPECT_EQ(Import(august, {"--skip", "2026-07-02"}).status, 2);
  EXPECT_EQ(Scalar("SELECT count(*) FROM period"), "1");

  ASSERT_EQ(Import(august, {"--skip", "2026-07-01", "--currency-digits", "0"}).status, 0);
  const Outcome log = Dorva({"log", store_});
  EXPECT_NE(log.out.find("amounts to 0 decimals"), std::string::npos) << log.out;
  EXPECT_EQ(Import(august, {"--currency-digits", "12"}).status, 2);
  EXPECT_NE(log.out.find("gap 2026-07-01 to 2026-07-31: skipped (no payroll), recorded on import"),
            std::string::npos)
      << log.out;
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);
  const Outcome across = Dorva({"run", store_, "--output", "/dev/null"});
  EXPECT_EQ(across.status, 0) << across.err;  // the gap was skipped on import
  // July, declared without payroll, stays so: neither July nor a part of
  // it goes into the gap, whatever it would skip itself, and the log
  // still says the gap was declared.
  scenario::Scenario july = Load(kJune);
  for (const auto& [first, last, skip] :
       {std::tuple<codec::PackedDate, codec::PackedDate, const char*>{{1, 7, 2026}, {31, 7, 2026}, nullptr},
        {{1, 7, 2026}, {15, 7, 2026}, "2026-07-16"}}) {
    SetPeriod(july, first, last);
    const Outcome into = skip ? Import(july, {"--skip", skip}) : Import(july);
    EXPECT_EQ(into.status, 2);
    EXPECT_NE(into.err.find("falls in the gap from 2026-07-01 to 2026-07-31, which the import of the period "
                            "2026-08-01 to 2026-08-31 recorded as without payroll"),
              std::string::npos)
        << into.err;
  }
  EXPECT_NE(Dorva({"log", store_}).out.find("gap 2026-07-01 to 2026-07-31: skipped (no payroll)"),
            std::string::npos);
  // A period put in before the first leaves no gap when it ends the day
  // before it.
  scenario::Scenario may = Load(kJune);
  SetPeriod(may, {1, 5, 2026}, {31, 5, 2026});
  EXPECT_EQ(Import(may).status, 0);
  scenario::Scenario march = Load(kJune);
  SetPeriod(march, {1, 3, 2026}, {31, 3, 2026});
  const Outcome before = Import(march);
  EXPECT_EQ(before.status, 2);
  EXPECT_NE(before.err.find("gap from 2026-04-01 to 2026-04-30 before the period 2026-05-01 to 2026-05-31"),
            std::string::npos)
      << before.err;
}

// A period no run has settled can be withdrawn, and the log keeps it; a
// settled one cannot.
TEST_P(StoreRecord, AnUnsettledPeriodIsWithdrawnAndLogged) {
  ASSERT_EQ(Dorva({"import", kJune, store_}).status, 0);
  scenario::Scenario july = Load(kJune);
  SetPeriod(july, {1, 7, 2026}, {31, 7, 2026});
  ASSERT_EQ(Import(july).status, 0);
  const Outcome withdrawn = Dorva({"withdraw", store_, "--period", "2026-07-01"});
  ASSERT_EQ(withdrawn.status, 0) << withdrawn.err;
  EXPECT_EQ(Scalar("SELECT count(*) FROM loan"), "13");
  const Outcome log = Dorva({"log", store_});
  EXPECT_NE(log.out.find("withdrawn: period 2026-07-01 to 2026-07-31 (13 loans, digest "), std::string::npos)
      << log.out;
  ASSERT_EQ(Import(july).status, 0);  // put right
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);
  const Outcome settled = Dorva({"withdraw", store_, "--period", "2026-06-01"});
  EXPECT_EQ(settled.status, 2);
  EXPECT_NE(settled.err.find("has been settled"), std::string::npos) << settled.err;
  // A period withdrawn from between two leaves a gap no import recorded: a
  // plain run does not cross it, --period does.
  scenario::Scenario august = Load(kJune);
  SetPeriod(august, {1, 8, 2026}, {31, 8, 2026});
  ASSERT_EQ(Import(august).status, 0);
  scenario::Scenario september = Load(kJune);
  SetPeriod(september, {1, 9, 2026}, {30, 9, 2026});
  ASSERT_EQ(Import(september).status, 0);
  ASSERT_EQ(Dorva({"withdraw", store_, "--period", "2026-08-01"}).status, 0);
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);  // July
  const Outcome across = Dorva({"run", store_, "--output", "/dev/null"});
  EXPECT_EQ(across.status, 2);
  EXPECT_NE(across.err.find("the period 2026-09-01 to 2026-09-30 follows a gap from 2026-08-01 to 2026-08-31 "
                            "that no import recorded as skipped; settle it with --period 2026-09-01"),
            std::string::npos)
      << across.err;
  EXPECT_EQ(Dorva({"run", store_, "--period", "2026-09-01", "--output", "/dev/null"}).status, 0);
  const Outcome json = Dorva({"log", store_, "--format", "json"});
  EXPECT_NE(json.out.find("\"gap_before\": {\"first_day\": \"2026-08-01\", \"last_day\": \"2026-08-31\", "
                          "\"skipped\": false}"),
            std::string::npos)
      << json.out;
  // The database refuses it too, whatever the client.
  for (const char* sql : {"DELETE FROM loan WHERE period_id = 1", "DELETE FROM variable WHERE period_id = 1",
                          "DELETE FROM period WHERE id = 1", "DELETE FROM call", "DELETE FROM trace_block"})
    EXPECT_FALSE(backend_->Exec(store_, sql)) << sql;
  EXPECT_EQ(Dorva({"verify", store_}).status, 0);
}

// The messages say what to do: the periods near a day that starts none,
// how to make the next period and how to make the last run's outputs again.
TEST_P(StoreRecord, TheMessagesSayWhatToDo) {
  ASSERT_EQ(Dorva({"import", kJune, store_}).status, 0);
  scenario::Scenario august = Load(kJune);
  SetPeriod(august, {1, 8, 2026}, {31, 8, 2026});
  ASSERT_EQ(Import(august, {"--skip", "2026-07-01"}).status, 0);
  const Outcome near = Dorva({"run", store_, "--period", "2026-07-02"});
  EXPECT_EQ(near.status, 2);
  EXPECT_NE(near.err.find("no period starts on 2026-07-02; the nearest periods are 2026-06-01 to 2026-06-30 "
                          "and 2026-08-01 to 2026-08-31"),
            std::string::npos)
      << near.err;
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);
  const Outcome done = Dorva({"run", store_});
  EXPECT_EQ(done.status, 2);
  EXPECT_NE(done.err.find("--next makes the next one"), std::string::npos) << done.err;
  EXPECT_NE(done.err.find("' makes the outputs of its last run (run 2) again"), std::string::npos)
      << done.err;
  EXPECT_NE(done.err.find("; 'dorva show "), std::string::npos) << done.err;
}

// An employee's statement: each settled period's rows of their loans,
// the balance before and after, rounded as money; exact in JSON.
TEST_P(StoreRecord, AStatementGivesEachPeriodsDeductionsAndBalances) {
  ASSERT_EQ(Dorva({"import", kJune, store_}).status, 0);
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);
  ASSERT_EQ(Dorva({"run", store_, "--next", "--output", "/dev/null"}).status, 0);
  const Outcome text = Dorva({"statement", store_, "--employee", "E1005"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("period 2026-06-01 to 2026-06-30 (run 1), loan PL-2025-0250\n"
                          "  balance before             500,000.00\n"
                          "  I002                         9,856.00\n"
                          "  K002                        40,144.00\n"
                          "  S002                             6.00\n"
                          "  balance after              459,856.00\n"),
            std::string::npos)
      << text.out;
  // July starts from June's balance after.
  EXPECT_NE(text.out.find("period 2026-07-01 to 2026-07-31 (run 2), loan PL-2025-0250\n"
                          "  balance before             459,856.00\n"),
            std::string::npos)
      << text.out;
  const Outcome json = Dorva({"statement", store_, "--employee", "E1005", "--format", "json"});
  EXPECT_NE(json.out.find("\"balance_before\": 500000, \"rows\": [{\"concept\": \"I002\", \"amount\": 9856}"),
            std::string::npos)
      << json.out;
  const Outcome none = Dorva({"statement", store_, "--employee", "E9999"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no settled period holds a loan of employee E9999\n"), std::string::npos)
      << none.err;
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreRecord, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// An auditor's role reads the record and settles nothing.
TEST(PostgresStoreRoles, AReadOnlyRoleReadsTheRecordAndIsRefusedTheRest) {
  PostgresBackend backend;
  TempDir dir;
  const std::string store = backend.NewStore(dir);
  ASSERT_FALSE(store.starts_with("error: ")) << store;
  ASSERT_EQ(RunDorva({"import", kJune, store}, dir).status, 0);
  ASSERT_EQ(RunDorva({"run", store, "--output", "/dev/null"}, dir).status, 0);
  const std::string role = "auditor_" + std::to_string(::getpid());
  ASSERT_TRUE(backend.Exec(store, "CREATE ROLE " + role + " LOGIN PASSWORD '" + PostgresServer::kPassword +
                                      "'; GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role));
  {
    std::ofstream pass(std::getenv("PGPASSFILE"), std::ios::app);
    pass << "*:*:*:" << role << ":" << PostgresServer::kPassword << "\n";
  }
  std::string as_auditor = store;
  as_auditor.replace(as_auditor.find("user=postgres"), std::string("user=postgres").size(), "user=" + role);
  const Outcome log = RunDorva({"log", as_auditor}, dir);
  EXPECT_EQ(log.status, 0) << log.err;
  EXPECT_NE(log.out.find("(role postgres)"), std::string::npos) << log.out;
  EXPECT_EQ(RunDorva({"verify", as_auditor}, dir).status, 0);
  EXPECT_EQ(RunDorva({"show", as_auditor, "--output", dir / "shown.csv"}, dir).status, 0);
  const Outcome settle = RunDorva({"run", as_auditor, "--period", "2026-06-01", "--replace"}, dir);
  EXPECT_EQ(settle.status, 2);
  EXPECT_NE(settle.err.find("permission denied"), std::string::npos) << settle.err;
  scenario::Scenario july = Load(kJune);
  SetPeriod(july, {1, 7, 2026}, {31, 7, 2026});
  WriteFile(dir / "july.json", scenario::ScenarioJson(july));
  const Outcome import = RunDorva({"import", dir / "july.json", as_auditor}, dir);
  EXPECT_EQ(import.status, 2);
  EXPECT_NE(import.err.find("permission denied"), std::string::npos) << import.err;
  EXPECT_EQ(backend.Scalar(store, "SELECT count(*) FROM run"), "1");
}

// The tables a first import and a first run fill have the planner's
// statistics once each has committed (without them one employee's rows of
// a new store are planned as a query of millions); a role that may not
// analyze a table, as the documented operator may not one it does not own,
// has the server's warning kept from its output.
TEST(PostgresStoreStatistics, AFirstImportAndRunLeaveTheirTablesAnalyzed) {
  PostgresBackend backend;
  TempDir dir;
  const std::string store = backend.NewStore(dir);
  ASSERT_FALSE(store.starts_with("error: ")) << store;
  const auto counted = [&](const std::string& table) {
    return backend.Scalar(store,
                          "SELECT reltuples::bigint::text || ' ' || (SELECT count(*) FROM pg_stats s "
                          "WHERE s.tablename = c.relname) FROM pg_class c WHERE relname = '" +
                              table + "'");
  };
  ASSERT_EQ(RunDorva({"import", kJune, store}, dir).status, 0);
  EXPECT_EQ(counted("loan"), "13 4");  // the columns of its indexes
  ASSERT_EQ(RunDorva({"run", store, "--output", "/dev/null"}, dir).status, 0);
  EXPECT_EQ(counted("call"), "13 2");

  const std::string role = "operator_" + std::to_string(::getpid());
  ASSERT_TRUE(backend.Exec(store, "CREATE ROLE " + role + " LOGIN PASSWORD '" + PostgresServer::kPassword +
                                      "'; GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO " +
                                      role + "; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role));
  {
    std::ofstream pass(std::getenv("PGPASSFILE"), std::ios::app);
    pass << "*:*:*:" << role << ":" << PostgresServer::kPassword << "\n";
  }
  std::string as_operator = store;
  as_operator.replace(as_operator.find("user=postgres"), std::string("user=postgres").size(), "user=" + role);
  scenario::Scenario july = Load(kJune);
  SetPeriod(july, {1, 7, 2026}, {31, 7, 2026});
  WriteFile(dir / "july.json", scenario::ScenarioJson(july));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"import", dir / "july.json", as_operator, "-q"},
                                             {"run", as_operator, "--output", "/dev/null", "-q"}}) {
    SCOPED_TRACE(args[0]);
    const Outcome o = RunDorva(args, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
  }
  EXPECT_EQ(counted("call"), "13 2");  // left to autovacuum
}

// A copy made while the store is in use is a whole store.
TEST(SqliteStoreCopy, ABackupIsAStoreThatVerifies) {
  TempDir dir;
  const std::string store = dir / "pay.db";
  ASSERT_EQ(RunDorva({"import", kJune, store}, dir).status, 0);
  ASSERT_EQ(RunDorva({"run", store, "--output", dir / "run.csv"}, dir).status, 0);
  const Outcome copied = RunDorva({"backup", store, dir / "copy.db"}, dir);
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(RunDorva({"verify", dir / "copy.db"}, dir).status, 0);
  ASSERT_EQ(RunDorva({"show", dir / "copy.db", "--output", dir / "copy.csv"}, dir).status, 0);
  EXPECT_EQ(ReadFile(dir / "copy.csv"), ReadFile(dir / "run.csv"));
  EXPECT_EQ(RunDorva({"backup", store, dir / "copy.db"}, dir).status, 2) << "over a file that is there";
  const Outcome quiet = RunDorva({"backup", "-q", store, dir / "quiet.db"}, dir);
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "") << "nothing said with --quiet";
}

}  // namespace
}  // namespace dorva::testing
