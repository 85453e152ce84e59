#include "standin/binding.h"

#include <string_view>

#include "standin/balance_book.h"
#include "standin/record_file.h"
#include "standin/results_queue.h"
#include "standin/service_log.h"
#include "standin/thread_records.h"
#include "standin/variable_registry.h"

namespace dorva::standin {
namespace {

// Every step of every call asks for the records; after the thread's first
// call the answer comes from a plain per-thread pointer, which needs no
// initialisation check of its own.
const dorva_thread_records* ThreadRecordsView() {
  thread_local const dorva_thread_records* view = nullptr;
  if (view == nullptr) view = &CurrentThreadRecords().view;
  return view;
}

void ClearRecord(void* file) { static_cast<RecordFile*>(file)->ClearRecord(); }

const char* GetByKey(void* file, void* key) { return static_cast<RecordFile*>(file)->GetByKey(key); }

void AddRecord(void* file) { static_cast<RecordFile*>(file)->AddRecord(); }

void AddRow(void* queue) { static_cast<ResultsQueue*>(queue)->AddRow(); }

const char* Varcptgen(const char* name, const char* arg2, const char* arg3, const char* concept_code,
                      unsigned char option, size_t* length) {
  if (ServiceLog& log = ThreadServiceLog(); log.enabled)
    log.calls.push_back({"VARCPTGEN", {name, arg2, arg3, concept_code}, {option}});
  const std::string_view value = TheVariables().Find(name, concept_code);
  *length = value.size();
  return value.data() ? value.data() : "";
}

double OSldmsp(const char* concept_code, const char* loan, unsigned char option1, unsigned char option2,
               unsigned char option3) {
  if (ServiceLog& log = ThreadServiceLog(); log.enabled)
    log.calls.push_back({"O_SLDMSP", {concept_code, loan}, {option1, option2, option3}});
  return LookUpBalance(concept_code, loan);
}

}  // namespace

ServiceLog& ThreadServiceLog() {
  thread_local ServiceLog log;
  return log;
}

const dorva_host* Binding() {
  static const dorva_host host = [] {
    dorva_host h{};
    h.version = DORVA_HOST_VERSION;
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

}  // namespace dorva::standin
