// diff_store.h: the loans `dorva diff STORE [--period DAY]` compares: those
// of the settled period that starts on DAY (else the last settled one) and
// of the settled period before it, each from its current run, replayed from
// the store. Called on the main thread.
#ifndef DORVA_CLI_DIFF_STORE_H_
#define DORVA_CLI_DIFF_STORE_H_

#include <optional>
#include <string>
#include <vector>

#include "cli/run_request.h"
#include "explain/run_diff.h"

namespace dorva::cli {

// 0 with the loans and `shown` naming the store and the two periods; else
// the exit status, the message printed (the Windows build: no store).
int StoreDiffLoans(const std::string& target, const std::optional<std::string>& period,
                   std::vector<explain::LoanSide>& before, std::vector<explain::LoanSide>& now,
                   std::string& shown);

// For the report of a store run that settles as `settle` asks (or, with
// `shown_last`, of `dorva show` of the period `settle` names, else of the
// last settled one): the loans of the settled period before that one,
// from its current run, and that period's first day (none: "", no loans);
// the store's currency digits. False with `error` when the store cannot
// be read.
bool StorePreviousLoans(const std::string& target, const StoreRequest& settle, bool shown_last,
                        std::vector<explain::LoanSide>& before, std::string& previous, int& currency_digits,
                        std::string& error);

}  // namespace dorva::cli

#endif  // DORVA_CLI_DIFF_STORE_H_
