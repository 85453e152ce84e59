// table_writer.h: writes rows in bulk into a store's tables on a thread of
// its own, so that the work of the database goes on beside the work that
// makes the rows (a run's calls, an import's loans). The caller fills one
// block a table on its thread and the writer hands each full set to the
// backend's TableSink, which owns the connection until Finish; a set's
// preparation, if any, goes on a third thread between them; at most two sets
// wait at each step, which bounds the memory. The first failed block stops
// it.
#ifndef DORVA_STORE_TABLE_WRITER_H_
#define DORVA_STORE_TABLE_WRITER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "store/sql_backend.h"
#include "store/table_rows.h"

namespace dorva::store {

class TableWriter {
 public:
  // What is done with each set before it is written, in the order of the
  // sets, on a thread of its own beside the one that fills the sets and
  // the one that writes them (a run's seal hashed, its trace compressed):
  // it may read and change every table of the set, the ones beyond the
  // sink's included.
  using Prepare = std::function<void(std::vector<TableRows>& tables)>;

  // Rows of `tables` tables, numbered in the order of the specs the sink
  // was opened with; `extra` tables more that only `prepare` reads.
  TableWriter(std::unique_ptr<TableSink> sink, std::size_t tables, std::size_t extra = 0,
              Prepare prepare = {});
  // Stops the writer; what it has not written is dropped, and the sink
  // abandons what it keeps open.
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // The block being filled for table `t`, on the filling thread.
  TableRows& rows(std::size_t t) { return filling_->tables[t]; }
  // After each whole item (a loan, a call): hands the blocks on once they
  // are large enough. False once the writer has failed.
  bool Filled();
  // Whether the next Filled hands the blocks on.
  bool full() const { return filling_->bytes() >= set_bytes_; }
  // Writes what is left and waits for the writer; the connection is the
  // caller's again. False with the first failure.
  bool Finish(Failure& failure);

 private:
  struct Set {
    std::vector<TableRows> tables;
    std::size_t bytes() const;
  };
  void HandOn();
  void Work();
  void PrepareSets();
  // Stops both threads with `failure`; under the lock.
  void FailWith(Failure failure);

  std::unique_ptr<TableSink> sink_;
  std::size_t tables_;
  std::size_t extra_;
  Prepare prepare_;
  std::size_t set_bytes_;
  std::unique_ptr<Set> filling_;
  std::mutex m_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Set>> queue_;     // full sets, in order
  std::deque<std::unique_ptr<Set>> prepared_;  // the same once prepared, for the writer
  std::unique_ptr<Set> spare_;                 // a written set, for reuse
  bool done_ = false;                          // no set comes any more
  bool all_prepared_ = false;                  // and every set is prepared
  bool finishing_ = false;                     // and the sink is to finish its work
  bool failed_ = false;
  Failure failure_;
  // Last: they start once the members above are made.
  std::thread preparer_;
  std::thread thread_;
};

}  // namespace dorva::store

#endif  // DORVA_STORE_TABLE_WRITER_H_
