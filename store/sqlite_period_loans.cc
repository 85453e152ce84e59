/*
 * Reads the loans of one period from a SQLite file on several threads, each with its own
 * connection. ReadAll decodes a whole period into one array and returns when its threads are done.
 * A SqlitePeriodLoans object instead starts its readers in the constructor, and they fill the
 * ring's batches until these run out, a read fails or the destructor stops them. Both ways go
 * through ReadRange, which demands positions without a gap, and DecodeLoan, which checks each
 * column's type. Balances are read apart, by a query of their own.
 */
#include "store/sqlite_period_loans.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "run/balance_index.h"
#include "store/date_text.h"
#include "store/loan_columns.h"

namespace dorva::store {
namespace {

// How long a reader waits for a command that holds the store for writing.
constexpr int kBusyTimeoutMs = 30000;

// A read-only connection of a reader thread. `mapped`: the file's pages
// read in place rather than copied by a read each, for a period read whole
// (the mapped pages count in the process's memory, so a run's streamed
// reading copies them).
struct ReadConnection {
  sqlite3* db = nullptr;
  int rc = SQLITE_OK;
  explicit ReadConnection(const std::string& path, bool mapped = false) {
    // NOMUTEX leaves out SQLite's own locking of the connection, so a connection must stay with
    // the one thread that opened it.
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                         nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
      // The limit is 64 GiB. The result is ignored because mapping only saves copies: without it
      // the same pages are read in the ordinary way.
      if (mapped) sqlite3_exec(db, "PRAGMA mmap_size = 68719476736", nullptr, nullptr, nullptr);
    }
  }
  // Runs after a failed open too, since SQLite usually gives a handle even then; closing a null
  // one does nothing. Users declare their statement after the connection, so it is finalized
  // first.
  ~ReadConnection() { sqlite3_close_v2(db); }
  ReadConnection(const ReadConnection&) = delete;
  ReadConnection& operator=(const ReadConnection&) = delete;
  // The handle is null when SQLite could not allocate it, and then only the result code can tell
  // the reason.
  std::string error() const { return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc); }
};

Failure ReadFailure(const std::string& store, const std::string& why) {
  return {kRunError, store + ": reading the loans: " + why};
}
Failure BadLoan(const std::string& store, std::size_t position, const std::string& column) {
  return {kUserError, store + ": loans[" + std::to_string(position) + "]." + column +
                          ": a value the store's schema does not allow"};
}

}  // namespace

bool DecodeLoan(const SqliteStatement& st, int first, scenario::LoanImage& image, std::string& bad) {
  const auto columns = LoanColumns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const LoanColumn& col = columns[c];
    // The column's value taken once, its type and contents read from it
    // (each sqlite3_column_* call finds the column again); the statement
    // is this thread's alone, and the value is read before the next step.
    sqlite3_value* value = sqlite3_column_value(st.get(), first + static_cast<int>(c));
    const int type = sqlite3_value_type(value);
    auto text = [value] {
      // The text is asked for before its length, because sqlite3_value_text may convert the value
      // and so change the number of bytes.
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
      return p == nullptr ? std::string_view{}
                          : std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    };
    bool ok = true;
    switch (col.field.kind) {
      case scenario::FieldKind::kText:
        ok = type == SQLITE_TEXT && SetText(image, col, text());
        break;
      case scenario::FieldKind::kReal:
        // An integer in a real column is refused rather than converted. The image is set even so,
        // which does no harm as the caller gives up the loan on false.
        ok = type == SQLITE_FLOAT;
        SetReal(image, col, sqlite3_value_double(value));
        break;
      case scenario::FieldKind::kWhole: {
        const std::int64_t v = sqlite3_value_int64(value);
        // The range is checked on the 64-bit value, before the cast: 2147483648 is refused instead
        // of being stored as a negative number.
        ok = type == SQLITE_INTEGER && v >= INT32_MIN && v <= INT32_MAX;
        SetWhole(image, col, static_cast<std::int32_t>(v));
        break;
      }
      case scenario::FieldKind::kDate: {
        codec::PackedDate d;
        // NULL means no date and stores d as constructed; text that ParseDate does not accept is
        // refused.
        ok = type == SQLITE_NULL || (type == SQLITE_TEXT && ParseDate(text(), d));
        SetDate(image, col, d);
        break;
      }
    }
    if (!ok) {
      bad = col.name;
      return false;
    }
  }
  return true;
}

std::string LoanRangeQuery() {
  return "SELECT position, " + LoanColumnList() +
         " FROM loan WHERE period_id = ?1 AND position >= ?2 AND position < ?3 ORDER BY position";
}

namespace {

// The loans of positions [from, to) into out[0 .. to - from) through `st`
// (LoanRangeQuery prepared); false with `failure`.
bool ReadRange(SqliteStatement& st, const std::string& store, std::int64_t period_id, std::size_t from,
               std::size_t to, scenario::LoanImage* out, Failure& failure) {
  // The statement is used again for range after range, and SQLite takes new bindings only once it
  // has been reset.
  st.Reset();
  st.Bind(1, period_id);
  st.Bind(2, static_cast<std::int64_t>(from));
  st.Bind(3, static_cast<std::int64_t>(to));
  std::size_t expected = from;
  std::string bad;
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    // Rows come ordered by position, so each must have exactly the next number. For a range from
    // 4096 with rows 4096, 4097 and 4099, the third row meets expected 4098, and loans[4098] is
    // reported.
    if (st.Int(0) != static_cast<std::int64_t>(expected)) {
      failure = BadLoan(store, expected, "position");
      return false;
    }
    scenario::LoanImage& loan = out[expected - from];
    // DecodeLoan writes just the listed columns, so the image is blanked first to keep anything
    // the slot held before from showing through.
    loan = scenario::LoanImage{};
    if (!DecodeLoan(st, 1, loan, bad)) {
      failure = BadLoan(store, expected, bad);
      return false;
    }
    ++expected;
  }
  if (rc != SQLITE_DONE) {
    failure = ReadFailure(store, sqlite3_errmsg(sqlite3_db_handle(st.get())));
    return false;
  }
  // Catches loans lacking at the end of the range, which the check within the loop cannot see
  // because no row follows them.
  if (expected != to) {
    failure = BadLoan(store, expected, "position");
    return false;
  }
  return true;
}

}  // namespace

bool SqlitePeriodLoans::ReadAll(const std::string& path, const std::string& store, std::int64_t period_id,
                                std::size_t loans, unsigned readers, scenario::LoanArray& out,
                                Failure& failure) {
  // One piece of blank loans; each reader decodes straight into its
  // ranges of them.
  constexpr std::size_t kRange = 4096;
  out.MakeBlank(loans);
  // Rounded up so that a last, shorter range counts: 10000 loans make 3 ranges, the last one from
  // 8192 to 10000.
  const std::size_t ranges = (loans + kRange - 1) / kRange;
  // Sized before the threads start and not resized later, so each thread can write its own entry
  // without a lock.
  std::vector<Failure> failures(std::max(1u, readers));
  std::vector<std::thread> threads;
  for (unsigned r = 0; r < failures.size(); ++r) {
    threads.emplace_back([&, r] {
      ReadConnection connection(path, true);
      SqliteStatement st;
      if (connection.rc == SQLITE_OK) st = SqliteStatement(connection.db, LoanRangeQuery());
      if (connection.rc != SQLITE_OK || st.prepared() != SQLITE_OK) {
        failures[r] = ReadFailure(store, connection.error());
        return;
      }
      // Ranges are dealt out in turn, so no two threads write the same loans: with 2 readers and 3
      // ranges, reader 0 takes 0 and 2, and reader 1 takes 1.
      for (std::size_t k = r; k < ranges; k += failures.size()) {
        const std::size_t from = k * kRange;
        const std::size_t to = std::min(loans, from + kRange);
        if (!ReadRange(st, store, period_id, from, to, &out[from], failures[r])) return;
      }
    });
  }
  // The threads use this call's locals by reference, so all must have ended before the failures
  // are read or the method returns.
  for (std::thread& t : threads) t.join();
  for (const Failure& f : failures) {
    if (!f.message.empty()) {
      failure = f;
      return false;
    }
  }
  return true;
}

// With 3 batches held and 2 readers, the ring gets 3 + 2 * 2 = 7 slots.
SqlitePeriodLoans::SqlitePeriodLoans(std::string path, std::string store, std::int64_t period_id,
                                     const Shape& shape)
    // Room for what the run holds and for each reader to be a batch ahead.
    : RingPeriodLoans(shape.loans, shape.batch_loans,
                      shape.held + 2 * std::size_t{std::max(1u, shape.readers)}),
      path_(std::move(path)),
      store_(std::move(store)),
      period_id_(period_id),
      readers_count_(std::max(1u, shape.readers)) {
  // Started in the body, when all members are set. Readers step by readers_count_ and not by the
  // size of readers_, which is still growing while the first of them run.
  for (unsigned r = 0; r < readers_count_; ++r) readers_.emplace_back(&SqlitePeriodLoans::Read, this, r);
}

SqlitePeriodLoans::~SqlitePeriodLoans() {
  // Stopping comes before joining, so that a reader waiting in Fill gets null and returns. The
  // joins must end here, while the paths and the ring that the readers use still exist.
  ring_.Stop();
  for (std::thread& t : readers_) t.join();
}

void SqlitePeriodLoans::Read(unsigned reader) {
  ReadConnection connection(path_);
  SqliteStatement st;
  if (connection.rc == SQLITE_OK) st = SqliteStatement(connection.db, LoanRangeQuery());
  const bool opened = connection.rc == SQLITE_OK && st.prepared() == SQLITE_OK;
  for (std::size_t b = reader; b < ring_.batches(); b += readers_count_) {
    scenario::LoanImage* loans = ring_.Fill(b);
    if (loans == nullptr) return;
    Failure failure;
    // A failed open is not reported at once but as the failure of this reader's first batch, so
    // that it reaches the run through the ring.
    if (!opened) failure = ReadFailure(store_, connection.error());
    const bool ok = opened && ReadRange(st, store_, period_id_, ring_.first(b),
                                        ring_.first(b) + ring_.size(b), loans, failure);
    ring_.Filled(b, ok ? nullptr : &failure);
    if (!ok) return;
  }
}

// Called by OtherBalance on a settling thread, hence the connection of its own beside those of the
// readers. For a key that occurs twice, emplace keeps the entry already there, and the order by
// position makes that the loan with the lowest position.
bool SqlitePeriodLoans::ReadBalances(std::unordered_map<std::string, double>& balances, Failure& failure) {
  ReadConnection connection(path_);
  SqliteStatement st;
  if (connection.rc == SQLITE_OK) {
    st = SqliteStatement(connection.db,
                         "SELECT cpto_k, prestamo, balance FROM loan WHERE period_id = ?1 ORDER BY position");
  }
  // One code carries the outcome of opening, preparing and stepping; only SQLITE_DONE, reached
  // after the last row, counts as success.
  int rc = connection.rc != SQLITE_OK ? connection.rc : st.prepared();
  if (rc == SQLITE_OK) {
    st.Bind(1, period_id_);
    while ((rc = st.Step()) == SQLITE_ROW)
      balances.emplace(run::BalanceKey(st.Text(0), st.Text(1)), st.Real(2));
  }
  if (rc != SQLITE_DONE) failure = ReadFailure(store_, connection.error());
  return rc == SQLITE_DONE;
}

}  // namespace dorva::store
