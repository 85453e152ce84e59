/*
 * Turns one line of trace text into a step, a title and a list of named values by trying a fixed
 * table of label sequences, where the first match wins. The constants at the top are the labels,
 * Shapes() strings them into line layouts, and ReadTraceLine trims the line and hands it to Match
 * with one layout after another. Match walks the line from left to right and asks Known() for
 * values the caller can supply beforehand. Names, titles and meanings point into string literals
 * but values point into the caller's line, so a result is usable only while that line's buffer
 * lives.
 */
#include "explain/trace_steps.h"

#include <cstddef>

#include "host/text.h"

namespace dorva::explain {
namespace {

// One label of a line as written, the name it stands for and its meaning.
// A label without a name is a phrase: it carries no value of its own.
struct Label {
  // Matched exactly, case and spaces included. The spaces around a label keep it from being found
  // inside a longer word and keep the separators out of the value.
  std::string_view text;
  std::string_view name;
  std::string_view meaning;
};

// The same value written another way: its name and meaning are those of
// `as`, so that each name is explained once.
constexpr Label WrittenAs(std::string_view text, const Label& as) { return {text, as.name, as.meaning}; }

// Every label the module writes, once.
constexpr Label kCtlPag{" Loc:CtlPag ", "Loc:CtlPag",
                        "due-control switch: S checks the installment against the dates"};
// Known() recognises the employee and the loan by the names MSP:EMPLEADO and MSP:Prestamo, so a
// change to either name must be made there too.
constexpr Label kEmployee{" MSP:EMPLEADO ", "MSP:EMPLEADO", "employee code"};
constexpr Label kEmployeeLower = WrittenAs(" empleado ", kEmployee);
constexpr Label kInterestConcept{" CMP:Cpto_I ", "CMP:Cpto_I", "concept code of interest"};
constexpr Label kLoan{" Prestamo ", "MSP:Prestamo", "loan number"};
constexpr Label kDaysPaid{" tnm:dias_p ", "tnm:dias_p", "days paid in the period"};
constexpr Label kFpagar{" FPAGAR$ ", "FPAGAR", "date on which the next installment falls due"};
constexpr Label kFctctl{" FCTCTL$ ", "FCTCTL",
                        "control date: the last day of the period plus the February excess days"};
constexpr Label kLastDeduction{" MSPF_Ult_Dscto$ ", "MSPF_Ult_Dscto",
                               "date of the last deduction (the loan date when there is none)"};
constexpr Label kAmortizacion{" MSPAmortizacion$ ", "MSPAmortizacion", "days between installments"};
constexpr Label kNvaamo{" NVAAMO$ ", "NVAAMO",
                        "days from the last deduction to the control date (0 when not due)"};
constexpr Label kPeriodEnd{" CPR:F_Fin ", "CPR:F_Fin", "last day of the period"};
constexpr Label kPeriodStart{" CPR:F_Ini ", "CPR:F_Ini", "first day of the period"};
constexpr Label kExcess{
    " DiasExc# ", "DiasExc",
    "February excess days: a period ending on the 28th or 29th of February runs to the 30th"};
// The line prints a legend here instead of a name, so the legend is the text to look for and
// Loc:SePaga the name its value is reported under.
constexpr Label kDecision{" 0-No se paga, 1-si se paga ", "Loc:SePaga",
                          "the decision: 1 the installment is due, 0 not"};
constexpr Label kMethod{" LOC:TpCalcInt ", "LOC:TpCalcInt",
                        "interest method: N normal interest for the period, else interest by elapsed days"};
constexpr Label kSldTtl{" SldTtl$ ", "SldTtl", "balance on which interest is charged"};
constexpr Label kSaldo{" Saldo$ ", "Saldo", "outstanding balance of the loan"};
constexpr Label kSaldoLower = WrittenAs(" saldo$ ", kSaldo);
constexpr Label kExcluded{" CMP:Vlr_I_Exc ", "CMP:Vlr_I_Exc",
                          "amount taken off the balance before interest is charged"};
constexpr Label kLastInterest{" MSP:F_Ult_Int ", "MSP:F_Ult_Int",
                              "date up to which interest was last charged"};
// Without a trailing space in the label, the value starts right after the name; a space standing
// there would become part of the value.
constexpr Label kLastInterestTight = WrittenAs(" MSP:F_Ult_Int", kLastInterest);
constexpr Label kInterestPeriod{" MSP:Per_I ", "MSP:Per_I", "interest period in days"};
constexpr Label kInterestPeriodPlus = WrittenAs(" + MSP:Per_I ", kInterestPeriod);
constexpr Label kNextInterest{" MSP:F_Ult_Int + MSP:Per_I", "MSP:F_Ult_Int + MSP:Per_I",
                              "next interest date: the last one plus the interest period"};
// This text begins with that of kPeriodEnd, just as kNextInterest begins with that of
// kLastInterest. The search takes the first occurrence after the previous label, so a shape must
// list the plain date before the sum, as the line does.
constexpr Label kLimit{" CPR:F_Fin + DiasExc# ", "CPR:F_Fin + DiasExc",
                       "limit: interest is generated when the next interest date is not after it"};
constexpr Label kNotGenerated{" Intereses No Generados ", "", "interest not generated"};
// Shares its name with kPeriodEnd but has a meaning of its own, so WrittenAs, which copies both,
// does not fit here.
constexpr Label kAfterPeriodEnd{" Mayor que CPR:F_Fin ", "CPR:F_Fin",
                                "last day of the period, which the next interest date is after"};
constexpr Label kExcessPlus = WrittenAs(" +  DiasExc# ", kExcess);
constexpr Label kDiaInt{" DiaInt$ ", "DiaInt", "days of interest"};
constexpr Label kFchFnlInt{" FchFnlInt$ ", "FchFnlInt", "last day of interest in this period"};
constexpr Label kDiaPrd{" DiaPrd# ", "DiaPrd", "days of the period counted"};
constexpr Label kPrcInt{" PrcInt$ ", "PrcInt",
                        "fraction of the balance charged: MSP:I / 100 / DiaAno x DiaInt"};
constexpr Label kRate{" MSP:I ", "MSP:I", "interest rate, percent per year"};
constexpr Label kDiaAno{" DiaAno$ ", "DiaAno", "days of the year: 365.25, or 360"};
constexpr Label kMode{" MSP:Pag_Interes ", "MSP:Pag_Interes", "interest payment mode: A, or V"};
constexpr Label kCuotaK{" CuotaK$ ", "CuotaK", "installment; after the interest step, its capital part"};
constexpr Label kVlrInt{" VlrInt$ ", "VlrInt", "interest of the period, rounded to whole units"};
constexpr Label kCapitalConcept{" CMP:Cpto_K ", "CMP:Cpto_K", "concept code of the capital part"};

// The opening phrase ends where the loan number begins. Taking its name from kLoan lets Known()
// supply that number.
constexpr Label kByDaysOpening = WrittenAs("Calcula Intereses por Dias Prestamo ", kLoan);
constexpr Label kNormalOpening = WrittenAs("Calcula Intereses Normal Prestamo ", kLoan);
constexpr Label kCapitalOpening = WrittenAs("Calcula Capital Prestamo ", kLoan);

// The labels stand in line order, and there must be at least one because Match reads the first
// unchecked. Titles are not unique: a longer and a shorter layout of the same record share one.
struct Shape {
  CallStep step;
  std::string_view title;
  std::vector<Label> labels;
};

// The lines of a call. Where one shape is another with labels added, the
// longer one comes first.
const std::vector<Shape>& Shapes() {
  // Order matters because the last label takes the rest of the line. If the three-label dates
  // shape came before the decision, a decision line would match it, and the value of
  // MSPF_Ult_Dscto would swallow everything from MSPAmortizacion$ on.
  static const std::vector<Shape> shapes{
      {CallStep::kDueControl,
       "The due control starts",
       {kCtlPag, kEmployee, kInterestConcept, kLoan, kDaysPaid}},
      {CallStep::kDueControl,
       "The decision",
       {kFpagar, kFctctl, kLastDeduction, kAmortizacion, kNvaamo, kPeriodEnd, kExcess, kDecision}},
      {CallStep::kDueControl, "The dates before the decision", {kFpagar, kFctctl, kLastDeduction}},
      {CallStep::kMethodChoice, "The interest method", {kEmployee, kMethod}},
      {CallStep::kInterest, "The balance", {kEmployee, kSldTtl, kSaldo, kExcluded}},
      {CallStep::kInterest, "The balance", {kEmployee, kSldTtl, kExcluded}},
      {CallStep::kInterest,
       "The interest dates",
       {kEmployee, kLastInterest, kInterestPeriod, kNextInterest, kPeriodEnd, kExcess, kLimit}},
      {CallStep::kInterest,
       "Interest not generated in this period",
       {kByDaysOpening, kEmployeeLower, kNotGenerated, kLastInterest, kInterestPeriodPlus, kAfterPeriodEnd,
        kExcessPlus, kMethod}},
      {CallStep::kInterest,
       "The days of interest",
       {kDiaInt, kFchFnlInt, kLastInterestTight, kPeriodEnd, kPeriodStart, kDiaPrd}},
      {CallStep::kInterest, "The rate", {kEmployee, kPrcInt, kRate, kDiaAno, kDiaInt, kMode, kCuotaK}},
      {CallStep::kInterest, "The rate", {kEmployee, kPrcInt, kRate, kDiaAno, kDiaInt}},
      {CallStep::kInterest, "The interest", {kEmployee, kVlrInt, kSldTtl, kPrcInt}},
      {CallStep::kInterest, "The interest, not below 0", {kEmployee, kCuotaK, kSldTtl, kVlrInt}},
      {CallStep::kInterest,
       "The installment, bounded by balance plus interest",
       {kEmployee, kCuotaK, kVlrInt, kPrcInt}},
      {CallStep::kInterest,
       "Normal interest, as charged",
       {kNormalOpening, kEmployeeLower, kLastInterest, kPrcInt, kPeriodEnd, kVlrInt, kMethod, kDiaPrd}},
      {CallStep::kCapital,
       "The capital part",
       {kCapitalOpening, kEmployeeLower, kSaldoLower, kCapitalConcept, kCuotaK}},
  };
  return shapes;
}

// The value `known` gives for `label`: the employee as the line shows it
// (unclipped after " MSP:EMPLEADO ", clipped after " empleado "), or the
// loan number; empty when the label is another or nothing is known.
std::string_view Known(const Label& label, const KnownValues& known) {
  // Padding counts in the comparison: a code held as "A12" plus two spaces is expected with both
  // spaces after " MSP:EMPLEADO " and as plain "A12" after " empleado ".
  if (label.name == "MSP:EMPLEADO")
    return label.text == kEmployee.text ? known.employee : host::TrimTrailingSpaces(known.employee);
  // A loan number of blanks trims to nothing, and Match then treats it as not known.
  if (label.name == "MSP:Prestamo") return host::TrimTrailingSpaces(known.loan);
  return {};
}

// Matches `line` against `shape`: the first label opens the line, each
// value runs to the next label, the last to the end of the line.
bool Match(std::string_view line, const Shape& shape, const KnownValues& known, TraceStep& out) {
  out.step = shape.step;
  out.title = shape.title;
  // Drops what an earlier shape collected before it failed, since the same `out` is passed to each
  // attempt.
  out.values.clear();
  const std::vector<Label>& labels = shape.labels;
  const std::size_t count = labels.size();
  if (!line.starts_with(labels[0].text)) return false;
  std::size_t at = labels[0].text.size();
  // `at` is where the value of label i starts. It never passes the end of the line, so the substr
  // calls below stay in range.
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t end = line.size();
    // A value the caller knows (the loan's employee code and loan number)
    // is taken whole, so that a code holding a label does not split it.
    const std::string_view expected = Known(labels[i], known);
    // The known value counts only if the next label follows it directly; otherwise the plain
    // search decides. With employee "A LOC:TpCalcInt B", the line " MSP:EMPLEADO A LOC:TpCalcInt B
    // LOC:TpCalcInt N" gives that whole code and method "N"; unknown, it would give "A" and "B
    // LOC:TpCalcInt N".
    if (!expected.empty() && line.substr(at).starts_with(expected) && i + 1 < count &&
        line.substr(at + expected.size()).starts_with(labels[i + 1].text)) {
      end = at + expected.size();
    } else if (i + 1 < count) {
      // An unknown value ends at the first occurrence of the next label, even if that text belongs
      // to the value.
      end = line.find(labels[i + 1].text, at);
      if (end == std::string_view::npos) {
        // The line lost its trailing spaces: a last label with an empty value.
        const std::string_view last = host::TrimTrailingSpaces(labels[i + 1].text);
        // Accepted only for the last label, and only if it does not overlap the text already
        // consumed. In " FPAGAR$ 1 FCTCTL$ 2 MSPF_Ult_Dscto$" (36 characters) the value of FCTCTL
        // starts at 19 and the clipped label has 16 characters, so `end` is 20 and the value is
        // "2".
        if (i + 2 != count || !line.ends_with(last) || line.size() - last.size() < at) return false;
        end = line.size() - last.size();
        if (!labels[i].name.empty())
          out.values.push_back({labels[i].name, line.substr(at, end - at), labels[i].meaning});
        // This value is a default view whose data() is null, so callers should go by its size.
        out.values.push_back({labels[i + 1].name, {}, labels[i + 1].meaning});
        return true;
      }
    }
    if (!labels[i].name.empty()) {
      out.values.push_back({labels[i].name, line.substr(at, end - at), labels[i].meaning});
    } else if (end != at) {
      // Text after a phrase means the line has another layout, and accepting it would silently
      // lose that text.
      return false;  // a phrase is followed directly by the next label
    }
    if (i + 1 < count) at = end + labels[i + 1].text.size();
  }
  return true;
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a step is added. The empty string answers a value outside the enum.
std::string_view StepName(CallStep step) {
  switch (step) {
    case CallStep::kDueControl:
      return "Is an installment due?";
    case CallStep::kMethodChoice:
      return "Which interest method";
    case CallStep::kInterest:
      return "Interest: balance, rate, days and amount";
    case CallStep::kCapital:
      return "The capital part";
  }
  return "";
}

bool ReadTraceLine(std::string_view line, const KnownValues& known, TraceStep& out) {
  // Trimming first also strips the closing space of a last label that has no value, which is the
  // case Match handles apart. Padding at the end of the last value is lost too.
  line = host::TrimTrailingSpaces(line);
  for (const Shape& shape : Shapes())
    if (Match(line, shape, known, out)) return true;
  return false;
}

}  // namespace dorva::explain
