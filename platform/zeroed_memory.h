// zeroed_memory.h: a large piece of memory taken straight from the system,
// every byte zero, in large pages where the system has them, so that
// filling it costs few page faults and giving it back is quick. Each page
// is made when it is first written, by the thread that writes it. Used by
// the scenario's loan array; any thread.
#ifndef DORVA_PLATFORM_ZEROED_MEMORY_H_
#define DORVA_PLATFORM_ZEROED_MEMORY_H_

#include <cstddef>

namespace dorva::platform {

class ZeroedMemory {
 public:
  ZeroedMemory() = default;
  // `bytes` of zeroed memory; throws std::bad_alloc when it cannot be had.
  explicit ZeroedMemory(std::size_t bytes);
  ~ZeroedMemory();
  ZeroedMemory(ZeroedMemory&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  ZeroedMemory& operator=(ZeroedMemory&& other) noexcept {
    ZeroedMemory gone(static_cast<ZeroedMemory&&>(*this));
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
    return *this;
  }
  ZeroedMemory(const ZeroedMemory&) = delete;
  ZeroedMemory& operator=(const ZeroedMemory&) = delete;

  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_ZEROED_MEMORY_H_
