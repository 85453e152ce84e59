// The store's record: the digests of periods and the seals of runs, made,
// read and checked; the log, the verification, a run read again, a
// period withdrawn, and the migration of older runs into calls and trace
// blocks (SqlStore, sql_store.h).
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <thread>

#include "store/call_columns.h"
#include "store/call_recorder.h"
#include "store/concept_totals.h"
#include "store/date_text.h"
#include "store/period_rules.h"
#include "store/seal.h"
#include "store/sql_store.h"
#include "store/store_messages.h"
#include "store/trace_block.h"

namespace dorva::store {

// A run's row of `run`, with its period.
struct SqlStore::RunRow {
  // The record as the log shows it. Its totals are parsed out of the text in totals, while the
  // seal is computed from the text itself.
  LoggedRun log;
  std::int64_t period_id = 0;
  std::string first_day;
  // Both stay as the text the row holds. The seal covers totals character for character, so it
  // must not be rebuilt from parsed numbers; sections is parsed when RunMismatch needs it.
  std::string totals, sections;
};

// What a run left, read back: its calls in the order of their loans, the
// rows beyond a call's fourth, its trace lines.
struct SqlStore::RunContent {
  // Once HashContent has accepted the content, the call at index k is the call of the loan at
  // position k, so the size of this vector is also the bound for a valid loan position.
  std::vector<StoredCall> calls;
  // The first of each pair is the position of the loan, not of the row. Rows of one loan stand
  // together and in the order of the calls, which lets a single cursor hand them out.
  std::vector<std::pair<std::int64_t, run::PostedRow>> more_rows;  // by position
  std::string trace;                                               // every line, in order
  // The loans asked to be explained, as given, and the lines of each loan
  // explained, by position.
  std::vector<ExplainAsked> asked;
  std::vector<StoredRun::Trace> explained;
};

namespace {

// hardware_concurrency may answer 0 when it cannot tell, and a digest needs at least one thread.
unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// The lines of `text` from `pos` on, `lines` of them: their length.
bool TakeLines(std::string_view text, std::size_t pos, std::int64_t lines, std::size_t& length) {
  // A line counts only with its newline. In "a\nb\nc" from 0, two lines give length 4, and asking
  // for three fails because "c" is not ended. Zero lines give length 0 and succeed. On failure
  // length is left as it was.
  std::size_t end = pos;
  for (std::int64_t k = 0; k < lines; ++k) {
    const std::size_t nl = text.find('\n', end);
    if (nl == std::string_view::npos) return false;
    end = nl + 1;
  }
  length = end - pos;
  return true;
}

// Two digits make a byte, the high half first, in either case: "4a" gives 4 << 4 | 10 = 74. An odd
// number of digits or any other character fails, and out may then hold bytes already converted.
// Empty text gives empty bytes and succeeds, so an empty block is left to its decoder to judge.
bool HexBytes(std::string_view hex, std::string& out) {
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return false;
  out.resize(hex.size() / 2);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const int hi = nibble(hex[2 * k]), lo = nibble(hex[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    out[k] = static_cast<char>(hi << 4 | lo);
  }
  return true;
}

// The record of `run` as its seal covers it.
SealedRunRecord Sealed(const LoggedRun& run, const std::string& first_day, const std::string& totals) {
  // The values are matched by position, and several neighbours are texts, so two swapped ones
  // would still compile and yield another seal. The status and replaced_by of a run are not among
  // them: marking a run as replaced leaves its seal as it was.
  return {run.id,
          first_day,
          run.started,
          run.ended,
          run.dorva_version,
          run.library_version,
          run.os_user,
          run.db_role,
          run.loans,
          run.rows,
          run.trace_lines,
          totals,
          run.note,
          run.final_installment};
}

}  // namespace

// The text goes on with "no longer match", so `what` has to be a plural phrase that reads well
// before it. The period is named by its first day, which must be filled in by then.
Failure SqlStore::PeriodMismatch(const PeriodSeal& seal, const std::string& what) const {
  return {FailureKind::kDamaged, name_ + ": period " + seal.first_day + ": " + what +
                                     " no longer match the digest sealed when it was imported (the store was "
                                     "damaged or changed outside dorva)"};
}

// Fills out from the row before it judges the digests, so that the failure for a digest that does
// not parse can name the period by its day. Such a digest is damage; an id without a row is a bad
// value of the store.
bool SqlStore::ReadPeriodSeal(std::int64_t period_id, PeriodSeal& out, Failure& failure) {
  bool found = false;
  std::string digest, loans;
  if (!Query("SELECT " + dialect_.DateText("f_ini") + ", " + dialect_.DateText("f_fin") +
                 ", skipped, digest, loans_digest FROM period WHERE id = $1",
             {period_id}, "reading the period", failure, [&](const SqlRow& row) {
               found = true;
               out.id = period_id;
               out.first_day = std::string(row.Text(0));
               out.last_day = std::string(row.Text(1));
               out.skipped = std::string(row.Text(2));
               digest = std::string(row.Text(3));
               loans = std::string(row.Text(4));
               return true;
             }))
    return false;
  // A query that finds no row is not a failure in itself, hence the flag set by the callback.
  if (!found) return BadValue("period " + std::to_string(period_id), failure);
  if (!ParseDigestHex(digest, out.digest) || !ParseDigestHex(loans, out.loans)) {
    failure = PeriodMismatch(out, "its digest is not one: its content and setting");
    return false;
  }
  return true;
}

// The digest of the whole period decides. The digest of the loans comes out of the same
// computation and serves to say which part changed: if it differs from the stored one the loans
// are named, even if the setting changed too; if it agrees, the setting is what is left.
bool SqlStore::CheckPeriod(const PeriodSeal& seal, const scenario::Scenario& s, Failure& failure) {
  Digest loans{};
  if (ScenarioDigest(s, seal.skipped, Cores(), &loans) == seal.digest) return true;
  failure = PeriodMismatch(seal, loans != seal.loans ? "its loans"
                                                     : "its setting (days, payroll type, concepts, "
                                                       "variables)");
  return false;
}

bool SqlStore::CheckSetting(const PeriodSeal& seal, const scenario::Scenario& setting, std::size_t loans,
                            Failure& failure) {
  // The setting is hashed anew, then joined with the count of loans given and the stored digest of
  // the loans. That checks the setting, the count and the stored loans digest together without
  // reading a loan. The loans themselves still have to be compared with seal.loans by whoever
  // reads them.
  PeriodDigest period;
  period.Setting(setting, seal.skipped);
  if (period.With(loans, seal.loans) == seal.digest) return true;
  failure =
      PeriodMismatch(seal, "its setting (days, payroll type, concepts, variables) or its number of loans");
  return false;
}

// The chain goes by run number across the whole store, not within a period. With runs 3 and 5 in
// the store, run 5 chains to the seal of run 3, whichever periods they settled and whether or not
// run 3 has been replaced.
bool SqlStore::RunSealInputs(std::int64_t run_id, std::int64_t period_id, std::string& db_role,
                             Digest& period, Digest& previous, Failure& failure) {
  PeriodSeal seal;
  if (!ReadPeriodSeal(period_id, seal, failure)) return false;
  period = seal.digest;
  // Stays as it is for the run with the lowest number, which has nothing to chain to. SealAll
  // starts its chain from the same value, so both must change together.
  previous = Digest{};
  std::string text;
  if (!Query("SELECT seal FROM run WHERE id < $1 ORDER BY id DESC LIMIT 1", {run_id}, "reading the last seal",
             failure,
             [&](const SqlRow& row) {
               text = std::string(row.Text(0));
               return true;
             }) ||
      !Query(std::string("SELECT ") + dialect_.names.current_role, {}, "reading the database role", failure,
             [&](const SqlRow& row) {
               db_role = std::string(row.Text(0));
               return true;
             }))
    return false;
  // The text stays empty when no run has a lower number, and that is not an error. A text that
  // does not parse cannot be chained to and is reported as damage, naming the run after it.
  if (!text.empty() && !ParseDigestHex(text, previous)) {
    failure = {FailureKind::kDamaged, name_ + ": the seal of the run before run " + std::to_string(run_id) +
                                          " is not one (the store was damaged or changed outside dorva)"};
    return false;
  }
  return true;
}

// `where` becomes part of the SQL text, so it must be written by the code, with anything variable
// passed in `values` as $1, $2. The callback reads columns by number: a column added to the SELECT
// anywhere but at its end shifts the numbers after it.
bool SqlStore::ReadRuns(const std::string& where, std::initializer_list<SqlValue> values,
                        std::vector<RunRow>& out, Failure& failure) {
  out.clear();
  return Query(
      "SELECT r.id, r.period_id, " + dialect_.DateText("p.f_ini") +
          ", r.status, r.replaced_by, r.started, r.ended, r.dorva_version, r.library_version, r.os_user, "
          "r.db_role, r.loans, r.rows, r.trace_lines, r.note, r.totals, r.sections, r.seal, "
          "r.final_installment "
          "FROM run r JOIN period p ON p.id = r.period_id " +
          where + " ORDER BY r.id",
      values, "reading the runs", failure, [&out](const SqlRow& row) {
        RunRow r;
        r.log.id = row.Int(0);
        r.period_id = row.Int(1);
        r.first_day = std::string(row.Text(2));
        r.log.status = std::string(row.Text(3));
        if (!row.IsNull(4)) r.log.replaced_by = row.Int(4);
        // Columns 5 to 10, in the order of the SELECT: started is 5 and db_role is 10. The two
        // lists must be kept in step.
        std::string* texts[] = {&r.log.started,         &r.log.ended,   &r.log.dorva_version,
                                &r.log.library_version, &r.log.os_user, &r.log.db_role};
        for (int k = 0; k < 6; ++k) *texts[k] = std::string(row.Text(5 + k));
        r.log.loans = row.Int(11);
        r.log.rows = row.Int(12);
        r.log.trace_lines = row.Int(13);
        r.log.note = std::string(row.Text(14));
        r.totals = std::string(row.Text(15));
        r.sections = std::string(row.Text(16));
        r.log.seal = std::string(row.Text(17));
        r.log.final_installment = std::string(row.Text(18));
        ConceptTotals::Parse(r.totals, r.log.totals);
        out.push_back(std::move(r));
        return true;
      });
}

// There are two ways to go wrong. A query that fails returns false with `failure`. Content that
// reads but cannot be a run's returns true with `damage` set, and `out` then holds just what was
// read before it. Callers must look at `damage` before they use `out`. The callbacks note the
// trouble in `bad`, which is examined after each query.
bool SqlStore::ReadRunContent(const RunRow& run, RunContent& out, std::string& damage, Failure& failure,
                              bool explanations) {
  out = RunContent{};
  damage.clear();
  const std::string id = std::to_string(run.log.id);
  std::string bad;
  std::string list = CallColumnList();
  // For a list that begins "run_id, " the comma is at 6 and 8 characters go. This needs run_id to
  // stay the first column and ", " the separator, since DecodeCall is told to start at column 0.
  list.erase(0, list.find(',') + 2);  // without run_id
  if (!Query("SELECT " + list + " FROM call WHERE run_id = $1 ORDER BY loan_position", {run.log.id},
             "reading the calls of run " + id, failure, [&](const SqlRow& row) {
               StoredCall call;
               if (!DecodeCall(row, 0, call, bad)) return false;
               out.calls.push_back(std::move(call));
               return true;
             }))
    return false;
  if (!bad.empty()) {
    damage = "a call's " + bad + " holds a value that no run writes";
    return true;
  }
  if (!Query(
          "SELECT position, loan_position, concept, amount FROM call_row WHERE run_id = $1 ORDER BY position",
          {run.log.id}, "reading the rows of run " + id, failure, [&](const SqlRow& row) {
            run::PostedRow r;
            const std::string_view code = row.Text(2);
            double amount = 0;
            // The concept goes into an array of fixed size, so a longer one is refused and not cut
            // short. A NULL amount is a valid amount, kept as NaN two lines on; a value that is
            // neither NULL nor a number is refused.
            if (code.size() > r.code.size() || !(row.IsNull(3) || row.Real(3, amount))) {
              bad = "row " + std::to_string(row.Int(0));
              return false;
            }
            r.length = static_cast<std::uint8_t>(code.copy(r.code.data(), r.code.size()));
            r.amount = row.IsNull(3) ? std::numeric_limits<double>::quiet_NaN() : amount;
            out.more_rows.emplace_back(row.Int(1), r);
            return true;
          }))
    return false;
  if (!bad.empty()) {
    damage = "its " + bad + " is not a row";
    return true;
  }
  std::int64_t expected_block = 0;
  std::string block, text, error;
  if (!Query("SELECT block, lines, bytes, " + dialect_.BlobHex("data") +
                 " FROM trace_block WHERE run_id = $1 ORDER BY block",
             {run.log.id}, "reading the trace of run " + id, failure, [&](const SqlRow& row) {
               std::int64_t number = 0, lines = 0, bytes = 0;
               // Blocks are numbered 0, 1, 2 with no gap, so a block gone from the middle is
               // noticed here. If the last one is gone there is no gap to see, and HashContent
               // finds out when a call wants more lines than remain. The size is tested for being
               // negative before its cast to size_t, which would turn -1 into a huge number.
               if (!row.Whole(0, number) || number != expected_block++ || !row.Whole(1, lines) ||
                   !row.Whole(2, bytes) || bytes < 0 || !HexBytes(row.Text(3), block)) {
                 bad = "trace block " + std::to_string(expected_block - 1) +
                       " has numbers or data that no run writes";
                 return false;
               }
               if (!DecodeTraceBlock(block, static_cast<std::size_t>(bytes), text, error)) {
                 bad = "trace block " + std::to_string(number) + " " + error;
                 return false;
               }
               // The line count is checked per block because a block that decodes to its stated
               // size could still hold other lines, and the calls cut the trace by counting lines.
               if (std::count(text.begin(), text.end(), '\n') != lines) {
                 bad = "trace block " + std::to_string(number) + " holds another count of lines than it says";
                 return false;
               }
               // Blocks are joined into one text, and where one ended is forgotten. Which lines
               // belong to which call follows from the trace_lines of the calls alone.
               out.trace += text;
               return true;
             }))
    return false;
  if (!bad.empty()) {
    damage = "its " + bad;
    return true;
  }
  if (!explanations) return true;
  // Starting at -1 lets the loan at position 0 pass the test that positions rise. Unlike trace
  // blocks, explained loans may leave gaps, since a run explains some loans: 0, 4, 9 is accepted,
  // while 4, 4 or 9, 4 is not.
  std::int64_t expected_position = 0, last_loan = -1;
  if (!Query("SELECT position, employee, loan FROM explain_asked WHERE run_id = $1 ORDER BY position",
             {run.log.id}, "reading the loans run " + id + " was asked to explain", failure,
             [&](const SqlRow& row) {
               // The numbering starts at 0 for each run and has no gaps, so a request removed from
               // the middle shows as a jump. The order counts as well, because ExplanationsOf
               // hashes the requests in it.
               if (row.Int(0) != expected_position++) {
                 bad = "loans asked to be explained are not numbered in order";
                 return false;
               }
               out.asked.push_back({std::string(row.Text(1)), std::string(row.Text(2))});
               return true;
             }) ||
      !Query("SELECT loan_position, lines, bytes, " + dialect_.BlobHex("data") +
                 " FROM explained_trace WHERE run_id = $1 ORDER BY loan_position",
             {run.log.id}, "reading the explained loans of run " + id, failure, [&](const SqlRow& row) {
               std::int64_t loan = 0, lines = 0, bytes = 0;
               if (!row.Whole(0, loan) || loan <= last_loan || !row.Whole(1, lines) || !row.Whole(2, bytes) ||
                   bytes < 0 || !HexBytes(row.Text(3), block)) {
                 bad = "explained loan after position " + std::to_string(last_loan) +
                       " has numbers or data that no run writes";
                 return false;
               }
               last_loan = loan;
               if (!DecodeTraceBlock(block, static_cast<std::size_t>(bytes), text, error)) {
                 bad = "explanation of the loan at position " + std::to_string(loan) + " " + error;
                 return false;
               }
               if (std::count(text.begin(), text.end(), '\n') != lines) {
                 bad = "explanation of the loan at position " + std::to_string(loan) +
                       " holds another count of lines than it says";
                 return false;
               }
               out.explained.push_back({loan, text});
               return true;
             }))
    return false;
  if (!bad.empty()) damage = "its " + bad;
  return true;
}

// The content in its canonical form, hashed section by section; "" and
// the sections, or what does not hold together.
std::string SqlStore::HashContent(const RunContent& content, RunSections& sections) {
  // One pass over the calls with two cursors, `more` into the rows beyond the fourth and
  // `trace_pos` into the trace. Each call takes its share from both, and after the last call both
  // must stand at the end. ToStoredRun walks the content in the same way, without the checks.
  RunSeal hashing;
  std::size_t more = 0, trace_pos = 0;
  std::vector<run::PostedRow> rows;
  RunCanon canon;
  std::int64_t expected_loan = 0, rows_total = 0;
  for (const StoredCall& call : content.calls) {
    // Each call says at which row of the run it starts, and that must be the sum of the rows
    // before it. If loan 0 has 3 rows and loan 1 has 6, loan 1 starts at 3 and loan 2 at 9. The
    // sum uses rows_total as the calls state it, which is compared with the real rows below.
    if (call.loan != expected_loan++ || call.first_row != rows_total)
      return "its calls (a loan's call missing or out of place)";
    rows = call.rows;
    // A call with 6 rows brings 4 of its own and finds the other 2 here. A row of a loan that has
    // no call stops the cursor, which then never reaches the end and is caught after the loop.
    while (more < content.more_rows.size() && content.more_rows[more].first == call.loan)
      rows.push_back(content.more_rows[more++].second);
    rows_total += call.rows_total;
    std::size_t length = 0;
    if (static_cast<std::int64_t>(rows.size()) != call.rows_total ||
        !TakeLines(content.trace, trace_pos, call.trace_lines, length))
      return "its calls' rows or trace lines";
    canon.Clear();
    // The order of the arguments' content is what gets hashed, so rows must already be complete
    // and in order. Facts that a call lacks are passed as null, and a final installment is taken
    // into account just for a call that has facts.
    canon.Call(static_cast<std::uint64_t>(call.loan), rows,
               std::string_view(content.trace).substr(trace_pos, length), call.write_backs,
               call.facts ? &*call.facts : nullptr,
               call.facts && call.final_installment ? &*call.final_installment : nullptr);
    trace_pos += length;
    hashing.Add(canon);
  }
  // Anything not taken by a call has not been hashed. Without this test, a row of loan 7 in a run
  // of 5 calls, or lines added after the last call, would leave the sections unchanged and go
  // unnoticed.
  if (more != content.more_rows.size() || trace_pos != content.trace.size())
    return "its rows or trace lines beyond its calls";
  for (const StoredRun::Trace& e : content.explained) {
    // The calls are known to be numbered from 0 without gaps by now, so their count is the bound.
    // Negative positions were refused when the explanations were read.
    if (e.loan >= static_cast<std::int64_t>(content.calls.size()))
      return "its explanations (a loan beyond its calls)";
  }
  sections = hashing.Finish();
  return {};
}

std::optional<Digest> SqlStore::ExplanationsOf(const RunContent& content) {
  // A run that was asked for explanations but explained no loan still gets a digest, so the
  // request itself is covered by the seal. Nothing is returned only if both lists are empty.
  if (content.asked.empty() && content.explained.empty()) return std::nullopt;
  ExplanationsDigest digest;
  for (const ExplainAsked& a : content.asked) digest.Asked(a.employee, a.loan);
  for (const StoredRun::Trace& e : content.explained)
    digest.Call(static_cast<std::uint64_t>(e.loan), e.lines);
  return digest.Finish();
}

// The checks go from the particular to the general, and the first kind that fails gives the
// answer: content that does not read, content that does not hold together, sections that differ,
// and the seal last. This way the message names the smallest part that can be blamed.
std::string SqlStore::RunMismatch(const RunRow& run, const RunContent& content, const std::string& damage,
                                  const Digest& period, const Digest& previous) {
  if (!damage.empty()) return damage;
  RunSections sections{};
  std::string parts = HashContent(content, sections);
  if (!parts.empty()) return parts;
  RunSections stored{};
  std::optional<Digest> stored_explanations;
  // If the stored sections do not parse, nothing can be compared: the loop below names the four
  // sections as differing, and the explanations are left out of the message.
  const bool has_sections = ParseSections(run.sections, stored, stored_explanations);
  std::string differ;
  for (std::size_t k = 0; k < 4; ++k) {
    if (!has_sections || sections[k] != stored[k])
      differ += (differ.empty() ? "its " : ", its ") + std::string(kRunSectionNames[k]);
  }
  // A run asked to explain loans has a fifth section; one without, none.
  const std::optional<Digest> explanations = ExplanationsOf(content);
  if (has_sections && stored_explanations != explanations)
    differ += (differ.empty() ? "its " : ", its ") + std::string(kExplanationsName);
  if (!differ.empty()) return differ;
  Digest seal{};
  // At this point the sections computed from the content equal the stored ones, so a seal that
  // differs must come from its other inputs: the record, the period's digest or the seal before.
  // The seal is computed again from all of them and compared with the one in the row.
  if (!ParseDigestHex(run.log.seal, seal) ||
      SealOf(Sealed(run.log, run.first_day, run.totals), period, previous, sections,
             explanations ? &*explanations : nullptr) != seal)
    return "its record (who, when, counts, totals) or the seal of the run before it";
  return {};
}

// The kind of failure matters to Verify: kDamaged means that this run is bad and the next can
// still be checked, any other kind that the store could not be read.
bool SqlStore::CheckedRun(const RunRow& run, RunContent& content, Failure& failure) {
  std::string damage;
  Digest period{}, previous{};
  // Comes along with the other inputs and is not used here. The seal covers the role recorded in
  // the run's own row, not the role of whoever checks it.
  std::string role;
  if (!ReadRunContent(run, content, damage, failure) ||
      !RunSealInputs(run.log.id, run.period_id, role, period, previous, failure))
    return false;
  const std::string mismatch = RunMismatch(run, content, damage, period, previous);
  if (mismatch.empty()) return true;
  // What does not read is said as it is; what reads but differs from what
  // was sealed, as a mismatch.
  failure = {
      FailureKind::kDamaged,
      name_ + ": run " + std::to_string(run.log.id) + " (period " + run.first_day + "): " + mismatch +
          (damage.empty() ? " no longer match its seal (the store was damaged or changed outside dorva)"
                          : ": the store was damaged or changed outside dorva")};
  return false;
}

// The stored run as the run observers take it again.
void SqlStore::ToStoredRun(const RunContent& content, StoredRun& out) {
  // Expects content that CheckedRun accepted, because it repeats the walk of HashContent and does
  // not report what fails to line up. The result is flat: each row, write-back, fact and trace
  // carries the position of its loan instead of hanging from a call.
  out = StoredRun{};
  std::size_t more = 0, trace_pos = 0;
  for (const StoredCall& call : content.calls) {
    for (const run::PostedRow& r : call.rows) out.rows.push_back({call.loan, r});
    while (more < content.more_rows.size() && content.more_rows[more].first == call.loan)
      out.rows.push_back({call.loan, content.more_rows[more++].second});
    for (const run::WriteBack& w : call.write_backs)
      out.write_backs.push_back({call.loan, std::string(w.field), w.after, w.before});
    if (call.facts) out.facts.push_back({call.loan, *call.facts, call.final_installment});
    std::size_t length = 0;
    // A call without trace lines gets no entry, so the traces may be fewer than the calls and have
    // to be matched by loan position, not by index.
    if (call.trace_lines > 0 && TakeLines(content.trace, trace_pos, call.trace_lines, length)) {
      out.traces.push_back({call.loan, content.trace.substr(trace_pos, length)});
      trace_pos += length;
    }
  }
  out.explained = content.explained;
}

bool SqlStore::ReadStoredRun(std::int64_t run_id, StoredRun& out, Failure& failure) {
  std::vector<RunRow> runs;
  RunContent content;
  if (!ReadRuns("WHERE r.id = $1", {run_id}, runs, failure)) return false;
  if (runs.empty()) return BadValue("run " + std::to_string(run_id), failure);
  // `out` is filled after the check, so a run that does not match its seal leaves it untouched.
  if (!CheckedRun(runs[0], content, failure)) return false;
  ToStoredRun(content, out);
  return true;
}

// Reads everything within one read transaction, so that periods, runs and loans belong to the same
// state of the store, then joins the lists in memory. The queries are chained with &&: after the
// first that fails the others are not run, and its failure is the one reported.
bool SqlStore::Log(StoreLog& out, Failure& failure) {
  out = StoreLog{};
  if (!backend_->BeginRead(failure)) return false;
  std::vector<RunRow> runs;
  bool ok =
      Query("SELECT value FROM setting WHERE name = 'currency_digits'", {}, "reading the settings", failure,
            [&out](const SqlRow& row) {
              // A text of digits, as the schema writes it.
              const std::string text(row.Text(0));
              int v = 2;
              const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
              // The whole text has to be a number from 0 to 9. "2" is taken; "2x" stops before its
              // end and "12" is out of range, and both leave the default of StoreLog in place.
              if (r.ec == std::errc() && r.ptr == text.data() + text.size() && v >= 0 && v <= 9)
                out.currency_digits = v;
              return true;
            }) &&
      Query("SELECT p.id, " + dialect_.DateText("p.f_ini") + ", " + dialect_.DateText("p.f_fin") +
                ", (SELECT count(*) FROM loan l WHERE l.period_id = p.id), p.skipped, p.imported, p.os_user, "
                "p.db_role, p.dorva_version, p.digest FROM period p ORDER BY p.f_ini",
            {}, "reading the periods", failure,
            [&out](const SqlRow& row) {
              LoggedPeriod p;
              p.first_day = std::string(row.Text(1));
              p.last_day = std::string(row.Text(2));
              p.loans = row.Int(3);
              // Columns 4 to 9 in the order of the SELECT, skipped first and digest last.
              std::string* texts[] = {&p.skipped, &p.imported,      &p.os_user,
                                      &p.db_role, &p.dorva_version, &p.digest};
              for (int k = 0; k < 6; ++k) *texts[k] = std::string(row.Text(4 + k));
              out.periods.push_back(std::move(p));
              return true;
            }) &&
      ReadRuns("", {}, runs, failure) &&
      Query(
          "SELECT f_ini, f_fin, loans, digest, withdrawn, os_user, db_role, dorva_version FROM withdrawn "
          "ORDER BY id",
          {}, "reading the periods withdrawn", failure, [&out](const SqlRow& row) {
            Withdrawal w;
            w.first_day = std::string(row.Text(0));
            w.last_day = std::string(row.Text(1));
            w.loans = row.Int(2);
            std::string* texts[] = {&w.digest, &w.withdrawn, &w.os_user, &w.db_role, &w.dorva_version};
            for (int k = 0; k < 5; ++k) *texts[k] = std::string(row.Text(3 + k));
            out.withdrawn.push_back(std::move(w));
            return true;
          });
  // The installments the final-installment rule lowered (few: the
  // index holds those calls only).
  std::vector<std::pair<std::int64_t, LoggedRun::Lowered>> lowered;
  // A call knows its loan by position only, so the employee and loan are found through the run's
  // period. The inner joins need the loans of a settled period to be still there, which holds
  // because Withdraw refuses a period that has a run.
  ok = ok && Query(
                 "SELECT c.run_id, l.empleado, l.prestamo, c.installment_given, c.installment_used "
                 "FROM call c JOIN run r ON r.id = c.run_id JOIN loan l ON l.period_id = r.period_id "
                 "AND l.position = c.loan_position WHERE c.installment_used IS NOT NULL "
                 "ORDER BY c.run_id, c.loan_position",
                 {}, "reading the installments lowered", failure, [&lowered](const SqlRow& row) {
                   LoggedRun::Lowered l{std::string(row.Text(1)), std::string(row.Text(2))};
                   if (!row.Real(3, l.given) || !row.Real(4, l.used)) return false;
                   lowered.emplace_back(row.Int(0), std::move(l));
                   return true;
                 });
  // The loans runs were asked to explain, and those they explained.
  std::vector<std::pair<std::int64_t, ExplainAsked>> asked, explained;
  ok = ok &&
       Query(
           "SELECT run_id, employee, loan FROM explain_asked ORDER BY run_id, position", {},
           "reading the loans asked to be explained", failure,
           [&asked](const SqlRow& row) {
             asked.emplace_back(row.Int(0), ExplainAsked{std::string(row.Text(1)), std::string(row.Text(2))});
             return true;
           }) &&
       Query(
           "SELECT e.run_id, l.empleado, l.prestamo FROM explained_trace e JOIN run r ON r.id = e.run_id "
           "JOIN loan l ON l.period_id = r.period_id AND l.position = e.loan_position "
           "ORDER BY e.run_id, e.loan_position",
           {}, "reading the loans explained", failure, [&explained](const SqlRow& row) {
             explained.emplace_back(row.Int(0),
                                    ExplainAsked{std::string(row.Text(1)), std::string(row.Text(2))});
             return true;
           });
  // Ends the read transaction whether or not the queries succeeded. Nothing was written, so there
  // is nothing to lose, and the rest works on memory.
  backend_->Rollback();
  if (!ok) return false;
  // The entries came ordered by run and loan position, and appending them one after the other
  // keeps the loans of each run in that order.
  for (auto& [run_id, l] : lowered) {
    for (RunRow& r : runs) {
      if (r.log.id == run_id) r.log.lowered.push_back(l);
    }
  }
  for (RunRow& r : runs) {
    for (const auto& [run_id, a] : asked) {
      if (r.log.id == run_id) r.log.explain_asked.push_back(a);
    }
    for (const auto& [run_id, e] : explained) {
      if (r.log.id == run_id) r.log.explained.push_back(e);
    }
  }
  // Must come last, because it moves each record out of `runs`, and whatever was attached later
  // would be lost. A run is matched to its period by first day, so the first days have to be
  // distinct. Runs arrive by number and so stay in that order within their period.
  for (RunRow& r : runs) {
    for (LoggedPeriod& p : out.periods) {
      if (p.first_day == r.first_day) p.runs.push_back(std::move(r.log));
    }
  }
  return true;
}

// Returning true means that the store could be examined to the end, not that it is intact: what
// did not match is in out.lines, one message for each period or run. Only damage is collected this
// way; any other failure stops the work and returns false.
bool SqlStore::Verify(Mismatches& out, Failure& failure) {
  out = Mismatches{};
  // Everything the log reads (the settings, the periods withdrawn) reads.
  // And every page of the database, those of its indexes too.
  StoreLog logged;
  std::string pages;
  // Log opens a read transaction of its own and rolls it back, so it has to run before the one
  // begun below, not inside it.
  if (!Log(logged, failure) || !Query(dialect_.names.pages_query, {}, "checking the database's pages",
                                      failure, [&pages](const SqlRow& row) {
                                        // Keeps the first row for the message. An intact database
                                        // answers with the one row "ok"; a damaged one may answer
                                        // with many.
                                        if (pages.empty()) pages = std::string(row.Text(0));
                                        return true;
                                      }))
    return false;
  if (pages != "ok") {
    failure = {FailureKind::kDamaged, name_ + ": the store is damaged and cannot be read: " + pages};
    return false;
  }
  if (!backend_->BeginRead(failure)) return false;
  std::vector<PeriodEntry> periods;
  std::vector<RunRow> runs;
  bool ok = Periods(periods, failure) && ReadRuns("", {}, runs, failure);
  for (std::size_t i = 0; ok && i < periods.size(); ++i) {
    scenario::Scenario s;
    // A failure of its own for each period, so that damage becomes a line of the result and
    // `failure` is set just when the whole check has to stop. The count goes up before the check
    // and thus includes damaged periods.
    Failure found;
    ++out.periods;
    if (!ReadPeriodScenario(periods[i].id, true, s, found)) {
      if (found.kind != FailureKind::kDamaged) {
        failure = found;
        ok = false;
      } else {
        out.lines.push_back(found.message);
      }
    }
  }
  for (std::size_t i = 0; ok && i < runs.size(); ++i) {
    RunContent content;
    Failure found;
    ++out.runs;
    // Each run is checked against the seal stored for the run before it. If the seal of run 4 is
    // replaced by another digest, run 4 no longer matches it, and run 5, sealed over the old one,
    // does not match either, so both are listed.
    if (!CheckedRun(runs[i], content, found)) {
      if (found.kind != FailureKind::kDamaged) {
        failure = found;
        ok = false;
      } else {
        out.lines.push_back(found.message);
      }
    }
  }
  backend_->Rollback();
  return ok;
}

// Settles first which run is meant (by number, by period, or the last settled period), then reads
// the period and the run, both checked against their digests, in the same read transaction. A
// choice that cannot be met is kRefused, unlike damage. `run` and `record` are filled at the very
// end; `period` may be filled although the call fails.
bool SqlStore::ReadRun(const RunSelector& which, scenario::Scenario& period, StoredRun& run,
                       LoggedRun& record, Failure& failure) {
  if (!backend_->BeginRead(failure)) return false;
  std::vector<PeriodEntry> periods;
  std::vector<RunRow> runs;
  bool ok = Periods(periods, failure);
  if (ok && which.run) {
    ok = ReadRuns("WHERE r.id = $1", {*which.run}, runs, failure);
    if (ok && runs.empty()) {
      failure = {FailureKind::kRefused, name_ + ": no run " + std::to_string(*which.run) + " in the store"};
      ok = false;
    }
  } else if (ok) {
    // The period named, or else the last settled one.
    const PeriodEntry* chosen = nullptr;
    for (const PeriodEntry& p : periods) {
      // The loop does not stop at a match, so with no period named the last settled entry in the
      // order of Periods wins. A period named is matched whether or not it is settled, which lets
      // the message below tell "not settled yet" from "no such period".
      if (which.period ? p.first_day == *which.period : p.run.has_value()) chosen = &p;
    }
    if (chosen == nullptr) {
      failure = {FailureKind::kRefused, which.period ? NoSuchPeriod(name_, *which.period, periods)
                                                     : name_ + ": no period of the store is settled yet"};
      ok = false;
    } else if (!chosen->run) {
      failure = {FailureKind::kRefused, name_ + ": the period " + chosen->first_day + " to " +
                                            chosen->last_day + " is not settled yet"};
      ok = false;
    } else {
      ok = ReadRuns("WHERE r.id = $1", {chosen->run->id}, runs, failure);
    }
  }
  RunContent content;
  ok = ok && ReadPeriodScenario(runs[0].period_id, true, period, failure) &&
       CheckedRun(runs[0], content, failure);
  backend_->Rollback();
  if (!ok) return false;
  // Such a run had its rows removed before the migration, which left a note in their place. The
  // test comes after CheckedRun because the note is part of what the seal covers, so the reason
  // shown is the one that was sealed. A note on a run that has calls is no obstacle.
  if (!runs[0].log.note.empty() && content.calls.empty()) {
    failure = {FailureKind::kRefused,
               name_ + ": run " + std::to_string(runs[0].log.id) + " keeps no rows: " + runs[0].log.note};
    return false;
  }
  ToStoredRun(content, run);
  record = runs[0].log;
  return true;
}

// The tests, the entry in the log of withdrawals and the deletions share one write transaction, so
// a period never disappears without its entry. Each step runs only if those before it succeeded,
// and any failure ends in the rollback. `out` may be filled by then and counts only when the call
// returns true.
bool SqlStore::Withdraw(const std::string& first_day, const Actor& actor, Withdrawal& out, Failure& failure) {
  if (!backend_->BeginWrite(false, failure)) return false;
  std::vector<PeriodEntry> periods;
  PeriodSeal seal;
  std::size_t loans = 0;
  bool ok = Periods(periods, failure);
  // `found` may be the end of the list. It is used further down only behind `ok`, which the test
  // below clears in that case.
  const auto found = std::find_if(periods.begin(), periods.end(),
                                  [&first_day](const PeriodEntry& p) { return p.first_day == first_day; });
  bool has_run = false;
  if (ok && found == periods.end()) {
    failure = {FailureKind::kRefused, NoSuchPeriod(name_, first_day, periods)};
    ok = false;
  }
  // Counts the runs whatever their status, so a period whose runs were replaced is kept as well.
  ok = ok && Query("SELECT count(*) FROM run WHERE period_id = $1", {found->id}, "reading the runs", failure,
                   [&has_run](const SqlRow& row) {
                     has_run = row.Int(0) > 0;
                     return true;
                   });
  if (ok && has_run) {
    failure = {FailureKind::kRefused,
               name_ + ": the period " + found->first_day + " to " + found->last_day +
                   " has been settled: a settled period is part of the record and is kept"};
    ok = false;
  }
  // Read before anything is deleted: the entry records the digest and the number of loans, and
  // neither can be had from the store afterwards.
  ok = ok && ReadPeriodSeal(found->id, seal, failure) && LoanCount(found->id, loans, failure);
  if (ok) {
    out = Withdrawal{found->first_day,
                     found->last_day,
                     static_cast<std::int64_t>(loans),
                     DigestHex(seal.digest),
                     NowUtc(),
                     actor.os_user,
                     "",
                     actor.dorva_version};
    // The role is an SQL expression and so part of the text, not a value. That is why
    // dorva_version is the eighth column but $7. RETURNING brings back the role the database
    // wrote, which fills the db_role left empty above.
    ok = Query(
        "INSERT INTO withdrawn (f_ini, f_fin, loans, digest, withdrawn, os_user, db_role, dorva_version) "
        "VALUES ($1, $2, $3, $4, $5, $6, " +
            std::string(dialect_.names.current_role) + ", $7) RETURNING db_role",
        {out.first_day, out.last_day, out.loans, out.digest, out.withdrawn, out.os_user, out.dorva_version},
        "logging the withdrawal", failure, [&out](const SqlRow& row) {
          out.db_role = std::string(row.Text(0));
          return true;
        });
    // The rows that refer to the period go before the period itself, so that none is left pointing
    // to a period that is gone. Table names cannot be passed as parameters, hence the fixed list
    // joined into the text.
    for (const char* table : {"loan", "concept", "variable"}) {
      ok = ok && Query("DELETE FROM " + std::string(table) + " WHERE period_id = $1", {found->id},
                       "withdrawing the period", failure);
    }
    ok = ok && Query("DELETE FROM period WHERE id = $1", {found->id}, "withdrawing the period", failure);
  }
  // A commit that fails falls through to the rollback, like a step that failed earlier.
  if (ok && backend_->Commit(failure)) return true;
  backend_->Rollback();
  return false;
}

bool SqlStore::Backup(const std::string& path, Failure& failure) { return backend_->Backup(path, failure); }

// Version 4's migration: every run of the older tables as calls and trace
// blocks, in run-number order (a replaced run whose rows an older release
// removed keeps its record, and says so).
bool SqlStore::MoveOlderRuns(Failure& failure) {
  // Reads what each run left in the four older tables, puts it together loan by loan and passes it
  // to a CallRecorder. It leaves the totals in the run's row but no seal; SealAll has to follow,
  // since the seal covers those totals.
  std::vector<std::int64_t> ids;
  std::vector<std::int64_t> loans;
  std::vector<bool> replaced;
  if (!Query("SELECT id, loans, status FROM run ORDER BY id", {}, "reading the runs", failure,
             [&](const SqlRow& row) {
               ids.push_back(row.Int(0));
               loans.push_back(row.Int(1));
               replaced.push_back(row.Text(2) == "replaced");
               return true;
             }))
    return false;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::int64_t id = ids[i];
    const std::string doing = "moving run " + std::to_string(id);
    std::vector<std::pair<std::int64_t, run::PostedRow>> rows;
    std::vector<std::pair<std::int64_t, std::string>> lines;
    struct Change {
      std::int64_t loan;
      std::string field, before, after;
    };
    std::vector<Change> changes;
    std::vector<std::pair<std::int64_t, dorva_call_facts>> facts;
    // The callbacks go on after a value that does not read and just clear this flag. It is tested
    // once, after the four queries and before anything of the run is written.
    bool good = true;
    if (!Query("SELECT loan_position, concept, amount FROM result_row WHERE run_id = $1 ORDER BY position",
               {id}, doing, failure,
               [&](const SqlRow& row) {
                 run::PostedRow r;
                 const std::string_view code = row.Text(1);
                 r.length = static_cast<std::uint8_t>(code.copy(r.code.data(), r.code.size()));
                 good = good && (row.IsNull(2) || row.Real(2, r.amount));
                 if (row.IsNull(2)) r.amount = std::numeric_limits<double>::quiet_NaN();
                 rows.emplace_back(row.Int(0), r);
                 return true;
               }) ||
        !Query("SELECT loan_position, text FROM trace_line WHERE run_id = $1 ORDER BY position", {id}, doing,
               failure,
               [&](const SqlRow& row) {
                 lines.emplace_back(row.Int(0), std::string(row.Text(1)));
                 return true;
               }) ||
        !Query("SELECT loan_position, field, before, after FROM write_back WHERE run_id = $1 "
               "ORDER BY loan_position, field",
               {id}, doing, failure,
               [&](const SqlRow& row) {
                 changes.push_back({row.Int(0), std::string(row.Text(1)), std::string(row.Text(2)),
                                    std::string(row.Text(3))});
                 return true;
               }) ||
        !Query(
            "SELECT loan_position, interest, installment, capital, insurance, coalesce(fch_fnl_int, ''), "
            "due, "
            "interest_method, interest_generated, installment_bounded, capital_concept, insurance_outcome, "
            "write_backs FROM call_fact WHERE run_id = $1 ORDER BY loan_position",
            {id}, doing, failure, [&](const SqlRow& row) {
              dorva_call_facts f{};
              f.size = sizeof(dorva_call_facts);
              double* reals[] = {&f.interest, &f.installment, &f.capital, &f.insurance};
              // Columns 1 to 4. NULL stands for NaN, the same convention as for the amounts of
              // rows, so a missing amount is not mistaken for zero.
              for (int k = 0; k < 4; ++k) {
                if (row.IsNull(1 + k)) {
                  *reals[k] = std::numeric_limits<double>::quiet_NaN();
                } else {
                  good = good && row.Real(1 + k, *reals[k]);
                }
              }
              good = good && ParseFactDate(row.Text(5), f.fch_fnl_int);
              unsigned char* small[] = {&f.due,
                                        &f.interest_method,
                                        &f.interest_generated,
                                        &f.installment_bounded,
                                        &f.capital_concept,
                                        &f.insurance_outcome,
                                        &f.write_backs};
              // Columns 6 to 12, from due to write_backs, in the order of the SELECT. Column 5 is
              // the date, read above, with NULL already turned into an empty text by the query.
              for (int k = 0; k < 7; ++k) *small[k] = static_cast<unsigned char>(row.Int(6 + k));
              facts.emplace_back(row.Int(0), f);
              return true;
            }))
      return false;
    if (!good) return BadValue("run " + std::to_string(id), failure);
    // A replaced run that had loans but has nothing in any of the four tables gets a note and no
    // calls. With loans at 0, having nothing is normal and needs no note. A run that is not
    // replaced is always moved, even if it left nothing.
    if (replaced[i] && rows.empty() && lines.empty() && changes.empty() && facts.empty() && loans[i] > 0) {
      // An older release removed what a replaced run left.
      if (!Query("UPDATE run SET note = $1 WHERE id = $2",
                 {"replaced before schema version 4, whose release removed its rows, trace, write-backs and "
                  "facts",
                  id},
                 doing, failure))
        return false;
      continue;
    }
    auto recorder = CallRecorder::Open(*backend_, id, static_cast<std::int64_t>(BatchLoans()), {}, failure);
    if (!recorder) return false;
    std::size_t r = 0, l = 0, c = 0, f = 0;
    std::vector<run::PostedRow> call_rows;
    std::vector<run::WriteBack> call_changes;
    std::string call_trace;
    // Goes over the positions and not over the rows, because HashContent wants a call for each
    // loan without gaps. With 3 loans and rows at positions 0, 0 and 2, loan 1 is still recorded,
    // as a call without rows. Each cursor moves on while its entry belongs to the current loan.
    for (std::int64_t loan = 0; loan < loans[i]; ++loan) {
      call_rows.clear();
      call_changes.clear();
      call_trace.clear();
      for (; r < rows.size() && rows[r].first == loan; ++r) call_rows.push_back(rows[r].second);
      for (; l < lines.size() && lines[l].first == loan; ++l) call_trace += lines[l].second + "\n";
      for (; c < changes.size() && changes[c].loan == loan; ++c) {
        call_changes.push_back(
            {changes[c].field == "Per_I" ? "Per_I" : "F_Ult_Int", changes[c].before, changes[c].after});
      }
      run::LoanOutcome outcome;
      outcome.loan = static_cast<std::size_t>(loan);
      outcome.rows = call_rows;
      outcome.trace = call_trace;
      outcome.write_backs = call_changes;
      if (f < facts.size() && facts[f].first == loan) {
        outcome.has_facts = true;
        outcome.facts = facts[f++].second;
      }
      // Record gives no reason here, so the loop just ends and Finish is asked for the failure.
      if (!recorder->Record(outcome)) break;
    }
    if (!recorder->Finish(failure)) return false;
    // A cursor that did not reach the end means an entry no loan took. With 3 loans and rows at 0,
    // 2, 1, the row of loan 1 stands behind that of loan 2 when its turn comes and is never taken.
    // Failing here keeps such rows from being dropped silently by the migration.
    if (r != rows.size() || l != lines.size() || c != changes.size() || f != facts.size()) {
      return BadValue("run " + std::to_string(id) + ": a row of a loan beyond its loans or out of order",
                      failure);
    }
    const std::string totals = recorder->totals();
    if (!Query("UPDATE run SET totals = $1 WHERE id = $2", {totals, id}, doing, failure)) return false;
  }
  return true;
}

// Version 4's migration, once the older tables are views: every period
// digested and every run sealed, in run-number order.
bool SqlStore::SealAll(Failure& failure) {
  // The periods are digested first, because the seal of a run takes in the digest of its period,
  // which the second loop reads back from the row just updated.
  std::vector<PeriodEntry> periods;
  if (!Periods(periods, failure)) return false;
  for (const PeriodEntry& p : periods) {
    scenario::Scenario s;
    std::size_t loans = 0;
    Digest loans_digest{};
    // The setting and the loans are fetched separately, as there is no digest yet that they could
    // be checked against.
    if (!ReadPeriodSetting(p.id, s, failure) || !LoanCount(p.id, loans, failure) ||
        !backend_->ReadLoans(p.id, loans, false, s.loans, failure))
      return false;
    // The digest is made with no skipped gap. CheckPeriod will later use what the period's row
    // says in skipped, so the two agree for rows where that column is empty.
    const std::string whole = DigestHex(ScenarioDigest(s, "", Cores(), &loans_digest));
    const std::string loans_hex = DigestHex(loans_digest);
    if (!Query("UPDATE period SET digest = $1, loans_digest = $2 WHERE id = $3", {whole, loans_hex, p.id},
               "sealing the period " + p.first_day, failure))
      return false;
  }
  std::vector<RunRow> runs;
  if (!ReadRuns("", {}, runs, failure)) return false;
  // Same start as in RunSealInputs, where the run with the lowest number finds no seal before it.
  Digest previous{};
  for (const RunRow& run : runs) {
    RunContent content;
    std::string damage;
    PeriodSeal period;
    // Version 4's migration: no run explains any loan yet.
    if (!ReadRunContent(run, content, damage, failure, false) ||
        !ReadPeriodSeal(run.period_id, period, failure))
      return false;
    // There is no seal yet to compare with, so content that does not read is a bad value and ends
    // the migration. Sealing it would make the damage look like what the run had left.
    if (!damage.empty()) return BadValue("run " + std::to_string(run.log.id) + ": " + damage, failure);
    RunSections sections{};
    if (const std::string parts = HashContent(content, sections); !parts.empty())
      return BadValue("run " + std::to_string(run.log.id) + ": " + parts, failure);
    const Digest seal = SealOf(Sealed(run.log, run.first_day, run.totals), period.digest, previous, sections);
    // The sections are stored beside the seal so that a later mismatch can be traced to a part of
    // the content; the seal alone would say only that something differs.
    const std::string seal_hex = DigestHex(seal), sections_text = SectionsText(sections);
    if (!Query("UPDATE run SET sections = $1, seal = $2 WHERE id = $3", {sections_text, seal_hex, run.log.id},
               "sealing run " + std::to_string(run.log.id), failure))
      return false;
    // Carries the chain on in memory. ReadRuns sorts by number, so with runs 1, 3 and 4 run 4
    // takes the seal of run 3, the same one RunSealInputs will find when the run is checked.
    previous = seal;
  }
  return true;
}

}  // namespace dorva::store
