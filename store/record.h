// record.h: a store's record as the commands that read it see it: every
// period with its runs (current and replaced) and its seals, the periods
// withdrawn, the store's settings (`dorva log`); the mismatches `dorva
// verify` finds. Plain values, filled by the store on its thread.
#ifndef DORVA_STORE_RECORD_H_
#define DORVA_STORE_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dorva::store {

// A choice of loans to explain, as given to the run (`--explain
// EMPLOYEE[/LOAN]`): an employee's loans, or one of them ("" for every).
struct ExplainAsked {
  std::string employee, loan;
};

// A run as the log shows it.
struct LoggedRun {
  std::int64_t id = 0;
  std::string status;  // "settled" or "replaced"
  std::optional<std::int64_t> replaced_by;
  std::string started, ended, dorva_version, library_version, os_user, db_role;
  std::int64_t loans = 0, rows = 0, trace_lines = 0;
  std::string note, seal;
  // The host's final-installment rule: "on" or "off" as the run recorded
  // it; "" for a run made before runs recorded it (a migrated one).
  std::string final_installment;
  // The loans whose installment the rule lowered, in the period's order:
  // the payroll's installment and the one used.
  struct Lowered {
    std::string employee, loan;
    double given = 0, used = 0;
  };
  std::vector<Lowered> lowered;
  // The loans asked to be explained, as given, and the loans they matched
  // (employee and loan number, in the period's order), whose trace the run
  // kept with it apart from the data's own.
  std::vector<ExplainAsked> explain_asked;
  std::vector<ExplainAsked> explained;
  // The sum of the amounts of each concept code, in the order of the
  // codes.
  std::vector<std::pair<std::string, double>> totals;
};

struct LoggedPeriod {
  std::string first_day, last_day;
  std::int64_t loans = 0;
  std::string skipped;  // the first day of a gap its import was told to skip
  std::string imported, os_user, db_role, dorva_version, digest;
  std::vector<LoggedRun> runs;  // in the order of their numbers
};

struct Withdrawal {
  std::string first_day, last_day;
  std::int64_t loans = 0;
  std::string digest, withdrawn, os_user, db_role, dorva_version;
};

struct StoreLog {
  int currency_digits = 2;
  std::vector<LoggedPeriod> periods;  // in the order of their first days
  std::vector<Withdrawal> withdrawn;  // in the order they were withdrawn
};

// What `verify` found that no longer matches its seal, one line each,
// naming the period or run and what of it.
struct Mismatches {
  std::vector<std::string> lines;
  std::int64_t periods = 0, runs = 0;  // checked
};

}  // namespace dorva::store

#endif  // DORVA_STORE_RECORD_H_
