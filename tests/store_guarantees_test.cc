// The store's guarantees, each played with real processes on a generated
// payroll: all or nothing (a run killed, a full database, a lost server
// connection), one at a time (two runs at once), and the same numbers from
// the file, from SQLite and from PostgreSQL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"
#include "tests/cli_test_support.h"
#include "tests/store_backends.h"
#include "tests/temporaries.h"

namespace dorva::testing {
namespace {

using namespace std::chrono_literals;

// A dorva process running while the test watches it.
class Child {
 public:
  Child(const std::vector<std::string>& args, const TempDir& dir, const std::string& name) {
    out_ = dir / (name + ".out");
    err_ = dir / (name + ".err");
    std::vector<std::string> all = {DORVA_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  bool running() {
    if (status_ >= 0) return false;
    int s = 0;
    if (::waitpid(pid_, &s, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return false;
  }
  int Wait() {
    int s = 0;
    if (status_ < 0 && ::waitpid(pid_, &s, 0) == pid_)
      status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return status_;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  std::string err() const { return ReadFile(err_); }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string out_, err_;
};

// Waits until `ready` holds, for at most a minute.
template <typename Ready>
bool WaitFor(Ready&& ready) {
  for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    if (ready()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

std::string Generate(const TempDir& dir, int loans, bool trace) {
  const std::string path = dir / ("gen" + std::to_string(loans) + ".json");
  std::vector<std::string> args = {DORVA_SCENARIO_GEN_PATH, "--loans", std::to_string(loans), "--output",
                                   path};
  if (trace) args.push_back("--trace");
  const std::string command = [&] {
    std::string c;
    for (const std::string& a : args) c += "'" + a + "' ";
    return c;
  }();
  EXPECT_EQ(std::system(command.c_str()), 0);
  return path;
}

std::unique_ptr<StoreBackend> MakeBackend(const std::string& name) {
  if (name == "sqlite") return std::make_unique<SqliteBackend>();
  return std::make_unique<PostgresBackend>();
}

class StoreGuarantees : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = MakeBackend(GetParam());
    store_ = backend_->NewStore(dir_);
    ASSERT_FALSE(store_.starts_with("error: ")) << store_;
  }
  bool sqlite() const { return GetParam() == "sqlite"; }
  std::string Scalar(const std::string& sql) { return backend_->Scalar(store_, sql); }
  // What the store holds of runs: "runs rows trace write-backs facts".
  std::string Contents() {
    return Scalar(
        "SELECT (SELECT count(*) FROM run) || ' ' || (SELECT count(*) FROM result_row) || ' ' || "
        "(SELECT count(*) FROM trace_block) || ' ' || (SELECT count(*) FROM write_back) || ' ' || "
        "(SELECT count(*) FROM call_fact) || ' ' || (SELECT count(*) FROM period)");
  }
  // True once the run in progress is into its calls, its outcomes going to
  // the store's open transaction: an output, written beside its target in
  // blocks of 1 MiB as the calls go, has its first block (of about 5).
  bool MidRun(const Child& run) { return MidRun(run, dir_.path()); }
  bool MidRun(const Child& run, const std::filesystem::path& dir) {
    for (const testing_support::Temporary& t : testing_support::Temporaries(run.pid(), dir))
      if (t.size >= (1u << 20)) return true;
    return false;
  }

  TempDir dir_;
  std::unique_ptr<StoreBackend> backend_;
  std::string store_;
};

// Large enough for a run to be caught midway, small enough for a 2-core CI.
constexpr int kLoans = 10000;

// Killed in the middle of recording its run, a run leaves the store as it
// was; the next run settles the period in full.
TEST_P(StoreGuarantees, ARunKilledMidwayLeavesNothingAndTheNextSettlesInFull) {
  const std::string scenario = Generate(dir_, kLoans, true);
  ASSERT_EQ(RunDorva({"import", scenario, store_}, dir_).status, 0);
  const std::string before = Contents();
  EXPECT_EQ(before, "0 0 0 0 0 1");
  {
    Child run({"run", store_, "--output", dir_ / "killed.csv", "--trace", dir_ / "killed.trace"}, dir_,
              "killed");
    ASSERT_TRUE(WaitFor([&] { return MidRun(run) || !run.running(); }));
    ASSERT_TRUE(run.running()) << "the run ended before it could be killed: " << run.err();
    run.Kill();
  }
  // The server ends the killed run's session (and its transaction) once it
  // sees the connection closed.
  if (!sqlite()) {
    ASSERT_TRUE(WaitFor([&] {
      return Scalar("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'dorva'") == "0";
    }));
  }
  EXPECT_EQ(Contents(), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "killed.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "killed.trace"));

  const Outcome file = RunDorva({"run", scenario, "--output", dir_ / "file.csv"}, dir_);
  const Outcome settled = RunDorva({"run", store_, "--output", dir_ / "store.csv"}, dir_);
  ASSERT_EQ(settled.status, 0) << settled.err;
  EXPECT_EQ(ReadFile(dir_ / "store.csv"), ReadFile(dir_ / "file.csv"));
  const std::string rows_file = ReadFile(dir_ / "file.csv");
  const auto rows = std::count(rows_file.begin(), rows_file.end(), '\n');
  EXPECT_EQ(Scalar("SELECT count(*) FROM result_row"), std::to_string(rows - 1));
  EXPECT_EQ(Scalar("SELECT count(*) FROM call_fact"), std::to_string(kLoans));

  // A --replace killed midway, and shows killed at moments of their run,
  // leave the record whole and verifiable: the run they would replace or
  // show is still the period's, and an output is in place whole or not.
  const std::string runs = Scalar("SELECT id || ' ' || status FROM run");
  ASSERT_TRUE(runs.ends_with(" settled")) << runs;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::vector<std::string> args =
        attempt == 0 ? std::vector<std::string>{"run",
                                                store_,
                                                "--period",
                                                "2026-06-01",
                                                "--replace",
                                                "--output",
                                                dir_ / "again.csv",
                                                "--trace",
                                                dir_ / "again.trace"}
                     : std::vector<std::string>{"show", store_, "--output", dir_ / "shown.csv"};
    {
      Child killed(args, dir_, "killed-" + args[0]);
      if (attempt == 0) {
        ASSERT_TRUE(WaitFor([&] { return MidRun(killed) || !killed.running(); }));
        ASSERT_TRUE(killed.running()) << "the run ended before it could be killed: " << killed.err();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
      }
      killed.Kill();
    }
    if (std::filesystem::exists(dir_ / "shown.csv")) {
      EXPECT_EQ(ReadFile(dir_ / "shown.csv"), ReadFile(dir_ / "file.csv"));
      std::filesystem::remove(dir_ / "shown.csv");
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "again.csv"));
    if (!sqlite()) {
      ASSERT_TRUE(WaitFor([&] {
        return Scalar("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'dorva'") == "0";
      }));
    }
    EXPECT_EQ(Scalar("SELECT id || ' ' || status FROM run"), runs) << args[0];
    const Outcome verified = RunDorva({"verify", store_}, dir_);
    EXPECT_EQ(verified.status, 0) << args[0] << ": " << verified.err;
  }
  ASSERT_EQ(RunDorva({"show", store_, "--output", dir_ / "shown.csv"}, dir_).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "shown.csv"), ReadFile(dir_ / "file.csv"));
}

// The store is the record of a run and commits before the outputs are put
// in place. When one cannot be put in place after the commit (here the
// outputs' directory is moved away while the run is stopped, a plain file
// put in its place), the run stays
// kept, the command exits 1 and says so, and --replace settles the period
// again and writes them.
TEST_P(StoreGuarantees, OutputsNotPutInPlaceAfterTheCommitAreReportedWithTheRunKept) {
  const std::string scenario = Generate(dir_, kLoans, true);
  ASSERT_EQ(RunDorva({"import", scenario, store_}, dir_).status, 0);
  const std::filesystem::path out = dir_.path() / "out";
  std::filesystem::create_directory(out);
  {
    Child run({"run", store_, "--output", out / "rows.csv", "--trace", out / "run.trace"}, dir_, "moved");
    ASSERT_TRUE(WaitFor([&] { return MidRun(run, out) || !run.running(); }));
    ASSERT_TRUE(run.running()) << "the run ended before it could be stopped: " << run.err();
    ::kill(run.pid(), SIGSTOP);
    std::filesystem::rename(out, dir_.path() / "moved");
    WriteFile(out, "no directory\n");
    ::kill(run.pid(), SIGCONT);
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.err().find("run 1 is kept in the store, its outputs are not all in place; 'dorva run STORE "
                             "--period 2026-06-01 --replace' settles the period again"),
              std::string::npos)
        << run.err();
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM run WHERE status = 'settled'"), "1");
  EXPECT_EQ(ReadFile(out), "no directory\n");
  std::filesystem::remove(out);
  std::filesystem::create_directory(out);
  const Outcome again =
      RunDorva({"run", store_, "--period", "2026-06-01", "--replace", "--output", out / "rows.csv"}, dir_);
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_EQ(RunDorva({"run", scenario, "--output", dir_ / "file.csv"}, dir_).status, 0);
  EXPECT_EQ(ReadFile(out / "rows.csv"), ReadFile(dir_ / "file.csv"));
}

// A failure of the database during the run (SQLite: the database full; the
// server: the run's connection terminated) exits 1 and changes nothing.
TEST_P(StoreGuarantees, AFailureOfTheDatabaseDuringTheRunExitsOneAndChangesNothing) {
  const std::string scenario = Generate(dir_, kLoans, true);
  ASSERT_EQ(RunDorva({"import", scenario, store_}, dir_).status, 0);
  const std::string before = Contents();
  std::string err;
  int status = 0;
  if (sqlite()) {
    // Room for 1 MiB more: the run's rows and trace lines need several.
    const int pages =
        std::stoi(Scalar("PRAGMA page_count")) + (1 << 20) / std::stoi(Scalar("PRAGMA page_size"));
    ::setenv("DORVA_SQLITE_MAX_PAGES", std::to_string(pages).c_str(), 1);
    const Outcome full = RunDorva({"run", store_, "--output", dir_ / "failed.csv"}, dir_);
    ::unsetenv("DORVA_SQLITE_MAX_PAGES");
    status = full.status;
    err = full.err;
    EXPECT_NE(err.find("database or disk is full"), std::string::npos) << err;
  } else {
    Child run({"run", store_, "--output", dir_ / "failed.csv", "--trace", dir_ / "failed.trace"}, dir_,
              "terminated");
    ASSERT_TRUE(WaitFor([&] { return MidRun(run) || !run.running(); }));
    ASSERT_TRUE(run.running()) << run.err();
    EXPECT_EQ(Scalar("SELECT count(*) FROM (SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                     "WHERE application_name = 'dorva') t"),
              "1");
    status = run.Wait();
    err = run.err();
    EXPECT_NE(err.find("the connection to the server was lost"), std::string::npos) << err;
  }
  EXPECT_EQ(status, 1) << err;
  EXPECT_EQ(Contents(), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "failed.csv"));
  const Outcome again = RunDorva({"run", store_, "--output", "/dev/null"}, dir_);
  EXPECT_EQ(again.status, 0) << again.err;
}

// Two runs of the same period at once: one settles it, the other is
// refused with exit 2 naming the run in progress or the one that settled
// it; never both, never a mix.
TEST_P(StoreGuarantees, OfTwoRunsAtOnceOneSettlesAndTheOtherIsRefused) {
  const std::string scenario = Generate(dir_, kLoans / 2, false);
  ASSERT_EQ(RunDorva({"import", scenario, store_}, dir_).status, 0);
  Child a({"run", store_, "--period", "2026-06-01", "--output", dir_ / "a.csv"}, dir_, "a");
  Child b({"run", store_, "--period", "2026-06-01", "--output", dir_ / "b.csv"}, dir_, "b");
  const int sa = a.Wait();
  const int sb = b.Wait();
  ASSERT_EQ(std::min(sa, sb), 0) << a.err() << b.err();
  ASSERT_EQ(std::max(sa, sb), 2) << a.err() << b.err();
  const std::string refused = sa == 2 ? a.err() : b.err();
  EXPECT_TRUE(refused.find("is already settled by run 1") != std::string::npos ||
              refused.find("the store is held by another dorva command") != std::string::npos)
      << refused;
  EXPECT_EQ(std::filesystem::exists(dir_ / "a.csv"), sa == 0);
  EXPECT_EQ(std::filesystem::exists(dir_ / "b.csv"), sb == 0);
  EXPECT_EQ(Scalar("SELECT count(*) || ' ' || min(id) FROM run"), "1 1");
  const Outcome file = RunDorva({"run", scenario, "--output", dir_ / "file.csv"}, dir_);
  EXPECT_EQ(ReadFile(dir_ / (sa == 0 ? "a.csv" : "b.csv")), ReadFile(dir_ / "file.csv"));
  EXPECT_EQ(Scalar("SELECT count(*) FROM call_fact"), std::to_string(kLoans / 2));
}

// A generated payroll of 10 000 loans, every trace switch on, settled from
// the file and from the store: byte-identical results, trace and loans-out.
TEST_P(StoreGuarantees, TenThousandLoansGiveTheSameBytesAsTheFile) {
  const std::string scenario = Generate(dir_, 10000, true);
  const Outcome file = RunDorva({"run", scenario, "--output", dir_ / "file.csv", "--trace",
                                 dir_ / "file.trace", "--loans-out", dir_ / "file.json"},
                                dir_);
  ASSERT_EQ(file.status, 0) << file.err;
  ASSERT_EQ(RunDorva({"import", scenario, store_}, dir_).status, 0);
  const Outcome settled = RunDorva({"run", store_, "--output", dir_ / "store.csv", "--trace",
                                    dir_ / "store.trace", "--loans-out", dir_ / "store.json"},
                                   dir_);
  ASSERT_EQ(settled.status, 0) << settled.err;
  EXPECT_EQ(ReadFile(dir_ / "store.csv"), ReadFile(dir_ / "file.csv"));
  EXPECT_EQ(ReadFile(dir_ / "store.trace"), ReadFile(dir_ / "file.trace"));
  EXPECT_EQ(ReadFile(dir_ / "store.json"), ReadFile(dir_ / "file.json"));
  EXPECT_GT(ReadFile(dir_ / "file.trace").size(), 1000000u);
  // Settled again in batches of 7 loans, read ahead of the run on several
  // threads and on one: the same bytes, and the same rows kept.
  const std::string kept = Scalar("SELECT count(*) || ' ' || sum(amount) FROM result_row WHERE run_id = 1");
  for (const char* jobs : {"1", "4"}) {
    ::setenv("DORVA_STORE_BATCH_LOANS", "7", 1);
    const Outcome again =
        RunDorva({"run", store_, "--period", "2026-06-01", "--replace", "--jobs", jobs, "--output",
                  dir_ / "again.csv", "--trace", dir_ / "again.trace", "--loans-out", dir_ / "again.json"},
                 dir_);
    ::unsetenv("DORVA_STORE_BATCH_LOANS");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(dir_ / "again.csv"), ReadFile(dir_ / "file.csv")) << "--jobs " << jobs;
    EXPECT_EQ(ReadFile(dir_ / "again.trace"), ReadFile(dir_ / "file.trace")) << "--jobs " << jobs;
    EXPECT_EQ(ReadFile(dir_ / "again.json"), ReadFile(dir_ / "file.json")) << "--jobs " << jobs;
  }
  EXPECT_EQ(Scalar("SELECT count(*) || ' ' || sum(amount) FROM result_row WHERE run_id = 3"), kept);
  ASSERT_EQ(RunDorva({"export", store_, "--period", "2026-06-01", dir_ / "export.json"}, dir_).status, 0);
  scenario::Scenario generated;
  std::string error;
  ASSERT_TRUE(scenario::LoadScenarioFile(scenario, generated, error)) << error;
  EXPECT_EQ(ReadFile(dir_ / "export.json"), scenario::ScenarioJson(generated));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreGuarantees, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A copy made while a run writes the store (here the run stopped in the
// middle of its transaction) is of one moment: the committed store, which
// verifies; the run, let go on, settles in full.
// A full disk: the commands that only read a SQLite store still need room
// beside it (its -wal and -shm files), and say so when there is none.
// Played on a small file system of its own (mounted as root; skipped
// where the test may not mount one).
TEST(SqliteStoreFullDisk, ReadingOnAFullDiskSaysTheDiskIsFull) {
  TempDir dir;
  const std::string disk = dir / "disk";
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=3m") != 0)
    GTEST_SKIP() << "no file system of its own here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string store = disk + "/payroll.db";
  ASSERT_EQ(RunDorva({"import", Generate(dir, 100, true), store}, dir).status, 0);
  ASSERT_EQ(RunDorva({"run", store, "--output", "/dev/null"}, dir).status, 0);
  {  // every byte of the disk taken
    std::ofstream fill(disk + "/fill", std::ios::binary);
    const std::string block(1 << 16, '\0');
    while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  for (const char* command : {"log", "verify"}) {
    const Outcome full = RunDorva({command, store}, dir);
    EXPECT_EQ(full.status, 1) << command;
    EXPECT_NE(full.err.find(": opening the store: the disk is full"), std::string::npos) << full.err;
  }
  std::filesystem::remove(disk + "/fill");
  EXPECT_EQ(RunDorva({"verify", store}, dir).status, 0);
}

TEST(SqliteStoreBackup, ACopyWhileARunWritesIsWholeAndVerifies) {
  TempDir dir;
  const std::string scenario = Generate(dir, kLoans, true);
  const std::string store = dir / "pay.db";
  ASSERT_EQ(RunDorva({"import", scenario, store}, dir).status, 0);
  {
    Child run({"run", store, "--output", dir / "run.csv", "--trace", dir / "run.trace"}, dir, "running");
    ASSERT_TRUE(WaitFor([&] {
      for (const testing_support::Temporary& t : testing_support::Temporaries(run.pid(), dir.path()))
        if (t.size >= (1u << 20)) return true;
      return !run.running();
    }));
    ASSERT_TRUE(run.running()) << "the run ended before the copy: " << run.err();
    ::kill(run.pid(), SIGSTOP);
    const Outcome copied = RunDorva({"backup", store, dir / "copy.db"}, dir);
    ::kill(run.pid(), SIGCONT);
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(run.Wait(), 0) << run.err();
  }
  const Outcome verified = RunDorva({"verify", dir / "copy.db"}, dir);
  EXPECT_EQ(verified.status, 0) << verified.err;
  SqliteBackend sqlite;
  EXPECT_EQ(sqlite.Scalar(dir / "copy.db", "SELECT count(*) FROM run"), "0");
  // Copied once the run is in: the run whole.
  ASSERT_EQ(RunDorva({"backup", store, dir / "after.db"}, dir).status, 0);
  ASSERT_EQ(RunDorva({"show", dir / "after.db", "--output", dir / "copy.csv"}, dir).status, 0);
  EXPECT_EQ(ReadFile(dir / "copy.csv"), ReadFile(dir / "run.csv"));
}

}  // namespace
}  // namespace dorva::testing
