#include "host/host_binding.h"

namespace dorva::host {
namespace {

Binding stored;
std::atomic<int> last_error{DORVA_OK};

int Refuse(int error) {
  last_error.store(error, std::memory_order_relaxed);
  return error;
}

// Every function the module calls is set (the members of either version;
// the facts callback is optional).
template <typename Host>
bool HasServices(const Host& h) {
  return h.thread_records && h.clear_record && h.get_by_key && h.add_record && h.add_row && h.varcptgen &&
         h.o_sldmsp;
}

int Install(const Binding& b) {
  detail::current_binding.store(nullptr, std::memory_order_release);
  stored = b;
  detail::current_binding.store(&stored, std::memory_order_release);
  last_error.store(DORVA_OK, std::memory_order_relaxed);
  return DORVA_OK;
}

}  // namespace

std::atomic<const Binding*> detail::current_binding{nullptr};

int SetBinding(const dorva_host* h) {
  if (h == nullptr) return Refuse(DORVA_ERR_NULL_HOST);
  if (h->version != DORVA_HOST_VERSION_1) return Refuse(DORVA_ERR_VERSION);
  if (!HasServices(*h)) return Refuse(DORVA_ERR_MISSING_FUNCTION);
  if (h->queue_buffer == nullptr) return Refuse(DORVA_ERR_MISSING_BUFFER);
  Binding b;
  b.version = DORVA_HOST_VERSION_1;
  b.v1 = *h;
  return Install(b);
}

int SetBinding(const dorva_host_v2* h) {
  if (h == nullptr) return Refuse(DORVA_ERR_NULL_HOST);
  // Only the version is read before it is known to be 2: a binding of
  // another version may be shorter.
  if (h->version != DORVA_HOST_VERSION_2) return Refuse(DORVA_ERR_VERSION);
  if (!HasServices(*h)) return Refuse(DORVA_ERR_MISSING_FUNCTION);
  Binding b;
  b.version = DORVA_HOST_VERSION_2;
  b.v2 = *h;
  return Install(b);
}

void ClearBinding() { detail::current_binding.store(nullptr, std::memory_order_release); }

int LastRegistrationError() { return last_error.load(std::memory_order_relaxed); }

}  // namespace dorva::host
