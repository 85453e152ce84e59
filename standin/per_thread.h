// per_thread.h: one object of type T for each thread that asks, made on the
// thread's first use and owned by the process, not by the thread. Any
// thread, each for its own; a thread frees its object with Release().
//
// The thread keeps only a plain pointer. A thread-local object with a
// destructor would be destroyed at thread exit, and under the 32-bit mingw
// runtime the emulated thread-local storage is freed before those
// destructors run, which then free memory through freed storage.
#ifndef DORVA_STANDIN_PER_THREAD_H_
#define DORVA_STANDIN_PER_THREAD_H_

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace dorva::standin {

template <typename T>
class PerThread {
 public:
  // The calling thread's object, made value-initialised on its first use.
  static T& Mine() {
    T* mine = Slot();
    return mine != nullptr ? *mine : MakeMine();
  }

  // The calling thread's object, or null before its first use.
  static T* MineIfAny() { return Slot(); }

  // Frees the calling thread's object, if it has one; the thread's next
  // Mine() makes a new one.
  static void Release() {
    T*& mine = Slot();
    if (mine == nullptr) return;
    std::unique_ptr<T> freed;
    {
      Kept& kept = TheKept();
      const std::lock_guard lock(kept.m);
      for (std::unique_ptr<T>& object : kept.objects) {
        if (object.get() != mine) continue;
        freed = std::move(object);
        object = std::move(kept.objects.back());
        kept.objects.pop_back();
        break;
      }
    }
    mine = nullptr;
  }

 private:
  struct Kept {
    std::mutex m;
    std::vector<std::unique_ptr<T>> objects;
  };

  static T*& Slot() {
    thread_local T* mine = nullptr;
    return mine;
  }

  static Kept& TheKept() {
    static Kept kept;
    return kept;
  }

  // Apart from Mine(), so that the look-up of an object made stays small.
  [[gnu::noinline]] static T& MakeMine() {
    T*& mine = Slot();
    mine = Keep(std::make_unique<T>());
    return *mine;
  }

  static T* Keep(std::unique_ptr<T> object) {
    Kept& kept = TheKept();
    const std::lock_guard lock(kept.m);
    kept.objects.push_back(std::move(object));
    return kept.objects.back().get();
  }
};

}  // namespace dorva::standin

#endif  // DORVA_STANDIN_PER_THREAD_H_
