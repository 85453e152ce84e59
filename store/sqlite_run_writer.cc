/*
 * Passes filled sets of rows from the filling thread to one writer thread, which inserts them
 * table by table over the connection it was given. A mutex guards the queue, the spare set and the
 * outcome, and one condition variable wakes both sides: the filler when there is room, the writer
 * when a set or the end has come. The set being filled needs no lock, as it changes hands only
 * through the queue.
 */
#include "store/sqlite_run_writer.h"

#include <pthread.h>

namespace dorva::store {
namespace {

// A set goes to the writer once its blocks hold this many bytes.
constexpr std::size_t kSetBytes = 1 << 20;
// Sets waiting for the writer at most.
constexpr std::size_t kWaiting = 2;

struct TableSql {
  const char* target;
  int columns;
  const char* doing;
};
// Indexed by SqliteRunWriter::Table, so the entries keep the enum's order. Each column list also
// fixes the order in which values go into that table's block.
constexpr TableSql kSql[SqliteRunWriter::kTables] = {
    {"result_row (run_id, position, loan_position, concept, amount)", 5, "recording the rows"},
    {"trace_line (run_id, position, loan_position, text)", 4, "recording the trace"},
    {"write_back (run_id, loan_position, field, before, after)", 5, "recording the write-backs"},
    {"call_fact (run_id, loan_position, interest, installment, capital, insurance, fch_fnl_int, due, "
     "interest_method, interest_generated, installment_bounded, capital_concept, insurance_outcome, "
     "write_backs)",
     14, "recording the call facts"},
};

}  // namespace

std::size_t SqliteRunWriter::Set::bytes() const {
  std::size_t n = 0;
  for (const SqliteRows& t : tables) n += t.bytes();
  return n;
}

SqliteRunWriter::SqliteRunWriter(sqlite3* db) : filling_(std::make_unique<Set>()) {
  for (int t = 0; t < kTables; ++t) {
    inserters_[t] = std::make_unique<SqliteInserter>(db, kSql[t].target, kSql[t].columns);
    if (prepared_ == SQLITE_OK) prepared_ = inserters_[t]->prepared();
  }
  if (prepared_ == SQLITE_OK) thread_ = std::thread(&SqliteRunWriter::Work, this);
}

SqliteRunWriter::~SqliteRunWriter() {
  {
    const std::lock_guard lock(m_);
    done_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SqliteRunWriter::HandOn() {
  std::unique_lock lock(m_);
  // A failed writer takes no more sets, so the wait must end on rc_ too, or the filling thread
  // would block for good.
  changed_.wait(lock, [this] { return queue_.size() < kWaiting || rc_ != SQLITE_DONE; });
  queue_.push_back(std::move(filling_));
  filling_ = spare_ ? std::move(spare_) : std::make_unique<Set>();
  lock.unlock();
  changed_.notify_all();
}

bool SqliteRunWriter::Loaned() {
  if (filling_->bytes() >= kSetBytes) HandOn();
  const std::lock_guard lock(m_);
  return rc_ == SQLITE_DONE;
}

int SqliteRunWriter::Finish(std::string& doing) {
  if (thread_.joinable()) {
    HandOn();
    {
      std::unique_lock lock(m_);
      done_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }
  if (prepared_ != SQLITE_OK) {
    doing = "recording the run";
    return prepared_;
  }
  doing = kSql[failed_].doing;
  return rc_;
}

void SqliteRunWriter::Work() {
  pthread_setname_np(pthread_self(), "dorva-writer");
  std::unique_lock lock(m_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || done_; });
    // done_ alone does not end the loop: sets still queued at Finish are written first, while the
    // destructor empties the queue to drop them.
    if (queue_.empty()) return;
    std::unique_ptr<Set> set = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    changed_.notify_all();
    int rc = SQLITE_DONE;
    int t = 0;
    for (; t < kTables && rc == SQLITE_DONE; ++t) {
      if (!set->tables[t].empty()) rc = inserters_[t]->Write(set->tables[t]);
    }
    for (SqliteRows& rows : set->tables) rows.Clear();
    lock.lock();
    spare_ = std::move(set);
    if (rc != SQLITE_DONE) {
      rc_ = rc;
      // The loop steps t once more after the failing table: when trace_line (1) fails, t is 2 and
      // failed_ becomes 1.
      failed_ = static_cast<Table>(t - 1);
      queue_.clear();
      changed_.notify_all();
      return;
    }
  }
}

}  // namespace dorva::store
