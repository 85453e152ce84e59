// End-to-end tests of `dorva schedule` and `dorva run --next-out`: the
// built command over scenarios made by each test. Every period of a
// schedule is played again with `dorva run`, so the schedule is checked
// against the module itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dorva/field_codec.hpp"
#include "scenario/scenario_loader.h"
#include "scenario/scenario_writer.h"
#include "tests/cli_test_support.h"

namespace dorva::testing {
namespace {

// ---- Scenarios made in memory ----------------------------------------------

codec::PackedDate Date(int y, int m, int d) {
  // The braces fill day, month, year in that order, so Date(2026, 6, 30) gives {30, 6, 2026}. The
  // casts narrow without a check, so a month or day above 255 would wrap.
  return {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m), static_cast<std::uint16_t>(y)};
}

// One loan in readable values; Add encodes it into the record layout. A test sets just the fields
// it is about, so changing a default here changes the loans of several tests at once.
struct LoanSpec {
  std::string employee = "E1";
  std::string loan = "L1";
  codec::PackedDate f_prestamo = Date(2026, 1, 10);
  double vlr_prestamo = 1000000;
  int amortizacion = 30;
  std::string pag_interes = "A";
  double i = 24;
  int per_i = 30;
  // The day before 1 June 2026, the first day of the period most tests use, so the default loan
  // enters that period with nothing left over from earlier days.
  codec::PackedDate f_ult_dscto = Date(2026, 5, 31);
  codec::PackedDate f_ult_int = Date(2026, 5, 31);
  double cuota = 50000;
  double tasa_seg = 0;
  std::string tp_ano = "J";
  std::string cpto_k = "K001";
  std::string cpto_i = "I001";
  double vlr_i_exc = 0;
  std::string cpto_s = "";
  double vlr_min_seg = 0;
  std::string cpto_kn = "KN01";
  double balance = 400000;
};

// Appends a loan and fills its two records field by field at the DORVA_* offsets. Fields not
// stored here keep what AppendBlank put there. The helpers that read the outputs look loans up by
// loan number alone, so a test adding several loans must give each its own.
void Add(scenario::Scenario& s, const LoanSpec& l) {
  scenario::LoanImage& img = s.loans.AppendBlank();
  unsigned char* m = img.msp.data();
  codec::StoreText(m + DORVA_MSP_EMPLEADO, DORVA_MSP_EMPLEADO_WIDTH, l.employee);
  codec::StoreText(m + DORVA_MSP_PRESTAMO, DORVA_MSP_PRESTAMO_WIDTH, l.loan);
  codec::StoreDate(m + DORVA_MSP_F_PRESTAMO, l.f_prestamo);
  codec::StoreReal(m + DORVA_MSP_VLR_PRESTAMO, l.vlr_prestamo);
  codec::StoreWhole(m + DORVA_MSP_AMORTIZACION, l.amortizacion);
  codec::StoreText(m + DORVA_MSP_PAG_INTERES, DORVA_MSP_PAG_INTERES_WIDTH, l.pag_interes);
  codec::StoreReal(m + DORVA_MSP_I, l.i);
  codec::StoreWhole(m + DORVA_MSP_PER_I, l.per_i);
  codec::StoreDate(m + DORVA_MSP_F_ULT_DSCTO, l.f_ult_dscto);
  codec::StoreDate(m + DORVA_MSP_F_ULT_INT, l.f_ult_int);
  codec::StoreReal(m + DORVA_MSP_CUOTA, l.cuota);
  codec::StoreReal(m + DORVA_MSP_TASA_SEG, l.tasa_seg);
  codec::StoreText(m + DORVA_MSP_TP_ANO, DORVA_MSP_TP_ANO_WIDTH, l.tp_ano);
  unsigned char* c = img.cmp.data();
  codec::StoreText(c + DORVA_CMP_CPTO_K, DORVA_CMP_CPTO_K_WIDTH, l.cpto_k);
  codec::StoreText(c + DORVA_CMP_CPTO_I, DORVA_CMP_CPTO_I_WIDTH, l.cpto_i);
  codec::StoreReal(c + DORVA_CMP_VLR_I_EXC, l.vlr_i_exc);
  codec::StoreText(c + DORVA_CMP_CPTO_S, DORVA_CMP_CPTO_S_WIDTH, l.cpto_s);
  codec::StoreReal(c + DORVA_CMP_VLR_MIN_SEG, l.vlr_min_seg);
  codec::StoreText(c + DORVA_CMP_CPTO_KN, DORVA_CMP_CPTO_KN_WIDTH, l.cpto_kn);
  // The balance is a plain member of the image, not a field of either record, so it is not
  // encoded.
  img.balance = l.balance;
}

// A scenario of the period `first` to `last` with `dias_p` days paid: the
// due control on for K001, normal interest for I001, elapsed days for I002.
scenario::Scenario Payroll(codec::PackedDate first, codec::PackedDate last, double dias_p) {
  scenario::Scenario s;
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_INI, first);
  codec::StoreDate(s.cpr.data() + DORVA_CPR_F_FIN, last);
  codec::StoreReal(s.tnm.data() + DORVA_TNM_DIAS_P, dias_p);
  codec::StoreReal(s.tnm.data() + DORVA_TNM_FAC_SEG, 1);
  codec::StoreReal(s.tnm.data() + DORVA_TNM_DIV_SEG, 30);
  // K002 has no Msp:CtlPag row below and S001 no Seguro row, so a loan chooses between control on
  // and off, or between the two insurance bases, just by the concept it names.
  s.concepts = {"K001", "K002", "I001", "I002", "S001", "S002", "KN01"};
  s.variables = {{"Msp:CtlPag", "K001", "S"}, {"MSP:TpCalcInt", "I001", "N"}, {"Seguro", "S002", "S"}};
  return s;
}

// ---- Reading the outputs -------------------------------------------------

// The fields of each line of an RFC 4180 text, the header included.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // A small state machine. Inside quotes, commas and line ends are text and a doubled quote stands
  // for one, so "Doe, ""J""" is read as Doe, "J". A line is stored only at its '\n': text after
  // the last line end is dropped. A carriage return outside quotes stays in the field, so CRLF
  // line ends would fail the header check.
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The pair must be tested before the closing quote, or the first of two quotes would end the
      // field. The size check keeps the look-ahead inside the text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\n') {
      fields.push_back(field);
      field.clear();
      lines.push_back(fields);
      fields.clear();
    } else {
      field.push_back(c);
    }
  }
  return lines;
}

// One line of a schedule's CSV.
struct Line {
  std::string employee, loan, kind, start, end, due;
  double interest, capital, insurance, before, after;
  std::string flag, installment_given, installment_used;
};

std::vector<Line> ScheduleLines(const std::string& csv) {
  const auto rows = ParseCsv(csv);
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(rows.empty() ? std::vector<std::string>{} : rows[0],
            (std::vector<std::string>{"employee", "loan", "line", "period_start", "period_end", "due",
                                      "interest", "capital", "insurance", "balance_before", "balance_after",
                                      "flag", "installment_given", "installment_used"}));
  std::vector<Line> lines;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (r.size() != 14) {
      ADD_FAILURE() << "line " << i << " has " << r.size() << " fields";
      continue;
    }
    lines.push_back({r[0], r[1], r[2], r[3], r[4], r[5], std::stod(r[6]), std::stod(r[7]), std::stod(r[8]),
                     std::stod(r[9]), std::stod(r[10]), r[11], r[12], r[13]});
  }
  return lines;
}

// Keeps the order of the schedule and takes "skipped" lines along with "period" lines, so an index
// into the result counts calendar periods from the loan's first line.
std::vector<Line> PeriodLines(const std::vector<Line>& all, const std::string& loan) {
  std::vector<Line> out;
  for (const Line& l : all) {
    if (l.loan == loan && l.kind != "total") out.push_back(l);
  }
  return out;
}

// The pointer leads into `all`, so the caller must keep that vector alive and unchanged. Null
// means the loan has no total line.
const Line* Total(const std::vector<Line>& all, const std::string& loan) {
  for (const Line& l : all) {
    if (l.loan == loan && l.kind == "total") return &l;
  }
  return nullptr;
}

std::string Write(const TempDir& dir, const std::string& name, const scenario::Scenario& s) {
  const std::string path = dir / name;
  WriteFile(path, scenario::ScenarioJson(s));
  return path;
}

// ---- The replay: every period is `dorva run` on the model's scenario ------

// A generated set of loans: both interest methods and year bases, both
// payment modes, several installment days with the due control on and off,
// insurance on the loan amount and on the balance, amounts excluded from
// interest, negative capital parts with and without Cpto_KN, new loans
// without dates.
scenario::Scenario GeneratedLoans(codec::PackedDate first, codec::PackedDate last, double dias_p,
                                  unsigned seed) {
  scenario::Scenario s = Payroll(first, last, dias_p);
  // The fixed seed repeats the same loans on each run. The standard fixes the engine's numbers but
  // not how the distribution maps them, so another standard library may draw other loans; the
  // replay therefore compares two commands and holds no expected amounts.
  std::mt19937 rng(seed);
  // Picks one of its arguments with equal chance, so repeating a value weights it: "I002" stands
  // twice among four and is drawn about half the time. All calls share one engine, so adding,
  // removing or moving a pick changes the loans drawn after it.
  auto pick = [&rng](auto... v) {
    const std::vector<std::common_type_t<decltype(v)...>> options{v...};
    return options[std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(rng)];
  };
  for (int n = 0; n < 60; ++n) {
    LoanSpec l;
    // One employee with a comma and quotes in the name, so the CSV of the schedule has to quote a
    // field and ParseCsv has to undo it.
    l.employee = n == 7 ? "Doe, \"J\"" : "E" + std::to_string(100 + n);
    l.loan = "L-" + std::to_string(n);
    l.cpto_k = pick("K001", "K002");
    l.cpto_i = pick("I001", "I002", "I002", "");
    l.pag_interes = pick("A", "V");
    l.tp_ano = pick("J", "C");
    l.i = pick(0.0, 12.0, 24.0, 36.0);
    l.amortizacion = pick(15, 30, 45, 60);
    l.per_i = pick(0, 15, 28, 30);
    l.f_ult_dscto = pick(Date(2026, 5, 31), Date(2026, 5, 15), codec::PackedDate{});
    l.f_ult_int = pick(Date(2026, 5, 31), Date(2026, 5, 20), codec::PackedDate{});
    l.f_prestamo = pick(Date(2026, 1, 10), Date(2026, 5, 5));
    l.balance = pick(120000.0, 400000.0, 987654.5, 50000.0);
    // Keeps the loan amount apart from the balance (400000 gives 500000), so insurance taken on
    // the wrong one of the two gives another amount.
    l.vlr_prestamo = l.balance * 1.25;
    // The smallest installment is below a month's interest on the larger balances: 36 % a year on
    // 987654.5 is about 29600 a month against 5000. Such draws give the negative capital parts.
    l.cuota = pick(30000.0, 60000.0, 123456.25, 5000.0);
    l.vlr_i_exc = pick(0.0, 0.0, 10000.0);
    l.cpto_s = pick("", "S001", "S002");
    l.tasa_seg = pick(0.0, 1.2);
    l.cpto_kn = pick("KN01", "");
    Add(s, l);
  }
  return s;
}

// PrintTo is found by GoogleTest and shows a failing case by its name instead of as raw bytes.
struct ReplayCase {
  const char* name;
  codec::PackedDate first, last;
  double dias_p;
  const char* every;  // nullptr: the default of both commands
  const char* skip;   // nullptr: no period skipped
  friend void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }
};

class Replay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, EveryPeriodIsTheRunOfTheModelsScenarioAndItsNextOut) {
  const ReplayCase& c = GetParam();
  TempDir dir;
  const scenario::Scenario s = GeneratedLoans(c.first, c.last, c.dias_p, 2026);
  const std::string path = Write(dir, "loans.json", s);
  std::vector<std::string> args{"schedule",      path,       "--periods",         "30", "--scenarios",
                                dir / "periods", "--output", dir / "schedule.csv"};
  std::vector<std::string> every;
  if (c.every != nullptr) every = {"--every", c.every};
  args.insert(args.end(), every.begin(), every.end());
  if (c.skip != nullptr) args.insert(args.end(), {"--skip", c.skip});
  const Outcome sch = RunDorva(args, dir);
  ASSERT_EQ(sch.status, 0) << sch.err;
  const std::vector<Line> lines = ScheduleLines(ReadFile(dir / "schedule.csv"));

  // The first period's scenario is the scenario itself.
  const Outcome first = RunDorva({"run", path}, dir);
  const Outcome first_again = RunDorva({"run", dir / "periods/0001.json"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, first_again.out);

  // The lines of each period, by their start, in the schedule's order.
  std::map<std::string, std::vector<const Line*>> by_period;
  for (const Line& l : lines) {
    if (l.kind != "total") by_period[l.start].push_back(&l);
  }
  std::size_t periods_checked = 0;
  for (int k = 1; k <= 30; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "periods/%04d.json", k);
    // A skipped period has no scenario.
    if (!std::filesystem::exists(dir / name)) continue;
    std::vector<std::string> run_args{
        "run", dir / name, "--next-out", dir / "next.json", "--final-installment", "on"};
    run_args.insert(run_args.end(), every.begin(), every.end());
    const Outcome run = RunDorva(run_args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    scenario::Scenario period;
    std::string error;
    ASSERT_TRUE(scenario::LoadScenarioFile(dir / name, period, error)) << error;
    char start[16];
    const codec::PackedDate f_ini = codec::LoadDate(period.cpr.data() + DORVA_CPR_F_INI);
    std::snprintf(start, sizeof start, "%04d-%02d-%02d", f_ini.year, f_ini.month, f_ini.day);
    const std::vector<const Line*>& at = by_period[start];
    ASSERT_EQ(at.size(), period.loans.size()) << name;

    // The rows the run posts are the schedule's amounts of the period; the
    // concepts of the generated loans tell the rows apart.
    std::map<std::string, Line> posted;
    for (std::size_t i = 0; i < period.loans.size(); ++i) {
      const std::string loan(codec::LoadText(period.loans[i].msp.data() + DORVA_MSP_PRESTAMO, 57));
      posted[loan] = Line{"", loan, "", "", "", "", 0, 0, 0, period.loans[i].balance, 0, "", "", ""};
    }
    const auto rows = ParseCsv(run.out);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      Line& p = posted[rows[r][1]];
      const std::string& code = rows[r][2];
      const double amount = std::stod(rows[r][3]);
      if (code[0] == 'I') p.interest += amount;
      if (code[0] == 'K' && code != "KN01") p.capital += amount;
      if (code == "KN01") p.capital -= amount;
      if (code[0] == 'S') p.insurance += amount;
    }
    for (const Line* l : at) {
      const Line& p = posted[l->loan];
      EXPECT_EQ(l->interest, p.interest) << name << " " << l->loan;
      EXPECT_EQ(l->capital, p.capital) << name << " " << l->loan;
      EXPECT_EQ(l->insurance, p.insurance) << name << " " << l->loan;
      EXPECT_EQ(l->before, p.before) << name << " " << l->loan;
      EXPECT_EQ(l->after, l->before - l->capital) << name << " " << l->loan;
    }

    // --next-out of period k is the schedule's scenario of period k+1.
    char next_name[32];
    std::snprintf(next_name, sizeof next_name, "periods/%04d.json", k + 1);
    if (std::filesystem::exists(dir / next_name)) {
      EXPECT_EQ(ReadFile(dir / "next.json"), ReadFile(dir / next_name));
    }
    ++periods_checked;
  }
  EXPECT_GE(periods_checked, 20U);
}

// The --skip date must be the start of a period: 2026-09-01 is the fourth month from June. The
// names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Calendars, Replay,
    ::testing::Values(
        ReplayCase{"months", Date(2026, 6, 1), Date(2026, 6, 30), 30, nullptr, nullptr},
        ReplayCase{"months_one_skipped", Date(2026, 6, 1), Date(2026, 6, 30), 30, nullptr, "2026-09-01"},
        ReplayCase{"halves", Date(2026, 6, 1), Date(2026, 6, 15), 15, nullptr, nullptr},
        ReplayCase{"from_a_part_of_a_month", Date(2026, 6, 10), Date(2026, 6, 24), 15, "month", nullptr},
        ReplayCase{"halves_from_a_part", Date(2026, 6, 10), Date(2026, 6, 14), 5, "half-month", nullptr},
        ReplayCase{"leap_february_halves", Date(2028, 1, 16), Date(2028, 1, 31), 15, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Without --scenarios a large schedule is made a batch of loans at a time
// (with --periods 9999, 26 loans a batch): the same schedule as all at once.
TEST(ScheduleBatches, LoansScheduledInBatchesGiveTheScheduleOfAllAtOnce) {
  TempDir dir;
  scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
  for (int n = 0; n < 70; ++n) {
    LoanSpec l;
    // Nine employees share the 70 loans, seven or eight each, while batches of 26 split the loans
    // into 26, 26 and 18.
    l.employee = "E" + std::to_string(n % 9);
    l.loan = "L" + std::to_string(n);
    // Mixes loans without interest, with normal interest and with interest by elapsed days.
    // Balance and installment grow with n, so the loans do not all run alike.
    l.cpto_i = n % 3 == 0 ? "" : n % 3 == 1 ? "I001" : "I002";
    l.balance = 10000 + 3000 * n;
    l.cuota = 4000 + 100 * n;
    l.cpto_s = n % 2 == 0 ? "S001" : "";
    l.tasa_seg = 1.2;
    Add(s, l);
  }
  const std::string path = Write(dir, "s.json", s);
  const Outcome batches = RunDorva({"schedule", path, "--periods", "9999"}, dir);
  ASSERT_EQ(batches.status, 0) << batches.err;
  const Outcome whole =
      RunDorva({"schedule", path, "--periods", "9999", "--scenarios", dir / "periods"}, dir);
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(batches.out, whole.out);
  EXPECT_GT(ScheduleLines(batches.out).size(), 70U * 4U) << "too few periods to tell";
}

// ---- The calendar with the due control on --------------------------------

// The starts of the periods in which an installment fell due.
std::vector<std::string> DueStarts(const std::vector<Line>& lines, const std::string& loan) {
  std::vector<std::string> due;
  for (const Line& l : PeriodLines(lines, loan)) {
    if (l.due == "1") due.push_back(l.start);
  }
  return due;
}

// Writes s.json and schedule.csv under fixed names, so a second call in the same directory
// replaces the first schedule; read it before calling again. The schedule goes to the file,
// leaving messages in the Outcome.
Outcome Schedule(const TempDir& dir, const scenario::Scenario& s, std::vector<std::string> options) {
  std::vector<std::string> args{"schedule", Write(dir, "s.json", s), "--output", dir / "schedule.csv"};
  args.insert(args.end(), options.begin(), options.end());
  return RunDorva(args, dir);
}

// Installments of a loan without interest, so that only the due control
// decides; the days paid differ from Amortizacion, or the control would
// not look at a date.
LoanSpec Installments(int amortizacion, codec::PackedDate last_deduction) {
  LoanSpec l;
  l.cpto_i = "";
  l.amortizacion = amortizacion;
  l.f_ult_dscto = last_deduction;
  l.cuota = 1000;
  // At 1000 an installment the loan needs 1000 of them, so it cannot end inside a calendar test.
  // Tests of the end of a loan lower both values.
  l.balance = 1000000;
  return l;
}

TEST(ScheduleCalendar, ASixtyDayLoanOnMonthlyPeriodsCountsDaysNotMonths) {
  TempDir dir;
  scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
  Add(s, Installments(60, Date(2026, 5, 31)));
  const Outcome o = Schedule(dir, s, {"--periods", "13"});
  ASSERT_EQ(o.status, 0) << o.err;
  // From 31 May, 30 June is only 30 days on, while 31 July is past 60, so July is due; September,
  // November and January follow in the same way. From 31 January to 31 March 2027 is 59 days, one
  // short, so the installment moves to April, and the next falls in June. Counting two months each
  // time would give March and May.
  EXPECT_EQ(DueStarts(ScheduleLines(ReadFile(dir / "schedule.csv")), "L1"),
            (std::vector<std::string>{"2026-07-01", "2026-09-01", "2026-11-01", "2027-01-01", "2027-04-01",
                                      "2027-06-01"}));
}

// 2026 has a February of 28 days and 2028 one of 29. From 31 January to 28 February is fewer than
// 30 days, yet the installment is expected in that half as well. The 24 periods cover one year,
// hence twelve due starts, each on a 16th.
TEST(ScheduleCalendar, AThirtyDayLoanOnHalfMonthsFallsDueInEverySecondHalfFebruaryIncluded) {
  for (const int year : {2026, 2028}) {
    TempDir dir;
    scenario::Scenario s = Payroll(Date(year, 1, 1), Date(year, 1, 15), 15);
    Add(s, Installments(30, Date(year - 1, 12, 31)));
    const Outcome o = Schedule(dir, s, {"--periods", "24"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> second_halves;
    for (int m = 1; m <= 12; ++m) {
      char start[16];
      std::snprintf(start, sizeof start, "%04d-%02d-16", year, m);
      second_halves.push_back(start);
    }
    EXPECT_EQ(DueStarts(ScheduleLines(ReadFile(dir / "schedule.csv")), "L1"), second_halves) << year;
  }
}

// The 30/360 count of the days from `a` to `b`.
int Days360(codec::PackedDate a, codec::PackedDate b) {
  // No adjustment for the 31st: 31 May to 30 June gives 29. The test below clips period ends to
  // the 30th before calling. 20 May to 30 June is 30 + 10 = 40.
  return (b.year - a.year) * 360 + (b.month - a.month) * 30 + (b.day - a.day);
}
// Counts real calendar days through the day number of each date: 20 May to 30 June is 41, one more
// than Days360 gives because May has a 31st.
int DaysJ(codec::PackedDate a, codec::PackedDate b) {
  auto n = [](codec::PackedDate d) {
    return std::chrono::sys_days{std::chrono::year{d.year} / d.month / d.day}.time_since_epoch().count();
  };
  return static_cast<int>(n(b) - n(a));
}

TEST(ScheduleCalendar, InterestByElapsedDaysChargesEachDayOnceOnBothBases) {
  // Monthly periods with 30 days paid: the last day of interest is the 30th
  // in a month of 31 days, the 31st is charged in the next period.
  for (const char* basis : {"J", "C"}) {
    TempDir dir;
    scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
    LoanSpec l;
    l.cpto_i = "I002";
    l.tp_ano = basis;
    l.per_i = 28;
    l.f_ult_int = Date(2026, 5, 20);
    // Far below the interest, about 150000 a month, so the balance grows and the loan is still
    // there in all 14 periods.
    l.cuota = 20000;
    l.balance = 10000000;
    l.i = 18;
    Add(s, l);
    const Outcome o = Schedule(dir, s, {"--periods", "14"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<Line> lines = PeriodLines(ScheduleLines(ReadFile(dir / "schedule.csv")), "L1");
    ASSERT_EQ(lines.size(), 14U);
    // The test keeps its own date of last interest, beginning with the loan's, and so works out
    // the days of each period independently of the command.
    codec::PackedDate last_interest = l.f_ult_int;
    int days_charged = 0;
    for (const Line& p : lines) {
      int y, m, d;
      ASSERT_EQ(std::sscanf(p.end.c_str(), "%d-%d-%d", &y, &m, &d), 3);
      // A July end of the 31st becomes the 30th and a February end stays the 28th. On "J" the
      // period of August then counts 30 July to 30 August, 31 days, and on "C" 30.
      const codec::PackedDate end = Date(y, m, std::min(d, 30));
      const int days = basis[0] == 'J' ? DaysJ(last_interest, end) : Days360(last_interest, end);
      const double year_days = basis[0] == 'J' ? 365.25 : 360;
      // The balance is rounded before the factor is applied and the product is rounded again.
      // First period on "C": 18 / 100 / 360 * 40 = 0.02, and 10000000 * 0.02 = 200000. p.before is
      // used because the balance changes from period to period.
      EXPECT_EQ(p.interest, std::round(std::round(p.before) * (18.0 / 100 / year_days * days)))
          << basis << " " << p.start << " " << days << " days";
      days_charged += days;
      last_interest = end;
    }
    // From 20 May 2026 to 30 July 2027, every day once.
    EXPECT_EQ(days_charged, basis[0] == 'J' ? DaysJ(Date(2026, 5, 20), Date(2027, 7, 30))
                                            : Days360(Date(2026, 5, 20), Date(2027, 7, 30)));
  }
}

// ---- The end of a loan -----------------------------------------------------

TEST(ScheduleEnd, ALoanPaidOffExactlyEndsInItsLastPeriod) {
  TempDir dir;
  scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
  LoanSpec l = Installments(30, Date(2026, 5, 31));
  l.cuota = 10000;
  l.balance = 90000;
  Add(s, l);
  LoanSpec bounded;  // normal interest bounds the last installment by the balance
  bounded.loan = "L2";
  bounded.balance = 100000;
  Add(s, bounded);
  const Outcome o = Schedule(dir, s, {});
  ASSERT_EQ(o.status, 0) << o.err;
  // With both loans paid off there is nothing to warn about, so standard error must be empty.
  EXPECT_EQ(o.err, "");
  const std::vector<Line> all = ScheduleLines(ReadFile(dir / "schedule.csv"));
  const std::vector<Line> lines = PeriodLines(all, "L1");
  // 90000 / 10000 = 9 installments without interest, from June 2026 to February 2027. The total
  // line carries the dates of that last period and 9 as its count.
  ASSERT_EQ(lines.size(), 9U);
  EXPECT_EQ(lines.back().start, "2027-02-01");
  EXPECT_EQ(lines.back().after, 0);
  const Line* total = Total(all, "L1");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->start, "2027-02-01");
  EXPECT_EQ(total->end, "2027-02-28");
  EXPECT_EQ(total->due, "9");
  EXPECT_EQ(total->capital, 90000);
  const std::vector<Line> l2 = PeriodLines(all, "L2");
  ASSERT_FALSE(l2.empty());
  EXPECT_EQ(l2.back().after, 0);
  EXPECT_EQ(l2.back().capital, l2.back().before);
  // At roughly 2 % a month the first two installments leave about 3000 of the 100000, so the last
  // one must shrink to that rest plus its interest.
  EXPECT_LT(l2.back().interest + l2.back().capital, 50000);
}

TEST(ScheduleEnd, ABalanceThatGrowsIsNamedInAWarningAndShownToTheLimit) {
  TempDir dir;
  scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
  LoanSpec l;  // 36 % on 900000 is 27000 a month, more than the installment
  l.employee = "E1004";
  l.loan = "PL-2026-0033";
  l.i = 36;
  l.tp_ano = "";
  l.cuota = 5000;
  l.balance = 900000;
  Add(s, l);
  const Outcome o = Schedule(dir, s, {"--periods", "6"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("E1004 PL-2026-0033: the balance does not fall in 2026-06-01 to 2026-06-30"),
            std::string::npos)
      << o.err;
  const std::vector<Line> lines = PeriodLines(ScheduleLines(ReadFile(dir / "schedule.csv")), "PL-2026-0033");
  ASSERT_EQ(lines.size(), 6U);
  for (const Line& p : lines) {
    EXPECT_LT(p.capital, 0);
    EXPECT_GT(p.after, p.before);
  }
}

TEST(ScheduleSkip, ASkippedPeriodMovesNothingAndTheScheduleGoesOnFromThere) {
  TempDir dir;
  scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
  LoanSpec l = Installments(30, Date(2026, 5, 31));
  l.cuota = 10000;
  l.balance = 50000;
  Add(s, l);
  ASSERT_EQ(Schedule(dir, s, {}).status, 0);
  // Read before the second call, which overwrites the same file.
  const std::vector<Line> plain = PeriodLines(ScheduleLines(ReadFile(dir / "schedule.csv")), "L1");
  const Outcome o = Schedule(dir, s, {"--skip", "2026-08-01"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Line> skipped = PeriodLines(ScheduleLines(ReadFile(dir / "schedule.csv")), "L1");
  ASSERT_EQ(plain.size(), 5U);
  ASSERT_EQ(skipped.size(), 6U);
  EXPECT_EQ(skipped[2].kind, "skipped");
  EXPECT_EQ(skipped[2].start, "2026-08-01");
  // June and July have paid 2 * 10000 of the 50000.
  EXPECT_EQ(skipped[2].before, 30000);
  EXPECT_EQ(skipped[2].after, 30000);
  EXPECT_EQ(skipped[2].capital, 0);
  // Everything from the skipped period on moves one place: plain[2] is August and skipped[3]
  // September, both starting from 30000. The loan therefore ends in November instead of October.
  for (std::size_t k = 2; k < plain.size(); ++k) {
    EXPECT_EQ(skipped[k + 1].kind, "period");
    EXPECT_EQ(skipped[k + 1].capital, plain[k].capital);
    EXPECT_EQ(skipped[k + 1].before, plain[k].before);
  }
  EXPECT_EQ(skipped.back().start, "2026-11-01");
  EXPECT_EQ(skipped.back().after, 0);
}

// ---- The examples ----------------------------------------------------------

// The loans of the June example that never pay down: E1004's interest
// exceeds its installment, E1012's excluded amount stops the bound.
const std::set<std::string> kJuneNeverPaidOff = {"PL-2026-0033", "PL-2025-0777"};

// With the final-installment rule (the schedule's default), every loan that
// pays off ends at exactly 0, its last period flagged with the installment
// the payroll gave and the lower one used; the two that never pay down are
// stopped within a few periods, named once each, and the schedule ends with
// the last loan that pays off.
TEST(ScheduleExamples, WithTheFinalInstallmentEveryJuneLoanEndsAtZeroOrIsNeverPaidOff) {
  TempDir dir;
  const Outcome o = RunDorva({"schedule", std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json"}, dir);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Line> all = ScheduleLines(o.out);
  std::size_t totals = 0, lowered = 0;
  std::string last_end;
  for (const Line& t : all) {
    if (t.kind != "total") {
      EXPECT_GE(t.after, 0) << t.loan << " " << t.start;
      EXPECT_NE(t.flag, "beyond_balance") << t.loan << " " << t.start;
      if (t.flag == "final_installment") {
        ++lowered;
        EXPECT_EQ(t.after, 0) << t.loan;
        EXPECT_LT(std::stod(t.installment_used), std::stod(t.installment_given)) << t.loan;
      }
      last_end = std::max(last_end, t.end);
      continue;
    }
    ++totals;
    const std::vector<Line> periods = PeriodLines(all, t.loan);
    if (kJuneNeverPaidOff.count(t.loan) != 0) {
      EXPECT_EQ(t.flag, "never_paid_off") << t.loan;
      EXPECT_EQ(t.start, "") << t.loan;
      EXPECT_LE(periods.size(), 30U) << t.loan;
      EXPECT_NE(o.err.find(t.employee + " " + t.loan + ": never paid off"), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(t.after, 0) << t.loan;
      EXPECT_EQ(periods.back().start, t.start) << t.loan;
    }
  }
  EXPECT_EQ(totals, 13U);
  EXPECT_EQ(lowered, 5U);
  EXPECT_EQ(last_end, "2030-04-30");  // E1011, the last to pay off
  EXPECT_NE(o.err.find("dorva: warning: 2 loans never paid off:"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("beyond"), std::string::npos) << o.err;
}

// With the rule off, the loans whose last installment goes beyond the
// balance end below 0: each such period is flagged, and the warnings name
// every such loan with their count.
TEST(ScheduleExamples, WithoutTheFinalInstallmentEveryLoanEndingBelowZeroIsFlagged) {
  TempDir dir;
  const Outcome o = RunDorva({"schedule", std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json",
                              "--final-installment", "off", "--report", "june.html"},
                             dir);
  ASSERT_EQ(o.status, 0) << o.err;
  // The report's list shows the employee and loan in their own columns, not
  // again at the head of the reason.
  const std::string page = ReadFile(dir / "june.html");
  EXPECT_NE(page.find("<td class=\"code\">PL-2026-0058</td><td>the capital part 39968 of 2027-02-01 to "
                      "2027-02-28 goes beyond"),
            std::string::npos);
  EXPECT_EQ(page.find("<td>E1006 PL-2026-0058:"), std::string::npos);
  std::set<std::string> below_zero, flagged;
  for (const Line& l : ScheduleLines(o.out)) {
    if (l.kind == "total") continue;
    EXPECT_NE(l.flag, "final_installment") << l.loan;
    if (l.after < 0) below_zero.insert(l.employee);
    if (l.flag == "beyond_balance") {
      flagged.insert(l.employee);
      EXPECT_GT(l.capital, l.before) << l.loan;
    }
  }
  EXPECT_EQ(below_zero, (std::set<std::string>{"E1002", "E1005", "E1006", "E1007", "E1008"}));
  EXPECT_EQ(flagged, below_zero);
  EXPECT_NE(o.err.find("dorva: warning: 5 loans with a deduction beyond the balance:"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("E1006 PL-2026-0058: the capital part 39968 of 2027-02-01 to 2027-02-28 goes beyond "
                       "the balance 2299, which ends at -37669"),
            std::string::npos)
      << o.err;
}

// The generated loans, both interest methods and payment modes, on both
// settings of the rule: with it no balance ever falls below 0; without it
// every period that ends below 0 is flagged and none other.
TEST(ScheduleEnd, GeneratedLoansNeverEndBelowZeroWithTheRuleAndAreFlaggedWithout) {
  TempDir dir;
  const scenario::Scenario s = GeneratedLoans(Date(2026, 6, 1), Date(2026, 6, 30), 30, 7);
  const std::string path = Write(dir, "loans.json", s);
  const Outcome on = RunDorva({"schedule", path}, dir);
  ASSERT_EQ(on.status, 0) << on.err;
  std::size_t lowered = 0;
  for (const Line& l : ScheduleLines(on.out)) {
    if (l.kind == "total") continue;
    EXPECT_GE(l.after, 0) << l.loan << " " << l.start;
    lowered += l.flag == "final_installment";
  }
  const Outcome off = RunDorva({"schedule", path, "--final-installment", "off"}, dir);
  ASSERT_EQ(off.status, 0) << off.err;
  std::size_t flagged = 0;
  for (const Line& l : ScheduleLines(off.out)) {
    if (l.kind == "total") continue;
    // A balance already below 0 before the period is not this period's doing.
    const bool beyond = l.before > -1e-9 && l.after < 0 && l.capital > 0;
    EXPECT_EQ(l.flag == "beyond_balance", beyond) << l.loan << " " << l.start;
    flagged += beyond;
  }
  EXPECT_GE(lowered, 10U);
  EXPECT_GE(flagged, 10U);
}

// A loan whose balance stops falling is stopped after a few installments
// and named once as never paid off; one already at 0 is settled once and
// its warning says so, without claiming it was paid off in that period.
TEST(ScheduleEnd, TheNeverPaidOffAndTheAlreadyPaidOffAreNamedOnceEach) {
  TempDir dir;
  scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
  LoanSpec grows;  // 36 % on 900000 is 27000 a month, more than the installment
  grows.loan = "grows";
  grows.i = 36;
  grows.cuota = 5000;
  grows.balance = 900000;
  Add(s, grows);
  LoanSpec stays;  // every installment comes after the bound: no capital part
  stays.loan = "stays";
  stays.vlr_i_exc = 400000;
  Add(s, stays);
  LoanSpec zero = Installments(30, Date(2026, 5, 31));
  zero.loan = "zero";
  zero.balance = 0;
  Add(s, zero);
  LoanSpec pays = Installments(30, Date(2026, 5, 31));
  pays.loan = "pays";
  pays.cuota = 100000;
  pays.balance = 450000;
  Add(s, pays);
  const Outcome o = Schedule(dir, s, {"--scenarios", dir / "periods"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Line> all = ScheduleLines(ReadFile(dir / "schedule.csv"));
  // The loans stopped are not settled again: the fourth period holds the
  // loan that pays off alone.
  scenario::Scenario fourth;
  std::string error;
  ASSERT_TRUE(scenario::LoadScenarioFile(dir / "periods/0004.json", fourth, error)) << error;
  ASSERT_EQ(fourth.loans.size(), 1U);
  EXPECT_EQ(codec::LoadText(fourth.loans[0].msp.data() + DORVA_MSP_PRESTAMO, 4), "pays");
  EXPECT_EQ(PeriodLines(all, "grows").size(), static_cast<std::size_t>(3));
  EXPECT_EQ(PeriodLines(all, "stays").size(), static_cast<std::size_t>(3));
  EXPECT_EQ(Total(all, "grows")->flag, "never_paid_off");
  EXPECT_EQ(Total(all, "stays")->flag, "never_paid_off");
  EXPECT_EQ(Total(all, "zero")->flag, "already_paid_off");
  EXPECT_EQ(Total(all, "pays")->flag, "");
  EXPECT_EQ(PeriodLines(all, "pays").size(), 5U);  // the horizon of the loan that pays off
  EXPECT_EQ(o.err,
            "dorva: warning: 2 loans never paid off:\n"
            "dorva: warning:   E1 grows: never paid off: the balance has not fallen since 2026-06-01 to "
            "2026-06-30 (the installment does not cover the interest, or no capital part is posted); stopped "
            "at 966772 after 2026-08-01 to 2026-08-31\n"
            "dorva: warning:   E1 stays: never paid off: the balance has not fallen since 2026-06-01 to "
            "2026-06-30 (the installment does not cover the interest, or no capital part is posted); stopped "
            "at 400000 after 2026-08-01 to 2026-08-31\n"
            "dorva: warning: 1 loan already paid off before the first period:\n"
            "dorva: warning:   E1 zero: the balance is already 0 before 2026-06-01 to 2026-06-30, settled in "
            "that period only\n"
            "dorva: warning: 1 loan with a deduction beyond the balance:\n"
            "dorva: warning:   E1 zero: the capital part 1000 of 2026-06-01 to 2026-06-30 goes beyond the "
            "balance 0, which ends at -1000\n");
}

// Over many loans the warnings come as a count and the first few;
// --all-warnings names every one.
TEST(ScheduleWarnings, ManyWarningsComeAsACountAndTheFirstFewUnlessAllAreAskedFor) {
  TempDir dir;
  scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
  for (int n = 0; n < 40; ++n) {
    LoanSpec l;
    l.loan = "L" + std::to_string(n);
    l.i = 36;
    l.cuota = 5000;
    l.balance = 900000;
    Add(s, l);
  }
  const Outcome few = Schedule(dir, s, {});
  ASSERT_EQ(few.status, 0) << few.err;
  EXPECT_NE(few.err.find("dorva: warning: 40 loans never paid off:\n"), std::string::npos) << few.err;
  EXPECT_NE(few.err.find("E1 L4: never"), std::string::npos) << few.err;
  EXPECT_EQ(few.err.find("E1 L5: never"), std::string::npos) << few.err;
  EXPECT_NE(few.err.find("and 35 more (--all-warnings lists them all)"), std::string::npos) << few.err;
  const Outcome all = Schedule(dir, s, {"--all-warnings"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.err.find("E1 L39: never"), std::string::npos) << all.err;
  EXPECT_NE(all.err.find("dorva: warning: 40 loans never paid off\n"), std::string::npos) << all.err;
  EXPECT_EQ(all.err.find("more"), std::string::npos) << all.err;
}

TEST(ScheduleOutput, JsonHoldsThePeriodsTotalsAndWarningOfEachLoan) {
  TempDir dir;
  const std::string june = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
  const Outcome o = RunDorva({"schedule", june, "--employee", "E1003", "--employee", "E1004", "--periods",
                              "1", "--output", dir / "s.json"},
                             dir);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(
      ReadFile(dir / "s.json"),
      "{\"loans\":[\n"
      "{\"employee\":\"E1003\",\"loan\":\"PL-2024-0102\",\"periods\":[{\"start\":\"2026-06-01\",\"end\":"
      "\"2026-06-30\",\"days_paid\":30,\"skipped\":false,\"due\":true,\"interest\":400,\"capital\":20000,"
      "\"insurance\":0,\"balance_before\":20000,\"balance_after\":0,\"beyond_balance\":false,"
      "\"final_installment\":null}],\"installments\":1,\"interest\":400,"
      "\"capital\":20000,\"insurance\":0,\"paid_off\":{\"start\":\"2026-06-01\",\"end\":\"2026-06-30\"},"
      "\"warning\":null},\n"
      "{\"employee\":\"E1004\",\"loan\":\"PL-2026-0033\",\"periods\":[{\"start\":\"2026-06-01\",\"end\":"
      "\"2026-06-30\",\"days_paid\":30,\"skipped\":false,\"due\":true,\"interest\":27660,\"capital\":-22660,"
      "\"insurance\":0,\"balance_before\":900000,\"balance_after\":922660,\"beyond_balance\":false,"
      "\"final_installment\":null}],\"installments\":1,"
      "\"interest\":27660,\"capital\":-22660,\"insurance\":0,\"paid_off\":null,\"warning\":"
      "\"balance does not fall\"}\n"
      "]}\n");
  EXPECT_EQ(
      o.err,
      "dorva: warning: 1 loan with a period whose balance does not fall:\n"
      "dorva: warning:   E1004 PL-2026-0033: the balance does not fall in 2026-06-01 to 2026-06-30 (the "
      "installment does not cover the interest, or no capital part is posted); not paid off within 1 "
      "period\n");
}

TEST(ScheduleStore, AStorePeriodGivesTheScheduleOfTheFileImportedAndIsOnlyRead) {
  TempDir dir;
  const std::string june = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
  ASSERT_EQ(RunDorva({"import", june, dir / "pay.db"}, dir).status, 0);
  // Taken after the import and before the schedules, to show below that the store keeps the same
  // bytes.
  const std::string before = ReadFile(dir / "pay.db");
  const Outcome from_store = RunDorva({"schedule", dir / "pay.db", "--periods", "24"}, dir);
  ASSERT_EQ(from_store.status, 0) << from_store.err;
  const Outcome from_file = RunDorva({"schedule", june, "--periods", "24"}, dir);
  EXPECT_EQ(from_store.out, from_file.out);
  EXPECT_EQ(ReadFile(dir / "pay.db"), before);
  // The store holds no such period; the command must refuse with status 2 and name the date
  // instead of falling back to another period.
  const Outcome other = RunDorva({"schedule", dir / "pay.db", "--period", "2026-07-01"}, dir);
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("2026-07-01"), std::string::npos) << other.err;
}

TEST(ScheduleErrors, AnOutputThatCannotBeWrittenExitsOneAndNamesIt) {
  TempDir dir;
  const std::string june = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
  const Outcome full = RunDorva({"schedule", june, "--output", "/dev/full"}, dir);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
  WriteFile(dir / "periods", "a file, not a directory");
  const Outcome dir_taken =
      RunDorva({"schedule", june, "--scenarios", dir / "periods", "--output", dir / "s.csv"}, dir);
  EXPECT_EQ(dir_taken.status, 1);
  EXPECT_EQ(dir_taken.err, "dorva: --scenarios " + (dir / "periods") + ": not a directory\n");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"periods"}));
}

// The command's standard output on a terminal (a pseudo-terminal), its
// standard error dropped; line ends as the program wrote them.
std::string OnTerminal(std::vector<std::string> args) {
  // Held in a local string because execv takes pointers to non-const characters. The argv pointers
  // lead into `program` and `args`, which must not change before the child's exec.
  std::string program = DORVA_CLI_PATH;
  std::vector<char*> argv{program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  // The child gets the pseudo-terminal as its standard input, output and error, so the command
  // finds a terminal there. The parent reads through `master`.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    // Standard error would otherwise land on the same terminal and mix with the table. _exit ends
    // the child without running the exit handlers or flushing the buffers copied from the test
    // process.
    if (null < 0 || ::dup2(null, 2) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::string out;
  char buf[4096];
  // Read before waitpid: a child that fills the terminal's buffer would block in its write while
  // the parent waits for it. On Linux the read fails, rather than returning 0, once the child has
  // closed its side, so both end the loop.
  for (ssize_t n; pid > 0 && (n = ::read(master, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (master >= 0) ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string lf;
  for (const char c : out) {
    // The terminal turns each '\n' into "\r\n"; dropping the '\r' restores the program's own line
    // ends.
    if (c != '\r') lf.push_back(c);
  }
  return lf;
}

TEST(ScheduleOutput, ATerminalGetsAnAlignedTable) {
  const std::string june = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
  EXPECT_EQ(
      OnTerminal({"schedule", june, "--employee", "E1003", "--employee", "E1004", "--periods", "2", "--skip",
                  "2026-07-01"}),
      "E1003 PL-2024-0102\n"
      "  period                      due        interest         capital       insurance  balance before   "
      "balance after\n"
      "  2026-06-01 to 2026-06-30    yes          400.00       20,000.00            0.00       20,000.00    "
      "        0.00\n"
      "  total                         1          400.00       20,000.00            0.00       20,000.00    "
      "        0.00\n"
      "  paid off in 2026-06-01 to 2026-06-30\n"
      "\n"
      "E1004 PL-2026-0033\n"
      "  period                      due        interest         capital       insurance  balance before   "
      "balance after\n"
      "  2026-06-01 to 2026-06-30    yes       27,660.00      -22,660.00            0.00      900,000.00    "
      "  922,660.00\n"
      "  2026-07-01 to 2026-07-31  skipped\n"
      "  total                         1       27,660.00      -22,660.00            0.00      900,000.00    "
      "  922,660.00\n"
      "  not paid off\n");
}

// ---- Bad input ---------------------------------------------------------------

TEST(ScheduleErrors, BadInputExitsTwoWithAMessageAndWritesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--periods", "0"},
      {"--periods", "-2"},
      {"--periods", "12x"},
      {"--every", "week"},
      {"--from", "2026-02-30"},
      {"--from", "2026-07-02"},
      {"--every", "month", "--from", "2026-07-16"},
      {"--prestamo", "PL-2026-0001"},
      {"--employee", "E9999"},
      {"--employee", "E1001", "--prestamo", "PL-2025-0417"},
      {"--skip", "2026-07-05"},
      {"--skip", "2026-05-01"},
      {"--period", "2026-06-01"},
      {"--report"},
      {"--report", "-"},
      {"--report", std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json"},
      {"--report", "./out.csv"},  // --output's file by another name
      {"--output"},
  };
  for (const auto& options : cases) {
    TempDir dir;
    std::vector<std::string> args{"schedule", std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json"};
    if (options.front() != "--output") args.insert(args.end(), {"--output", dir / "out.csv"});
    args.insert(args.end(), {"--scenarios", dir / "periods"});
    args.insert(args.end(), options.begin(), options.end());
    const Outcome o = RunDorva(args, dir);
    EXPECT_EQ(o.status, 2) << options.front() << " " << o.err;
    EXPECT_NE(o.err.find("dorva: "), std::string::npos) << options.front();
    EXPECT_EQ(o.out, "") << options.front();
    EXPECT_TRUE(dir.Entries().empty()) << options.front();
  }
}

TEST(NextOutErrors, ANextPeriodThatCannotBeMadeExitsTwoAndWritesNothing) {
  TempDir dir;
  WriteFile(dir / "no-period.json", "{\"loans\":[]}");
  const std::string june = std::string(DORVA_EXAMPLES_DIR) + "/payroll-june.json";
  // A scenario without period dates, --every without --next-out, and an unknown --every. The
  // messages below print args[3], so a new case needs at least four arguments.
  const std::vector<std::vector<std::string>> cases = {
      {"run", dir / "no-period.json", "--next-out", dir / "next.json", "--output", dir / "rows.csv"},
      {"run", june, "--every", "month", "--output", dir / "rows.csv"},
      {"run", june, "--next-out", dir / "next.json", "--every", "week", "--output", dir / "rows.csv"},
  };
  for (const auto& args : cases) {
    const Outcome o = RunDorva(args, dir);
    EXPECT_EQ(o.status, 2) << args[3] << " " << o.err;
    EXPECT_NE(o.err.find("dorva: "), std::string::npos);
    // rows.csv must be absent too: a next period that cannot be made stops the run before its rows
    // are written.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"no-period.json"})) << args[3];
  }
}

}  // namespace
}  // namespace dorva::testing

namespace dorva::testing {
namespace {

// ---- The final-installment rule of `dorva run` -------------------------------

struct LastInstallmentCase {
  const char* name;
  const char* cpto_i;       // I001 normal interest, I002 elapsed days, "" none
  const char* pag_interes;  // A or V
  double balance;
  bool lowered;  // whether the payroll's installment goes beyond the balance
};

// One loan in its last period, settled with the rule off and on: off, the
// payroll's installment stands and the loan is named on standard error; on,
// the capital part is the balance exactly, the rows and write-backs are
// those of one call, and the loan record keeps the payroll's installment.
TEST(FinalInstallment, TheLastDeductionTakesTheBalanceToExactlyZeroOnEveryInterestMethodAndMode) {
  const LastInstallmentCase cases[] = {
      // Normal interest bounds the installment by the rounded balance.
      {"normal_A", "I001", "A", 20000, false},  {"normal_A_a_fraction_above", "I001", "A", 20000.5, true},
      {"normal_V", "I001", "V", 20000.5, true}, {"days_A", "I002", "A", 20000.5, true},
      {"days_V", "I002", "V", 20000.5, true},   {"no_interest", "", "A", 20000.5, true},
  };
  for (const LastInstallmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
    LoanSpec l;
    l.cpto_i = c.cpto_i;
    l.pag_interes = c.pag_interes;
    l.per_i = 0;  // written back by the module: once, whatever the number of calls
    l.cuota = 50000;
    l.balance = c.balance;
    Add(s, l);
    const std::string path = Write(dir, "s.json", s);
    const Outcome off = RunDorva({"run", path, "--loans-out", dir / "after-off.json"}, dir);
    ASSERT_EQ(off.status, 0) << off.err;
    const Outcome on =
        RunDorva({"run", path, "--final-installment", "on", "--loans-out", dir / "after.json"}, dir);
    ASSERT_EQ(on.status, 0) << on.err;
    const auto rows = ParseCsv(on.out);
    double capital = 0;
    std::size_t capital_rows = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (rows[r][2] == "K001") {
        capital += std::stod(rows[r][3]);
        ++capital_rows;
      }
    }
    EXPECT_EQ(capital_rows, 1U) << on.out;
    if (c.lowered) {
      EXPECT_EQ(capital, c.balance) << on.out;
      EXPECT_NE(off.err.find("E1 L1: the capital part"), std::string::npos) << off.err;
      EXPECT_NE(on.err.find("E1 L1: installment "), std::string::npos) << on.err;
      EXPECT_NE(on.err.find(" instead of 50000"), std::string::npos) << on.err;
    } else {
      EXPECT_EQ(off.out, on.out);
      EXPECT_EQ(on.err, "");
    }
    // The loan as the calls left it: the module's write-backs (Per_I) once,
    // the payroll's installment kept.
    EXPECT_EQ(ReadFile(dir / "after.json"), ReadFile(dir / "after-off.json"));
    EXPECT_NE(ReadFile(dir / "after.json").find("\"Cuota\":50000"), std::string::npos);
  }
}

// dorva run's warnings over many loans: per kind a count and the first
// five, in scenario order, the rest counted; --all-warnings names every one.
TEST(FinalInstallment, ARunNamesTheFirstFiveLoansOfEachKindAndCountsTheRest) {
  TempDir dir;
  scenario::Scenario s = Payroll(Date(2026, 6, 1), Date(2026, 6, 30), 30);
  for (int n = 0; n < 7; ++n) {
    LoanSpec l;
    l.loan = "L" + std::to_string(n);
    l.cpto_i = "I002";  // interest by days: the installment not bounded by the balance
    l.cuota = 50000;
    l.balance = 1000.5 + n;
    Add(s, l);
  }
  const std::string path = Write(dir, "s.json", s);
  const Outcome off = RunDorva({"run", path}, dir);
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_NE(off.err.find("dorva: warning: 7 loans with a deduction beyond the balance:\n"
                         "dorva: warning:   E1 L0: the capital part "),
            std::string::npos)
      << off.err;
  EXPECT_NE(off.err.find("E1 L4: the capital part"), std::string::npos) << off.err;
  EXPECT_EQ(off.err.find("E1 L5:"), std::string::npos) << off.err;
  EXPECT_NE(off.err.find("dorva: warning:   and 2 more (--all-warnings lists them all)\n"), std::string::npos)
      << off.err;
  const Outcome all = RunDorva({"run", path, "--all-warnings"}, dir);
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.err.find("E1 L6: the capital part"), std::string::npos) << all.err;
  EXPECT_EQ(all.err.find("more"), std::string::npos) << all.err;
  const Outcome on = RunDorva({"run", path, "--final-installment", "on"}, dir);
  ASSERT_EQ(on.status, 0) << on.err;
  EXPECT_NE(on.err.find("dorva: warning: 7 loans paid off exactly by the final-installment rule, the "
                        "installment lowered:\ndorva: warning:   E1 L0: installment "),
            std::string::npos)
      << on.err;
  EXPECT_EQ(on.err.find("E1 L5:"), std::string::npos) << on.err;
  EXPECT_EQ(on.err.find("beyond the balance"), std::string::npos) << on.err;
  EXPECT_NE(on.err.find("and 2 more"), std::string::npos) << on.err;
}

}  // namespace
}  // namespace dorva::testing
