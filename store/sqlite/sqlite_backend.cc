#include "store/sqlite/sqlite_backend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "platform/temp_file.h"
#include "store/loan_rows.h"
#include "store/sqlite/sqlite_failure.h"
#include "store/sqlite/sqlite_inserter.h"
#include "store/sqlite/sqlite_period_loans.h"
#include "store/sqlite/sqlite_statement.h"
#include "store/store_target.h"

namespace dorva::store {
namespace {

// How long a command waits for another one that holds the store for
// writing before it gives up.
constexpr int kBusyTimeoutMs = 30000;

std::atomic<WaitNotice> wait_notice{nullptr};

// Loans a reader of a whole period reads at a time, and threads that read
// a period at most.
constexpr std::size_t kReaderLoans = 2048;
constexpr std::size_t kMaxReaders = 16;

// A set of a run's or an import's blocks goes to the writer at this size.
constexpr std::size_t kSetBytes = 1 << 20;

// A statement's text with PostgreSQL's parameters ($1) in SQLite's (?1).
std::string Parameters(std::string_view sql) {
  std::string out(sql);
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
  }
  return out;
}

// Threads that read `loans` loans.
unsigned Readers(std::size_t loans, std::size_t batch_loans) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::clamp<std::size_t>(loans / batch_loans, 1, std::min<std::size_t>(cores, kMaxReaders)));
}

class SqliteSink final : public TableSink {
 public:
  SqliteSink(sqlite3* db, std::string store, std::span<const TableSpec> tables)
      : db_(db), store_(std::move(store)) {
    for (const TableSpec& t : tables) {
      inserters_.push_back(std::make_unique<SqliteInserter>(db, t.target, t.columns));
      doing_.emplace_back(t.doing);
    }
  }
  // The table that could not be prepared, if any.
  bool Prepared(Failure& failure) const {
    for (std::size_t t = 0; t < inserters_.size(); ++t) {
      if (inserters_[t]->prepared() != SQLITE_OK) {
        failure = SqliteFailure(db_, inserters_[t]->prepared(), store_, doing_[t]);
        return false;
      }
    }
    return true;
  }
  bool Write(std::size_t t, const TableRows& rows, Failure& failure) override {
    const int rc = inserters_[t]->Write(rows);
    if (rc == SQLITE_DONE) return true;
    failure = SqliteFailure(db_, rc, store_, doing_[t]);
    return false;
  }
  std::size_t set_bytes() const override { return kSetBytes; }

 private:
  sqlite3* db_;
  std::string store_;
  std::vector<std::unique_ptr<SqliteInserter>> inserters_;
  std::vector<std::string> doing_;
};

class SqliteBackend final : public SqlBackend {
 public:
  explicit SqliteBackend(std::string path) : path_(std::move(path)) {}
  // A store made apart and not put in place goes with it.
  ~SqliteBackend() override { sqlite3_close_v2(db_); }

  // Connects to `file`, the store's own or, for a new store, the
  // temporary one made beside it.
  bool Connect(const std::string& file, bool create, Failure& failure);
  // Makes the temporary file of a new store beside its place and connects
  // to it.
  bool ConnectApart(Failure& failure);

  const SqlDialect& dialect() const override { return kSqliteDialect; }

  bool Accepted(int version, Failure& failure) override {
    // A new store's pages are of 64 KiB: a run appends millions of small
    // rows, and larger pages spare SQLite a third of its work on them
    // (fewer pages to balance, to put in the journal and to copy back at
    // the checkpoint). Only possible before the database is first written.
    if (version == 0 && !Exec("PRAGMA page_size = 65536", "sizing the pages", failure)) return false;
    // A store made apart keeps a rollback journal until it is in place.
    return apart_.active() || WalOn(failure);
  }

  bool BeginWrite(bool /*run*/, Failure& failure) override {
    // BEGIN IMMEDIATE takes the database's write lock, waiting for another
    // command for the busy timeout.
    return Exec("BEGIN IMMEDIATE", "starting a transaction", failure);
  }
  bool BeginRead(Failure& failure) override { return Exec("BEGIN", "starting a read", failure); }
  bool Commit(Failure& failure) override {
    if (Exec("COMMIT", "committing", failure)) return true;
    Rollback();
    return false;
  }
  void Rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

  bool Script(const std::string& sql, const std::string& doing, Failure& failure) override {
    return Exec(sql, doing, failure);
  }

  bool Query(std::string_view sql, std::span<const SqlValue> values, const std::string& doing,
             Failure& failure, const OnRow& on_row) override {
    SqliteStatement st(db_, Parameters(sql));
    if (st.prepared() != SQLITE_OK) return Fail(st.prepared(), doing, failure);
    for (std::size_t k = 0; k < values.size(); ++k) {
      const int p = static_cast<int>(k) + 1;
      const SqlValue& v = values[k];
      switch (v.kind) {
        case TableRows::Kind::kNull:
          st.BindNull(p);
          break;
        case TableRows::Kind::kInt:
          st.Bind(p, v.i);
          break;
        case TableRows::Kind::kReal:
          st.Bind(p, v.d);
          break;
        case TableRows::Kind::kText:
        case TableRows::Kind::kBlob:
          st.Bind(p, v.t);
          break;
      }
    }
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
      if (on_row && !on_row(SqliteRow(st.get()))) return true;
    }
    return rc == SQLITE_DONE || Fail(rc, doing, failure);
  }

  std::unique_ptr<TableSink> OpenTables(std::span<const TableSpec> tables, Failure& failure) override {
    auto sink = std::make_unique<SqliteSink>(db_, path_, tables);
    if (!sink->Prepared(failure)) return nullptr;
    return sink;
  }

  bool ReadLoans(std::int64_t period_id, std::size_t loans, bool committed, scenario::LoanArray& out,
                 Failure& failure) override {
    // A committed period: on reader threads through connections of their
    // own; else (a period this transaction added) on the store's.
    if (committed) {
      return SqlitePeriodLoans::ReadAll(path_, path_, period_id, loans, Readers(loans, kReaderLoans), out,
                                        failure);
    }
    SqliteStatement st(db_, LoanRangeQuery());
    if (st.prepared() != SQLITE_OK) return Fail(st.prepared(), "reading the loans", failure);
    out.MakeBlank(loans);
    return ReadLoanRange(st, path_, period_id, 0, loans, loans == 0 ? nullptr : &out[0], failure);
  }

  std::unique_ptr<PeriodLoans> StreamLoans(std::int64_t period_id, std::size_t loans, std::size_t batch_loans,
                                           std::size_t held, LoanCheck check, Failure& /*failure*/) override {
    const SqlitePeriodLoans::Shape shape{loans, batch_loans, held, Readers(loans, batch_loans)};
    return std::make_unique<SqlitePeriodLoans>(path_, path_, period_id, shape, std::move(check));
  }

  bool Backup(const std::string& path, Failure& failure) override;

  bool PutInPlace(bool& taken, Failure& failure) override;

  bool Exec(const std::string& sql, const std::string& doing, Failure& failure) {
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || Fail(rc, doing, failure);
  }
  bool Fail(int rc, const std::string& doing, Failure& failure) {
    failure = SqliteFailure(db_, rc, path_, doing);
    return false;
  }

 private:
  bool WalOn(Failure& failure) {
    SqliteStatement wal(db_, "PRAGMA journal_mode = WAL");
    if (wal.prepared() != SQLITE_OK || wal.Step() != SQLITE_ROW)
      return Fail(sqlite3_errcode(db_), "turning WAL on", failure);
    return true;
  }
  // SQLite's busy wait of kBusyTimeoutMs, the command told when it begins.
  static int Busy(void* backend, int tries) {
    auto& self = *static_cast<SqliteBackend*>(backend);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0) {
      self.busy_since_ = now;
      if (const WaitNotice notice = wait_notice.load(); notice != nullptr)
        notice(self.path_, kBusyTimeoutMs / 1000);
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - self.busy_since_).count();
    if (waited >= kBusyTimeoutMs) return 0;
    // 1, 2, 4 ... ms, then every 100 ms.
    const long long pause = tries < 7 ? 1 << tries : 100;
    sqlite3_sleep(static_cast<int>(std::min<long long>(pause, kBusyTimeoutMs - waited)));
    return 1;
  }

  std::string path_;          // the store's, as messages name it
  platform::TempFile apart_;  // a new store's file until it is in place
  sqlite3* db_ = nullptr;
  std::chrono::steady_clock::time_point busy_since_;
};

bool SqliteBackend::Connect(const std::string& file, bool create, Failure& failure) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW |
                    SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) return Fail(rc, "opening", failure);
  sqlite3_busy_handler(db_, &SqliteBackend::Busy, this);
  sqlite3_extended_result_codes(db_, 1);
  // A test of a full database bounds its pages; nothing else sets this.
  if (const char* pages = std::getenv("DORVA_SQLITE_MAX_PAGES"); pages != nullptr) {
    if (!Exec("PRAGMA max_page_count = " + std::to_string(std::strtol(pages, nullptr, 10)),
              "opening the store", failure))
      return false;
  }
  // A run's rows are many: 64 MiB of pages before any is written ahead of
  // the commit. A store made apart is synced whole at its commit, before
  // it is put in place.
  return Exec("PRAGMA foreign_keys = ON", "opening the store", failure) &&
         Exec("PRAGMA cache_size = -65536", "opening the store", failure) &&
         Exec(apart_.active() ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL",
              "opening the store", failure);
}

bool SqliteBackend::Backup(const std::string& path, Failure& failure) {
  // Into a temporary file beside the copy's place, page by page through
  // SQLite's online backup (which starts again when another connection
  // writes meanwhile, so that the copy is of one moment), then put in
  // place, never over a file that is there.
  platform::TempFile copy_file;
  if (const int e = copy_file.Create(path, platform::TempFile::kNamed); e != 0) {
    failure = {FailureKind::kRefused, path + ": making the copy: " + std::strerror(e)};
    return false;
  }
  sqlite3* copy = nullptr;
  int rc = sqlite3_open_v2(copy_file.path().c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE,
                           nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_, "main");
    if (backup == nullptr) {
      rc = sqlite3_errcode(copy);
    } else {
      while ((rc = sqlite3_backup_step(backup, 1024)) == SQLITE_OK || rc == SQLITE_BUSY ||
             rc == SQLITE_LOCKED)
        sqlite3_sleep(rc == SQLITE_OK ? 0 : 10);
      const int finished = sqlite3_backup_finish(backup);
      if (rc == SQLITE_DONE) rc = finished;
    }
  }
  // The copy in WAL mode as the store is; closing it leaves it whole in
  // its file.
  if (rc == SQLITE_OK) rc = sqlite3_exec(copy, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    failure = SqliteFailure(copy, rc, path, "copying " + path_);
    sqlite3_close_v2(copy);
    return false;
  }
  sqlite3_close_v2(copy);
  if (const int e = copy_file.PlaceNew(); e != 0) {
    failure = {e == EEXIST ? FailureKind::kRefused : FailureKind::kFailed,
               path + ": putting the copy in place: " + std::strerror(e)};
    return false;
  }
  return true;
}

bool SqliteBackend::ConnectApart(Failure& failure) {
  if (const int e = apart_.Create(path_, platform::TempFile::kNamed); e != 0) {
    failure = {FailureKind::kRefused, path_ + ": creating the store: " + std::strerror(e)};
    return false;
  }
  // The permissions SQLite gives a database it creates.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(apart_.fd(), 0644 & ~mask);
  return Connect(apart_.path(), false, failure);
}

bool SqliteBackend::PutInPlace(bool& taken, Failure& failure) {
  taken = false;
  if (!apart_.active()) return true;
  // The committed store is whole in its file: the journal is gone.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  // For tests of two commands creating one store at once only; nothing
  // else sets it: holds this one here until the file `<hold>.go` exists,
  // once `<hold>.held` says it is here.
  if (const char* hold = std::getenv("DORVA_TEST_HOLD_BEFORE_PLACING"); hold != nullptr) {
    std::FILE* held = std::fopen((std::string(hold) + ".held").c_str(), "w");
    if (held != nullptr) std::fclose(held);
    for (int i = 0; i < 6000 && !std::filesystem::exists(std::string(hold) + ".go"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (const int e = apart_.PlaceNew(); e != 0) {
    apart_.Discard();
    if (e != EEXIST) {
      failure = {FailureKind::kFailed, path_ + ": putting the new store in place: " + std::strerror(e)};
      return false;
    }
    taken = true;
  } else {
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    if (const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  return Connect(path_, false, failure) && WalOn(failure);
}

}  // namespace

std::unique_ptr<SqlBackend> OpenSqliteBackend(const std::string& path, OpenMode mode, Failure& failure) {
  // SQLite's count of the memory in use takes a lock of the whole process
  // at every allocation, which the threads that read a period would queue
  // for; nothing here reads the count. Only possible before SQLite is first
  // used, hence here and once.
  static const int no_count = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)no_count;
  std::string why;
  bool apart = false;
  switch (ProbeSqliteFile(path, why)) {
    case SqliteFile::kDatabase:
      break;
    case SqliteFile::kMissing:
      if (mode != OpenMode::kCreate) {
        failure = {FailureKind::kRefused, path + ": no such store"};
        return nullptr;
      }
      apart = true;
      break;
    case SqliteFile::kEmpty:
      if (mode != OpenMode::kCreate) {
        failure = {FailureKind::kDamaged, path + ": not a dorva store: the file is empty"};
        return nullptr;
      }
      break;
    case SqliteFile::kNotDatabase:
      failure = {FailureKind::kDamaged,
                 path +
                     ": not a SQLite database (a STORE that is not a .json scenario or a "
                     "postgresql:// URI is a SQLite file)"};
      return nullptr;
    case SqliteFile::kUnreadable:
      failure = {FailureKind::kRefused, path + ": " + why};
      return nullptr;
  }
  auto backend = std::make_unique<SqliteBackend>(path);
  if (!(apart ? backend->ConnectApart(failure) : backend->Connect(path, mode == OpenMode::kCreate, failure)))
    return nullptr;
  return backend;
}

void SetWaitNotice(WaitNotice notice) { wait_notice.store(notice); }

}  // namespace dorva::store
