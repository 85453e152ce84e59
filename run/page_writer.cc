#include "run/page_writer.h"

#include <string_view>
#include <utility>

namespace dorva::run {
namespace {

// The texts waiting when the writer is woken.
constexpr std::size_t kWakeFor = 16;
// The bytes written between two starts of their writing out.
constexpr std::size_t kWriteOutEvery = std::size_t{8} << 20;

}  // namespace

PageWriter::PageWriter(platform::OutputFile& file) : file_(file), thread_([this] { Serve(); }) {}

PageWriter::~PageWriter() { Finish(); }

void PageWriter::Hand(std::string_view before, std::string& text) {
  std::string room;
  {
    const std::lock_guard lock(m_);
    queue_.push_back({std::string(before), std::move(text)});
    if (!spare_.empty()) {
      room = std::move(spare_.back());
      spare_.pop_back();
    }
    // The writer woken for a few texts at a time, not for each.
    if (queue_.size() == kWakeFor) handed_.notify_one();
  }
  text = std::move(room);
}

void PageWriter::Finish() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(m_);
    done_ = true;
    handed_.notify_one();
  }
  thread_.join();
}

void PageWriter::Serve() {
  std::unique_lock lock(m_);
  for (;;) {
    handed_.wait(lock, [this] { return done_ || queue_.size() >= kWakeFor; });
    while (!queue_.empty()) {
      Text next = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      file_.Write(next.before);
      file_.Write(next.text);
      // The page's data put on disk as it comes, not all as it is put in
      // place.
      written_ += next.before.size() + next.text.size();
      if (written_ - started_ >= kWriteOutEvery) {
        file_.StartWriteOut();
        started_ = written_;
      }
      next.text.clear();
      lock.lock();
      // A few kept for their room; the rest freed.
      if (spare_.size() < 2 * kWakeFor) spare_.push_back(std::move(next.text));
    }
    if (done_) return;
  }
}

}  // namespace dorva::run
