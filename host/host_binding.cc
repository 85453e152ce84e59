#include "host/host_binding.h"

namespace dorva::host {
namespace {

dorva_host stored;

bool Complete(const dorva_host& h) {
  return h.version == DORVA_HOST_VERSION && h.thread_records && h.clear_record && h.get_by_key &&
         h.add_record && h.queue_buffer && h.add_row && h.varcptgen && h.o_sldmsp;
}

}  // namespace

std::atomic<const dorva_host*> detail::current_binding{nullptr};

bool SetBinding(const dorva_host* binding) {
  if (binding == nullptr || !Complete(*binding)) return false;
  detail::current_binding.store(nullptr, std::memory_order_release);
  stored = *binding;
  detail::current_binding.store(&stored, std::memory_order_release);
  return true;
}

void ClearBinding() { detail::current_binding.store(nullptr, std::memory_order_release); }

}  // namespace dorva::host
