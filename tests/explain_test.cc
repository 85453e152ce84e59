// dorva explain over the June example: each kind of call told in words,
// amount by amount, by a table of loans and the line each must show; a
// loan that is not there refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Runs the command-line tool through the shell and returns what it printed, stderr included, so
// that a refusal's words can be searched too. The arguments are pasted in unquoted, so a space
// separates two of them. The status is -1 when the command could not be started or its end could
// not be read.
std::string Dorva(const std::string& args, int* status) {
  const std::string command = std::string(DORVA_CLI_PATH) + " " + args + " 2>&1";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  // Reads to the end before pclose: a pipe closed earlier could break under a command still
  // writing and change its exit status. A null pipe skips the loop.
  for (std::size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int raw = p == nullptr ? -1 : ::pclose(p);
  *status = raw < 0 ? -1 : WEXITSTATUS(raw);
  return out;
}

std::string Explain(const std::string& args, int* status) {
  return Dorva(std::string("explain ") + DORVA_EXAMPLES_DIR + "/payroll-june.json " + args, status);
}

TEST(DorvaExplain, EachCallIsToldAmountByAmount) {
  struct Case {
    const char* args;
    const char* line;
  };
  // The figures follow from one another: 600,000 x 0.24 x 15 / 360 = 6,000; interest of 27,660
  // less the installment of 5,000 leaves 22,660, which takes 900,000 to 922,660.
  const Case cases[] = {
      {"--employee E1012",
       "  interest: 600,000.00 at 24 % a year for 15 days on the 360-day basis = 6,000.00\n"},
      {"--employee E1012", "  insurance: a premium of 9.38 under S001\n"},
      {"--employee E1012 --loan PL-2025-0777",
       "  deducted from pay: 40,009.38 (interest, capital and insurance)\n"},
      {"--employee E1004",
       "  capital: the installment 5,000.00 does not cover the interest 27,660.00: a negative capital part "
       "of "
       "22,660.00 is posted under KN01 and added to the balance\n"},
      {"--employee E1004", "  balance: 900,000.00 plus 22,660.00 = 922,660.00\n"},
      {"--employee E1007",
       "  interest by elapsed days: none this period (the next interest date lies after the period)\n"},
      {"--employee E1010", "  not due this period: nothing is posted\n"},
      {"--employee E1003", "= 0.00: paid off, the loan leaves the payroll next period\n"},
      {"--employee E1003", "  the installment is bounded by balance plus interest: 20,400.00\n"},
      {"--employee E1013", "  insurance: the insurance concept is not in the concept file: no premium\n"},
      {"--employee E1012 --currency-decimals 0", "= 6,000\n"},
  };
  for (const Case& c : cases) {
    int status = 0;
    const std::string out = Explain(c.args, &status);
    EXPECT_EQ(status, 0) << c.args << "\n" << out;
    // A search, not a comparison: the line may stand anywhere in the output, and a case that
    // begins with an equals sign matches the end of a longer line.
    EXPECT_NE(out.find(c.line), std::string::npos) << c.args << "\n" << out;
  }
}

TEST(DorvaExplain, ALoanThatIsNotThereIsRefused) {
  int status = 0;
  const std::string out = Explain("--employee E1012 --loan NO-SUCH", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("no loan of employee E1012 numbered NO-SUCH"), std::string::npos) << out;
}

// A store's period settled again as stored: the same words, the period
// still settled once.
TEST(DorvaExplain, AStoresPeriodIsToldAsItsScenarioIs) {
  // The process id keeps test processes running side by side from sharing a store.
  const std::string store = ::testing::TempDir() + "explain-" + std::to_string(::getpid()) + ".db";
  std::remove(store.c_str());
  int status = 0;
  Dorva(std::string("import ") + DORVA_EXAMPLES_DIR + "/payroll-june.json " + store, &status);
  ASSERT_EQ(status, 0);
  // Settles the period just imported, the state both explain calls on the store below depend on.
  Dorva("run " + store + " --output /dev/null", &status);
  ASSERT_EQ(status, 0);
  const std::string from_store = Dorva("explain " + store + " --period 2026-06-01 --employee E1004", &status);
  EXPECT_EQ(status, 0) << from_store;
  // Explain overwrites status, so the status of the store's own call has to be checked before this
  // line.
  EXPECT_EQ(from_store, Explain("--employee E1004", &status));
  Dorva("explain " + store + " --employee E1004", &status);
  EXPECT_EQ(status, 2);  // every period is settled: --period names one
  std::remove(store.c_str());
}

}  // namespace
