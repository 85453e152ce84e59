/*
 * Moves sets of rows from the filling thread to the sink. HandOn queues the set being filled; with
 * a Prepare, PrepareSets takes it from queue_, works on it and passes it to prepared_; Work writes
 * it and leaves it in spare_ for the next HandOn. The queues, the spare set and the flags are
 * shared under m_, and the one condition variable changed_ announces every change to them. Finish
 * drains the queues and ends the sink's work, while the destructor drops what is waiting.
 */
#include "store/table_writer.h"

#include <pthread.h>

namespace dorva::store {
namespace {

// Sets waiting for the writer at most.
constexpr std::size_t kWaiting = 2;

}  // namespace

// The extra tables count too, so rows that only `prepare` reads also bring the set nearer its
// limit.
std::size_t TableWriter::Set::bytes() const {
  std::size_t n = 0;
  for (const TableRows& t : tables) n += t.bytes();
  return n;
}

TableWriter::TableWriter(std::unique_ptr<TableSink> sink, std::size_t tables, std::size_t extra,
                         Prepare prepare)
    : sink_(std::move(sink)),
      tables_(tables),
      extra_(extra),
      prepare_(std::move(prepare)),
      set_bytes_(sink_->set_bytes()),
      filling_(std::make_unique<Set>(Set{std::vector<TableRows>(tables + extra)})),
      preparer_(prepare_ ? std::thread(&TableWriter::PrepareSets, this) : std::thread()),
      thread_(&TableWriter::Work, this) {}

TableWriter::~TableWriter() {
  {
    const std::lock_guard lock(m_);
    done_ = true;
    failed_ = true;  // nothing more is written
    queue_.clear();
    prepared_.clear();
  }
  changed_.notify_all();
  if (preparer_.joinable()) preparer_.join();
  if (thread_.joinable()) thread_.join();
}

void TableWriter::HandOn() {
  std::unique_lock lock(m_);
  // A failure must end this wait as well: no thread takes sets from the queue after it, so room
  // would never come.
  changed_.wait(lock, [this] { return queue_.size() < kWaiting || failed_; });
  queue_.push_back(std::move(filling_));
  filling_ =
      spare_ ? std::move(spare_) : std::make_unique<Set>(Set{std::vector<TableRows>(tables_ + extra_)});
  lock.unlock();
  changed_.notify_all();
}

bool TableWriter::Filled() {
  if (filling_->bytes() >= set_bytes_) HandOn();
  const std::lock_guard lock(m_);
  return !failed_;
}

bool TableWriter::Finish(Failure& failure) {
  // A second Finish finds the thread joined and only repeats the result.
  if (thread_.joinable()) {
    HandOn();
    {
      const std::lock_guard lock(m_);
      done_ = true;
      // Set under the same lock as done_, or Work could see the end of the sets and return without
      // finishing the sink.
      finishing_ = true;
    }
    changed_.notify_all();
    if (preparer_.joinable()) preparer_.join();
    thread_.join();
  }
  if (failed_) failure = failure_;
  return !failed_;
}

void TableWriter::FailWith(Failure failure) {
  failed_ = true;
  failure_ = std::move(failure);
  queue_.clear();
  prepared_.clear();
  changed_.notify_all();
}

void TableWriter::PrepareSets() {
  pthread_setname_np(pthread_self(), "dorva-prepare");
  std::unique_lock lock(m_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || done_ || failed_; });
    if (failed_) return;
    // done_ alone does not end the loop; sets queued before it are still prepared first.
    if (queue_.empty()) {
      all_prepared_ = true;
      changed_.notify_all();
      return;
    }
    std::unique_ptr<Set> set = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    changed_.notify_all();
    // Run without the lock, so that filling and writing go on meanwhile.
    prepare_(set->tables);
    lock.lock();
    changed_.wait(lock, [this] { return prepared_.size() < kWaiting || failed_; });
    if (failed_) return;
    prepared_.push_back(std::move(set));
    changed_.notify_all();
  }
}

void TableWriter::Work() {
  pthread_setname_np(pthread_self(), "dorva-writer");
  // The sets come prepared from the preparer's thread, or as filled.
  std::deque<std::unique_ptr<Set>>& sets = prepare_ ? prepared_ : queue_;
  // A reference, so that each wake-up reads the flag as it stands then.
  const bool& all_come = prepare_ ? all_prepared_ : done_;
  std::unique_lock lock(m_);
  for (;;) {
    changed_.wait(lock, [&] { return !sets.empty() || all_come || failed_; });
    if (failed_) return;
    if (sets.empty()) {
      if (!finishing_) return;
      lock.unlock();
      Failure failure;
      const bool finished = sink_->Finish(failure);
      lock.lock();
      if (!finished) FailWith(std::move(failure));
      return;
    }
    std::unique_ptr<Set> set = std::move(sets.front());
    sets.pop_front();
    lock.unlock();
    changed_.notify_all();
    Failure failure;
    bool ok = true;
    // Only the first tables_ blocks belong to the sink; the extra ones after them are never
    // written.
    for (std::size_t t = 0; t < tables_ && ok; ++t) {
      if (!set->tables[t].empty()) ok = sink_->Write(t, set->tables[t], failure);
    }
    // HandOn fills a spare set without clearing it, so it must be emptied before it is put there.
    for (TableRows& rows : set->tables) rows.Clear();
    lock.lock();
    spare_ = std::move(set);
    if (!ok) {
      FailWith(std::move(failure));
      return;
    }
  }
}

}  // namespace dorva::store
