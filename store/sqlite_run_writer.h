// sqlite_run_writer.h: writes a run's rows, trace lines, write-backs and
// call facts into a SQLite store on a thread of its own, so that the
// statements run beside the calls. The settlement fills blocks on the
// thread that hands the run on and passes each full set to the writer,
// which owns the connection until Finish; at most two sets wait, which
// bounds the memory. The first failed step stops the writer.
#ifndef DORVA_STORE_SQLITE_RUN_WRITER_H_
#define DORVA_STORE_SQLITE_RUN_WRITER_H_

#include <sqlite3.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "store/sqlite_rows.h"

namespace dorva::store {

class SqliteRunWriter {
 public:
  enum Table { kRows, kTrace, kWriteBacks, kFacts, kTables };

  explicit SqliteRunWriter(sqlite3* db);
  ~SqliteRunWriter();  // stops the writer; what it has not written is dropped
  SqliteRunWriter(const SqliteRunWriter&) = delete;
  SqliteRunWriter& operator=(const SqliteRunWriter&) = delete;

  // SQLITE_OK when every statement was prepared.
  int prepared() const { return prepared_; }

  // The block being filled for `t`, on the filling thread.
  SqliteRows& rows(Table t) { return filling_->tables[t]; }
  // After each loan: hands the blocks on once they are large enough.
  // False once the writer has failed.
  bool Loaned();
  // Writes what is left and waits for the writer; the connection is the
  // caller's again. SQLITE_DONE, or the failed step's code with `doing`
  // naming what it wrote.
  int Finish(std::string& doing);

 private:
  struct Set {
    std::array<SqliteRows, kTables> tables;
    std::size_t bytes() const;
  };
  void HandOn();
  void Work();

  int prepared_ = SQLITE_OK;
  std::array<std::unique_ptr<SqliteInserter>, kTables> inserters_;
  std::unique_ptr<Set> filling_;
  std::mutex m_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Set>> queue_;  // full sets, in order
  std::unique_ptr<Set> spare_;              // a written set, for reuse
  bool done_ = false;                       // no set comes any more
  int rc_ = SQLITE_DONE;
  Table failed_ = kRows;
  std::thread thread_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_SQLITE_RUN_WRITER_H_
