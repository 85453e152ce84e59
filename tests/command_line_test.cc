// The command line as a user meets it, through the built command: where a
// mistake points, the help of each command, the short options and --quiet,
// the names of options, and what decides whether a file is a scenario or a
// store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

const std::string kJune = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";

// The commands `dorva --help` lists: its COMMANDS section, a name at 7
// spaces, what it does at 14.
std::vector<std::string> Commands(const TempDir& dir) {
  std::istringstream help(RunDorva({"--help"}, dir).out);
  std::vector<std::string> names;
  bool listed = false;
  for (std::string line; std::getline(help, line);) {
    if (!line.empty() && line[0] != ' ') {
      listed = line == "COMMANDS";
    } else if (listed && line.size() > 7 && line.starts_with("       ") && line[7] != ' ') {
      names.push_back(line.substr(7));
    }
  }
  return names;
}

TEST(CommandLine, MistakesPointToTheHelpAndToTheNearestName) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "dorva: no command given\nTry 'dorva --help'.\n"},
      {{"rn"}, "dorva: unknown command 'rn'; did you mean 'run'?\nTry 'dorva --help'.\n"},
      {{"shedule", kJune},
       "dorva: unknown command 'shedule'; did you mean 'schedule'?\nTry 'dorva --help'.\n"},
      {{"walk"}, "dorva: unknown command 'walk'\nTry 'dorva --help'.\n"},
      {{"help", "rnu"}, "dorva: unknown command 'rnu'; did you mean 'run'?\nTry 'dorva --help'.\n"},
      {{"--verison"}, "dorva: unknown option --verison; did you mean --version?\nTry 'dorva --help'.\n"},
      {{"run", kJune, "--outptu", "x.csv"},
       "dorva: unknown option --outptu; did you mean --output?\nTry 'dorva run --help'.\n"},
      {{"run", kJune, "--jbos=2"},
       "dorva: unknown option --jbos=2; did you mean --jobs?\nTry 'dorva run --help'.\n"},
      {{"schedule", kJune, "--employe", "E1001"},
       "dorva: unknown option --employe; did you mean --employee?\nTry 'dorva schedule --help'.\n"},
      {{"run", kJune, "--colour"}, "dorva: unknown option --colour\nTry 'dorva run --help'.\n"},
      {{"check", kJune, "-x"}, "dorva: unknown option -x\nTry 'dorva check --help'.\n"},
      // Before the command's name, an option is no command's: never run
      // the command without it.
      {{"--colour", "run", kJune}, "dorva: unknown option --colour\nTry 'dorva --help'.\n"},
      {{"-q", "run", kJune, "-o", "rows.csv"},
       "dorva: -q is an option of run: give it after 'run'\nTry 'dorva run --help'.\n"},
      {{"--version", "run", kJune}, "dorva: --version takes no command\nTry 'dorva --help'.\n"},
      // An empty value after '=' is missing, not the next argument.
      {{"run", kJune, "--output=", "--trace=trace.txt"},
       "dorva: option --output needs a file name\nTry 'dorva run --help'.\n"},
      {{"schedule", kJune, "--periods=", "-o", "s.csv"},
       "dorva: option --periods needs a value\nTry 'dorva schedule --help'.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Outcome o = RunDorva(c.args, dir);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(dir.Entries().empty());
  }
}

TEST(CommandLine, HelpOfACommandIsTheSameWhicheverWayItIsAsked) {
  TempDir dir;
  const std::vector<std::string> commands = Commands(dir);
  for (const char* expected : {"run", "import", "export", "migrate", "schedule", "check"})
    EXPECT_NE(std::find(commands.begin(), commands.end(), expected), commands.end()) << expected;
  const Outcome general = RunDorva({"help"}, dir);
  EXPECT_EQ(general.status, 0);
  EXPECT_EQ(general.out, RunDorva({"--help"}, dir).out);
  EXPECT_EQ(general.out, RunDorva({"help", "help"}, dir).out);
  std::set<std::string> texts{general.out};
  for (const std::string& command : commands) {
    const Outcome help = RunDorva({"help", command}, dir);
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("dorva " + command), std::string::npos) << command;
    EXPECT_EQ(help.out, RunDorva({command, "--help"}, dir).out) << command;
    EXPECT_EQ(help.out, RunDorva({command, "-h"}, dir).out) << command;
    // Each command's own, none the general help.
    EXPECT_TRUE(texts.insert(help.out).second) << command;
  }
}

TEST(CommandLine, ShortOptionsAreTheLongOnes) {
  TempDir dir;
  ASSERT_EQ(RunDorva({"run", kJune, "--output", "long.csv", "--jobs", "2"}, dir).status, 0);
  ASSERT_EQ(RunDorva({"run", kJune, "-o", "short.csv", "-j", "2"}, dir).status, 0);
  ASSERT_EQ(RunDorva({"run", kJune, "-qoglued.csv", "-j2"}, dir).status, 0);
  EXPECT_NE(ReadFile(dir / "long.csv"), "");
  EXPECT_EQ(ReadFile(dir / "short.csv"), ReadFile(dir / "long.csv"));
  EXPECT_EQ(ReadFile(dir / "glued.csv"), ReadFile(dir / "long.csv"));
  ASSERT_EQ(RunDorva({"schedule", kJune, "--periods", "2", "--output", "long-s.csv"}, dir).status, 0);
  ASSERT_EQ(RunDorva({"schedule", kJune, "--periods", "2", "-o", "short-s.csv", "-j", "1"}, dir).status, 0);
  EXPECT_EQ(ReadFile(dir / "short-s.csv"), ReadFile(dir / "long-s.csv"));
  const Outcome check = RunDorva({"check", kJune, "-j", "1"}, dir);
  EXPECT_EQ(check.status, 3);
  EXPECT_EQ(check.out, RunDorva({"check", kJune, "--jobs", "1"}, dir).out);
  // Each is in its command's help.
  for (const char* command : {"run", "schedule"}) {
    const std::string help = RunDorva({"help", command}, dir).out;
    for (const char* option : {"-o, --output", "-j, --jobs", "-q, --quiet"})
      EXPECT_NE(help.find(option), std::string::npos) << command << " " << option;
  }
}

TEST(CommandLine, QuietLeavesOnlyErrorsOnStandardError) {
  TempDir dir;
  // The June example has a plausibility finding, loans the schedule never
  // pays off, and a store run tells its period settled.
  struct Case {
    std::vector<std::string> args;
    int status;
    bool store = false;  // run on a store imported first
  };
  const Case cases[] = {
      {{"run", kJune, "-o", "rows.csv"}, 0},
      {{"schedule", kJune, "-o", "schedule.csv"}, 0},
      {{"import", kJune, "store.db"}, 0},
      {{"run", "store.db", "-o", "store-rows.csv"}, 0, true},
      {{"check", kJune}, 3},
      {{"migrate", "store.db"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir loud_dir, quiet_dir;
    if (c.store) {
      ASSERT_EQ(RunDorva({"import", kJune, "store.db", "--quiet"}, loud_dir).status, 0);
      ASSERT_EQ(RunDorva({"import", kJune, "store.db", "--quiet"}, quiet_dir).status, 0);
    }
    const Outcome loud = RunDorva(c.args, loud_dir);
    EXPECT_EQ(loud.status, c.status) << loud.err;
    if (c.status == 0) {
      EXPECT_NE(loud.err, "");
    }
    std::vector<std::string> quiet_args = c.args;
    quiet_args.push_back("-q");
    const Outcome quiet = RunDorva(quiet_args, quiet_dir);
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_EQ(loud_dir.Entries(), quiet_dir.Entries());
  }
  // Errors are still told, and --strict still says why it refused.
  const Outcome missing = RunDorva({"run", "-q", "none.json"}, dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.json: cannot open"), std::string::npos) << missing.err;
  const Outcome strict = RunDorva({"run", "-q", kJune, "--strict", "-o", "rows.csv"}, dir);
  EXPECT_EQ(strict.status, 2);
  EXPECT_NE(strict.err.find("1 plausibility finding"), std::string::npos) << strict.err;
  EXPECT_NE(strict.err.find("--strict refuses"), std::string::npos) << strict.err;
}

TEST(CommandLine, LoanHasItsSpanishNameAsAnAlias) {
  TempDir dir;
  const std::vector<std::string> base{"schedule", kJune, "--periods", "2", "--employee", "E1001"};
  std::vector<std::string> english = base, spanish = base;
  english.insert(english.end(), {"--loan", "PL-2026-0001"});
  spanish.insert(spanish.end(), {"--prestamo", "PL-2026-0001"});
  const Outcome a = RunDorva(english, dir);
  const Outcome b = RunDorva(spanish, dir);
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_NE(a.out.find("PL-2026-0001"), std::string::npos);
  EXPECT_EQ(a.out, b.out);
  const Outcome alone = RunDorva({"schedule", kJune, "--loan", "PL-2026-0001"}, dir);
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--loan PL-2026-0001 needs an --employee before it"), std::string::npos)
      << alone.err;
}

TEST(CommandLine, AFileIsAStoreOrAScenarioByWhatItHoldsAndANewOneByItsName) {
  TempDir dir;
  const std::string rows = (RunDorva({"run", kJune}, dir)).out;
  ASSERT_NE(rows, "");
  // A scenario whatever its name.
  WriteFile(dir / "june.JSON", ReadFile(kJune));
  WriteFile(dir / "june.scenario", ReadFile(kJune));
  for (const char* name : {"june.JSON", "june.scenario"}) {
    const Outcome o = RunDorva({"run", name}, dir);
    EXPECT_EQ(o.status, 0) << name << o.err;
    EXPECT_EQ(o.out, rows) << name;
  }
  // A store whatever its name: one named *.JSON keeps opening.
  ASSERT_EQ(RunDorva({"import", kJune, "store.db"}, dir).status, 0);
  std::filesystem::rename(dir / "store.db", dir / "store.JSON");
  const Outcome store = RunDorva({"run", "store.JSON"}, dir);
  EXPECT_EQ(store.status, 0) << store.err;
  EXPECT_EQ(store.out, rows);
  EXPECT_NE(store.err.find("store.JSON: period 2026-06-01 settled by run 1"), std::string::npos) << store.err;
  // A file still to be made: by its name, in any case.
  const Outcome new_json = RunDorva({"import", kJune, "new.Json"}, dir);
  EXPECT_EQ(new_json.status, 2);
  EXPECT_NE(new_json.err.find("new.Json: a scenario file, not a store"), std::string::npos) << new_json.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "new.Json"));
  ASSERT_EQ(RunDorva({"schedule", kJune, "--periods", "1", "-o", "s.JSON"}, dir).status, 0);
  ASSERT_EQ(RunDorva({"schedule", kJune, "--periods", "1", "-o", "s.csv"}, dir).status, 0);
  EXPECT_TRUE(ReadFile(dir / "s.JSON").starts_with("{\"loans\":[")) << ReadFile(dir / "s.JSON").substr(0, 40);
  EXPECT_TRUE(ReadFile(dir / "s.csv").starts_with("employee,")) << ReadFile(dir / "s.csv").substr(0, 40);
}

TEST(CommandLine, ARunOnABusyStoreSaysWhomItWaitsForAndHowLong) {
  TempDir dir;
  ASSERT_EQ(RunDorva({"import", "-q", kJune, "store.db"}, dir).status, 0);
  // This process holds the store for writing, as another command would.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "store.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string err_path = dir / "run.err";
  std::string program = DORVA_CLI_PATH, store = dir / "store.db", out = dir / "rows.csv";
  std::vector<char*> argv{
      program.data(), const_cast<char*>("run"), store.data(), const_cast<char*>("-o"), out.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string err;
  for (int i = 0; i < 1000 && err.find("waiting") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    err = ReadFile(err_path);
  }
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err_path);
  // Said once, as the run begins to wait: the holder by its process and
  // command line (this test's), the longest wait.
  EXPECT_TRUE(err.starts_with("dorva: " + store + ": another command (process " + std::to_string(::getpid()) +
                              ": command_line_test"))
      << err;
  EXPECT_TRUE(err.ends_with(") is writing to the store; waiting for it, up to 30 s\n")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(ReadFile(err_path).find("period 2026-06-01 settled by run 1"), std::string::npos);
}

// A run kept settling for longer than the second after which a progress
// line may show (its trace goes to a pipe read slowly), its standard error
// on a terminal or in a file; what that error shows until it is ended. The
// run on a terminal without --quiet is ended once its progress line shows
// (and `line_shown` is set), the others once that line has shown, so that
// each has run for as long whatever the machine's load; none before 1.5 s
// nor after 60 s.
struct Shown {
  std::string err;
  int status = -1;
};
Shown ErrorOfAStalledRun(const TempDir& dir, bool terminal, bool quiet, std::atomic<bool>& line_shown) {
  const std::string fifo =
      dir / (std::string("trace-") + (terminal ? "t" : "f") + (quiet ? "q" : "") + ".fifo");
  if (::mkfifo(fifo.c_str(), 0600) != 0) return {};
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  std::string program = DORVA_CLI_PATH, scenario = dir / "traced.json", trace = fifo;
  std::vector<char*> argv{program.data(),
                          const_cast<char*>("run"),
                          scenario.data(),
                          const_cast<char*>("-o"),
                          const_cast<char*>("/dev/null"),
                          const_cast<char*>("--trace"),
                          trace.data(),
                          const_cast<char*>("-j1")};
  if (quiet) argv.push_back(const_cast<char*>("-q"));
  argv.push_back(nullptr);
  const std::string err_path = fifo + ".err";
  int master = -1;
  // On a terminal: the terminal is standard error; in a file: standard
  // output is the terminal, standard error the file.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    const int file = terminal ? null : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || file < 0 || (terminal ? ::dup2(null, 1) : ::dup2(file, 2)) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  Shown shown;
  const bool shows_line = terminal && !quiet;
  const int flags = ::fcntl(master, F_GETFL);
  ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
  const auto start = std::chrono::steady_clock::now();
  const auto least = start + std::chrono::milliseconds(1500), most = start + std::chrono::seconds(60);
  char drained[8192];
  char buffer[4096];
  for (auto now = start; now < most; now = std::chrono::steady_clock::now()) {
    if (::read(reader, drained, sizeof drained) < 0 && errno != EAGAIN) break;
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
      shown.err.append(buffer, static_cast<std::size_t>(n));
    if (shows_line && shown.err.find(" of 5000 loans, ") != std::string::npos) line_shown = true;
    if (now >= least && line_shown) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  line_shown = true;  // a run that never showed it holds no other up
  ::fcntl(master, F_SETFL, flags);
  ::kill(pid, SIGTERM);
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    shown.err.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  ::waitpid(pid, &status, 0);
  shown.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!terminal) shown.err = ReadFile(err_path);
  ::close(master);
  ::close(reader);
  return shown;
}

TEST(CommandLine, AProgressLineOnlyOnATerminalAndNeverInColour) {
  TempDir dir;
  const std::string gen =
      std::string(DORVA_SCENARIO_GEN_PATH) + " --loans 5000 --trace --output " + (dir / "traced.json");
  ASSERT_EQ(std::system(gen.c_str()), 0);
  Shown terminal, file, quiet;
  std::atomic<bool> line_shown{false};
  std::thread a([&] { terminal = ErrorOfAStalledRun(dir, true, false, line_shown); });
  std::thread b([&] { file = ErrorOfAStalledRun(dir, false, false, line_shown); });
  std::thread c([&] { quiet = ErrorOfAStalledRun(dir, true, true, line_shown); });
  a.join();
  b.join();
  c.join();
  // On a terminal the line shows, and goes when the run is interrupted.
  EXPECT_NE(terminal.err.find("\rdorva: "), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find(" of 5000 loans, "), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find("\r\033[Kdorva: interrupted: nothing was written"), std::string::npos)
      << terminal.err;
  EXPECT_EQ(terminal.status, 143);
  // Nothing is coloured, NO_COLOR or not: no SGR sequence at all.
  for (const Shown* s : {&terminal, &file, &quiet}) {
    for (std::size_t at = s->err.find("\033["); at != std::string::npos; at = s->err.find("\033[", at + 1))
      EXPECT_EQ(s->err.substr(at, 3), "\033[K") << "only the line is cleared";
  }
  // In a file, or with --quiet, never.
  EXPECT_EQ(file.err, "dorva: interrupted: nothing was written\n");
  EXPECT_EQ(file.status, 143);
  EXPECT_EQ(quiet.err.find(" of 5000 loans"), std::string::npos) << quiet.err;
  EXPECT_EQ(quiet.status, 143);
}

}  // namespace
}  // namespace dorva::testing
