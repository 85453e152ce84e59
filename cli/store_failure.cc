/*
 * Turns a store's failure into what the user reads and the exit status the command ends with. The
 * hint selects the text and the kind selects the status, independently of each other;
 * ReportStoreFailure joins the two.
 */
#include "cli/store_failure.h"

#include <cstdio>

#include "cli/command_line.h"

namespace dorva::cli {

// What `hint_on` holds depends on the hint: a run, a period, the store to migrate or the value for
// --skip.
std::string StoreFailureMessage(const store::Failure& failure) {
  switch (failure.hint) {
    case store::FailureHint::kNone:
      return failure.message;
    case store::FailureHint::kReplace:
      return failure.message + "; --replace settles it again";
    // The name is cut at the first ": ", so "a.db: all settled" with run 7 on suggests 'dorva show
    // a.db'. An empty `hint_on` drops that part.
    case store::FailureHint::kNext:
      // The store's name starts the message; the last run's outputs, if
      // they were lost, can be made again.
      return failure.message + "; --next makes the next one" +
             (failure.hint_on.empty()
                  ? std::string()
                  : "; 'dorva show " + failure.message.substr(0, failure.message.find(": ")) +
                        "' makes the outputs of its last run (run " + failure.hint_on + ") again");
    case store::FailureHint::kNextFollows:
      return failure.message + "; --next follows the last settled one";
    case store::FailureHint::kSettlePeriod:
      return failure.message + "; settle it with --period " + failure.hint_on;
    case store::FailureHint::kMigrate:
      return failure.message + "; run 'dorva migrate " + failure.hint_on + "' first";
    case store::FailureHint::kSkipGap:
      return failure.message + "; if no payroll is settled in those days, --skip " + failure.hint_on +
             " records the gap with the period";
  }
  // Reached only by a hint value outside the cases above; the message then stands alone.
  return failure.message;
}

int StoreFailureStatus(store::FailureKind kind) {
  switch (kind) {
    case store::FailureKind::kFailed:
      return 1;
    case store::FailureKind::kRefused:
    case store::FailureKind::kDamaged:
      return 2;
  }
  // A kind outside the enumerators counts as refused.
  return 2;
}

int ReportStoreFailure(const store::Failure& failure) {
  PrintMessage("dorva: %s\n", StoreFailureMessage(failure).c_str());
  return StoreFailureStatus(failure.kind);
}

}  // namespace dorva::cli
