#include "bench/bench_host.h"

#include <cstring>
#include <string_view>

#include "dorva/field_codec.hpp"

namespace dorva::bench {
namespace {

constexpr std::size_t kMaxVariables = 32;
constexpr std::size_t kMaxConcepts = 16;
// The rows the results queue holds before it starts again at its first:
// 88 MB, beyond the caches, so that each row is added to memory the
// adding core has not touched lately, as a host's growing queue is.
constexpr std::size_t kRingRows = std::size_t{1} << 22;
constexpr std::size_t kSlots = 64;  // the variables' hash table, at most half full

struct Entry {
  std::size_t name_length = 0;
  std::array<char, 32> name{};
  std::array<char, 32> folded_name{};
  std::uint32_t code = 0;  // CodeWord of the concept code
  std::string value;
};

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes of a concept record as one word, to be compared at once.
std::uint64_t RecordKey(const unsigned char* record) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < DORVA_CPT_SIZE; ++i) key |= std::uint64_t{record[i]} << (8 * i);
  return key;
}

// A concept code as one word: its first 4 characters up to a NUL, byte 0
// the lowest, trailing spaces dropped, the rest zero.
std::uint32_t CodeWord(const char* code) {
  std::uint32_t w = 0;
  unsigned shift = 0;
  for (std::size_t i = 0; i < 4 && code[i] != '\0'; ++i, shift += 8)
    w |= static_cast<std::uint32_t>(static_cast<unsigned char>(code[i])) << shift;
  while (shift > 0 && (w >> (shift - 8)) == ' ') {
    shift -= 8;
    w &= ~(0xFFu << shift);
  }
  return w;
}

struct Tables {
  std::array<Entry, kMaxVariables> variables;
  std::size_t variable_count = 0;
  std::array<int, kSlots> slots{};                     // index into variables, -1 for none
  std::array<std::uint64_t, kMaxConcepts> concepts{};  // RecordKey of each code's record
  std::size_t concept_count = 0;
  // The one results queue, apart from the tables every thread reads: its
  // buffer and its count of rows on one line, which the adding thread
  // touches on every row, and the rows, packed as a queue keeps them.
  alignas(128) std::array<unsigned char, DORVA_TAB_ROW_SIZE> buffer{};
  std::uint64_t added = 0;
  // Stretches of rows added by one thread in a row, and its records;
  // counted only when asked (by another add), so that the other benchmarks
  // do not pay for it.
  bool count_stretches = false;
  std::uint64_t stretches = 0;
  const void* last_adder = nullptr;
  alignas(128) std::array<std::array<unsigned char, DORVA_TAB_ROW_SIZE>, kRingRows> ring{};
};

Tables tables;

Tables& TheTables() { return tables; }

// The thread's records with the files the module reaches through them.
struct ThreadState {
  BenchRecords records;
  std::array<unsigned char, DORVA_CPT_SIZE> cpt{};
  std::array<char, DORVA_RRU_SIZE> rru{};
  unsigned char cpt_key = 0;
  char cpt_file = 0;
  char rru_file = 0;
  std::uint64_t trace_records = 0;
  dorva_thread_records view{};
  ThreadState() {
    view.msp = records.msp.data();
    view.cmp = records.cmp.data();
    view.cpr = records.cpr.data();
    view.tnm = records.tnm.data();
    view.cpt = cpt.data();
    view.rru = rru.data();
    view.cpt_file = &cpt_file;
    view.cpt_key = &cpt_key;
    view.rru_file = &rru_file;
  }
};

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

const dorva_thread_records* ThreadRecordsView() {
  thread_local const dorva_thread_records* view = nullptr;
  if (view == nullptr) view = &State().view;
  return view;
}

void ClearRecord(void*) { State().cpt.fill(0); }

const char* GetByKey(void*, void*) {
  ThreadState& s = State();
  const Tables& t = TheTables();
  const std::uint64_t key = RecordKey(s.cpt.data());
  for (std::size_t i = 0; i < t.concept_count; ++i) {
    if (t.concepts[i] == key) return "";
  }
  return "not found";
}

void AddRecord(void*) { ++State().trace_records; }

void AddRow(void* queue) {
  Tables& t = *static_cast<Tables*>(queue);
  t.ring[t.added % kRingRows] = t.buffer;
  ++t.added;
}

void AddRowCountingStretches(void* queue) {
  AddRow(queue);
  Tables& t = *static_cast<Tables*>(queue);
  const ThreadState* adder = &State();
  if (adder != t.last_adder) {
    t.last_adder = adder;
    ++t.stretches;
  }
}

// The slot of a name and concept code: from the name's length, its last
// character (ASCII case ignored) and the code.
std::size_t Slot(std::size_t length, char last, std::uint32_t code) {
  const std::size_t h =
      length * 131u + std::size_t{static_cast<unsigned char>(Fold(last))} * 7u + ((code * 0x9E3779B1u) >> 24);
  return h % kSlots;
}

const char* Varcptgen(const char* name, const char*, const char*, const char* concept_code, unsigned char,
                      size_t* length) {
  const std::size_t n = std::strlen(name);
  const std::uint32_t code = CodeWord(concept_code);
  const Tables& t = tables;
  if (n > 0) {
    for (std::size_t k = Slot(n, name[n - 1], code);; k = (k + 1) % kSlots) {
      const int index = t.slots[k];
      if (index < 0) break;
      const Entry& e = t.variables[static_cast<std::size_t>(index)];
      if (e.name_length != n || e.code != code) continue;
      // Most callers spell the name as it was registered.
      bool same = std::memcmp(name, e.name.data(), n) == 0;
      if (!same) {
        std::size_t i = 0;
        while (i < n && Fold(name[i]) == e.folded_name[i]) ++i;
        same = i == n;
      }
      if (same) {
        *length = e.value.size();
        return e.value.c_str();
      }
    }
  }
  *length = 0;
  return "";
}

double OSldmsp(const char*, const char*, unsigned char, unsigned char, unsigned char) {
  return State().records.balance;
}

}  // namespace

void SetUpBenchHost(const std::vector<BenchVariable>& variables,
                    const std::vector<std::string>& concept_codes) {
  Tables& t = TheTables();
  t.variable_count = 0;
  for (const BenchVariable& v : variables) {
    if (t.variable_count == kMaxVariables || v.name.size() > 32) continue;
    Entry& e = t.variables[t.variable_count++];
    e.name_length = v.name.size();
    e.folded_name.fill(0);
    e.name.fill(0);
    v.name.copy(e.name.data(), e.name.size());
    for (std::size_t i = 0; i < v.name.size(); ++i) e.folded_name[i] = Fold(v.name[i]);
    e.code = CodeWord(v.concept_code.c_str());
    e.value = v.value;
  }
  t.slots.fill(-1);
  for (std::size_t v = 0; v < t.variable_count; ++v) {
    const Entry& e = t.variables[v];
    if (e.name_length == 0) continue;
    std::size_t k = Slot(e.name_length, e.folded_name[e.name_length - 1], e.code);
    while (t.slots[k] >= 0) k = (k + 1) % kSlots;
    t.slots[k] = static_cast<int>(v);
  }
  t.concept_count = 0;
  for (const std::string& c : concept_codes) {
    if (t.concept_count == kMaxConcepts) break;
    std::array<unsigned char, DORVA_CPT_SIZE> record{};
    c.copy(reinterpret_cast<char*>(record.data()), 4);
    t.concepts[t.concept_count++] = RecordKey(record.data());
  }
  t.added = 0;
  t.stretches = 0;
  t.last_adder = nullptr;
  // Registered anew at each set-up (the module keeps a copy), with the add
  // that counts stretches only where it is asked for.
  dorva_host h{};
  h.version = DORVA_HOST_VERSION_1;
  h.thread_records = ThreadRecordsView;
  h.clear_record = ClearRecord;
  h.get_by_key = GetByKey;
  h.add_record = AddRecord;
  h.queue_buffer = t.buffer.data();
  h.queue = &t;
  h.add_row = t.count_stretches ? AddRowCountingStretches : AddRow;
  h.varcptgen = Varcptgen;
  h.o_sldmsp = OSldmsp;
  dorva_set_host(&h);
}

BenchRecords& ThisThreadBenchRecords() { return State().records; }

std::uint64_t BenchRowsAdded() { return TheTables().added; }

void CountBenchStretches(bool on) { TheTables().count_stretches = on; }

std::uint64_t BenchStretches() { return TheTables().stretches; }

std::string LastRowCode() {
  const Tables& t = TheTables();
  if (t.added == 0) return {};
  return std::string(
      codec::LoadText(t.ring[(t.added - 1) % kRingRows].data() + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH));
}

double LastRowAmount() {
  const Tables& t = TheTables();
  if (t.added == 0) return 0;
  return codec::LoadReal(t.ring[(t.added - 1) % kRingRows].data() + DORVA_TAB_VALOR);
}

}  // namespace dorva::bench
