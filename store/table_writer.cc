#include "store/table_writer.h"

#include <pthread.h>

namespace dorva::store {
namespace {

// Sets waiting for the writer at most.
constexpr std::size_t kWaiting = 2;

}  // namespace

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
      thread_(&TableWriter::Work, this) {}

TableWriter::~TableWriter() {
  {
    const std::lock_guard lock(m_);
    done_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TableWriter::HandOn() {
  std::unique_lock lock(m_);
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
  if (thread_.joinable()) {
    HandOn();
    {
      const std::lock_guard lock(m_);
      done_ = true;
      finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (failed_) failure = failure_;
  return !failed_;
}

void TableWriter::Work() {
  pthread_setname_np(pthread_self(), "dorva-writer");
  std::unique_lock lock(m_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || done_; });
    if (queue_.empty()) {
      if (!finishing_) return;
      lock.unlock();
      Failure failure;
      const bool finished = sink_->Finish(failure);
      lock.lock();
      if (!finished) {
        failed_ = true;
        failure_ = std::move(failure);
      }
      return;
    }
    std::unique_ptr<Set> set = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    changed_.notify_all();
    Failure failure;
    bool ok = true;
    if (prepare_) prepare_(set->tables);
    for (std::size_t t = 0; t < tables_ && ok; ++t) {
      if (!set->tables[t].empty()) ok = sink_->Write(t, set->tables[t], failure);
    }
    for (TableRows& rows : set->tables) rows.Clear();
    lock.lock();
    spare_ = std::move(set);
    if (!ok) {
      failed_ = true;
      failure_ = std::move(failure);
      queue_.clear();
      changed_.notify_all();
      return;
    }
  }
}

}  // namespace dorva::store
