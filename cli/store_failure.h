// store_failure.h: a store's failure as the command reports it: the
// store's message with the hint of the option that would do what was
// refused, and the exit status of its kind (2 refused or damaged, 1 failed
// during the work). Called on the main thread.
#ifndef DORVA_CLI_STORE_FAILURE_H_
#define DORVA_CLI_STORE_FAILURE_H_

#include <string>

#include "store/store.h"

namespace dorva::cli {

// The message the user reads, without the "dorva: " in front.
std::string StoreFailureMessage(const store::Failure& failure);

// The exit status of a failure of `kind`.
int StoreFailureStatus(store::FailureKind kind);

// Prints the message on standard error and returns the exit status.
int ReportStoreFailure(const store::Failure& failure);

}  // namespace dorva::cli

#endif  // DORVA_CLI_STORE_FAILURE_H_
