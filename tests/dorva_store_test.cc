// End-to-end tests of the store commands (`dorva import`, `dorva run
// STORE`, `dorva export`, `dorva migrate`) against the built command, each
// played on a SQLite store and on a PostgreSQL one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dorva/field_codec.hpp"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"
#include "tests/cli_test_support.h"
#include "tests/store_backends.h"

namespace dorva::testing {
namespace {

// The June 2026 example holds 13 loans that settle to 25 rows. The tests below state these counts,
// and some loan positions and amounts, as literals, so a change to the example has to be followed
// through them.
const std::string kJune = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";

// A scenario that does not load is recorded as a failure but does not end the test, since
// ASSERT_TRUE cannot be used in a function that returns a value. The caller goes on with whatever
// `s` holds by then.
scenario::Scenario Load(const std::string& path) {
  scenario::Scenario s;
  std::string error;
  EXPECT_TRUE(scenario::LoadScenarioFile(path, s, error)) << error;
  return s;
}

// Writes both dates straight into the packed period record and leaves the loans and variables as
// they are. Dates are given as day, month, year; a default `{}` stands for no date, which the
// tests of a missing period rely on.
void SetPeriod(scenario::Scenario& s, codec::PackedDate first, codec::PackedDate last) {
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_INI, first);
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_FIN, last);
}

// Counts newline characters, so a last line without one would not be counted. The result can be
// set against count(*) of the stored trace lines because each trace line ends in a newline.
std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

// Any name but "sqlite" gives the PostgreSQL backend, so a further backend needs a branch here as
// well as a name in the suite's list of values.
std::unique_ptr<StoreBackend> MakeBackend(const std::string& name) {
  if (name == "sqlite") return std::make_unique<SqliteBackend>();
  return std::make_unique<PostgresBackend>();
}

// Each test runs once per backend, on a store and a directory of its own. The SQL in the tests
// therefore has to mean the same, and print the same text, on both databases, except where a test
// branches on GetParam().
class StoreCommands : public ::testing::TestWithParam<std::string> {
 protected:
  // NewStore reports failure inside the string it returns, hence the check of the prefix. A fatal
  // failure here makes GoogleTest skip the test body, so no test runs on a store that was not
  // made.
  void SetUp() override {
    backend_ = MakeBackend(GetParam());
    ASSERT_NE(backend_, nullptr);
    store_ = backend_->NewStore(dir_);
    ASSERT_FALSE(store_.starts_with("error: ")) << store_;
  }
  Outcome Dorva(const std::vector<std::string>& args) { return RunDorva(args, dir_); }
  // The expected strings show the form of the answer: several rows come back joined by '|'.
  // Queries join their own columns with `||` to make one text per row.
  std::string Scalar(const std::string& sql) { return backend_->Scalar(store_, sql); }
  // Imports `s`, written to a file of the test's directory first.
  Outcome Import(const scenario::Scenario& s, const std::string& name = "in.json") {
    // A second import under the same name overwrites the file, so in.json holds the last scenario
    // imported. A test may run that file afterwards to compare it with the store.
    WriteFile(dir_ / name, scenario::ScenarioJson(s));
    return Dorva({"import", dir_ / name, store_});
  }

  // Declared first and so destroyed last: the backend, which was given this directory to make its
  // store, is gone before the directory is.
  TempDir dir_;
  std::unique_ptr<StoreBackend> backend_;
  // The STORE argument just as the commands take it, and the handle by which the backend's own
  // queries find the same store.
  std::string store_;
};

// The June example settled from the store gives the file's results, trace
// and loans-out byte for byte, and the store keeps the rows, the trace
// lines and the write-backs with the run.
TEST_P(StoreCommands, JuneFromTheStoreIsTheJuneOfTheFile) {
  const Outcome file = Dorva({"run", kJune, "--output", dir_ / "file.csv", "--trace", dir_ / "file.trace",
                              "--loans-out", dir_ / "file.json"});
  ASSERT_EQ(file.status, 0) << file.err;

  const Outcome imported = Dorva({"import", kJune, store_});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.err.find("period 2026-06-01 to 2026-06-30 imported (13 loans)"), std::string::npos)
      << imported.err;
  const Outcome settled = Dorva({"run", store_, "--output", dir_ / "store.csv", "--trace",
                                 dir_ / "store.trace", "--loans-out", dir_ / "store.json"});
  ASSERT_EQ(settled.status, 0) << settled.err;
  EXPECT_NE(settled.err.find("period 2026-06-01 settled by run 1 (13 loans, 25 rows)"), std::string::npos)
      << settled.err;
  EXPECT_EQ(ReadFile(dir_ / "store.csv"), ReadFile(dir_ / "file.csv"));
  EXPECT_EQ(ReadFile(dir_ / "store.trace"), ReadFile(dir_ / "file.trace"));
  EXPECT_EQ(ReadFile(dir_ / "store.json"), ReadFile(dir_ / "file.json"));

  EXPECT_EQ(Scalar("SELECT count(*) FROM run WHERE status = 'settled'"), "1");
  EXPECT_EQ(Scalar("SELECT count(*) || ' ' || sum(amount) FROM result_row"), "25 750758.175");
  EXPECT_EQ(Scalar("SELECT employee || ' ' || loan || ' ' || concept FROM result_rows WHERE position = 24"),
            "E1013 PL-2026-0102 K002");
  // The trace in compressed blocks, each call's count of lines beside it.
  EXPECT_EQ(Scalar("SELECT sum(trace_lines) FROM call"),
            std::to_string(Lines(ReadFile(dir_ / "file.trace"))));
  EXPECT_EQ(Scalar("SELECT sum(lines) || ' ' || sum(bytes) FROM trace_block"),
            std::to_string(Lines(ReadFile(dir_ / "file.trace"))) + " " +
                std::to_string(ReadFile(dir_ / "file.trace").size()));
  EXPECT_EQ(Scalar("SELECT loan_position || ' ' || field || ':' || before || '>' || after FROM write_back "
                   "ORDER BY loan_position, field"),
            "5 F_Ult_Int:>2026-05-20|5 Per_I:0>30|6 F_Ult_Int:>2026-06-05|6 Per_I:0>30");
  // The facts of every call; the first loan takes normal interest of 7885.
  EXPECT_EQ(Scalar("SELECT count(*) FROM call_fact"), "13");
  EXPECT_EQ(Scalar("SELECT CAST(interest AS INTEGER) || ' ' || interest_method || ' ' || due || ' ' || "
                   "capital_concept || ' ' || "
                   "insurance_outcome FROM call_fact WHERE loan_position = 0"),
            "7885 2 1 1 7");
  EXPECT_EQ(Scalar("SELECT loans || ' ' || rows || ' ' || trace_lines FROM run"),
            "13 25 " + std::to_string(Lines(ReadFile(dir_ / "file.trace"))));

  // The period exported as the store holds it: the example as it stands
  // before the run.
  const Outcome exported = Dorva({"export", store_, "--period", "2026-06-01", dir_ / "export.json"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(ReadFile(dir_ / "export.json"), scenario::ScenarioJson(Load(kJune)));
}

// The report lays out the trace of its first traced loans only; the store
// still keeps every line of the run.
TEST_P(StoreCommands, AReportWithoutTraceLeavesTheStoreEveryTraceLine) {
  scenario::Scenario s = Load(kJune);
  const scenario::LoanImage traced = s.loans[11];  // E1012: every trace switch on
  for (int i = 0; i < 250; ++i) {
    scenario::LoanImage& copy = s.loans.AppendBlank();
    copy = traced;
    codec::StoreText(copy.msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH,
                     "PL-T-" + std::to_string(i));
  }
  WriteFile(dir_ / "many.json", scenario::ScenarioJson(s));
  const Outcome file =
      Dorva({"run", dir_ / "many.json", "--output", "/dev/null", "--trace", dir_ / "file.trace"});
  ASSERT_EQ(file.status, 0) << file.err;
  ASSERT_EQ(Import(s).status, 0);
  const Outcome settled = Dorva({"run", store_, "--output", "/dev/null", "--report", dir_ / "run.html"});
  ASSERT_EQ(settled.status, 0) << settled.err;
  EXPECT_EQ(Scalar("SELECT sum(lines) FROM trace_block"),
            std::to_string(Lines(ReadFile(dir_ / "file.trace"))));
  EXPECT_NE(ReadFile(dir_ / "run.html").find("The first 200 of 251 traced loans."), std::string::npos);
}

TEST_P(StoreCommands, APeriodIsSettledOnceAndReplacedWhole) {
  ASSERT_EQ(Dorva({"import", kJune, store_}).status, 0);
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);

  const Outcome again = Dorva({"run", store_, "--period", "2026-06-01", "--output", dir_ / "again.csv"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("the period starting on 2026-06-01 is already settled by run 1 (ended "),
            std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("; --replace settles it again\n"), std::string::npos) << again.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "again.csv"));
  const Outcome next = Dorva({"run", store_});
  EXPECT_EQ(next.status, 2);
  EXPECT_NE(next.err.find("every period of the store is settled"), std::string::npos) << next.err;
  EXPECT_NE(next.err.find("; --next makes the next one; 'dorva show "), std::string::npos) << next.err;

  const Outcome replaced =
      Dorva({"run", store_, "--period", "2026-06-01", "--replace", "--output", dir_ / "replaced.csv"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_NE(replaced.err.find("settled by run 2"), std::string::npos) << replaced.err;
  EXPECT_EQ(Scalar("SELECT id || ' ' || status || ' ' || coalesce(CAST(replaced_by AS TEXT), '-') FROM run "
                   "ORDER BY id"),
            "1 replaced 2|2 settled -");
  // The earlier run is kept whole beside the new one; the period's rows
  // are the new run's.
  EXPECT_EQ(Scalar("SELECT run_id || ':' || count(*) FROM result_row GROUP BY run_id ORDER BY run_id"),
            "1:25|2:25");
  EXPECT_EQ(Scalar("SELECT run_id || ':' || count(*) FROM write_back GROUP BY run_id ORDER BY run_id"),
            "1:4|2:4");
  EXPECT_EQ(Scalar("SELECT run_id || ':' || count(*) FROM call_fact GROUP BY run_id ORDER BY run_id"),
            "1:13|2:13");
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM result_rows r JOIN run ON run.id = r.run_id WHERE run.status = 'settled'"),
      "25");
  EXPECT_EQ(Lines(ReadFile(dir_ / "replaced.csv")), 26u);
}

// Periods are settled in order of date, and a settled later period blocks doing an earlier one
// again, even with --replace.
TEST_P(StoreCommands, AReplaceIsRefusedWhileALaterPeriodIsSettled) {
  scenario::Scenario june = Load(kJune);
  scenario::Scenario july = Load(kJune);
  // July has the same loans as June and starts the day after June ends, so the two periods meet
  // without overlapping and both imports are accepted.
  SetPeriod(july, {1, 7, 2026}, {31, 7, 2026});
  ASSERT_EQ(Import(june).status, 0);
  ASSERT_EQ(Import(july).status, 0);
  // Neither run names a period: the first takes June as run 1, the second July as run 2. The
  // messages below depend on this order.
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);
  const Outcome second = Dorva({"run", store_, "--output", "/dev/null"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("period 2026-07-01 settled by run 2"), std::string::npos) << second.err;

  const Outcome refused =
      Dorva({"run", store_, "--period", "2026-06-01", "--replace", "--output", "/dev/null"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(
                "cannot be settled again: the later period starting on 2026-07-01 is settled by run 2"),
            std::string::npos)
      << refused.err;
  // Both runs still count as settled, so the refused replace did not mark June's run as replaced
  // on its way.
  EXPECT_EQ(Scalar("SELECT count(*) FROM run WHERE status = 'settled'"), "2");
}

TEST_P(StoreCommands, AnImportThatCannotBeTakenLeavesTheStoreAsItWas) {
  scenario::Scenario june = Load(kJune);
  ASSERT_EQ(Import(june).status, 0);
  const std::string before = Scalar("SELECT count(*) || ' ' || (SELECT count(*) FROM loan) FROM period");
  EXPECT_EQ(before, "1 13");

  struct Case {
    const char* what;
    codec::PackedDate first, last;
    const char* message;
  };
  const Case cases[] = {
      {"the same period",
       {1, 6, 2026},
       {30, 6, 2026},
       "the period starting on 2026-06-01 is already in the store"},
      {"an overlapping one", {16, 6, 2026}, {15, 7, 2026}, "overlaps the period 2026-06-01 to 2026-06-30"},
      {"no period", {}, {}, "the scenario gives no period.F_Ini and F_Fin"},
      {"a period that ends before it starts",
       {1, 8, 2026},
       {31, 7, 2026},
       "the scenario's period ends on 2026-07-31, before it starts on 2026-08-01"},
  };
  for (const Case& c : cases) {
    scenario::Scenario s = Load(kJune);
    SetPeriod(s, c.first, c.last);
    const Outcome o = Import(s);
    EXPECT_EQ(o.status, 2) << c.what;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
  }
  // An invalid scenario is refused with the messages of dorva run.
  WriteFile(dir_ / "bad.json", R"({"loans": [{"MSP": {"F_Ult_Int": "2026-02-30"}}]})");
  const Outcome bad = Dorva({"import", dir_ / "bad.json", store_});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("loans[0].MSP.F_Ult_Int: not a real date: \"2026-02-30\""), std::string::npos)
      << bad.err;
  EXPECT_EQ(Scalar("SELECT count(*) || ' ' || (SELECT count(*) FROM loan) FROM period"), before);
}

// The findings of a scenario on import, and of a stored period on check;
// --strict imports nothing while one stands.
TEST_P(StoreCommands, ImportAndCheckTellThePlausibilityFindings) {
  const std::string summary = "1 plausibility finding (1 unknown-concept): see dorva check\n";
  const Outcome strict = Dorva({"import", kJune, store_, "--strict"});
  EXPECT_EQ(strict.status, 2);
  EXPECT_EQ(strict.err, "dorva: " + kJune + ": " + summary + "dorva: " + kJune +
                            ": nothing imported: --strict refuses while plausibility findings stand\n");
  if (GetParam() == std::string("sqlite")) {
    EXPECT_FALSE(std::filesystem::exists(store_)) << "no store is made";
  }

  const Outcome imported = Dorva({"import", kJune, store_});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err.substr(0, imported.err.find('\n') + 1), "dorva: " + kJune + ": " + summary);
  const Outcome check = Dorva({"check", store_, "--period", "2026-06-01"});
  EXPECT_EQ(check.status, 3) << check.err;
  EXPECT_NE(
      check.out.find(": period 2026-06-01: loans[12].CMP.Cpto_S: concept S009 is not in the concept file "
                     "(employee E1013, loan PL-2026-0102)\n"),
      std::string::npos)
      << check.out;

  // The period's run: --strict keeps nothing; without it the count is told.
  const Outcome refused = Dorva({"run", store_, "--strict", "--output", dir_ / "rows.csv"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(summary), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(": nothing settled: --strict refuses"), std::string::npos) << refused.err;
  EXPECT_EQ(Scalar("SELECT count(*) FROM run"), "0");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "rows.csv"));
  const Outcome settled = Dorva({"run", store_, "--output", dir_ / "rows.csv"});
  ASSERT_EQ(settled.status, 0) << settled.err;
  EXPECT_NE(settled.err.find(summary), std::string::npos) << settled.err;
  EXPECT_EQ(Scalar("SELECT count(*) FROM run"), "1");

  // Every period settled: check reads the last one, as --period would.
  const Outcome last = Dorva({"check", store_});
  EXPECT_EQ(last.status, 3) << last.err;
  EXPECT_EQ(last.out, check.out);
  EXPECT_NE(last.err.find(": every period of the store is settled; the last one, 2026-06-01, is read"),
            std::string::npos)
      << last.err;
}

// Texts are values, never statements: quotes, semicolons and comments come
// back exactly as they went in.
TEST_P(StoreCommands, TextsThatLookLikeSqlAreKeptAsTexts) {
  scenario::Scenario s = Load(kJune);
  // This text has to fit the field whole, as the last check of the test expects it back uncut.
  codec::StoreText(s.loans[0].msp.data() + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH,
                   "x');DROP TABLE run--");
  // Mixes quotes of both kinds, a comment, backslashes and the `$$` and `E''` forms of PostgreSQL
  // strings. Were the text cut to the field's width, the test would still hold, since the expected
  // JSON is made from the same record.
  codec::StoreText(s.loans[1].msp.data() + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH,
                   "' OR '1'='1\"; DELETE FROM loan; /* \\ */ $$ E'\\\\'");
  // The value carries the LIKE wildcards `%` and `_` and `$1`, PostgreSQL's mark for a parameter,
  // besides quotes and a backslash.
  s.variables.push_back({"Robert'); DROP TABLE variable;--", "K001", "%_\\'\"$1"});
  ASSERT_EQ(Import(s).status, 0);
  const Outcome exported = Dorva({"export", store_, dir_ / "back.json"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(ReadFile(dir_ / "back.json"), scenario::ScenarioJson(s));

  // in.json was written by Import above, so both runs settle the very same scenario, once from the
  // file and once from the store.
  const Outcome file = Dorva({"run", dir_ / "in.json", "--output", dir_ / "file.csv"});
  const Outcome settled = Dorva({"run", store_, "--output", dir_ / "store.csv"});
  ASSERT_EQ(settled.status, 0) << settled.err;
  EXPECT_EQ(ReadFile(dir_ / "store.csv"), ReadFile(dir_ / "file.csv"));
  EXPECT_EQ(Scalar("SELECT employee FROM result_rows WHERE position = 0"), "x');DROP TABLE run--");
}

// A value that got into the store by other means than dorva and breaks
// its checks is refused when read, naming the loan and the column, whether
// the loans come in batches to a run (the failure met midway, after loans
// settled before it) or whole to an export: exit 2, nothing kept, no
// output left.
TEST_P(StoreCommands, AValueTheChecksRefuseIsNamedWhenRead) {
  ASSERT_EQ(Dorva({"import", kJune, store_}).status, 0);
  const std::string bypass = GetParam() == "sqlite"
                                 ? "PRAGMA ignore_check_constraints = ON; "
                                 : "ALTER TABLE loan DROP CONSTRAINT IF EXISTS loan_empleado_check; ";
  ASSERT_TRUE(backend_->Exec(store_, bypass + "UPDATE loan SET empleado = 'E-far-too-long-for-the-field' "
                                              "WHERE position = 5"));
  const std::string named = "loans[5].empleado: a value the store's schema does not allow";
  ::setenv("DORVA_STORE_BATCH_LOANS", "2", 1);
  const Outcome run = Dorva({"run", store_, "--output", dir_ / "rows.csv", "--jobs", "1"});
  ::unsetenv("DORVA_STORE_BATCH_LOANS");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
  EXPECT_EQ(Scalar("SELECT count(*) FROM run"), "0");
  EXPECT_EQ(Scalar("SELECT count(*) FROM result_row"), "0");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "rows.csv"));
  const Outcome exported = Dorva({"export", store_, dir_ / "june.json"});
  EXPECT_EQ(exported.status, 2);
  EXPECT_NE(exported.err.find(named), std::string::npos) << exported.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "june.json"));
}

TEST_P(StoreCommands, PeriodsThatDoNotExistAreRefused) {
  ASSERT_EQ(Dorva({"import", kJune, store_}).status, 0);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // 2026-07-01 is a real date that no period starts on, while 2026-02-30 and `1 OR 1=1` are not
  // dates and get a message that says so. --replace alone is refused since it does not say which
  // period to settle again.
  const Case cases[] = {
      {{"run", store_, "--period", "2026-07-01"}, "no period starts on 2026-07-01"},
      {{"run", store_, "--period", "2026-02-30"}, "--period 2026-02-30: not a real date"},
      {{"run", store_, "--period", "1 OR 1=1"}, "--period 1 OR 1=1: not a real date"},
      {{"run", store_, "--replace"}, "--replace needs the --period"},
      {{"export", store_, "--period", "2026-05-01", dir_ / "x.json"}, "no period starts on 2026-05-01"},
  };
  for (const Case& c : cases) {
    const Outcome o = Dorva(c.args);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  // Checked once after all cases: June is still unsettled, so a refused command that fell back to
  // it would show up as a run here.
  EXPECT_EQ(Scalar("SELECT count(*) FROM run"), "0");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.json"));
}

// --next makes the period after the last settled one as the payroll does
// between two periods: the same period, loans and rows as `dorva run
// --next-out` on the file and a run of the file it writes; and again for
// the period after that.
TEST_P(StoreCommands, TheNextPeriodIsTheOneTheFileRunMakes) {
  ASSERT_EQ(Dorva({"import", kJune, store_}).status, 0);
  const Outcome nothing_settled = Dorva({"run", store_, "--next"});
  EXPECT_EQ(nothing_settled.status, 2);
  EXPECT_NE(nothing_settled.err.find(
                "no period of the store is settled yet; --next follows the last settled one\n"),
            std::string::npos)
      << nothing_settled.err;
  ASSERT_EQ(Dorva({"run", store_, "--output", "/dev/null"}).status, 0);

  std::string scenario = kJune;
  for (const char* month : {"2026-07-01", "2026-08-01"}) {
    SCOPED_TRACE(month);
    const std::string next = dir_ / (std::string(month) + ".json");
    ASSERT_EQ(Dorva({"run", scenario, "--output", "/dev/null", "--next-out", next}).status, 0);
    const Outcome file = Dorva({"run", next, "--output", dir_ / "file.csv", "--trace", dir_ / "file.trace",
                                "--loans-out", dir_ / "file.json"});
    ASSERT_EQ(file.status, 0) << file.err;
    const Outcome settled = Dorva({"run", store_, "--next", "--output", dir_ / "store.csv", "--trace",
                                   dir_ / "store.trace", "--loans-out", dir_ / "store.json"});
    ASSERT_EQ(settled.status, 0) << settled.err;
    EXPECT_NE(settled.err.find(std::string("period ") + month + " settled by run"), std::string::npos)
        << settled.err;
    EXPECT_EQ(ReadFile(dir_ / "store.csv"), ReadFile(dir_ / "file.csv"));
    EXPECT_EQ(ReadFile(dir_ / "store.trace"), ReadFile(dir_ / "file.trace"));
    EXPECT_EQ(ReadFile(dir_ / "store.json"), ReadFile(dir_ / "file.json"));
    ASSERT_EQ(Dorva({"export", store_, "--period", month, dir_ / "export.json"}).status, 0);
    EXPECT_EQ(ReadFile(dir_ / "export.json"), ReadFile(next));
    scenario = next;
  }
  EXPECT_EQ(Scalar("SELECT f_ini || ' ' || f_fin FROM period ORDER BY f_ini"),
            "2026-06-01 2026-06-30|2026-07-01 2026-07-31|2026-08-01 2026-08-31");

  // A period imported after the last settled one is settled by name, not
  // made again.
  scenario::Scenario september = Load(scenario);
  SetPeriod(september, {1, 9, 2026}, {30, 9, 2026});
  ASSERT_EQ(Import(september).status, 0);
  const Outcome taken = Dorva({"run", store_, "--next"});
  EXPECT_EQ(taken.status, 2);
  EXPECT_NE(
      taken.err.find("the period starting on 2026-09-01 follows the last settled one and is not settled; "
                     "settle it with --period 2026-09-01\n"),
      std::string::npos)
      << taken.err;
}

// A store of schema version 1 (before the call facts: here the last
// version's store without them) is refused until it is migrated; the
// migration keeps what it holds and is done once.
TEST_P(StoreCommands, AnOlderStoreIsMigratedInOneGo) {
  const std::string dump = ReadFile(std::string(DORVA_TEST_DATA_DIR) + "/store-v3-" + GetParam() + ".sql");
  ASSERT_FALSE(dump.empty());
  if (GetParam() == "sqlite") std::ofstream{store_};  // an empty file is an empty database
  ASSERT_TRUE(backend_->Exec(store_, dump));
  ASSERT_TRUE(backend_->Exec(store_, "DROP TABLE call_fact; UPDATE schema_version SET version = 1"));
  const Outcome refused = Dorva({"run", store_, "--output", "/dev/null"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("the store is of schema version 1, this dorva's is 5; run 'dorva migrate "),
            std::string::npos)
      << refused.err;

  const Outcome migrated = Dorva({"migrate", store_});
  ASSERT_EQ(migrated.status, 0) << migrated.err;
  EXPECT_NE(migrated.err.find("migrated from schema version 1 to 5"), std::string::npos) << migrated.err;
  const Outcome again = Dorva({"migrate", store_});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("already of schema version 5"), std::string::npos) << again.err;
  // The rows of the two runs that kept theirs, and no facts.
  EXPECT_EQ(Scalar("SELECT run_id || ':' || count(*) FROM result_row GROUP BY run_id ORDER BY run_id"),
            "2:25|3:23");
  EXPECT_EQ(Scalar("SELECT count(*) FROM call_fact"), "0");
  EXPECT_EQ(Dorva({"verify", store_}).status, 0);
  // --next follows a run only by its facts.
  EXPECT_EQ(Dorva({"run", store_, "--next", "--output", "/dev/null"}).status, 2);
}

// The last argument names each instance after its backend, such as
// JuneFromTheStoreIsTheJuneOfTheFile/sqlite. GoogleTest accepts just letters, digits and
// underscores in such names.
INSTANTIATE_TEST_SUITE_P(Stores, StoreCommands, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// What a STORE path may hold, and what is refused before anything is read
// or written.
TEST(SqliteStoreFile, WhatIsNotAStoreOfThisVersionIsRefused) {
  TempDir dir;
  SqliteBackend sqlite;
  WriteFile(dir / "text.db", "not a database at all, but long enough\n");
  WriteFile(dir / "empty.db", "");
  ASSERT_TRUE(sqlite.Exec(dir / "other.db", "") || true);
  {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "other.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ASSERT_EQ(RunDorva({"import", kJune, dir / "newer.db"}, dir).status, 0);
  ASSERT_TRUE(sqlite.Exec(dir / "newer.db", "UPDATE schema_version SET version = 99"));
  ASSERT_EQ(RunDorva({"import", kJune, dir / "real.db", "-q"}, dir).status, 0);
  std::filesystem::create_symlink("real.db", dir / "link.db");

  struct Case {
    std::string store;
    const char* message;
  };
  // A file that holds no SQLite database is a scenario to the commands
  // that take either; to those that take a store only, no store.
  const Outcome text = RunDorva({"run", dir / "text.db"}, dir);
  EXPECT_EQ(text.status, 2);
  EXPECT_NE(text.err.find("text.db:1:2: invalid value"), std::string::npos) << text.err;
  const Outcome text_export = RunDorva({"export", dir / "text.db", dir / "out.json"}, dir);
  EXPECT_EQ(text_export.status, 2);
  EXPECT_NE(text_export.err.find("text.db: not a SQLite database"), std::string::npos) << text_export.err;
  const Case cases[] = {
      {dir / "empty.db", "empty.db: not a dorva store: the file is empty"},
      {dir / "missing.db", "missing.db: no such store"},
      {dir / "other.db", "other.db: not a dorva store: the database has no schema version"},
      {dir / "newer.db", "the store is of schema version 99, newer than this dorva's"},
      {dir / "link.db",
       "link.db: a symbolic link, which a store is not opened through: name the file it leads to"},
  };
  for (const Case& c : cases) {
    const std::string before = ReadFile(c.store);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", c.store}, {"export", c.store, dir / "out.json"}}) {
      const Outcome o = RunDorva(args, dir);
      EXPECT_EQ(o.status, 2) << args[0] << " " << c.store;
      EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    EXPECT_EQ(ReadFile(c.store), before) << c.store;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.json"));
  // Importing into what is not a store is refused the same way.
  const Outcome o = RunDorva({"import", kJune, dir / "text.db"}, dir);
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("not a SQLite database"), std::string::npos) << o.err;
}

// A server that cannot be reached, a refused password, a database that
// is not a store: exit 2, a message that says which (never the password),
// nothing written.
TEST(PostgresStoreServer, WhatCannotBeOpenedIsRefusedWithoutShowingThePassword) {
  PostgresServer* server = PostgresServer::Get();
  ASSERT_NE(server, nullptr) << PostgresServer::error();
  TempDir dir;
  std::string why;
  ASSERT_TRUE(server->CreateDatabase("dorva_other", why)) << why;
  // One foreign table makes this a database in use that is not a store. The count of tables at the
  // end shows whether a command added its own.
  ASSERT_TRUE(server->Exec("dorva_other", "CREATE TABLE payroll (x integer)", why)) << why;
  ASSERT_TRUE(server->CreateDatabase("dorva_newer", why)) << why;
  const std::string newer = server->Uri("dorva_newer");
  ASSERT_EQ(RunDorva({"import", kJune, newer}, dir).status, 0);
  ASSERT_TRUE(server->Exec("dorva_newer", "UPDATE schema_version SET version = 99", why)) << why;

  // Points at dorva_newer, which exists and is reachable, so the password is the one thing that
  // can make the connection fail.
  const std::string wrong = "postgresql://postgres:Wr0ng-Pa55@/dorva_newer?host=" + server->socket_dir();
  struct Case {
    std::string store;
    const char* message;
  };
  // The first two cases fail before any server answers, over a socket directory that does not
  // exist and over a TCP port with a limit of five seconds on the wait. The missing database is
  // refused by a running server, and the last two connect and fail on what they hold.
  const Case cases[] = {
      {"postgresql://postgres@/dorva?host=/nonexistent/socket/dir", "cannot connect"},
      {"postgresql://postgres@localhost:1/dorva?connect_timeout=5", "cannot connect"},
      {wrong, "password authentication failed"},
      {server->Uri("dorva_missing"), "cannot connect: connection to server on socket"},
      {server->Uri("dorva_other"), "not a dorva store: the database has no schema version"},
      {newer, "the store is of schema version 99, newer than this dorva's"},
  };
  for (const Case& c : cases) {
    // import is tried here as well: it must not set up a schema in a foreign database, nor add a
    // period to a store of a newer version.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"run", c.store},
                                                 {"export", c.store, dir / "out.json"},
                                                 {"import", kJune, c.store}}) {
      const Outcome o = RunDorva(args, dir);
      EXPECT_EQ(o.status, 2) << args[0] << " " << c.store;
      EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
      // Looked for in every case, though just one address carries the password, so the check costs
      // nothing and covers that case with all three commands.
      EXPECT_EQ(o.err.find("Wr0ng-Pa55"), std::string::npos) << o.err;
    }
  }
  EXPECT_EQ(server->Query("dorva_other", "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "1");
  EXPECT_EQ(server->Query("dorva_newer", "SELECT count(*) FROM period"), "1");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.json"));
}

// Fails twice at different points: an unknown field stops the reading of the scenario, while a
// missing period leaves a scenario that reads well but cannot be imported. Neither may leave
// new.db.
TEST(SqliteStoreFile, AFirstImportThatFailsLeavesNoFile) {
  TempDir dir;
  WriteFile(dir / "bad.json", R"({"loans": [{"MSP": {"Nope": 1}}]})");
  EXPECT_EQ(RunDorva({"import", dir / "bad.json", dir / "new.db"}, dir).status, 2);
  scenario::Scenario s = Load(kJune);
  SetPeriod(s, {}, {});
  WriteFile(dir / "noperiod.json", scenario::ScenarioJson(s));
  EXPECT_EQ(RunDorva({"import", dir / "noperiod.json", dir / "new.db"}, dir).status, 2);
  // The whole directory is compared, so a journal or a temporary file left beside the store would
  // fail the test as well.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"bad.json", "noperiod.json"}));
}

// Two first imports into one new file at once: one puts its new store in
// place first; the other, held by the test just before it puts its own
// there, finds the place taken, and adds its period to the store it finds
// or is refused as by any store, never taking that store away.
TEST(SqliteStoreFile, OfTwoFirstImportsAtOnceTheLaterGoesIntoTheStoreTheFirstMade) {
  TempDir dir, held_dir, first_dir;
  scenario::Scenario july = Load(kJune);
  SetPeriod(july, {1, 7, 2026}, {31, 7, 2026});
  WriteFile(dir / "july.json", scenario::ScenarioJson(july));
  SqliteBackend sqlite;
  struct Case {
    const char* what;
    std::string held_imports;
    int held_status;
    const char* held_says;
    const char* periods;
  };
  const Case cases[] = {
      {"the same period", kJune, 2, "the period starting on 2026-06-01 is already in the store",
       "2026-06-01"},
      {"another period", dir / "july.json", 0, "period 2026-07-01 to 2026-07-31 imported (13 loans)",
       "2026-06-01|2026-07-01"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string store = dir / ("payroll" + std::to_string(++n) + ".db");
    const std::string hold = dir / ("hold" + std::to_string(n));
    ::setenv("DORVA_TEST_HOLD_BEFORE_PLACING", hold.c_str(), 1);
    Outcome held;
    std::thread held_import([&] { held = RunDorva({"import", c.held_imports, store}, held_dir); });
    for (int i = 0; i < 3000 && !std::filesystem::exists(hold + ".held"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::unsetenv("DORVA_TEST_HOLD_BEFORE_PLACING");
    const bool reached = std::filesystem::exists(hold + ".held");
    const Outcome first = reached ? RunDorva({"import", kJune, store}, first_dir) : Outcome{};
    WriteFile(hold + ".go", "");
    held_import.join();
    ASSERT_TRUE(reached) << c.what << ": " << held.err;
    EXPECT_EQ(first.status, 0) << c.what << ": " << first.err;
    EXPECT_EQ(held.status, c.held_status) << c.what << ": " << held.err;
    EXPECT_NE(held.err.find(c.held_says), std::string::npos) << c.what << ": " << held.err;
    EXPECT_EQ(sqlite.Scalar(store, "SELECT f_ini FROM period ORDER BY f_ini"), c.periods) << c.what;
    EXPECT_EQ(sqlite.Scalar(store, "SELECT count(*) FROM loan WHERE period_id = 1"), "13") << c.what;
  }
  // Neither left a file of its own beside the store.
  for (const std::string& entry : dir.Entries()) EXPECT_FALSE(entry.starts_with(".")) << entry;
}

// A store cut short or written over anywhere cannot be read as a store:
// exit 2 and one kind of message, wherever the damage is.
TEST(SqliteStoreFile, AStoreDamagedAnywhereIsRefusedAsDamaged) {
  TempDir dir;
  ASSERT_EQ(RunDorva({"import", kJune, dir / "whole.db"}, dir).status, 0);
  ASSERT_EQ(RunDorva({"run", dir / "whole.db", "--output", dir / "june.csv"}, dir).status, 0);
  ASSERT_EQ(RunDorva({"export", dir / "whole.db", "--period", "2026-06-01", dir / "june.json"}, dir).status,
            0);
  const std::string whole = ReadFile(dir / "whole.db");
  ASSERT_GT(whole.size(), 4u * 65536);
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (const std::size_t size : {std::size_t{16}, std::size_t{100}, std::size_t{4096}, std::size_t{65536},
                                 whole.size() / 2, whole.size() - 65536}) {
    cases.push_back({"cut to " + std::to_string(size) + " bytes", whole.substr(0, size)});
  }
  for (const std::size_t page : {std::size_t{1}, whole.size() / 65536 / 2, whole.size() / 65536 - 1}) {
    std::string scribbled = whole;
    scribbled.replace(page * 65536, 65536, std::string(65536, 'x'));
    cases.push_back({"page " + std::to_string(page) + " written over", scribbled});
  }
  // A page no read touches (a free page, an index the reads do not take)
  // may be written over unseen: then the outputs are the undamaged store's.
  for (const Case& c : cases) {
    WriteFile(dir / "damaged.db", c.bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", "damaged.db", "--period", "2026-06-01", "--replace", "--output",
                                   dir / "out.csv"},
          {"export", "damaged.db", "--period", "2026-06-01", dir / "out.json"}}) {
      const Outcome o = RunDorva(args, dir);
      const std::string out = args[0] == "run" ? "out.csv" : "out.json";
      if (o.status == 0) {
        EXPECT_EQ(ReadFile(dir / out), ReadFile(dir / (args[0] == "run" ? "june.csv" : "june.json")))
            << c.what << ", " << args[0];
        std::filesystem::remove(dir / out);
        continue;
      }
      EXPECT_EQ(o.status, 2) << c.what << ", " << args[0] << ": " << o.err;
      EXPECT_TRUE(o.err.starts_with("dorva: damaged.db: the store is damaged and cannot be read: ") ||
                  o.err.find("no longer match") != std::string::npos)
          << c.what << ", " << args[0] << ": " << o.err;
      EXPECT_FALSE(std::filesystem::exists(dir / out)) << c.what;
    }
  }
}

// An output that names the store or one of the files SQLite keeps beside
// it, there or not, however spelled, is refused before anything is opened:
// the store would lose it or be overwritten.
TEST(SqliteStoreFile, AnOutputNamingOneOfTheStoresFilesIsRefused) {
  TempDir dir;
  ASSERT_EQ(RunDorva({"import", kJune, dir / "pay.db"}, dir).status, 0);
  for (const std::string& name :
       {dir / "pay.db", std::string("pay.db-wal"), std::string("./pay.db-shm"), dir / "pay.db-journal"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", "pay.db", "--output", name},
          {"run", "pay.db", "--output", dir / "rows.csv", "--trace", name},
          {"run", "pay.db", "--output", dir / "rows.csv", "--report", name},
          {"schedule", "pay.db", "--output", name},
          {"export", "pay.db", name}}) {
      const Outcome o = RunDorva(args, dir);
      EXPECT_EQ(o.status, 2) << args[0] << " " << name << ": " << o.err;
      EXPECT_NE(o.err.find(name + " would overwrite the store"), std::string::npos) << o.err;
    }
  }
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"pay.db"}));
  SqliteBackend sqlite;
  EXPECT_EQ(sqlite.Scalar(dir / "pay.db", "SELECT count(*) FROM run"), "0");
}

}  // namespace
}  // namespace dorva::testing
