// scenario_gen.cc: writes a large payroll-run scenario for `dorva run`, the
// same for the same seed and loan count on every machine (its own
// generator and integer draws, no standard distributions).
//
//   dorva_scenario_gen --loans N [--seed S] [--trace] [--period YYYY-MM]
//                      [--dense] [--output FILE]
//
// --dense writes the same scenario without white space between tokens
// (about 350 bytes a loan instead of 440), as a program that writes compact
// JSON would.
// The loans mix every road of a call: installments due by equal days and
// by the date control, and not due; interest by elapsed days and normal
// interest, on the 365.25-day and the 360-day year, in modes A and V, with
// the installment bound and the period switch P; capital parts positive,
// negative (with and without a concept for them) and zero; insurance on
// the loan amount and on the balance, under and over the minimum, with and
// without a concept the concept file knows. --trace sets every trace
// switch, so that a run with --trace writes the whole trace.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast and fully defined.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi], both included (the tiny modulo bias is of no
  // account here).
  std::int64_t Range(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // True with a chance of `percent` in 100.
  bool Chance(int percent) { return Range(0, 99) < percent; }
  template <std::size_t N>
  const char* Pick(const char* const (&options)[N]) {
    return options[Range(0, N - 1)];
  }

 private:
  std::uint64_t s_;
};

// Output through one large buffer written with fwrite in 4 MiB pieces.
class Out {
 public:
  Out(std::FILE* f, bool dense) : f_(f), dense_(dense) { buf_.reserve(kFlushAt + 4096); }
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // Structure and numbers: their white space left out when dense.
  Out& operator<<(std::string_view s) {
    if (dense_) {
      for (const char c : s) {
        if (c != ' ' && c != '\n') buf_.push_back(c);
      }
    } else {
      buf_.append(s);
    }
    if (buf_.size() >= kFlushAt) Flush();
    return *this;
  }
  Out& Int(std::int64_t v) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return *this << std::string_view(b, static_cast<std::size_t>(r.ptr - b));
  }
  // Hundredths as a JSON number: 12345 gives 123.45, 1200 gives 12.
  Out& Cents(std::int64_t cents) {
    if (cents < 0) {
      *this << "-";
      cents = -cents;
    }
    Int(cents / 100);
    if (const std::int64_t c = cents % 100; c != 0) {
      char b[3] = {'.', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10)};
      *this << std::string_view(b, c % 10 ? 3 : 2);
    }
    return *this;
  }
  // A string, kept as it is.
  Out& Str(std::string_view s) {
    buf_.push_back('"');
    buf_.append(s);
    buf_.push_back('"');
    if (buf_.size() >= kFlushAt) Flush();
    return *this;
  }
  bool Flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) ok_ = false;
    buf_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t kFlushAt = 4u << 20;
  std::FILE* f_;
  bool dense_;
  std::string buf_;
  bool ok_ = true;
};

struct Ymd {
  int y, m, d;
};

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

// `days` (may be negative) after y-m-d.
Ymd AddDays(Ymd t, int days) {
  while (days > 0) {
    const int left = DaysIn(t.y, t.m) - t.d;
    if (days <= left) {
      t.d += days;
      return t;
    }
    days -= left + 1;
    t.d = 1;
    if (++t.m == 13) {
      t.m = 1;
      ++t.y;
    }
  }
  while (days < 0) {
    if (-days < t.d) {
      t.d += days;
      return t;
    }
    days += t.d;
    if (--t.m == 0) {
      t.m = 12;
      --t.y;
    }
    t.d = DaysIn(t.y, t.m);
  }
  return t;
}

void Date(Out& o, Ymd t) {
  char b[12] = {'"', 0, 0, 0, 0, '-', 0, 0, '-', 0, 0, '"'};
  auto put = [&b](int at, int digits, int v) {
    for (int i = digits - 1; i >= 0; --i, v /= 10) b[at + i] = static_cast<char>('0' + v % 10);
  };
  put(1, 4, t.y);
  put(6, 2, t.m);
  put(9, 2, t.d);
  o << std::string_view(b, sizeof b);
}

void Date(Out& o, Ymd t, bool present) {
  if (present) {
    Date(o, t);
  } else {
    o << "null";
  }
}

// Capital concepts: K001 runs the date control, K002 does not, K003 runs it
// and counts the loan's installment days for normal interest. Interest:
// I001 by elapsed days (no method switch), I002 and I003 normal. Insurance:
// S001 on the loan amount, S002 on the balance, S009 unknown to the
// concept file.
constexpr const char* kConcepts[] = {"K001", "K002", "K003", "KN01", "I001", "I002", "I003", "S001", "S002"};

void Header(Out& o, Ymd first, Ymd last, int days_paid, bool trace) {
  o << "{\n  \"period\": { \"F_Ini\": ";
  Date(o, first);
  o << ", \"F_Fin\": ";
  Date(o, last);
  o << " },\n  \"payroll_type\": { \"dias_p\": ";
  o.Int(days_paid);
  o << ", \"fac_seg\": 1, \"div_seg\": 30 },\n  \"concepts\": [";
  for (std::size_t i = 0; i < std::size(kConcepts); ++i) (i ? o << ", " : o).Str(kConcepts[i]);
  o << "],\n  \"variables\": [\n";
  struct Var {
    const char* name;
    const char* concept_code;
    const char* value;
  };
  const Var vars[] = {{"Msp:CtlPag", "K001", "S"},     {"Msp:CtlPag", "K003", "s"},
                      {"Msp:PerInt", "K003", "P"},     {"MSP:TpCalcInt", "I002", "N"},
                      {"MSP:TpCalcInt", "I003", "n "}, {"Seguro", "S002", "S"}};
  bool first_var = true;
  auto var = [&](const char* name, const char* code, const char* value) {
    o << (first_var ? "    " : ",\n    ") << "{ \"name\": ";
    o.Str(name) << ", \"concept\": ";
    o.Str(code) << ", \"value\": ";
    o.Str(value) << " }";
    first_var = false;
  };
  for (const Var& v : vars) var(v.name, v.concept_code, v.value);
  if (trace) {
    for (const char* k : {"K001", "K002", "K003"}) var("Msp:DebugDORVA", k, "1");
    for (const char* i : {"I001", "I002", "I003"}) var("MSP:DebugInt", i, "1");
  }
  o << "\n  ],\n  \"loans\": [\n";
}

// `prefix` and `v` zero-filled to `digits`.
std::string Numbered(std::string_view prefix, std::size_t digits, std::int64_t v) {
  char b[24];
  const auto r = std::to_chars(b, b + sizeof b, v);
  const auto n = static_cast<std::size_t>(r.ptr - b);
  std::string s(prefix);
  if (n < digits) s.append(digits - n, '0');
  return s.append(b, n);
}

// One loan, drawn from `r`; `n` numbers it (from 0).
void Loan(Out& o, Rng& r, std::int64_t n, Ymd first, Ymd last, bool comma) {
  const std::string employee = Numbered("E", 7, n / 2 + 1);
  const std::string loan = Numbered("L-", 8, n + 1);

  // Installment days equal to the days paid make the installment due at
  // once; the others go through the date control where the concept asks.
  static constexpr int kAmortizacion[] = {30, 30, 15, 45, 60};
  const int amortizacion = kAmortizacion[r.Range(0, std::size(kAmortizacion) - 1)];
  const Ymd f_prestamo = AddDays(first, -static_cast<int>(r.Range(20, 900)));
  const bool has_ult_dscto = r.Chance(90);
  const Ymd f_ult_dscto = AddDays(last, -static_cast<int>(r.Range(1, 75)));
  const bool has_ult_int = r.Chance(85);
  const Ymd f_ult_int = AddDays(first, -static_cast<int>(r.Range(1, 120)));
  static constexpr int kPerI[] = {0, 15, 30, 30, 60, 90};
  const int per_i = kPerI[r.Range(0, std::size(kPerI) - 1)];

  const std::int64_t vlr_prestamo = r.Range(1000, 100000) * 1000;
  // The balance: mostly a share of the loan, sometimes less than one
  // installment (the bound of normal interest, negative capital parts),
  // sometimes nothing left (no insurance).
  const std::int64_t cuota = r.Range(10, 400) * 1000 + r.Range(0, 1) * 500;
  std::int64_t balance_cents;
  const int kind = static_cast<int>(r.Range(0, 99));
  if (kind < 75) {
    balance_cents = vlr_prestamo * r.Range(5, 100);
  } else if (kind < 92) {
    balance_cents = cuota * r.Range(10, 99);
  } else if (kind < 97) {
    balance_cents = r.Range(0, 99999);
  } else {
    balance_cents = 0;
  }
  static constexpr const char* kPag[] = {"A", "A", "A", "A", "V", "V", "V", "a", " "};
  static constexpr const char* kTpAno[] = {"J", "J", "C", "j", ""};
  static constexpr const char* kCptoK[] = {"K001", "K001", "K002", "K003"};
  static constexpr const char* kCptoI[] = {"I001", "I001", "I002", "I003", ""};
  static constexpr const char* kCptoS[] = {"S001", "S001", "S002", "S002", "S009", ""};
  const std::int64_t tasa_seg_cents = r.Chance(20) ? 0 : r.Range(25, 250);
  const std::int64_t vlr_i_exc_cents = r.Chance(85) ? 0 : r.Range(1, 5000) * 100;
  const std::int64_t vlr_min_seg = r.Chance(80) ? 0 : r.Range(1, 50) * 100000;

  o << "    { \"MSP\": { \"EMPLEADO\": ";
  o.Str(employee) << ", \"Prestamo\": ";
  o.Str(loan) << ", \"F_Prestamo\": ";
  Date(o, f_prestamo);
  o << ", \"Vlr_Prestamo\": ";
  o.Int(vlr_prestamo) << ", \"Amortizacion\": ";
  o.Int(amortizacion) << ", \"Pag_Interes\": ";
  o.Str(r.Pick(kPag)) << ", \"I\": ";
  o.Cents(r.Range(300, 3600)) << ", \"Per_I\": ";
  o.Int(per_i) << ", \"F_Ult_Dscto\": ";
  Date(o, f_ult_dscto, has_ult_dscto);
  o << ", \"F_Ult_Int\": ";
  Date(o, f_ult_int, has_ult_int);
  o << ", \"Cuota\": ";
  o.Int(cuota) << ", \"Tasa_Seg\": ";
  o.Cents(tasa_seg_cents) << ", \"Tp_Ano\": ";
  o.Str(r.Pick(kTpAno)) << " },\n      \"CMP\": { \"Cpto_K\": ";
  o.Str(r.Pick(kCptoK)) << ", \"Cpto_I\": ";
  o.Str(r.Pick(kCptoI)) << ", \"Vlr_I_Exc\": ";
  o.Cents(vlr_i_exc_cents) << ", \"Cpto_S\": ";
  o.Str(r.Pick(kCptoS)) << ", \"Vlr_Min_Seg\": ";
  o.Int(vlr_min_seg) << ", \"Cpto_KN\": ";
  o.Str(r.Chance(85) ? "KN01" : "") << " },\n      \"balance\": ";
  o.Cents(balance_cents) << (comma ? " },\n" : " }\n");
}

int Usage() {
  std::fputs(
      "usage: dorva_scenario_gen --loans N [--seed S] [--trace] [--period YYYY-MM] [--dense] [--output "
      "FILE]\n",
      stderr);
  return 2;
}

bool ParseInt(const char* s, std::int64_t& v) {
  const char* end = s + std::strlen(s);
  const auto r = std::from_chars(s, end, v);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t loans = -1;
  std::int64_t seed = 1;
  bool trace = false;
  Ymd first{2026, 6, 1};
  const char* output = nullptr;
  bool dense = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--loans" && has_value) {
      if (!ParseInt(argv[++i], loans) || loans < 0 || loans > 100000000) return Usage();
    } else if (a == "--seed" && has_value) {
      if (!ParseInt(argv[++i], seed)) return Usage();
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--dense") {
      dense = true;
    } else if (a == "--period" && has_value) {
      int y = 0, m = 0;
      if (std::sscanf(argv[++i], "%4d-%2d", &y, &m) != 2 || y < 2 || y > 9998 || m < 1 || m > 12)
        return Usage();
      first = {y, m, 1};
    } else if (a == "--output" && has_value) {
      output = argv[++i];
    } else {
      return Usage();
    }
  }
  if (loans < 0) return Usage();

  std::FILE* f = output ? std::fopen(output, "wb") : stdout;
  if (f == nullptr) {
    std::perror(output);
    return 1;
  }
  const Ymd last{first.y, first.m, DaysIn(first.y, first.m)};
  Rng rng(static_cast<std::uint64_t>(seed));
  bool ok;
  {
    Out o(f, dense);
    Header(o, first, last, 30, trace);
    for (std::int64_t n = 0; n < loans; ++n) Loan(o, rng, n, first, last, n + 1 < loans);
    o << "  ]\n}\n";
    ok = o.Flush();
  }
  if (output && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fputs("dorva_scenario_gen: write failed\n", stderr);
    return 1;
  }
  return 0;
}
