/*
 * Reads a period's loans by ranges of positions, either whole into an array or batch by batch into
 * a ring that a run consumes. Both ways share the range query and its decoder, and split the work
 * by stride: with n readers, reader r takes pieces r, r + n, r + 2n, so no piece is read twice and
 * no queue is needed. Each thread opens its own connection and statement. Failures come back
 * through a slot per thread or through the ring.
 */
#include "store/sqlite/sqlite_period_loans.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "run/balance_index.h"
#include "store/loan_columns.h"
#include "store/loan_rows.h"
#include "store/sqlite/sqlite_failure.h"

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
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                         nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
      if (mapped) sqlite3_exec(db, "PRAGMA mmap_size = 68719476736", nullptr, nullptr, nullptr);
    }
  }
  // A failed open can still leave a handle to close, and closing null does nothing. Statements are
  // declared after the connection, so they are finalized first.
  ~ReadConnection() { sqlite3_close_v2(db); }
  ReadConnection(const ReadConnection&) = delete;
  ReadConnection& operator=(const ReadConnection&) = delete;
  Failure failure(const std::string& store, int code) const {
    return SqliteFailure(db, code, store, "reading the loans");
  }
};

}  // namespace

std::string LoanRangeQuery() {
  return "SELECT position, " + LoanColumnList() +
         " FROM loan WHERE period_id = ?1 AND position >= ?2 AND position < ?3 ORDER BY position";
}

// Positions must run without a gap from `from` to `to`. For [4096, 8192), if 5000 is missing, row
// 5001 arrives while 5000 is expected and the read fails naming 5000.
bool ReadLoanRange(SqliteStatement& st, const std::string& store, std::int64_t period_id, std::size_t from,
                   std::size_t to, scenario::LoanImage* out, Failure& failure) {
  // A statement that has been stepped refuses new bindings until it is reset, also when the last
  // range ended early.
  st.Reset();
  st.Bind(1, period_id);
  st.Bind(2, static_cast<std::int64_t>(from));
  st.Bind(3, static_cast<std::int64_t>(to));
  std::size_t expected = from;
  std::string bad;
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    // This equality, with the query's upper bound, also keeps the writes to `out` inside the
    // range.
    if (st.Int(0) != static_cast<std::int64_t>(expected)) {
      failure = BadLoan(store, expected, "position");
      return false;
    }
    scenario::LoanImage& loan = out[expected - from];
    loan = scenario::LoanImage{};
    if (!DecodeLoan(SqliteRow(st.get()), 1, loan, bad)) {
      failure = BadLoan(store, expected, bad);
      return false;
    }
    ++expected;
  }
  if (rc != SQLITE_DONE) {
    failure = SqliteFailure(sqlite3_db_handle(st.get()), rc, store, "reading the loans");
    return false;
  }
  // A gap at the end brings no row to compare, so it shows only here.
  if (expected != to) {
    failure = BadLoan(store, expected, "position");
    return false;
  }
  return true;
}

bool SqlitePeriodLoans::ReadAll(const std::string& path, const std::string& store, std::int64_t period_id,
                                std::size_t loans, unsigned readers, scenario::LoanArray& out,
                                Failure& failure) {
  // One piece of blank loans; each reader decodes straight into its
  // ranges of them.
  constexpr std::size_t kRange = 4096;
  out.MakeBlank(loans);
  // Rounds up: 10000 loans make 3 ranges, the last being [8192, 10000).
  const std::size_t ranges = (loans + kRange - 1) / kRange;
  // Sized before the threads start, with one slot for each, so they need no lock; the slots are
  // read only after the joins.
  std::vector<Failure> failures(std::max(1u, readers));
  std::vector<std::thread> threads;
  for (unsigned r = 0; r < failures.size(); ++r) {
    threads.emplace_back([&, r] {
      ReadConnection connection(path, true);
      SqliteStatement st;
      if (connection.rc == SQLITE_OK) st = SqliteStatement(connection.db, LoanRangeQuery());
      if (connection.rc != SQLITE_OK || st.prepared() != SQLITE_OK) {
        failures[r] = connection.failure(store, connection.rc != SQLITE_OK ? connection.rc : st.prepared());
        return;
      }
      for (std::size_t k = r; k < ranges; k += failures.size()) {
        const std::size_t from = k * kRange;
        const std::size_t to = std::min(loans, from + kRange);
        if (!ReadLoanRange(st, store, period_id, from, to, &out[from], failures[r])) return;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The lowest-numbered failed reader is reported, not the earliest failure; an empty message
  // stands for success.
  for (const Failure& f : failures) {
    if (!f.message.empty()) {
      failure = f;
      return false;
    }
  }
  return true;
}

// With 3 batches held and 2 readers the ring gets 3 + 2 * 2 = 7. The threads start in the body,
// once the members they read are set.
SqlitePeriodLoans::SqlitePeriodLoans(std::string path, std::string store, std::int64_t period_id,
                                     const Shape& shape, std::optional<LoanCheck> check)
    // Room for what the run holds and for each reader to be a batch ahead.
    : RingPeriodLoans(shape.loans, shape.batch_loans,
                      shape.held + 2 * std::size_t{std::max(1u, shape.readers)}, std::move(check)),
      path_(std::move(path)),
      store_(std::move(store)),
      period_id_(period_id),
      readers_count_(std::max(1u, shape.readers)) {
  for (unsigned r = 0; r < readers_count_; ++r) readers_.emplace_back(&SqlitePeriodLoans::Read, this, r);
}

// The ring is stopped before the joins, which could otherwise wait on readers still filling it.
// Both must happen here, while the members the threads use still exist.
SqlitePeriodLoans::~SqlitePeriodLoans() {
  ring_.Stop();
  for (std::thread& t : readers_) t.join();
}

// A failure to open is kept until the reader has its first batch and is then handed to the ring,
// the same path as a failed read. The reader ends after either, or when Fill gives null.
void SqlitePeriodLoans::Read(unsigned reader) {
  ReadConnection connection(path_);
  SqliteStatement st;
  if (connection.rc == SQLITE_OK) st = SqliteStatement(connection.db, LoanRangeQuery());
  const bool opened = connection.rc == SQLITE_OK && st.prepared() == SQLITE_OK;
  for (std::size_t b = reader; b < ring_.batches(); b += readers_count_) {
    scenario::LoanImage* loans = ring_.Fill(b);
    if (loans == nullptr) return;
    Failure failure;
    if (!opened)
      failure = connection.failure(store_, connection.rc != SQLITE_OK ? connection.rc : st.prepared());
    const bool ok = opened && ReadLoanRange(st, store_, period_id_, ring_.first(b),
                                            ring_.first(b) + ring_.size(b), loans, failure);
    ring_.Filled(b, ok ? nullptr : &failure);
    if (!ok) return;
  }
}

// Opens a connection of its own, since the readers' connections belong to their threads. On
// failure `balances` may already hold some rows.
bool SqlitePeriodLoans::ReadBalances(std::unordered_map<std::string, double>& balances, Failure& failure) {
  ReadConnection connection(path_);
  SqliteStatement st;
  if (connection.rc == SQLITE_OK) {
    st = SqliteStatement(connection.db,
                         "SELECT cpto_k, prestamo, balance FROM loan WHERE period_id = ?1 ORDER BY position");
  }
  int rc = connection.rc != SQLITE_OK ? connection.rc : st.prepared();
  if (rc == SQLITE_OK) {
    st.Bind(1, period_id_);
    // emplace keeps the first entry of a key, so with rows in position order the lowest position
    // wins among duplicates.
    while ((rc = st.Step()) == SQLITE_ROW)
      balances.emplace(run::BalanceKey(st.Text(0), st.Text(1)), st.Real(2));
  }
  // `rc` carries the first code that went wrong, from the open, the preparation or a step; only a
  // finished loop leaves SQLITE_DONE.
  if (rc != SQLITE_DONE) failure = connection.failure(store_, rc);
  return rc == SQLITE_DONE;
}

}  // namespace dorva::store
