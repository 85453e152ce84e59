// dorva_fuzz.cc: libFuzzer target over DORVA. Each input fills the five
// records (MSP, CMP, CPR, TNM and the concept file's buffer CPT), the codes
// the concept file holds, the text of each of the six variables and the
// balances the payroll services answer; one call of DORVA is then checked
// against what must hold for any input, and aborts on the first violation:
//
//   - at most three rows, in the order interest, capital, insurance, each
//     under one of the loan's own codes (Cpto_I; Cpto_K or Cpto_KN;
//     Cpto_S) cut to 4 characters, with a finite amount above 0; the
//     interest in whole units;
//   - the 8 bytes of the queue buffer between TAB:Cpto and TAB:Valor, and
//     in every row, are those the buffer held before the call;
//   - no byte of CMP, CPR or TNM changes; in MSP only Per_I (when it held
//     0) and F_Ult_Int (when it held no date) may change;
//   - no trace line unless "Msp:DebugDORVA", or "MSP:DebugInt" when it was
//     asked for, reads as a non-zero byte; no line over 1500 characters;
//   - the services are asked only for the six variables, each at most
//     once, with "No", "No" and a code of at most 4 characters, and at most
//     three times for the balance, only of the loan's capital code and
//     loan number;
//   - the facts of the call (binding version 2) agree with its rows and
//     records: one row for each posting they name, with their amounts;
//     nothing decided in a call not due; a write-back named for each
//     field changed and for no other;
//   - a second call on the same input, through a binding of version 1,
//     gives the same rows, trace and records (no state survives a call,
//     and both versions settle alike).
//
// Input layout (bytes past the end read as 0):
//   MSP[192] CMP[112] CPR[216] TNM[64] CPT[5] TAB buffer[21]
//   4 x (real field 1..9, special value): special values in real fields
//   4 x (tag, 8 bytes): balances, answered in turn; tag 0 takes the bytes
//     as a double, others pick a special value
//   count (mod 4), then per code: length (mod 8) and bytes: concept codes
//   6 x (length, 2 bytes little-endian; bytes): the variables' texts
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "dorva/dorva.h"
#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "fuzz/fuzz_check.h"
#include "host/concept_code.h"
#include "host/payroll_services.h"
#include "standin/binding.h"
#include "standin/concept_file.h"
#include "standin/thread_records.h"
#include "standin/trace_file.h"

namespace {

using dorva::codec::LoadText;

// Reads the input front to back; past the end every byte is 0.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void Bytes(unsigned char* out, std::size_t n) {
    const std::size_t have = pos_ < size_ ? std::min(n, size_ - pos_) : 0;
    if (have > 0) std::memcpy(out, data_ + pos_, have);
    std::memset(out + have, 0, n - have);
    pos_ += n;
  }
  std::uint8_t Byte() {
    unsigned char b;
    Bytes(&b, 1);
    return b;
  }
  // Up to `n` bytes as they stand in the input, without copying.
  std::string_view Text(std::size_t n) {
    const std::size_t start = pos_ < size_ ? pos_ : size_;
    const std::size_t have = std::min(n, size_ - start);
    pos_ += n;
    return {reinterpret_cast<const char*>(data_ + start), have};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

double SpecialValue(std::uint8_t tag) {
  constexpr double kValues[] = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      -0.0,
      1e300,
      -1e300,
      9223372036854775808.0,
      -9223372036854775808.0,
      2147483648.0,
      -2147483649.0,
      0.5,
  };
  return kValues[tag % (sizeof kValues / sizeof kValues[0])];
}

// The real fields a special value may be put into: (record, offset).
enum Rec { kMsp, kCmp, kTnm };
struct RealField {
  Rec rec;
  int offset;
};
constexpr RealField kRealFields[] = {
    {kMsp, DORVA_MSP_VLR_PRESTAMO}, {kMsp, DORVA_MSP_I},         {kMsp, DORVA_MSP_CUOTA},
    {kMsp, DORVA_MSP_TASA_SEG},     {kCmp, DORVA_CMP_VLR_I_EXC}, {kCmp, DORVA_CMP_VLR_MIN_SEG},
    {kTnm, DORVA_TNM_DIV_SEG},      {kTnm, DORVA_TNM_FAC_SEG},   {kTnm, DORVA_TNM_DIAS_P},
};
constexpr std::size_t kRealFieldCount = sizeof kRealFields / sizeof kRealFields[0];

constexpr const char* kVariableNames[] = {"Msp:DebugDORVA", "Msp:CtlPag", "MSP:TpCalcInt",
                                          "MSP:DebugInt",   "Msp:PerInt", "Seguro"};
constexpr std::size_t kVariableCount = 6;
constexpr std::size_t kDebugDorva = 0;
constexpr std::size_t kDebugInt = 3;
constexpr std::size_t kBalanceCount = 4;
constexpr std::size_t kMaxRows = 16;

// What the fuzzed host answers and what it saw during one call.
struct Host {
  std::string_view variables[kVariableCount];
  double balances[kBalanceCount] = {};
  std::size_t balance_calls = 0;
  int asked[kVariableCount] = {};  // look-ups of each variable in this call
  // The loan's capital code and number, which every balance look-up names.
  dorva::host::ConceptCode capital;
  std::string_view loan;

  unsigned char buffer[DORVA_TAB_ROW_SIZE] = {};
  unsigned char rows[kMaxRows][DORVA_TAB_ROW_SIZE] = {};
  std::size_t row_count = 0;
  dorva_call_facts facts{};
  int facts_calls = 0;
};

Host host;

const char* Varcptgen(const char* name, const char* arg2, const char* arg3, const char* concept_code,
                      unsigned char, size_t* length) {
  FUZZ_CHECK(std::strcmp(arg2, "No") == 0 && std::strcmp(arg3, "No") == 0, "fallback arguments");
  FUZZ_CHECK(std::strlen(concept_code) <= dorva::host::ConceptCode::kMaxLength, "variable concept length");
  for (std::size_t i = 0; i < kVariableCount; ++i) {
    if (std::strcmp(name, kVariableNames[i]) == 0) {
      FUZZ_CHECK(++host.asked[i] == 1, "each variable is looked up at most once a call");
      *length = host.variables[i].size();
      return host.variables[i].data();
    }
  }
  FUZZ_CHECK(false, "unknown variable");
  return nullptr;
}

double OSldmsp(const char* concept_code, const char* loan, unsigned char, unsigned char, unsigned char) {
  FUZZ_CHECK(host.capital.view() == concept_code, "balance concept is the capital code");
  FUZZ_CHECK(host.loan == loan, "balance loan is MSP:Prestamo");
  // Interest, capital and insurance each ask once.
  FUZZ_CHECK(host.balance_calls < 3, "at most three balance look-ups a call");
  return host.balances[host.balance_calls++ % kBalanceCount];
}

void AddRow(void* queue) {
  FUZZ_CHECK(queue == &host, "the queue");
  if (host.row_count < kMaxRows) std::memcpy(host.rows[host.row_count], host.buffer, DORVA_TAB_ROW_SIZE);
  ++host.row_count;
}

dorva::standin::MemoryTraceSink& Sink() {
  static dorva::standin::MemoryTraceSink sink;
  return sink;
}

// The bindings of both versions: the stand-in's records, files and key,
// the services and the rows answered and taken here. Registered in turn
// before each call.
const dorva_host& BindingV1() {
  static const dorva_host binding = [] {
    dorva_host b = *dorva::standin::Binding();
    b.queue_buffer = host.buffer;
    b.queue = &host;
    b.add_row = AddRow;
    b.varcptgen = Varcptgen;
    b.o_sldmsp = OSldmsp;
    return b;
  }();
  return binding;
}

const dorva_host_v2& BindingV2() {
  static const dorva_host_v2 binding = [] {
    dorva_host_v2 b = *dorva::standin::BindingV2();
    b.context = &host;
    b.queue_buffer = host.buffer;
    b.queue = &host;
    b.add_row = [](void* context, void* queue) {
      FUZZ_CHECK(context == &host, "the context");
      AddRow(queue);
    };
    b.varcptgen = [](void* context, const char* name, const char* arg2, const char* arg3, const char* code,
                     unsigned char option, size_t* length) {
      FUZZ_CHECK(context == &host, "the context");
      return Varcptgen(name, arg2, arg3, code, option, length);
    };
    b.o_sldmsp = [](void* context, const char* code, const char* loan, unsigned char o1, unsigned char o2,
                    unsigned char o3) {
      FUZZ_CHECK(context == &host, "the context");
      return OSldmsp(code, loan, o1, o2, o3);
    };
    b.facts = [](void* context, const dorva_call_facts* facts) {
      FUZZ_CHECK(context == &host, "the context");
      host.facts = *facts;
      ++host.facts_calls;
    };
    return b;
  }();
  return binding;
}

bool Register() {
  dorva::standin::CurrentThreadRecords().rru.set_sink(&Sink());
  return dorva_set_host_v2(&BindingV2()) == DORVA_OK && dorva_set_host(&BindingV1()) == 0;
}

struct Records {
  unsigned char msp[DORVA_MSP_SIZE];
  unsigned char cmp[DORVA_CMP_SIZE];
  unsigned char cpr[DORVA_CPR_SIZE];
  unsigned char tnm[DORVA_TNM_SIZE];
  unsigned char cpt[DORVA_CPT_SIZE];
};

void Load(const Records& in) {
  dorva::standin::ThreadRecords& t = dorva::standin::CurrentThreadRecords();
  std::memcpy(t.msp.data(), in.msp, sizeof in.msp);
  std::memcpy(t.cmp.data(), in.cmp, sizeof in.cmp);
  std::memcpy(t.cpr.data(), in.cpr, sizeof in.cpr);
  std::memcpy(t.tnm.data(), in.tnm, sizeof in.tnm);
  std::memcpy(t.cpt.record(), in.cpt, sizeof in.cpt);
}

void Save(Records& out) {
  dorva::standin::ThreadRecords& t = dorva::standin::CurrentThreadRecords();
  std::memcpy(out.msp, t.msp.data(), sizeof out.msp);
  std::memcpy(out.cmp, t.cmp.data(), sizeof out.cmp);
  std::memcpy(out.cpr, t.cpr.data(), sizeof out.cpr);
  std::memcpy(out.tnm, t.tnm.data(), sizeof out.tnm);
  std::memcpy(out.cpt, t.cpt.record(), sizeof out.cpt);
}

// A date field that holds a real Gregorian day (year 0 to 65535).
bool HoldsDate(const unsigned char* p) {
  const dorva::codec::PackedDate d = dorva::codec::LoadDate(p);
  if (d.month < 1 || d.month > 12 || d.day < 1) return false;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  return d.day <= (d.month == 2 && leap ? 29u : kDays[d.month - 1]);
}

bool Unchanged(const unsigned char* before, const unsigned char* after, std::size_t from, std::size_t to) {
  return std::memcmp(before + from, after + from, to - from) == 0;
}

dorva::host::ConceptCode Code(const unsigned char* cmp, int offset, int width) {
  return dorva::host::ConceptCode(LoadText(cmp + offset, static_cast<std::size_t>(width)));
}

void CheckRecords(const Records& before, const Records& after) {
  FUZZ_CHECK(std::memcmp(before.cmp, after.cmp, sizeof before.cmp) == 0, "CMP unchanged");
  FUZZ_CHECK(std::memcmp(before.cpr, after.cpr, sizeof before.cpr) == 0, "CPR unchanged");
  FUZZ_CHECK(std::memcmp(before.tnm, after.tnm, sizeof before.tnm) == 0, "TNM unchanged");
  constexpr std::size_t kPerI = DORVA_MSP_PER_I;
  constexpr std::size_t kUltInt = DORVA_MSP_F_ULT_INT;
  FUZZ_CHECK(Unchanged(before.msp, after.msp, 0, kPerI), "MSP unchanged before Per_I");
  FUZZ_CHECK(Unchanged(before.msp, after.msp, kPerI + 4, kUltInt),
             "MSP unchanged between Per_I and F_Ult_Int");
  FUZZ_CHECK(Unchanged(before.msp, after.msp, kUltInt + 4, DORVA_MSP_SIZE), "MSP unchanged after F_Ult_Int");
  if (dorva::codec::LoadWhole(before.msp + kPerI) != 0)
    FUZZ_CHECK(Unchanged(before.msp, after.msp, kPerI, kPerI + 4), "a non-zero Per_I is kept");
  if (HoldsDate(before.msp + kUltInt))
    FUZZ_CHECK(Unchanged(before.msp, after.msp, kUltInt, kUltInt + 4), "a dated F_Ult_Int is kept");
}

void CheckRows(const Records& in, const unsigned char* buffer_before) {
  FUZZ_CHECK(host.row_count <= 3, "at most three rows");
  // Each row belongs to a later step than the one before: interest,
  // capital (positive or negative), insurance.
  const dorva::host::ConceptCode stages[3][2] = {
      {Code(in.cmp, DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH), {}},
      {Code(in.cmp, DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH),
       Code(in.cmp, DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH)},
      {Code(in.cmp, DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH), {}},
  };
  const bool has_second[3] = {false, true, false};
  // A row under the interest code is surely the interest when no other
  // code of the loan is the same.
  const std::string_view i_code = stages[0][0].view();
  const bool interest_code_is_own =
      i_code != stages[1][0].view() && i_code != stages[1][1].view() && i_code != stages[2][0].view();
  std::size_t next_stage = 0;
  for (std::size_t i = 0; i < host.row_count; ++i) {
    const unsigned char* row = host.rows[i];
    const double amount = dorva::codec::LoadReal(row + DORVA_TAB_VALOR);
    FUZZ_CHECK(std::isfinite(amount), "posted amount is finite");
    FUZZ_CHECK(amount > 0, "posted amount is above 0");
    FUZZ_CHECK(Unchanged(buffer_before, row, DORVA_TAB_CPTO_WIDTH, DORVA_TAB_VALOR),
               "row keeps the buffer's untouched bytes");
    const std::string_view cpto = LoadText(row + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH);
    std::size_t s = next_stage;
    while (s < 3 && !(cpto == stages[s][0].view() || (has_second[s] && cpto == stages[s][1].view()))) ++s;
    FUZZ_CHECK(s < 3, "row concept is one of the loan's codes, in step order");
    if (s == 0 && interest_code_is_own)
      FUZZ_CHECK(std::trunc(amount) == amount, "the interest is posted in whole units");
    next_stage = s + 1;
  }
  FUZZ_CHECK(Unchanged(buffer_before, host.buffer, DORVA_TAB_CPTO_WIDTH, DORVA_TAB_VALOR),
             "queue buffer keeps its untouched bytes");
}

void CheckTrace() {
  const std::vector<std::string>& lines = Sink().lines;
  const bool dorva_on = dorva::host::ReadAsNumber(host.variables[kDebugDorva]) != 0;
  const bool int_on = host.asked[kDebugInt] > 0 && dorva::host::ReadAsNumber(host.variables[kDebugInt]) != 0;
  if (!dorva_on && !int_on) FUZZ_CHECK(lines.empty(), "no trace line while both trace switches read 0");
  for (const std::string& line : lines) FUZZ_CHECK(line.size() <= DORVA_RRU_SIZE, "trace line width");
}

// The facts of the call against its rows and what it changed.
void CheckFacts(const Records& before, const Records& after) {
  const dorva_call_facts& f = host.facts;
  FUZZ_CHECK(host.facts_calls == 1, "the facts come once a call");
  FUZZ_CHECK(f.size == sizeof f, "the facts' size");
  FUZZ_CHECK(f.due <= 1 && f.interest_generated <= 1 && f.installment_bounded <= 1, "flags are 0 or 1");
  FUZZ_CHECK(f.interest_method <= DORVA_INTEREST_NORMAL && f.capital_concept <= DORVA_CAPITAL_KN &&
                 f.insurance_outcome <= DORVA_INSURANCE_POSTED && (f.write_backs & ~3u) == 0,
             "outcomes are among the named ones");
  const bool per_i_changed = !Unchanged(before.msp, after.msp, DORVA_MSP_PER_I, DORVA_MSP_PER_I + 4);
  const bool ult_int_changed =
      !Unchanged(before.msp, after.msp, DORVA_MSP_F_ULT_INT, DORVA_MSP_F_ULT_INT + 4);
  FUZZ_CHECK(!per_i_changed || (f.write_backs & DORVA_WROTE_PER_I), "a changed Per_I is named");
  FUZZ_CHECK(!ult_int_changed || (f.write_backs & DORVA_WROTE_F_ULT_INT), "a changed F_Ult_Int is named");
  if ((f.write_backs & DORVA_WROTE_PER_I) != 0)
    FUZZ_CHECK(dorva::codec::LoadWhole(before.msp + DORVA_MSP_PER_I) == 0, "Per_I written only over 0");
  if ((f.write_backs & DORVA_WROTE_F_ULT_INT) != 0)
    FUZZ_CHECK(!HoldsDate(before.msp + DORVA_MSP_F_ULT_INT), "F_Ult_Int written only over no date");
  if (f.write_backs != 0)
    FUZZ_CHECK(f.interest_method == DORVA_INTEREST_BY_DAYS, "write-backs by elapsed days");
  if (f.installment_bounded)
    FUZZ_CHECK(f.interest_method == DORVA_INTEREST_NORMAL, "the bound is normal interest's");
  if (f.interest_method == DORVA_INTEREST_NONE)
    FUZZ_CHECK(f.interest == 0 && !f.interest_generated, "no method, no interest");

  if (!f.due) {
    FUZZ_CHECK(host.row_count == 0 && f.interest_method == DORVA_INTEREST_NONE &&
                   f.capital_concept == DORVA_CAPITAL_NONE &&
                   f.insurance_outcome == DORVA_INSURANCE_NOT_RUN && f.write_backs == 0 &&
                   f.installment == 0 && f.capital == 0 && f.insurance == 0,
               "a call not due decides nothing");
    return;
  }
  FUZZ_CHECK(f.insurance_outcome != DORVA_INSURANCE_NOT_RUN, "a due call runs the insurance step");
  // The capital part is the installment less the interest, bit for bit.
  const double capital = f.installment - f.interest;
  FUZZ_CHECK(std::memcmp(&capital, &f.capital, sizeof capital) == 0 ||
                 (std::isnan(capital) && std::isnan(f.capital)),
             "capital is the installment less the interest");
  const bool interest_row = f.interest > 0 && std::isfinite(f.interest);
  const bool insurance_row = f.insurance_outcome == DORVA_INSURANCE_POSTED;
  const std::size_t rows =
      (interest_row ? 1 : 0) + (f.capital_concept != DORVA_CAPITAL_NONE ? 1 : 0) + (insurance_row ? 1 : 0);
  FUZZ_CHECK(host.row_count == rows, "one row for each posting the facts name");
  std::size_t r = 0;
  const auto amount = [](std::size_t i) { return dorva::codec::LoadReal(host.rows[i] + DORVA_TAB_VALOR); };
  if (interest_row) FUZZ_CHECK(amount(r++) == f.interest, "the interest row is the facts' interest");
  if (f.capital_concept == DORVA_CAPITAL_K) FUZZ_CHECK(amount(r++) == f.capital, "the capital row");
  if (f.capital_concept == DORVA_CAPITAL_KN)
    FUZZ_CHECK(amount(r++) == -f.capital, "the negative capital row");
  if (insurance_row) FUZZ_CHECK(amount(r) == f.insurance, "the insurance row is the facts' premium");
}

void ResetCall() {
  host.facts_calls = 0;
  host.balance_calls = 0;
  host.row_count = 0;
  for (int& a : host.asked) a = 0;
  Sink().lines.clear();
}

// What one call produced, kept to compare a second call against.
struct Outcome {
  Records records;
  std::size_t row_count = 0;
  unsigned char rows[kMaxRows][DORVA_TAB_ROW_SIZE];
  std::vector<std::string> trace;
};

Outcome& First() {
  static Outcome outcome;
  return outcome;
}

std::vector<std::string>& CodesNow() {
  static std::vector<std::string> codes;
  return codes;
}

// DORVA_FUZZ_PRINT=1 shows what each input's first call did, for triage
// and for checking what the seeds reach.
bool Verbose() {
  static const bool verbose = std::getenv("DORVA_FUZZ_PRINT") != nullptr;
  return verbose;
}

void PrintOutcome(const Records& after) {
  std::fprintf(stderr, "rows %zu:", host.row_count);
  for (std::size_t i = 0; i < host.row_count && i < kMaxRows; ++i) {
    const std::string_view cpto = LoadText(host.rows[i] + DORVA_TAB_CPTO, DORVA_TAB_CPTO_WIDTH);
    std::fprintf(stderr, " (%.*s, %.17g)", static_cast<int>(cpto.size()), cpto.data(),
                 dorva::codec::LoadReal(host.rows[i] + DORVA_TAB_VALOR));
  }
  const dorva::codec::PackedDate d = dorva::codec::LoadDate(after.msp + DORVA_MSP_F_ULT_INT);
  std::fprintf(stderr, "; balance calls %zu; trace lines %zu; F_Ult_Int %u.%u.%u Per_I %d\n",
               host.balance_calls, Sink().lines.size(), d.day, d.month, d.year,
               dorva::codec::LoadWhole(after.msp + DORVA_MSP_PER_I));
  for (const std::string& line : Sink().lines) std::fprintf(stderr, "  | %s\n", line.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = Register();
  FUZZ_CHECK(registered, "bindings accepted");

  Reader in(data, size);
  Records records;
  in.Bytes(records.msp, sizeof records.msp);
  in.Bytes(records.cmp, sizeof records.cmp);
  in.Bytes(records.cpr, sizeof records.cpr);
  in.Bytes(records.tnm, sizeof records.tnm);
  in.Bytes(records.cpt, sizeof records.cpt);
  unsigned char buffer[DORVA_TAB_ROW_SIZE];
  in.Bytes(buffer, sizeof buffer);

  for (int slot = 0; slot < 4; ++slot) {
    const std::uint8_t field = in.Byte();
    const std::uint8_t tag = in.Byte();
    if (field == 0 || field > kRealFieldCount) continue;
    const RealField f = kRealFields[field - 1];
    unsigned char* rec = f.rec == kMsp ? records.msp : f.rec == kCmp ? records.cmp : records.tnm;
    dorva::codec::StoreReal(rec + f.offset, SpecialValue(tag));
  }
  for (double& balance : host.balances) {
    const std::uint8_t tag = in.Byte();
    unsigned char raw[8];
    in.Bytes(raw, sizeof raw);
    balance = tag == 0 ? dorva::codec::LoadReal(raw) : SpecialValue(static_cast<std::uint8_t>(tag - 1));
  }

  // The concept file's codes; replaced only when they differ.
  std::string_view codes[3];
  const std::size_t code_count = in.Byte() % 4;
  for (std::size_t i = 0; i < code_count; ++i) codes[i] = in.Text(in.Byte() % 8);
  std::vector<std::string>& now = CodesNow();
  bool same = now.size() == code_count;
  for (std::size_t i = 0; same && i < code_count; ++i) same = now[i] == codes[i];
  if (!same) {
    now.assign(codes, codes + code_count);
    dorva::standin::SetConceptCodes(now);
  }

  for (std::string_view& v : host.variables) {
    const std::size_t lo = in.Byte();
    const std::size_t hi = in.Byte();
    v = in.Text(lo | hi << 8);
  }

  host.capital = dorva::host::ConceptCode(LoadText(records.cmp + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH));
  host.loan = LoadText(records.msp + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH);

  // First call, through binding version 2.
  FUZZ_CHECK(dorva_set_host_v2(&BindingV2()) == DORVA_OK, "version 2 registered");
  Load(records);
  std::memcpy(host.buffer, buffer, sizeof buffer);
  ResetCall();
  DORVA();
  Outcome& first = First();
  Save(first.records);
  CheckRecords(records, first.records);
  CheckRows(records, buffer);
  CheckTrace();
  CheckFacts(records, first.records);
  if (Verbose()) PrintOutcome(first.records);
  first.row_count = host.row_count;
  std::memcpy(first.rows, host.rows, sizeof host.rows);
  first.trace.swap(Sink().lines);

  // Second call on the same input, through binding version 1: the same
  // outcome, and no facts.
  FUZZ_CHECK(dorva_set_host(&BindingV1()) == 0, "version 1 registered");
  Load(records);
  std::memcpy(host.buffer, buffer, sizeof buffer);
  ResetCall();
  DORVA();
  Records second;
  Save(second);
  FUZZ_CHECK(std::memcmp(&second, &first.records, sizeof second) == 0, "second call leaves the same records");
  FUZZ_CHECK(host.row_count == first.row_count, "second call posts as many rows");
  FUZZ_CHECK(std::memcmp(host.rows, first.rows, host.row_count * DORVA_TAB_ROW_SIZE) == 0,
             "second call posts the same rows");
  FUZZ_CHECK(Sink().lines == first.trace, "second call writes the same trace");
  FUZZ_CHECK(host.facts_calls == 0, "no facts for a binding of version 1");
  return 0;
}
