// The library's exported entry procedure and its host binding.
#include <optional>

#include "calc/call_facts.h"
#include "calc/loan_run.h"
#include "calc/run_driver.h"
#include "dorva/dorva.h"
#include "host/host_binding.h"
#include "host/host_records.h"

#ifndef DORVA_RELEASE_VERSION
#error "DORVA_RELEASE_VERSION comes from the project version in CMakeLists.txt"
#endif

extern "C" {

DORVA_API int DORVA_CALL dorva_set_host(const dorva_host* host) {
  return dorva::host::SetBinding(host) == DORVA_OK ? 0 : -1;
}

DORVA_API int DORVA_CALL dorva_set_host_v2(const dorva_host_v2* host) {
  return dorva::host::SetBinding(host);
}

DORVA_API void DORVA_CALL dorva_clear_host(void) { dorva::host::ClearBinding(); }

DORVA_API int DORVA_CALL dorva_last_error(void) { return dorva::host::LastError(); }

DORVA_API const char* DORVA_CALL dorva_last_error_text(void) { return dorva::host::LastErrorText(); }

DORVA_API const char* DORVA_CALL dorva_version(void) { return DORVA_RELEASE_VERSION; }

DORVA_API unsigned DORVA_CALL dorva_host_versions(void) {
  return (1u << DORVA_HOST_VERSION_1) | (1u << DORVA_HOST_VERSION_2);
}

// The binding held for the whole call, the records looked up once, a fresh
// run state on the call's own stack, run through the driver, the call's
// rows posted together, the facts handed over, and the state dropped on
// return: nothing survives into the next call.
DORVA_API void DORVA_CALL DORVA(void) {
  const dorva::host::CallHold hold;
  const dorva::host::Binding* binding = hold.binding();
  if (binding == nullptr) return;
  const std::optional<dorva::host::HostRecords> records =
      dorva::host::HostRecords::Reach(*binding, hold.thread());
  if (!records) return;
  dorva::calc::LoanRun run(*records);
  dorva::calc::RunDriver(run);
  run.records.PostResults();
  if (binding->version == DORVA_HOST_VERSION_2 && binding->v2.facts != nullptr)
    records->ReportFacts(dorva::calc::CallFacts(run));
}

}  // extern "C"
