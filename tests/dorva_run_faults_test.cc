// Faults met by `dorva run`, played against the built command: outputs
// that cannot be written, inputs that cannot be read, and runs interrupted
// by SIGINT or SIGTERM. Whatever goes wrong, the run must end with its
// documented status, say what is wrong on standard error, leave no output
// file (finished or temporary) behind, keep an existing output as it was,
// and leave the scenario untouched. The tests run as any user, root
// included, so no fault relies on file permissions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/temporaries.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kDorva = DORVA_CLI_PATH;

// One loan that is due and posts interest, capital and insurance, with the
// trace on, so that every output of the run has something to write.
constexpr char kScenarioHead[] = R"({
  "period":       { "F_Ini": "2026-06-01", "F_Fin": "2026-06-30" },
  "payroll_type": { "dias_p": 30, "fac_seg": 1, "div_seg": 30 },
  "concepts":     [ "K001", "I001", "S001" ],
  "variables": [
    { "name": "Msp:DebugDORVA", "concept": "K001", "value": "1" },
    { "name": "MSP:DebugInt",   "concept": "I001", "value": "1" },
    { "name": "MSP:TpCalcInt",  "concept": "I001", "value": "N" }
  ],
  "loans": [
)";

std::string Loan(std::size_t i) {
  return R"(    {"MSP": {"EMPLEADO": "E)" + std::to_string(i) + R"(", "Prestamo": "L-)" + std::to_string(i) +
         R"(", "F_Prestamo": "2026-01-10", "Vlr_Prestamo": 1000000, "Amortizacion": 30,)"
         R"( "Pag_Interes": "A", "I": 24, "Cuota": 50000, "Tasa_Seg": 1.2, "Tp_Ano": "J"},)"
         R"( "CMP": {"Cpto_K": "K001", "Cpto_I": "I001", "Cpto_S": "S001", "Cpto_KN": "K002"},)"
         R"( "balance": 400000})";
}

std::string Scenario(std::size_t loans) {
  std::string s = kScenarioHead;
  for (std::size_t i = 0; i < loans; ++i) {
    s += Loan(i);
    s += i + 1 < loans ? ",\n" : "\n";
  }
  s += "  ]\n}\n";
  return s;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << p;
}

// A fresh directory for one test, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dorva-faults-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }
  const fs::path& path() const { return dir_; }
  // The names in the directory, hidden ones (temporary files) included.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
    return names;
  }

 private:
  fs::path dir_;
};

struct Outcome {
  bool exited = false;
  int code = -1;    // exit status when exited
  int signal = 0;   // terminating signal otherwise
  std::string out;  // standard output
  std::string err;  // standard error
};

// Starts `dorva` with `args`, its standard output and error into files
// beside the scratch directory (standard output into `stdout_path` when
// given), so that the directory holds only what the run leaves there.
pid_t Start(const Scratch& scratch, const std::vector<std::string>& args, const std::string& stdout_path) {
  std::vector<std::string> argv_text{kDorva};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = stdout_path.empty() ? scratch.path().string() + ".stdout" : stdout_path;
  const std::string err = scratch.path().string() + ".stderr";
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, kDorva.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

Outcome Wait(const Scratch& scratch, pid_t pid, const std::string& stdout_path = "") {
  Outcome o;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  o.exited = WIFEXITED(status);
  if (o.exited) o.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  const std::string out = scratch.path().string() + ".stdout";
  const std::string err = scratch.path().string() + ".stderr";
  if (stdout_path.empty()) o.out = ReadFile(out);
  o.err = ReadFile(err);
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(err, ec);
  return o;
}

Outcome RunDorva(const Scratch& scratch, const std::vector<std::string>& args,
                 const std::string& stdout_path = "") {
  const pid_t pid = Start(scratch, args, stdout_path);
  if (pid < 0) return {};
  return Wait(scratch, pid, stdout_path);
}

class DorvaRunFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDorva)) << kDorva;
    scenario_ = scratch_ / "scenario.json";
    text_ = Scenario(3);
    WriteFile(scenario_, text_);
  }
  // The scenario is never changed by a run, whatever happened to it.
  void ExpectScenarioUntouched() const { EXPECT_EQ(ReadFile(scenario_), text_); }

  // A run of 5000 traced loans whose trace goes to a pipe that nobody reads
  // yet: once the pipe is full the run waits in a write. `reader` is the
  // pipe's other end, not blocking; `before` what the directory held.
  struct WaitingRun {
    pid_t pid = -1;
    int reader = -1;
    std::set<std::string> before;
  };
  WaitingRun StartWaitingOnItsTrace() {
    WaitingRun run;
    text_ = Scenario(5000);
    WriteFile(scenario_, text_);
    const fs::path fifo = scratch_ / "trace.fifo";
    if (::mkfifo(fifo.c_str(), 0600) != 0) return run;
    run.reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (run.reader < 0) return run;
    run.before = scratch_.Entries();
    run.pid = Start(scratch_,
                    {"run", scenario_, "--output", scratch_ / "results.csv", "--trace", fifo, "--loans-out",
                     scratch_ / "after.json"},
                    "");
    return run;
  }

  Scratch scratch_;
  fs::path scenario_;
  std::string text_;
};

TEST_F(DorvaRunFaults, TheScenarioRunsCleanlyToBeginWith) {
  const Outcome o = RunDorva(scratch_, {"run", scenario_, "--output", scratch_ / "results.csv", "--trace",
                                        scratch_ / "trace.txt", "--loans-out", scratch_ / "after.json"});
  ASSERT_TRUE(o.exited) << "signal " << o.signal;
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(scratch_.Entries(),
            (std::set<std::string>{"scenario.json", "results.csv", "trace.txt", "after.json"}));
  EXPECT_EQ(ReadFile(scratch_ / "results.csv").rfind("employee,loan,concept,amount\n", 0), 0u);
  EXPECT_FALSE(ReadFile(scratch_ / "trace.txt").empty());
  ExpectScenarioUntouched();
}

// An output that cannot be written: status 1, a message naming it, and no
// output of the run left, the ones that could be written included.
struct UnwritableCase {
  const char* name;
  const char* option;  // the output that fails
  // The failing target, relative to the scratch directory unless absolute.
  const char* target;
  // Shown by name in test lists and failures.
  friend void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }
};

// A name longer than a directory allows (255 bytes).
const std::string kNameTooLong(300, 'a');

class UnwritableOutput : public DorvaRunFaults, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableOutput, FailsWithStatusOneAndLeavesNoOutput) {
  const UnwritableCase& c = GetParam();
  WriteFile(scratch_ / "plain-file", "not a directory\n");
  fs::create_directory(scratch_ / "a-directory");
  const std::set<std::string> before = scratch_.Entries();

  const std::string target = c.target[0] == '/' ? std::string(c.target) : (scratch_ / c.target).string();
  std::vector<std::string> args{"run", scenario_};
  for (const auto& [option, file] :
       {std::pair{"--output", "results.csv"}, std::pair{"--trace", "trace.txt"},
        std::pair{"--loans-out", "after.json"}, std::pair{"--report", "run.html"}}) {
    args.push_back(option);
    args.push_back(std::string(option) == c.option ? target : (scratch_ / file).string());
  }
  const Outcome o = RunDorva(scratch_, args);
  ASSERT_TRUE(o.exited) << "signal " << o.signal;
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_NE(o.err.find(target), std::string::npos) << "the message names the target: " << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(scratch_.Entries(), before) << "no output and no temporary file is left";
  ExpectScenarioUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableOutput,
    ::testing::Values(UnwritableCase{"ResultsOnFullDevice", "--output", "/dev/full"},
                      UnwritableCase{"TraceOnFullDevice", "--trace", "/dev/full"},
                      UnwritableCase{"LoansOutOnFullDevice", "--loans-out", "/dev/full"},
                      UnwritableCase{"ReportOnFullDevice", "--report", "/dev/full"},
                      UnwritableCase{"ReportOntoADirectory", "--report", "a-directory"},
                      UnwritableCase{"ResultsUnderARegularFile", "--output", "plain-file/results.csv"},
                      UnwritableCase{"TraceUnderARegularFile", "--trace", "plain-file/trace.txt"},
                      UnwritableCase{"ResultsInAMissingDirectory", "--output", "no-such-dir/results.csv"},
                      UnwritableCase{"ResultsOntoADirectory", "--output", "a-directory"},
                      UnwritableCase{"LoansOutOntoADirectory", "--loans-out", "a-directory"},
                      UnwritableCase{"TraceNameTooLongForItsDirectory", "--trace", kNameTooLong.c_str()},
                      UnwritableCase{"LoansOutNameTooLongForItsDirectory", "--loans-out",
                                     kNameTooLong.c_str()}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) { return std::string(info.param.name); });

TEST_F(DorvaRunFaults, StandardOutputOnAFullDeviceFailsWithStatusOne) {
  const Outcome o = RunDorva(scratch_, {"run", scenario_}, "/dev/full");
  ASSERT_TRUE(o.exited) << "signal " << o.signal;
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_NE(o.err.find("standard output"), std::string::npos) << o.err;
  EXPECT_EQ(scratch_.Entries(), std::set<std::string>{"scenario.json"});
}

TEST_F(DorvaRunFaults, AFailedRunKeepsTheOutputsThatWereThere) {
  WriteFile(scratch_ / "results.csv", "the results of last month\n");
  WriteFile(scratch_ / "after.json", "the loans of last month\n");
  const Outcome o = RunDorva(scratch_, {"run", scenario_, "--output", scratch_ / "results.csv", "--loans-out",
                                        scratch_ / "after.json", "--trace", "/dev/full"});
  ASSERT_TRUE(o.exited) << "signal " << o.signal;
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_EQ(ReadFile(scratch_ / "results.csv"), "the results of last month\n");
  EXPECT_EQ(ReadFile(scratch_ / "after.json"), "the loans of last month\n");
  EXPECT_EQ(scratch_.Entries(), (std::set<std::string>{"scenario.json", "results.csv", "after.json"}));
}

// A target that could not be put in place is refused before the run: the
// outputs named before it are not replaced either.
TEST_F(DorvaRunFaults, ATargetNameTooLongIsRefusedBeforeAnyOutputIsReplaced) {
  WriteFile(scratch_ / "results.csv", "the results of last month\n");
  const Outcome o = RunDorva(
      scratch_, {"run", scenario_, "--output", scratch_ / "results.csv", "--trace", scratch_ / kNameTooLong});
  ASSERT_TRUE(o.exited) << "signal " << o.signal;
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_NE(o.err.find("File name too long"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFile(scratch_ / "results.csv"), "the results of last month\n");
  EXPECT_EQ(scratch_.Entries(), (std::set<std::string>{"scenario.json", "results.csv"}));
}

// An input that is not there or cannot be read: status 2, a message naming
// it, and no output created.
struct UnreadableCase {
  const char* name;
  const char* input;  // relative to the scratch directory unless absolute
  // Shown by name in test lists and failures.
  friend void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
};

class UnreadableInput : public DorvaRunFaults, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableInput, IsRefusedWithStatusTwoAndNoOutput) {
  const UnreadableCase& c = GetParam();
  fs::create_directory(scratch_ / "a-directory");
  fs::create_symlink(scratch_ / "gone.json", scratch_ / "dangling.json");
  WriteFile(scratch_ / "empty.json", "");
  const std::set<std::string> before = scratch_.Entries();

  const std::string input = c.input[0] == '/' ? std::string(c.input) : (scratch_ / c.input).string();
  const Outcome o = RunDorva(scratch_, {"run", input, "--output", scratch_ / "results.csv", "--trace",
                                        scratch_ / "trace.txt", "--loans-out", scratch_ / "after.json"});
  ASSERT_TRUE(o.exited) << "signal " << o.signal;
  EXPECT_EQ(o.code, 2) << o.err;
  EXPECT_NE(o.err.find(input), std::string::npos) << "the message names the input: " << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(scratch_.Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnreadableInput,
    ::testing::Values(UnreadableCase{"Missing", "missing.json"}, UnreadableCase{"ADirectory", "a-directory"},
                      UnreadableCase{"ADanglingLink", "dangling.json"}, UnreadableCase{"Empty", "empty.json"},
                      // Opens, but every read fails (EIO), for root too.
                      UnreadableCase{"ReadsFail", "/proc/self/mem"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// Whether the process has ended, leaving it to Wait to collect.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Waits until the process has `file` open. False if it ended first.
bool WaitUntilOpened(pid_t pid, const fs::path& file) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (;;) {
    std::error_code ec;
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code link_ec;
      if (fs::read_symlink(it->path(), link_ec) == file) return true;
    }
    if (Ended(pid)) return false;
    std::this_thread::yield();
  }
}

// Another program cuts the scenario short while the run reads it: the run
// refuses it (or, had it read it all already, completes), but is never
// killed by a signal, and a refused run leaves no output.
TEST_F(DorvaRunFaults, ScenarioCutShortWhileReadIsRefusedNotCrashedOn) {
  text_ = Scenario(100000);
  WriteFile(scenario_, text_);
  const std::set<std::string> before = scratch_.Entries();

  const pid_t pid = Start(scratch_, {"run", scenario_, "--output", scratch_ / "results.csv"}, "");
  ASSERT_GT(pid, 0);
  const bool opened = WaitUntilOpened(pid, scenario_);
  const int cut = opened ? ::truncate(scenario_.c_str(), 100) : 0;
  const Outcome o = Wait(scratch_, pid);
  ASSERT_TRUE(opened) << "the run ended before it opened the scenario: " << o.err;
  ASSERT_EQ(cut, 0) << std::strerror(errno);
  ASSERT_TRUE(o.exited) << "killed by signal " << o.signal << " instead of refusing the scenario";
  if (o.code == 0) {
    GTEST_SKIP() << "the run had read the whole scenario before it was cut";
  }
  EXPECT_EQ(o.code, 2) << o.err;
  EXPECT_NE(o.err.find(scenario_.string()), std::string::npos) << o.err;
  EXPECT_EQ(scratch_.Entries(), before);
}

// Waits until the run has created its first temporary output in the
// scratch directory, which it does once its signal handlers are in place.
// False if the run ended first.
bool WaitForFirstOutput(const Scratch& scratch, pid_t pid, const std::set<std::string>& before) {
  for (;;) {
    if (scratch.Entries() != before || !dorva::testing_support::Temporaries(pid, scratch.path()).empty())
      return true;
    if (Ended(pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// An output that can no longer be put in place once the earlier ones are:
// the loans-out target becomes a directory while the run waits on its
// trace, a pipe. Status 1, the message names the failure and the results
// already replaced, and no temporary file is left.
TEST_F(DorvaRunFaults, ARenameFailingAfterOthersNamesTheOutputsReplaced) {
  const WaitingRun run = StartWaitingOnItsTrace();
  ASSERT_GT(run.pid, 0);
  // Once the loans-out temporary file is there (the second of the two files:
  // the trace is a pipe), every output is open.
  bool opened = false;
  while (!opened && !Ended(run.pid)) {
    opened = dorva::testing_support::Temporaries(run.pid, scratch_.path()).size() >= 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (opened) fs::create_directory(scratch_ / "after.json");
  ::fcntl(run.reader, F_SETFL, 0);
  char buffer[1 << 16];
  while (::read(run.reader, buffer, sizeof buffer) > 0) {
  }
  const Outcome o = Wait(scratch_, run.pid);
  ::close(run.reader);
  ASSERT_TRUE(opened) << "the run ended before it opened its outputs: " << o.err;
  ASSERT_TRUE(o.exited) << "signal " << o.signal;
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_NE(o.err.find("cannot write " + (scratch_ / "after.json").string()), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("already replaced: " + (scratch_ / "results.csv").string() + "\n"), std::string::npos)
      << o.err;
  EXPECT_TRUE(fs::is_directory(scratch_ / "after.json"));
  EXPECT_EQ(ReadFile(scratch_ / "results.csv").rfind("employee,loan,concept,amount\n", 0), 0u);
  std::set<std::string> after = run.before;
  after.insert({"results.csv", "after.json"});
  EXPECT_EQ(scratch_.Entries(), after) << "no temporary file is left";
}

struct SignalCase {
  const char* name;
  int signal;
  int status;
  // Shown by name in test lists and failures.
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class Interrupted : public DorvaRunFaults, public ::testing::WithParamInterface<SignalCase> {};

// The trace goes to a pipe that nobody reads: once the pipe is full the run
// waits in a write, so the signal lands while it is surely still going.
TEST_P(Interrupted, RunWaitingOnItsTraceLeavesNothingBehind) {
  const SignalCase& c = GetParam();
  const WaitingRun run = StartWaitingOnItsTrace();
  ASSERT_GT(run.pid, 0);
  const bool started = WaitForFirstOutput(scratch_, run.pid, run.before);
  if (started) ::kill(run.pid, c.signal);
  const Outcome o = Wait(scratch_, run.pid);
  ::close(run.reader);
  ASSERT_TRUE(started) << "the run ended before it opened its outputs: " << o.err;
  ASSERT_TRUE(o.exited) << "killed by signal " << o.signal << " instead of ending with a status";
  EXPECT_EQ(o.code, c.status) << o.err;
  EXPECT_EQ(o.err, "dorva: interrupted: nothing was written\n") << "the interruption is told";
  EXPECT_EQ(scratch_.Entries(), run.before) << "no output and no temporary file is left";
  ExpectScenarioUntouched();
}

// A scenario large enough that the run is still settling loans or writing
// its outputs when the signal comes.
TEST_P(Interrupted, LongRunLeavesNothingBehind) {
  const SignalCase& c = GetParam();
  text_ = Scenario(100000);
  WriteFile(scenario_, text_);
  const std::set<std::string> before = scratch_.Entries();

  const pid_t pid = Start(scratch_,
                          {"run", scenario_, "--output", scratch_ / "results.csv", "--trace",
                           scratch_ / "trace.txt", "--loans-out", scratch_ / "after.json"},
                          "");
  ASSERT_GT(pid, 0);
  const bool started = WaitForFirstOutput(scratch_, pid, before);
  if (started) ::kill(pid, c.signal);
  const Outcome o = Wait(scratch_, pid);
  ASSERT_TRUE(started) << "the run ended before it opened its outputs: " << o.err;
  ASSERT_TRUE(o.exited) << "killed by signal " << o.signal << " instead of ending with a status";
  ASSERT_NE(o.code, 0) << "the run completed before the signal came; the scenario is too small";
  EXPECT_EQ(o.code, c.status) << o.err;
  EXPECT_EQ(scratch_.Entries(), before) << "no output and no temporary file is left";
  ExpectScenarioUntouched();
}

// The temporary files in the scratch directory, by name.
std::set<std::string> TemporariesLeft(const Scratch& scratch) {
  std::set<std::string> left;
  for (const std::string& name : scratch.Entries())
    if (name.starts_with(".") && name.find(".dorva-") != std::string::npos) left.insert(name);
  return left;
}

bool UnnamedFilesIn(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Killed outright (SIGKILL, which no handler sees) at moments spread over
// the run of a large scenario and over an export of it, the command leaves
// no temporary file where the file system has unnamed files; where it has
// not, the next command writing the same targets removes those left. An
// output that replaces an earlier one has a name for the instant between
// its link and its rename, and a kill there leaves it to the next command
// too: the moments end well before the outputs are put in place (the
// whole command timed at its quickest of three), so that the first check
// holds exactly.
TEST_F(DorvaRunFaults, KilledRunsAndExportsLeaveNoTemporaryFileBehind) {
  text_ = Scenario(100000);
  WriteFile(scenario_, text_);
  const std::string store = scratch_ / "store.db";
  ASSERT_EQ(RunDorva(scratch_, {"import", scenario_, store}).code, 0);
  const bool unnamed = UnnamedFilesIn(scratch_.path());
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  const std::vector<std::vector<std::string>> commands = {
      {"run", scenario_, "--output", scratch_ / "k.csv", "--trace", scratch_ / "k.trace", "--loans-out",
       scratch_ / "k.json"},
      {"export", store, scratch_ / "ex.json"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + ", seed " + std::to_string(seed));
    auto whole = std::chrono::steady_clock::duration::max();
    for (int timing = 0; timing < 3; ++timing) {
      const auto start = std::chrono::steady_clock::now();
      ASSERT_EQ(RunDorva(scratch_, command).code, 0);
      whole = std::min(whole, std::chrono::steady_clock::now() - start);
    }
    for (int attempt = 0; attempt < 6; ++attempt) {
      const pid_t pid = Start(scratch_, command, "");
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(whole * std::uniform_real_distribution<double>(0.05, 0.8)(random));
      ::kill(pid, SIGKILL);
      Wait(scratch_, pid);
      if (unnamed) {
        EXPECT_EQ(TemporariesLeft(scratch_), std::set<std::string>{}) << "attempt " << attempt;
      }
    }
    ASSERT_EQ(RunDorva(scratch_, command).code, 0);
    EXPECT_EQ(TemporariesLeft(scratch_), std::set<std::string>{});
  }
}

// An output named by a symbolic link in a sticky world-writable directory
// (as /tmp is) follows the link only as the kernel's protected_symlinks
// would: when the link is the running user's or the directory owner's.
// Another user's planted link is refused with status 1, its target and the
// link left as they were. The links are made another user's (nobody's)
// with lchown, which takes root, as CI runs.
TEST_F(DorvaRunFaults, AnotherUsersLinkInAStickyDirectoryIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a link another user's takes root";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    mode_t dir_mode;
    uid_t dir_owner;
    uid_t link_owner;
    bool via_own_link;  // out.csv -> (our link) -> the link of the case
    bool followed;
  };
  const std::vector<Case> cases = {
      {"another user's link, sticky world-writable directory", 01777, 0, kNobody, false, false},
      {"reached through a link of ours", 01777, 0, kNobody, true, false},
      {"our own link there", 01777, 0, 0, false, true},
      {"the directory owner's link", 01777, kNobody, kNobody, false, true},
      {"another user's link, no sticky bit", 0777, 0, kNobody, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path shared = scratch_ / "shared";
    const fs::path victim = scratch_ / "victim.txt";
    fs::remove_all(shared);
    fs::remove_all(scratch_ / "out.csv");
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.dir_owner, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.dir_mode), 0);
    WriteFile(victim, "secret\n");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const fs::path planted = shared / "out.csv";
    fs::create_symlink(victim, planted);
    ASSERT_EQ(::lchown(planted.c_str(), c.link_owner, c.link_owner), 0);
    fs::path named = planted;
    if (c.via_own_link) {
      named = scratch_ / "out.csv";
      fs::create_symlink(planted, named);
    }
    const Outcome o = RunDorva(scratch_, {"run", scenario_, "--output", named});
    ASSERT_TRUE(o.exited) << "signal " << o.signal;
    EXPECT_TRUE(fs::is_symlink(planted));
    if (c.followed) {
      EXPECT_EQ(o.code, 0) << o.err;
      EXPECT_EQ(ReadFile(victim).rfind("employee,loan,concept,amount\n", 0), 0u);
    } else {
      EXPECT_EQ(o.code, 1) << o.err;
      EXPECT_EQ(o.err, "dorva: cannot write " + named.string() + ": " + planted.string() +
                           " is a symbolic link of another user (uid 65534) in a sticky world-writable "
                           "directory, not followed\n");
      EXPECT_EQ(ReadFile(victim), "secret\n");
    }
    EXPECT_EQ(TemporariesLeft(scratch_), std::set<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{"Sigint", SIGINT, 130},
                                           SignalCase{"Sigterm", SIGTERM, 143}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
