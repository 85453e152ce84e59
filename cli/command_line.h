// command_line.h: the command line of dorva, parsed once with CLI11: the
// commands, each with its options, operands and help, and every usage error
// turned into one message and exit status 2. A command file adds its
// command with Add() and its options with Value()/Flag(); main lists the
// commands. Used on the main thread.
//
//   CLI::App& run = line.Add("run", [o] { return Run(*o); });  // cli/help/run.txt
//   line.Value(run, "--output", o->output);  // -o as well
//   line.Flag(run, "--timings", o->timings);
//   line.Operands(run, o->operands);
#ifndef DORVA_CLI_COMMAND_LINE_H_
#define DORVA_CLI_COMMAND_LINE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/next_period.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace dorva::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitWriteFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFindings = 3;  // dorva check: plausibility findings listed
// A command without its help page, a page without one of its options.
inline constexpr int kExitFaultOfTheBuild = 70;

// What an interrupted command says (platform::InstallInterruptCleanup):
// its outputs are not put in place and a store is left as it was.
inline constexpr char kInterrupted[] = "dorva: interrupted: nothing was written\n";

// Every message of the command is printed by the functions below, with no
// part of the password of any URI on the command line in it (what Run
// parses is read for them; see store/password_redaction.h).

// Prints a message of one line or more on standard error, "dorva: " before
// each line.
void PrintError(const std::string& message);

// Prints on standard error what `format` makes of the arguments, as
// fprintf does ("dorva: " and the line's end written in `format`).
#if defined(__MINGW32__)
#define DORVA_MESSAGE_FORMAT __MINGW_PRINTF_FORMAT
#else
#define DORVA_MESSAGE_FORMAT printf
#endif
void PrintMessage(const char* format, ...) __attribute__((format(DORVA_MESSAGE_FORMAT, 1, 2)));

// Prints "dorva: WHAT" and how to get the help of `command` ("" for
// dorva's own); returns 2.
int UsageError(const std::string& command, const std::string& what);

// Prints "dorva: " and `message` on standard error unless the command
// line asked for --quiet: what a command tells of work done (a count of
// warnings or findings, a period settled). Errors go through PrintError.
void PrintNote(const std::string& message);

// Whether the command line asked for --quiet (-q): nothing on standard
// error but errors, no progress line.
bool Quiet();

// The names among `names` nearest to `word` (a slip of a letter or two,
// two letters swapped), "" when none is near: "did you mean 'run'?".
std::string NearestOf(const std::string& word, const std::vector<std::string>& names);

// A usage error found while an option is parsed (thrown by the callback of
// an option that must be read in command-line order, such as --prestamo
// after its --employee); the command line reports it as UsageError does.
struct UsageProblem {
  std::string what;
};

// The help page of `command` (cli/help/COMMAND.txt, "" for dorva's own,
// cli/help/dorva.txt), as `dorva help COMMAND` prints it and its manual
// page says it; nullptr for a command without a page.
const char* HelpPage(std::string_view command);

// Reads the value of --jobs: a number of threads from 1 to 1024; the
// message when it is not one.
std::optional<std::string> ParseJobs(const std::string& text, unsigned& jobs);

// Reads the value of --stream-limit: a number of bytes, or of KiB, MiB, GiB
// or TiB with the suffix K, M, G or T (KiB... also taken), at least 1 MiB;
// the message when it is none.
std::optional<std::string> ParseStreamLimit(const std::string& text, std::uint64_t& bytes);

// Reads a day given as YYYY-MM-DD, a real Gregorian day from 0001-01-01
// to 9999-12-31 (--period, --from, --skip).
std::optional<run::Day> ParseDay(const std::string& text);

// Reads the value of --final-installment: on or off; the message when it
// is neither.
std::optional<std::string> ParseFinalInstallment(const std::string& text, bool& on);

// Reads the value of --currency-decimals: the places of the currency's
// smallest unit, 0 to 9; the message when it is none.
std::optional<std::string> ParseCurrencyDecimals(const std::string& text, int& places);

class CommandLine {
 public:
  // `dorva --help` prints dorva's help page.
  CommandLine();
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Adds the command `name`: `dorva NAME --help` and `dorva help NAME`
  // print its help page, cli/help/NAME.txt (the source of its manual page
  // too), and `run`, called once its arguments are parsed, returns the
  // exit status. Every command takes -h, --help and -q, --quiet.
  // A command without a page is a fault of the build: dorva says so and
  // stops at once, whatever the command line; an option its page does not
  // name, when the help is asked for.
  CLI::App& Add(const char* name, std::function<int()> run);

  // Options are named as CLI11 names them ("--output", "-o,--output",
  // "--loan,--prestamo" for an alias). The usual short forms come with
  // their long names: -o for --output, -j for --jobs.
  //
  // An option with a value, the last one given kept; `needs` ends the
  // message "option --NAME needs ..." when the value is missing.
  CLI::Option* Value(CLI::App& command, const std::string& names, std::string& into,
                     const char* needs = "a file name");
  CLI::Option* Value(CLI::App& command, const std::string& names, std::optional<std::string>& into,
                     const char* needs = "a file name");
  // An option with a value, handed to `take` in command-line order as it
  // is parsed; `take` may throw UsageProblem.
  CLI::Option* Each(CLI::App& command, const std::string& names,
                    const std::function<void(const std::string&)>& take, const char* needs = "a value");
  // An option without a value.
  CLI::Option* Flag(CLI::App& command, const std::string& names, bool& into);
  // An option whose value `parse` reads into `into` as it is given
  // (ParseFinalInstallment, ...), the message it returns a usage error.
  template <typename T>
  CLI::Option* Checked(CLI::App& command, const std::string& names, T& into,
                       std::optional<std::string> (*parse)(const std::string&, T&), const char* needs) {
    return Each(
        command, names,
        [&into, parse](const std::string& text) {
          if (auto problem = parse(text, into)) throw UsageProblem{std::move(*problem)};
        },
        needs);
  }
  // --stream-limit SIZE, read by ParseStreamLimit into `bytes`.
  CLI::Option* StreamLimit(CLI::App& command, std::uint64_t& bytes);
  // The arguments that are no option, in order.
  void Operands(CLI::App& command, std::vector<std::string>& into);

  // Parses `arguments` (without the program's name) and runs the command
  // they name; returns the exit status.
  int Run(const std::vector<std::string>& arguments);

 private:
  std::unique_ptr<CLI::App> dorva_;
  std::map<const CLI::App*, std::function<int()>> runs_;
  std::map<const CLI::Option*, const char*> needs_;
  bool version_ = false;
};

}  // namespace dorva::cli

#endif  // DORVA_CLI_COMMAND_LINE_H_
