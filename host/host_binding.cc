#include "host/host_binding.h"

#include <atomic>

namespace dorva::host {
namespace {

dorva_host stored;
std::atomic<const dorva_host*> current{nullptr};

bool Complete(const dorva_host& h) {
  return h.version == DORVA_HOST_VERSION && h.thread_records && h.clear_record && h.get_by_key &&
         h.add_record && h.queue_buffer && h.add_row && h.varcptgen && h.o_sldmsp;
}

}  // namespace

bool SetBinding(const dorva_host* binding) {
  if (binding == nullptr || !Complete(*binding)) return false;
  current.store(nullptr, std::memory_order_release);
  stored = *binding;
  current.store(&stored, std::memory_order_release);
  return true;
}

void ClearBinding() { current.store(nullptr, std::memory_order_release); }

const dorva_host* Binding() { return current.load(std::memory_order_acquire); }

}  // namespace dorva::host
