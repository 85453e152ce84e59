/*
 * Turns a stored run back into the sequence of per-loan outcomes an observer receives, without
 * calculating anything again. It first applies the write-backs to the scenario's loans, then walks
 * the loans once, gathering what each stored list holds for that loan. The lists must be in
 * ascending loan order, because each is read with a cursor that only moves forward.
 */
#include "store/run_replay.h"

#include <charconv>

#include "dorva/field_codec.hpp"
#include "store/date_text.h"

namespace dorva::store {

// Changes `settled` in place, and a false return can leave some write-backs applied. True also
// covers an observer that stopped early, so the caller has to ask the observer.
bool ReplayRun(scenario::Scenario& settled, const StoredRun& run, run::RunObserver& observer,
               std::string& error) {
  const auto n = static_cast<std::int64_t>(settled.loans.size());
  // Done before any outcome is sent, so `after` points at a loan in its final state. If a field
  // was written twice, the later entry stands.
  for (const StoredRun::Change& c : run.write_backs) {
    if (c.loan < 0 || c.loan >= n) {
      error = "a write-back of loan " + std::to_string(c.loan) + ", which the period does not hold";
      return false;
    }
    unsigned char* msp = settled.loans[static_cast<std::size_t>(c.loan)].msp.data();
    if (c.field == "F_Ult_Int") {
      codec::PackedDate d;
      // An empty text means no date and stores `d` as constructed.
      if (!c.after.empty() && !ParseDate(c.after, d)) {
        error = "loan " + std::to_string(c.loan) + ": F_Ult_Int written back as \"" + c.after + "\"";
        return false;
      }
      codec::StoreDate(msp + DORVA_MSP_F_ULT_INT, d);
    } else if (c.field == "Per_I") {
      std::int32_t v = 0;
      const auto r = std::from_chars(c.after.data(), c.after.data() + c.after.size(), v);
      // The whole text must be one int32: "12x" stops before its end, "" has no digits and
      // 3000000000 is out of range.
      if (r.ec != std::errc() || r.ptr != c.after.data() + c.after.size()) {
        error = "loan " + std::to_string(c.loan) + ": Per_I written back as \"" + c.after + "\"";
        return false;
      }
      codec::StoreWhole(msp + DORVA_MSP_PER_I, v);
    }
  }
  std::vector<run::PostedRow> rows;
  std::vector<run::WriteBack> changes;
  // With rows for loans 0, 0 and 2, loan 0 takes two, loan 1 none and loan 2 the third.
  std::size_t next_row = 0, next_facts = 0, next_change = 0, next_trace = 0, next_explained = 0;
  for (std::int64_t i = 0; i < n && observer.ok(); ++i) {
    rows.clear();
    changes.clear();
    while (next_row < run.rows.size() && run.rows[next_row].loan < i) ++next_row;
    while (next_row < run.rows.size() && run.rows[next_row].loan == i)
      rows.push_back(run.rows[next_row++].row);
    while (next_facts < run.facts.size() && run.facts[next_facts].loan < i) ++next_facts;
    run::LoanOutcome outcome;
    outcome.loan = static_cast<std::size_t>(i);
    outcome.after = &settled.loans[static_cast<std::size_t>(i)];
    outcome.rows = rows;
    while (next_change < run.write_backs.size() && run.write_backs[next_change].loan < i) ++next_change;
    for (; next_change < run.write_backs.size() && run.write_backs[next_change].loan == i; ++next_change) {
      const StoredRun::Change& c = run.write_backs[next_change];
      changes.push_back({c.field == "Per_I" ? "Per_I" : "F_Ult_Int", c.before, c.after});
    }
    outcome.write_backs = changes;
    while (next_trace < run.traces.size() && run.traces[next_trace].loan < i) ++next_trace;
    if (next_trace < run.traces.size() && run.traces[next_trace].loan == i)
      outcome.trace = run.traces[next_trace].lines;
    while (next_explained < run.explained.size() && run.explained[next_explained].loan < i) ++next_explained;
    // The flag is set even if the stored explanation has no lines.
    if (next_explained < run.explained.size() && run.explained[next_explained].loan == i) {
      outcome.explained = true;
      outcome.explanation = run.explained[next_explained].lines;
    }
    // A loan without stored facts is still reported, with the outcome's defaults.
    if (next_facts < run.facts.size() && run.facts[next_facts].loan == i) {
      outcome.has_facts = true;
      outcome.facts = run.facts[next_facts].facts;
      outcome.final_installment = run.facts[next_facts++].final_installment;
    }
    observer.Settled(outcome);
  }
  return true;
}

}  // namespace dorva::store
