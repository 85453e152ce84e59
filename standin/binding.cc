#include "standin/binding.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "standin/balance_book.h"
#include "standin/per_thread.h"
#include "standin/record_file.h"
#include "standin/results_queue.h"
#include "standin/service_log.h"
#include "standin/thread_records.h"
#include "standin/variable_cache.h"
#include "standin/variable_registry.h"

namespace dorva::standin {
namespace {

// Every step of every call asks for the records; the answer comes from a
// plain per-thread pointer, which needs no initialisation check of its own.
const dorva_thread_records* ThreadRecordsView() { return &CurrentThreadRecords().view.records; }

const dorva_thread_records_v2* ThreadRecordsViewV2(void*) { return &CurrentThreadRecords().view; }

dorva_call_facts& ThreadFacts() {
  thread_local dorva_call_facts facts{};
  return facts;
}

// Keeps what the module filled, at most this build's structure (a library
// of an older release fills fewer bytes).
void KeepFacts(void*, const dorva_call_facts* facts) {
  dorva_call_facts& kept = ThreadFacts();
  if (facts->size >= sizeof kept) {
    kept = *facts;
    return;
  }
  kept = dorva_call_facts{};
  std::memcpy(&kept, facts, facts->size);
}

// The calling thread's service log once it has asked for it (and until it
// releases it), else null.
thread_local ServiceLog* thread_log = nullptr;

// How many threads have a service log. While none has, which is the case
// of every run, a service checks this one word and jumps to its answer,
// touching no thread-local storage (a check of the thread's own log in the
// same function makes the compiler save and restore six registers around
// the jump).
std::atomic<int> threads_with_log{0};

bool AnyLog() { return threads_with_log.load(std::memory_order_relaxed) != 0; }

// Whether some call was ever traced by SetCallTraced (the services then
// look at the calling thread's switch), and the calling thread's switch.
std::atomic<bool> any_traced_call{false};
thread_local bool call_traced = false;

bool AnyTracedCall() { return any_traced_call.load(std::memory_order_relaxed); }

// The answer to a trace switch of a call traced by SetCallTraced.
bool TraceSwitch(const char* name) {
  return call_traced && (std::strcmp(name, "Msp:DebugDORVA") == 0 || std::strcmp(name, "MSP:DebugInt") == 0);
}

// The registry, found once.
VariableRegistry& variables = TheVariables();

// The services, one body for both versions, in line in each.
[[gnu::always_inline]] inline void ClearRecord(void* file) { static_cast<RecordFile*>(file)->ClearRecord(); }

[[gnu::always_inline]] inline const char* GetByKey(void* file, void* key) {
  return static_cast<RecordFile*>(file)->GetByKey(key);
}

[[gnu::always_inline]] inline void AddRecord(void* file) { static_cast<RecordFile*>(file)->AddRecord(); }

[[gnu::always_inline]] inline void AddRow(void* queue) { static_cast<ResultsQueue*>(queue)->AddRow(); }

// VARCPTGEN and O_SLDMSP while some thread has a log: the calling thread's
// entry made when its log is on, then the answer.
[[gnu::noinline]] const char* LoggedVarcptgen(const char* name, const char* arg2, const char* arg3,
                                              const char* concept_code, unsigned char option,
                                              size_t* length) {
  if (thread_log != nullptr && thread_log->enabled)
    thread_log->calls.push_back({"VARCPTGEN", {name, arg2, arg3, concept_code}, {option}});
  if (TraceSwitch(name)) {
    *length = 1;
    return "1";
  }
  return FindCached(variables, name, concept_code, length);
}

[[gnu::noinline]] double LoggedOSldmsp(const char* concept_code, const char* loan, unsigned char option1,
                                       unsigned char option2, unsigned char option3) {
  if (thread_log != nullptr && thread_log->enabled)
    thread_log->calls.push_back({"O_SLDMSP", {concept_code, loan}, {option1, option2, option3}});
  return LookUpBalance(concept_code, loan);
}

[[gnu::always_inline]] inline const char* Varcptgen(const char* name, const char* arg2, const char* arg3,
                                                    const char* concept_code, unsigned char option,
                                                    size_t* length) {
  if (AnyLog() || AnyTracedCall()) return LoggedVarcptgen(name, arg2, arg3, concept_code, option, length);
  return FindCached(variables, name, concept_code, length);
}

[[gnu::always_inline]] inline double OSldmsp(const char* concept_code, const char* loan,
                                             unsigned char option1, unsigned char option2,
                                             unsigned char option3) {
  if (AnyLog()) return LoggedOSldmsp(concept_code, loan, option1, option2, option3);
  return LookUpBalance(concept_code, loan);
}

// Version 2: the same services; the context is not needed.
void ClearRecordV2(void*, void* file) { ClearRecord(file); }
const char* GetByKeyV2(void*, void* file, void* key) { return GetByKey(file, key); }
void AddRecordV2(void*, void* file) { AddRecord(file); }
void AddRowV2(void*, void* queue) { AddRow(queue); }
const char* VarcptgenV2(void*, const char* name, const char* arg2, const char* arg3, const char* concept_code,
                        unsigned char option, size_t* length) {
  return Varcptgen(name, arg2, arg3, concept_code, option, length);
}
double OSldmspV2(void*, const char* concept_code, const char* loan, unsigned char option1,
                 unsigned char option2, unsigned char option3) {
  return OSldmsp(concept_code, loan, option1, option2, option3);
}

}  // namespace

ServiceLog& ThreadServiceLog() {
  if (thread_log == nullptr) {
    thread_log = &PerThread<ServiceLog>::Mine();
    threads_with_log.fetch_add(1, std::memory_order_relaxed);
  }
  return *thread_log;
}

void ReleaseThreadState() {
  ReleaseThreadRecords();
  ReleaseCurrentBalance();
  PerThread<ServiceLog>::Release();
  if (thread_log != nullptr) threads_with_log.fetch_sub(1, std::memory_order_relaxed);
  thread_log = nullptr;
}

const dorva_host* Binding() {
  static const dorva_host host = [] {
    dorva_host h{};
    h.version = DORVA_HOST_VERSION_1;
    h.thread_records = ThreadRecordsView;
    h.clear_record = ClearRecord;
    h.get_by_key = GetByKey;
    h.add_record = AddRecord;
    h.queue_buffer = TheResultsQueue().buffer();
    h.queue = &TheResultsQueue();
    h.add_row = AddRow;
    h.varcptgen = Varcptgen;
    h.o_sldmsp = OSldmsp;
    return h;
  }();
  return &host;
}

const dorva_host_v2* BindingV2() {
  static const dorva_host_v2 host = [] {
    dorva_host_v2 h{};
    h.version = DORVA_HOST_VERSION_2;
    h.context = nullptr;
    h.thread_records = ThreadRecordsViewV2;
    h.clear_record = ClearRecordV2;
    h.get_by_key = GetByKeyV2;
    h.add_record = AddRecordV2;
    h.queue_buffer = TheResultsQueue().buffer();
    h.queue = &TheResultsQueue();
    h.add_row = AddRowV2;
    h.varcptgen = VarcptgenV2;
    h.o_sldmsp = OSldmspV2;
    h.facts = KeepFacts;
    return h;
  }();
  return &host;
}

const dorva_call_facts& LastCallFacts() { return ThreadFacts(); }

void SetCallTraced(bool on) {
  if (on && !AnyTracedCall()) any_traced_call.store(true, std::memory_order_relaxed);
  call_traced = on;
}

void ResetCallFacts() { ThreadFacts() = dorva_call_facts{}; }

}  // namespace dorva::standin
