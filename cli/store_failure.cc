#include "cli/store_failure.h"

#include <cstdio>

namespace dorva::cli {

std::string StoreFailureMessage(const store::Failure& failure) {
  switch (failure.hint) {
    case store::FailureHint::kNone:
      return failure.message;
    case store::FailureHint::kReplace:
      return failure.message + "; --replace settles it again";
    case store::FailureHint::kNext:
      return failure.message + "; --next makes the next one";
    case store::FailureHint::kNextFollows:
      return failure.message + "; --next follows the last settled one";
    case store::FailureHint::kSettlePeriod:
      return failure.message + "; settle it with --period " + failure.hint_on;
    case store::FailureHint::kMigrate:
      return failure.message + "; run 'dorva migrate " + failure.hint_on + "' first";
  }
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
  return 2;
}

int ReportStoreFailure(const store::Failure& failure) {
  std::fprintf(stderr, "dorva: %s\n", StoreFailureMessage(failure).c_str());
  return StoreFailureStatus(failure.kind);
}

}  // namespace dorva::cli
