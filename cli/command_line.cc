/*
 * Builds dorva's command line on CLI11 and turns whatever goes wrong in it into one usage message.
 * Add stores the function of a command in runs_, and the option methods store in needs_ how to
 * name a missing value; all of this has to be done before Run. Run first collects the passwords
 * found in the arguments, answers help, refuses empty option values, lets CLI11 parse, reports
 * what is left over and only then calls the command's function. The quiet flag and the password
 * list are shared by the whole file without a lock, and the message functions read them.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include "scenario/json_values.h"
#include "store/password_redaction.h"

namespace dorva::cli {
namespace {

// The help of a command as its own text says it.
class FixedHelp : public CLI::Formatter {
 public:
  // Keeps the pointer and not a copy, so the text has to outlive the formatter. It must not be
  // null either, as make_help builds a string from it; Add checks this before it creates one.
  explicit FixedHelp(const char* text) : text_(text) {}
  std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override { return text_; }

 private:
  const char* text_;
};

// The command the line names, the deepest one parsed.
const CLI::App* Parsed(const CLI::App& app) {
  // Without an argument, get_subcommands gives the commands met in the parse, not those that
  // exist. The loop returns in its first round, so it follows the first one down.
  for (const CLI::App* sub : app.get_subcommands()) return Parsed(*sub);
  return &app;
}

// --quiet, of whichever command.
bool quiet = false;

// The passwords of the URIs on the command line, kept out of every message.
std::vector<std::string> passwords;

// Takes out the passwords that Run has collected; before Run has done so, the list is empty and
// nothing is removed. A message that repeats text from the command line has to pass through here.
std::string Shown(std::string message) { return store::WithoutPasswords(std::move(message), passwords); }

// The usual short forms of long options, given to every command that has
// the long one.
constexpr std::pair<const char*, const char*> kShortForms[] = {{"--output", "-o"}, {"--jobs", "-j"}};

// Turns "--output" into "-o,--output". A list with a comma is returned as it is, so an option
// declared with an alias gets a short form only if its caller writes it in the list.
std::string WithShortForm(const std::string& names) {
  if (names.find(',') != std::string::npos) return names;
  for (const auto& [long_name, short_name] : kShortForms) {
    if (names == long_name) return std::string(short_name) + "," + names;
  }
  return names;
}

// Letters to change, add, remove or swap to make `a` into `b` (the optimal
// string alignment distance).
std::size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b. Row 0 and
  // column 0 compare with the empty string, which takes one step per letter.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The least of dropping a letter of a, adding one of b, or changing one, the last being free
      // when the letters are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbouring letters swapped count as one step instead of two: "outptu" is at distance
      // 1 from "output".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Every name of the options of `command`, long and short.
std::vector<std::string> OptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& n : option->get_lnames()) names.push_back("--" + n);
    for (const std::string& n : option->get_snames()) names.push_back("-" + n);
  }
  return names;
}

// An option of `command` that its help page does not name, "" if none: a
// fault of the build, found by any use of the command.
std::string Unlisted(const CLI::App& command) {
  const std::string help = command.help();
  for (const std::string& name : OptionNames(command)) {
    // Short names are not looked for in the page.
    if (!name.starts_with("--")) continue;
    bool named = false;
    // Goes on to later places until the name is found standing alone: "--output" within
    // "--output-dir" does not count, as the character after it is a dash.
    for (std::size_t at = help.find(name); at != std::string::npos && !named; at = help.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      named =
          end == help.size() || !(std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-');
    }
    if (!named) return name;
  }
  return "";
}

// "unknown option --outptu; did you mean --output?"
std::string Unknown(const char* what, const std::string& word, const std::vector<std::string>& names,
                    bool quoted) {
  const std::string q = quoted ? "'" : "";
  std::string text = std::string("unknown ") + what + " " + q + word + q;
  // "--output=x" is a near miss of --output too.
  const std::string name = word.substr(0, word.find('='));
  // The suggestions come with their own quotes, which NearestOf adds to names when the word does
  // not begin with a dash.
  if (const std::string nearest = NearestOf(name, names); !nearest.empty())
    text += "; did you mean " + nearest + "?";
  return text;
}

}  // namespace

void PrintError(const std::string& shown) {
  // The passwords are removed from the whole message before it is split, so one that spans a line
  // break is still seen whole.
  const std::string message = Shown(shown);
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = message.find('\n', from);
    const std::string line = message.substr(from, end == std::string::npos ? std::string::npos : end - from);
    std::fprintf(stderr, "dorva: %s\n", line.c_str());
    // The text after the last newline is printed too, even when empty: a message that ends in a
    // newline gives one more line with just the prefix.
    if (end == std::string::npos) return;
    from = end + 1;
  }
}

void PrintMessage(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  // The first vsnprintf only measures and uses up its argument list, so the second, which writes,
  // needs a copy taken beforehand.
  std::va_list again;
  va_copy(again, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string message(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // The size passed has room for the closing zero, which falls on the string's own terminator. If
  // the format fails, size is negative and an empty message is printed.
  if (size > 0) std::vsnprintf(message.data(), message.size() + 1, format, again);
  va_end(again);
  std::fputs(Shown(std::move(message)).c_str(), stderr);
}

int UsageError(const std::string& command, const std::string& what) {
  // With no command the hint reads 'dorva --help'; the last argument adds the space only after a
  // command's name.
  std::fprintf(stderr, "dorva: %s\nTry 'dorva %s%s--help'.\n", Shown(what).c_str(), command.c_str(),
               command.empty() ? "" : " ");
  return kExitUsage;
}

void PrintNote(const std::string& message) {
  if (!quiet) PrintError(message);
}

bool Quiet() { return quiet; }

std::string NearestOf(const std::string& word, const std::vector<std::string>& names) {
  // Near: at most two slips, and fewer than half the letters of the name
  // ("rn" is near "run", "ls" near nothing).
  std::size_t best = 3;
  std::vector<std::string> nearest;
  // Counts the characters of a name without its leading dashes: 4 for "--jobs", 0 for a name of
  // dashes alone.
  const auto core = [](const std::string& n) {
    return n.size() - std::min(n.find_first_not_of('-'), n.size());
  };
  for (const std::string& name : names) {
    const std::size_t d = Distance(word, name);
    // An exact match is no suggestion. For "--jobs", with 4 letters, one slip passes (2 < 4) and
    // two do not (4 >= 4), so short names do not match almost any word.
    if (d == 0 || 2 * d >= core(name) || d > best) continue;
    // A closer name discards those found so far, while one equally near joins them; names given
    // twice are listed once.
    if (d < best) nearest.clear();
    best = d;
    if (std::find(nearest.begin(), nearest.end(), name) == nearest.end()) nearest.push_back(name);
  }
  const bool quoted = !word.starts_with('-');
  std::string text;
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    // Joins the names as "a, b or c".
    text += i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ";
    text += quoted ? "'" + nearest[i] + "'" : nearest[i];
  }
  return text;
}

std::optional<std::string> ParseJobs(const std::string& text, unsigned& jobs) {
  const std::string_view n(text);
  unsigned value = 0;
  const auto r = std::from_chars(n.data(), n.data() + n.size(), value);
  // from_chars takes no sign or leading space for an unsigned number and stops at the first
  // character that is no digit, so the end is compared too: "4x" is refused. On an error jobs
  // keeps its value.
  if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size() || value == 0 || value > 1024)
    return "--jobs needs a number of threads from 1 to 1024, not '" + text + "'";
  jobs = value;
  return std::nullopt;
}

std::optional<std::string> ParseStreamLimit(const std::string& text, std::uint64_t& bytes) {
  const auto wrong = [&text] {
    return "--stream-limit needs a size of at least 1M, such as 4G or 3000M, not '" + text + "'";
  };
  const std::string_view t(text);
  std::uint64_t value = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  if (r.ec != std::errc() || r.ptr == t.data()) return wrong();
  std::string_view unit = t.substr(static_cast<std::size_t>(r.ptr - t.data()));
  // "KiB" becomes "K". Just this three-letter form is shortened, so "KB" is refused below.
  if (unit.size() == 3 && unit.ends_with("iB")) unit.remove_suffix(2);
  unsigned shift = 0;
  if (!unit.empty()) {
    const std::size_t at = unit.size() == 1 ? std::string_view("KMGT").find(unit[0]) : std::string_view::npos;
    if (at == std::string_view::npos) return wrong();
    // The position in "KMGT" gives the power of 1024: K shifts by 10, M by 20, G by 30 and T by
    // 40.
    shift = 10 * static_cast<unsigned>(at + 1);
  }
  // A size in 64 bits on every platform, with room for the byte past it.
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max() / 2;
  // The upper limit is compared before the shift, so that no bits are lost in it. "1024K" gives
  // exactly 2^20 and passes, "1023K" is too small, and "4G" gives 4294967296.
  if (value > (most >> shift) || (value << shift) < (std::uint64_t{1} << 20)) return wrong();
  bytes = value << shift;
  return std::nullopt;
}

std::optional<run::Day> ParseDay(const std::string& text) {
  codec::PackedDate d;
  std::string why;
  // The reason that ToDate gives is dropped: the caller learns only that the text is no day and
  // words its own message.
  if (text.empty() || !scenario::ToDate(text, d, why)) return std::nullopt;
  return run::Day{std::chrono::year{d.year} / std::chrono::month{d.month} / std::chrono::day{d.day}};
}

std::optional<std::string> ParseFinalInstallment(const std::string& text, bool& on) {
  if (text != "on" && text != "off") return "--final-installment is on or off, not '" + text + "'";
  on = text == "on";
  return std::nullopt;
}

std::optional<std::string> ParseCurrencyDecimals(const std::string& text, int& places) {
  // Exactly one digit is taken, so "02" and "+2" are refused although their values are in range.
  if (text.size() != 1 || text[0] < '0' || text[0] > '9')
    return "--currency-decimals is a number of places from 0 to 9, not '" + text + "'";
  places = text[0] - '0';
  return std::nullopt;
}

CommandLine::CommandLine() : dorva_(std::make_unique<CLI::App>("", "dorva")) {
  // Every option is given with '-' or '--'; a path such as /tmp/x.json
  // stays an operand on Windows too. Options and operands may come in any
  // order; what is no option of a command is reported by Run.
  dorva_->allow_windows_style_options(false);
  // Arguments that CLI11 does not know are kept in remaining() instead of ending the parse with an
  // error. A command copies this and the other settings here when it is added, so they must be set
  // before the first Add.
  dorva_->allow_extras();
  dorva_->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  dorva_->formatter(std::make_shared<FixedHelp>(HelpPage("")));
  dorva_->add_flag("-V,--version", version_);
}

// Defined here and not in the header, where CLI::App is only declared: destroying the unique_ptr
// needs the complete type.
CommandLine::~CommandLine() = default;

CLI::App& CommandLine::Add(const char* name, std::function<int()> run) {
  const char* help = HelpPage(name);
  if (help == nullptr) {
    std::fprintf(stderr, "dorva: the command %s has no help page: add cli/help/%s.txt\n", name, name);
    std::exit(kExitFaultOfTheBuild);
  }
  CLI::App* command = dorva_->add_subcommand(name);
  command->formatter(std::make_shared<FixedHelp>(help));
  // The flag of each command sets the same variable, so Quiet() needs no knowledge of which
  // command was given.
  command->add_flag("-q,--quiet", quiet);
  // The command's address is the key by which Run finds the function again.
  runs_[command] = std::move(run);
  return *command;
}

CLI::Option* CommandLine::Value(CLI::App& command, const std::string& names, std::string& into,
                                const char* needs) {
  // CLI11 writes to the variable during the parse, so it has to live until Run is done.
  CLI::Option* option = command.add_option(WithShortForm(names), into);
  needs_[option] = needs;
  return option;
}

CLI::Option* CommandLine::Value(CLI::App& command, const std::string& names, std::optional<std::string>& into,
                                const char* needs) {
  // The callback runs only when the option is given, so the optional stays empty otherwise.
  CLI::Option* option = command.add_option_function<std::string>(WithShortForm(names),
                                                                 [&into](const std::string& v) { into = v; });
  needs_[option] = needs;
  return option;
}

CLI::Option* CommandLine::Each(CLI::App& command, const std::string& names,
                               const std::function<void(const std::string&)>& take, const char* needs) {
  // trigger_on_parse calls take as soon as each occurrence is read. Without it CLI11 would wait
  // for the end of the line and, with the last value kept, hand over just one.
  CLI::Option* option =
      command.add_option_function<std::string>(WithShortForm(names), take)->trigger_on_parse();
  needs_[option] = needs;
  return option;
}

CLI::Option* CommandLine::Flag(CLI::App& command, const std::string& names, bool& into) {
  return command.add_flag(WithShortForm(names), into);
}

CLI::Option* CommandLine::StreamLimit(CLI::App& command, std::uint64_t& bytes) {
  // A size that ParseStreamLimit refuses is thrown as UsageProblem in the middle of the parse and
  // caught in Run.
  return Checked(command, "--stream-limit", bytes, ParseStreamLimit, "a size");
}

void CommandLine::Operands(CLI::App& command, std::vector<std::string>& into) {
  // A name without dashes makes this a positional argument. Any number is accepted here; the
  // command checks the count itself, as Check does.
  command.add_option("operands", into);
}

int CommandLine::Run(const std::vector<std::string>& arguments) {
  // Has to come before anything else, since even the first usage error may repeat an argument.
  for (const std::string& argument : arguments) {
    for (std::string& p : store::UriPasswords(argument)) passwords.push_back(std::move(p));
  }
  std::vector<std::string> commands;
  // The empty filter lists all commands added, parsed or not.
  for (const CLI::App* command : dorva_->get_subcommands({})) commands.push_back(command->get_name());
  // The help told is whole or not told: every option in its page.
  const auto incomplete = [this] {
    for (const CLI::App* command : dorva_->get_subcommands({})) {
      if (const std::string missing = Unlisted(*command); !missing.empty()) {
        std::fprintf(stderr, "dorva: the help page of %s names no %s: add it to cli/help/%s.txt\n",
                     command->get_name().c_str(), missing.c_str(), command->get_name().c_str());
        return true;
      }
    }
    return false;
  };
  if (arguments.empty()) return UsageError("", "no command given");
  if (arguments[0] == "help") {
    // dorva help [COMMAND]: the help of dorva, or of the command.
    if (arguments.size() > 2)
      return UsageError("", "help takes one command, not " + std::to_string(arguments.size() - 1));
    const CLI::App* command = dorva_.get();
    // "dorva help help" prints dorva's own page, like "dorva help".
    if (arguments.size() == 2 && arguments[1] != "help") {
      if (std::find(commands.begin(), commands.end(), arguments[1]) == commands.end())
        return UsageError("", Unknown("command", arguments[1], commands, true));
      command = dorva_->get_subcommand(arguments[1]);
    }
    // Looks at the pages of all commands, so an option missing from one page stops the help of the
    // others too.
    if (incomplete()) return kExitFaultOfTheBuild;
    std::fputs(command->help().c_str(), stdout);
    return kExitDone;
  }
  // "--output=" gives an option an empty value, which CLI11 would take as no
  // value and fill with the argument after it ("--output= --trace=t.txt"
  // writing the results to a file named "--trace=t.txt").
  const auto named = std::find_if(arguments.begin(), arguments.end(), [&commands](const std::string& a) {
    return std::find(commands.begin(), commands.end(), a) != commands.end();
  });
  if (named != arguments.end()) {
    const CLI::App* command = dorva_->get_subcommand(*named);
    // Stops at "--", after which arguments are operands even if they begin with dashes.
    for (auto a = named + 1; a != arguments.end() && *a != "--"; ++a) {
      // True of arguments whose first '=' is not their last character. For "--output=" it is found
      // at 8 and the size is 9, so the check goes on; without '=' the sum wraps to 0, which is
      // never the size here.
      if (!a->starts_with("--") || a->find('=') + 1 != a->size()) continue;
      const std::string name = a->substr(0, a->size() - 1);
      const CLI::Option* option = command->get_option_no_throw(name);
      // An unknown name is left to the parse, after which it is reported with a suggestion.
      if (option == nullptr) continue;
      const auto needs = needs_.find(option);
      return UsageError(*named,
                        "option " + name + " needs " + (needs != needs_.end() ? needs->second : "a value"));
    }
  }
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    dorva_->parse(std::move(reversed));
  } catch (const CLI::CallForHelp&) {
    // CLI11 reports --help by an exception, so the page is printed without the command being run.
    if (incomplete()) return kExitFaultOfTheBuild;
    std::fputs(Parsed(*dorva_)->help().c_str(), stdout);
    return kExitDone;
  } catch (const UsageProblem& problem) {
    // UsageProblem is no CLI11 error, so it needs its own handler to be told under the name of the
    // command.
    return UsageError(Parsed(*dorva_)->get_name(), problem.what);
  } catch (const CLI::ParseError& e) {
    const CLI::App* command = Parsed(*dorva_);
    const std::string name = command->get_name();
    // An option whose value is missing at the end of the line.
    const std::string_view what = e.what();
    for (const CLI::Option* option : command->get_options()) {
      const std::string option_name = option->get_name();
      const auto needs = needs_.find(option);
      // Recognises the error by its text, which begins with the option's name and a colon, and
      // replaces it with the phrase stored in needs_.
      if (needs != needs_.end() && what.starts_with(option_name + ":"))
        return UsageError(name, "option " + option_name + " needs " + needs->second);
    }
    // The view covers the whole of e.what(), so data() still ends in a zero.
    return UsageError(name, what.data());
  }
  const CLI::App* command = Parsed(*dorva_);
  // No command was met. Leftover words are reported before --version is answered, so "dorva
  // --version foo" is an error.
  if (command == dorva_.get()) {
    const std::vector<std::string> extras = dorva_->remaining();
    if (!extras.empty()) {
      const std::string& word = extras.front();
      // A lone "-" is treated as a word and not as an option.
      if (word.starts_with('-') && word != "-")
        return UsageError("", Unknown("option", word, OptionNames(*dorva_), false));
      return UsageError("", Unknown("command", word, commands, true));
    }
    if (version_) {
      std::printf("dorva %s\n", DORVA_VERSION);
      return kExitDone;
    }
    return UsageError("", "no command given");
  }
  // An option before the command's name is none of dorva's own: refuse it
  // rather than run the command without it.
  if (const std::vector<std::string> before = dorva_->remaining(); !before.empty()) {
    const std::string& word = before.front();
    const std::vector<std::string> names = OptionNames(*command);
    // The part from '=' on is cut off before the comparison, so "dorva --output=x run" is told to
    // put the option after the command.
    if (std::find(names.begin(), names.end(), word.substr(0, word.find('='))) != names.end()) {
      return UsageError(command->get_name(), word + " is an option of " + command->get_name() +
                                                 ": give it after '" + command->get_name() + "'");
    }
    return UsageError("", Unknown("option", word, OptionNames(*dorva_), false));
  }
  if (version_) return UsageError("", "--version takes no command");
  const std::vector<std::string> extras = command->remaining();
  if (!extras.empty())
    return UsageError(command->get_name(), Unknown("option", extras.front(), OptionNames(*command), false));
  // Reached only when nothing is left unexplained. Add is the one place that creates commands and
  // stores a function for each, so at() finds it.
  return runs_.at(command)();
}

}  // namespace dorva::cli
