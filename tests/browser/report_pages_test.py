"""The HTML reports opened in headless Chromium: each example's run report
and the June schedule's load with no console error, each amount shown
rounded to the cent with its thousands grouped and its exact value as
title, the totals on the page equal the sums of the CSV (exact, and of the
rounded amounts), what was deducted from pay is the CSV summed by each
row's role, every loan of a run past the 50,000th is found by the filter,
the filter leaves the loan typed, the
chart draws the loans chosen, and a scenario of hostile texts shows them
literally and runs nothing. Screenshots are kept in the
output directory.

  report_pages_test.py --dorva build/release/cli/dorva --examples examples \
      --scenario-gen build/release/bench/dorva_scenario_gen --out build/release/report-pages
"""

import argparse
import csv
import decimal
import json
import os
import re
import subprocess
import sys
import unittest

from cdp import Browser

ARGS = None
BROWSER = None

# The CSV's amounts summed exactly: enough digits for any sum of doubles'
# texts, and an inexact step is an error, not a rounding.
decimal.getcontext().prec = 2000
decimal.getcontext().traps[decimal.Inexact] = True
# The display rule of an amount: its exact text rounded half away from zero
# to the cent, thousands grouped.
ROUNDING = decimal.Context(prec=2000, rounding=decimal.ROUND_HALF_UP)


def rounded(amount, places=2):
    q = ROUNDING.quantize(decimal.Decimal(amount), decimal.Decimal(1).scaleb(-places))
    return q if q != 0 else abs(q)


def money(amount, places=2):
    return format(rounded(amount, places), ",.%df" % places)


def run_dorva(*args):
    # From the root of the tree, so that a page names an example as
    # examples/NAME.json.
    r = subprocess.run([ARGS.dorva] + list(args), capture_output=True, text=True,
                       cwd=os.path.dirname(os.path.abspath(ARGS.examples)))
    if r.returncode != 0:
        raise AssertionError("dorva %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr))
    return r


def example(name):
    """An example scenario, as named from the root of the tree."""
    return os.path.join(os.path.basename(os.path.abspath(ARGS.examples)), name)


def csv_sums(path):
    """Per concept and over the whole column, summed exactly as decimals."""
    per_concept, total, rows, loans = {}, decimal.Decimal(0), 0, {}
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            amount = decimal.Decimal(row["amount"])
            per_concept[row["concept"]] = per_concept.get(row["concept"], 0) + amount
            total += amount
            rows += 1
            loans.setdefault((row["employee"], row["loan"]), []).append(row)
    return per_concept, total, rows, loans


READ_TOTALS = """(() => {
  const totals = [...document.querySelectorAll('#totals tbody tr')].map(tr => ({
    concept: tr.dataset.concept, role: tr.dataset.role, rows: tr.cells[2].textContent,
    total: tr.querySelector('.total .money').title, shown: tr.querySelector('.total .money').textContent}));
  const figure = id => { const e = document.getElementById(id); return e ? e.textContent : null; };
  const deducted = document.getElementById('total-deducted');
  return {totals, deducted: deducted.title, deductedShown: deducted.textContent, rows: figure('count-rows'),
          loans: figure('count-loans'), due: figure('count-due'), notDue: figure('count-not-due')};
})()"""


def by_role(path, scenario):
    """What the CSV says was deducted from pay: every row, a negative
    capital part (its concept the loan's Cpto_KN) taken off; exact, and as
    the sum of the rounded rows."""
    negative = {(l["MSP"]["EMPLEADO"], l["MSP"]["Prestamo"]): l["CMP"]["Cpto_KN"][:4]
                for l in scenario["loans"] if l["CMP"]["Cpto_KN"][:4] != l["CMP"]["Cpto_K"][:4]}
    exact, shown = decimal.Decimal(0), decimal.Decimal(0)
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            sign = -1 if negative.get((row["employee"], row["loan"])) == row["concept"] else 1
            exact += sign * decimal.Decimal(row["amount"])
            shown += sign * rounded(row["amount"])
    return exact, shown

def check_print(test, pdf):
    """In print the controls are left out; the page prints to a PDF."""
    BROWSER.call("Emulation.setEmulatedMedia", media="print")
    hidden = BROWSER.evaluate("[...document.querySelectorAll('.controls')].map(e => getComputedStyle(e).display)")
    BROWSER.call("Emulation.setEmulatedMedia", media="")
    test.assertEqual(set(hidden), {"none"})
    BROWSER.print_to_pdf(pdf)
    with open(pdf, "rb") as f:
        data = f.read()
    test.assertTrue(data.startswith(b"%PDF-"))
    test.assertGreaterEqual(len(re.findall(rb"/Type\s*/Page[^s]", data)), 2)  # a page of A4 is not enough
    test.assertEqual(BROWSER.problems(), [])


READ_TABLE = """[...document.querySelectorAll('#loans tbody tr')].map(tr => [...tr.cells].map(td => td.textContent))"""


class RunReports(unittest.TestCase):
    def check_example(self, name):
        out = ARGS.out
        stem = os.path.splitext(name)[0]
        results = os.path.join(out, stem + ".csv")
        page = os.path.join(out, "run-" + stem + ".html")
        run_dorva("run", example(name), "--output", results, "--report", page)
        self.assertEqual(BROWSER.open(page), [], "the page reported problems")

        per_concept, total, rows, loans = csv_sums(results)
        shown = BROWSER.evaluate(READ_TOTALS)
        page_per_concept = {}
        for t in shown["totals"]:
            page_per_concept[t["concept"]] = page_per_concept.get(t["concept"], 0) + decimal.Decimal(t["total"])
        self.assertEqual(page_per_concept, per_concept)
        self.assertEqual(int(shown["rows"]), rows)
        with open(os.path.join(ARGS.examples, name), encoding="utf-8") as f:
            scenario = json.load(f)
        # What was deducted from pay: exact as title, the sum of the rounded
        # rows shown, both the CSV's by role.
        exact, of_rounded = by_role(results, scenario)
        self.assertEqual(decimal.Decimal(shown["deducted"]), exact)
        self.assertEqual(shown["deductedShown"], format(of_rounded, ",.2f"))
        for t in shown["totals"]:
            self.assertRegex(t["shown"], r"^-?\d{1,3}(,\d{3})*\.\d\d$")
        self.assertEqual(int(shown["loans"]), len(scenario["loans"]))
        if shown["due"] is not None:
            self.assertEqual(int(shown["due"]) + int(shown["notDue"]), len(scenario["loans"]))

        # Every loan is in the table; typing an employee code leaves its row.
        table = BROWSER.evaluate(READ_TABLE)
        self.assertEqual(len(table), len(scenario["loans"]))
        employee, loan = sorted(loans)[len(loans) // 2]
        BROWSER.type_into("#loan-filter", employee)
        filtered = BROWSER.evaluate(READ_TABLE)
        self.assertIn((employee, loan), [(r[0], r[1]) for r in filtered])
        self.assertTrue(all(employee.lower() in (r[0] + " " + r[1]).lower() for r in filtered), filtered)
        self.assertLess(len(filtered), len(table))
        row = next(r for r in filtered if (r[0], r[1]) == (employee, loan))
        self.assertEqual(row[6], money(self.loan_total(loans[(employee, loan)], scenario, loan, rounded)))
        # The sums of the loans shown: the employee's deduction.
        sums = BROWSER.evaluate("[...document.getElementById('loans-sums').cells].map(c => c.textContent)")
        self.assertEqual(sums[6], money(sum(self.loan_total(rows, scenario, l, rounded)
                                            for (e, l), rows in loans.items() if employee.lower() in (e + " " + l).lower())))
        BROWSER.evaluate("(() => { const f = document.querySelector('#loan-filter'); f.value = '';"
                         " f.dispatchEvent(new Event('input')); })()")
        BROWSER.screenshot(os.path.join(out, "run-" + stem + ".png"))
        check_print(self, os.path.join(out, "run-" + stem + ".pdf"))

    @staticmethod
    def loan_total(rows, scenario, loan, each=decimal.Decimal):
        """The table's deduction: the rows, each as `each` makes it, a
        negative capital part taken off."""
        cmp = next(l["CMP"] for l in scenario["loans"] if l["MSP"]["Prestamo"] == loan)
        total = decimal.Decimal(0)
        for r in rows:
            amount = each(r["amount"])
            negative = r["concept"] == cmp["Cpto_KN"][:4] and r["concept"] != cmp["Cpto_K"][:4]
            total += -amount if negative else amount
        return total

    def test_every_example(self):
        names = sorted(n for n in os.listdir(ARGS.examples) if n.endswith(".json"))
        self.assertIn("payroll-june.json", names)
        for name in names:
            with self.subTest(example=name):
                self.check_example(name)

    def test_june_shows_each_loans_deduction_balances_and_what_happens_next(self):
        page = os.path.join(ARGS.out, "run-payroll-june.html")
        results = os.path.join(ARGS.out, "june.csv")
        run_dorva("run", example("payroll-june.json"), "--output", results, "--report", page)
        self.assertEqual(BROWSER.open(page), [])
        cells = BROWSER.evaluate("""Object.fromEntries([...document.querySelectorAll('#loans tbody tr')]
            .map(tr => [tr.cells[0].textContent, [...tr.cells].map(td => [td.textContent, td.title])]))""")
        # examples/README.md: E1003 pays its loan off, E1004's installment
        # does not cover the interest.
        self.assertEqual(cells["E1003"][9][0], "paid off; leaves the payroll next period")
        self.assertEqual(cells["E1003"][8], ["0.00", "0"])
        self.assertEqual(cells["E1004"][4], ["-22,660.00", "-22660"])
        self.assertEqual(cells["E1004"][6][0], "5,000.00")
        self.assertEqual(cells["E1004"][7:9], [["900,000.00", "900000"], ["922,660.00", "922660"]])
        self.assertEqual(cells["E1004"][9][0], "")
        # An amount with more than two decimals: rounded, the exact value its title.
        with open(results, newline="", encoding="utf-8") as f:
            fine = next(r for r in csv.DictReader(f) if "." in r["amount"] and len(r["amount"].split(".")[1]) > 2)
        insurance = cells[fine["employee"]][5]
        self.assertEqual(insurance, [money(fine["amount"]), fine["amount"]])

    def test_june_lists_each_loan_under_its_reason(self):
        page = os.path.join(ARGS.out, "run-payroll-june.html")
        run_dorva("run", example("payroll-june.json"), "--output", "/dev/null",
                  "--report", page)
        self.assertEqual(BROWSER.open(page), [])
        reasons = BROWSER.evaluate("""Object.fromEntries([...document.querySelectorAll('#look details.reason')]
            .map(d => [d.id, [...d.querySelectorAll('tbody tr')].map(tr => tr.cells[0].textContent)]))""")
        # examples/README.md: what each loan shows.
        self.assertEqual(reasons, {
            "reason-negative-capital": ["E1004"],
            "reason-installment-bounded": ["E1003"],
            "reason-insurance-not-found": ["E1013"],
            "reason-interest-not-generated": ["E1007"],
            "reason-write-back": ["E1006", "E1007"],
        })
        shown = BROWSER.evaluate(READ_TOTALS)
        self.assertEqual((shown["due"], shown["notDue"]), ("12", "1"))  # E1010 is not due

    def test_a_deduction_beyond_the_balance_is_a_reason_of_its_own(self):
        # E1006's last period: a balance of 2299 and an installment of 40000.
        periods = os.path.join(ARGS.out, "e1006-periods")
        run_dorva("schedule", example("payroll-june.json"), "--employee", "E1006", "--final-installment", "off",
                  "--scenarios", periods, "--output", "/dev/null")
        last = os.path.join(periods, sorted(os.listdir(periods))[-1])
        read = """Object.fromEntries([...document.querySelectorAll('#look details.reason')]
            .map(d => [d.id, [...d.querySelectorAll('tbody tr')].map(tr => tr.cells[0].textContent + ' '
                                                                           + tr.cells[2].textContent)]))"""
        for rule, expected in (("off", {"reason-beyond-balance": [
                                   "E1006 balance 2,299.00, capital part 39,968.00: ends at -37,669.00"]}),
                               ("on", {"reason-final-installment": [
                                   "E1006 installment 2,331.00 instead of 40,000.00, paying off the balance 2,299.00"]})):
            with self.subTest(final_installment=rule):
                page = os.path.join(ARGS.out, "run-e1006-last-%s.html" % rule)
                run_dorva("run", last, "--output", "/dev/null", "--final-installment", rule, "--report", page)
                self.assertEqual(BROWSER.open(page), [])
                self.assertEqual(BROWSER.evaluate(read), expected)
                self.assertIn("rule was " + rule,
                              BROWSER.evaluate("document.getElementById('final-installment').textContent"))

    def test_a_large_run_holds_every_loan(self):
        loans = 50000 + 1234
        scenario = os.path.join(ARGS.out, "large.json")
        subprocess.run([ARGS.scenario_gen, "--loans", str(loans), "--output", scenario], check=True)
        results = os.path.join(ARGS.out, "large.csv")
        page = os.path.join(ARGS.out, "run-large.html")
        run_dorva("run", scenario, "--output", results, "--report", page)
        self.assertEqual(BROWSER.open(page), [])
        per_concept, total, rows, by_loan = csv_sums(results)
        shown = BROWSER.evaluate(READ_TOTALS)
        page_per_concept = {}
        for t in shown["totals"]:
            page_per_concept[t["concept"]] = page_per_concept.get(t["concept"], 0) + decimal.Decimal(t["total"])
        self.assertEqual(page_per_concept, per_concept)
        with open(scenario, encoding="utf-8") as f:
            data = json.load(f)
        exact, of_rounded = by_role(results, data)
        self.assertEqual(decimal.Decimal(shown["deducted"]), exact)
        self.assertEqual(shown["deductedShown"], format(of_rounded, ",.2f"))
        self.assertEqual(int(shown["loans"]), loans)
        self.assertEqual(int(shown["rows"]), rows)
        status = BROWSER.evaluate("document.getElementById('table-status').textContent")
        self.assertEqual(status, "loans 1\u2013100 of %d" % loans)
        # The last employee, well past the 50,000th loan, is found.
        last = data["loans"][-1]["MSP"]
        BROWSER.type_into("#loan-filter", last["EMPLEADO"])
        found = BROWSER.evaluate(READ_TABLE)
        self.assertIn(last["Prestamo"], [r[1] for r in found])
        self.assertTrue(all(r[0] == last["EMPLEADO"] for r in found), found)
        for reason in BROWSER.evaluate("[...document.querySelectorAll('#look details.reason')].map(d => "
                                       "[d.querySelector('.count').textContent, d.querySelectorAll('tbody tr').length])"):
            count = int(reason[0].split()[0])
            self.assertEqual(reason[1], min(count, 1000), reason)
        self.assertEqual(BROWSER.problems(), [])
        # Explained on the run's workers, far into the run: laid out, no
        # result changed.
        explained = os.path.join(ARGS.out, "large-explained.csv")
        run_dorva("run", scenario, "--output", explained, "--report", page, "--explain", last["EMPLEADO"])
        with open(results, "rb") as a, open(explained, "rb") as b:
            self.assertTrue(a.read() == b.read())
        self.assertEqual(BROWSER.open(page), [])
        self.assertIn(last["EMPLEADO"], BROWSER.evaluate(
            "[...document.querySelectorAll('#why details.explained summary .code')].map(e => e.textContent)"))
        os.remove(scenario)

    def test_june_explains_the_traced_loan_step_by_step(self):
        page = os.path.join(ARGS.out, "run-payroll-june.html")
        run_dorva("run", example("payroll-june.json"), "--output", "/dev/null",
                  "--report", page)
        self.assertEqual(BROWSER.open(page), [])
        why = BROWSER.evaluate("""[...document.querySelectorAll('#why details')].map(d => ({
            loan: d.querySelector('summary').textContent,
            outcome: d.querySelector('.outcome').textContent,
            steps: [...d.querySelectorAll('.step h4')].map(h => h.textContent),
            values: [...d.querySelectorAll('tr')].filter(tr => tr.cells.length === 3)
                       .map(tr => [...tr.cells].map(c => c.textContent))}))""")
        self.assertEqual([w["loan"] for w in why], ["E1012 PL-2025-0777"])
        self.assertEqual(why[0]["outcome"], "due; normal interest for the period; interest 6,000.00 under I003; "
                                            "capital 34,000.00 under K003; insurance 9.38 under S001")
        self.assertEqual(len(why[0]["steps"]), 4)
        values = {(v[0], v[1]): v[2] for v in why[0]["values"]}
        self.assertEqual(values[("SldTtl", "600000")], "balance on which interest is charged")
        self.assertIn(("Loc:SePaga", "1"), values)
        self.assertIn(("VlrInt", "6000"), values)

    def test_explain_lays_out_the_chosen_loans_and_changes_no_result(self):
        plain = os.path.join(ARGS.out, "june-plain.csv")
        explained = os.path.join(ARGS.out, "june-explained.csv")
        page = os.path.join(ARGS.out, "run-june-explained.html")
        run_dorva("run", example("payroll-june.json"), "--output", plain)
        run_dorva("run", example("payroll-june.json"), "--output", explained, "--report", page,
                  "--explain", "E1004", "--explain", "E1007/PL-2026-0071", "--explain", "E1001/NO-SUCH-LOAN")
        with open(plain, "rb") as a, open(explained, "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual(BROWSER.open(page), [])
        why = BROWSER.evaluate("""[...document.querySelectorAll('#why details')].map(d => ({
            loan: d.querySelector('summary .code').textContent, asked: d.classList.contains('explained'),
            steps: d.querySelectorAll('.step h4').length, lines: d.querySelectorAll('table.trace-line').length}))""")
        # The two chosen loans, then the one the data traces (E1012).
        self.assertEqual([(w["loan"], w["asked"]) for w in why],
                         [("E1004", True), ("E1007", True), ("E1012", False)])
        for w in why:
            self.assertGreaterEqual(w["steps"], 3, w)
            self.assertGreater(w["lines"], 0, w)


    def test_a_store_runs_report_names_the_store_and_tells_what_changed(self):
        store = os.path.join(ARGS.out, "changes.db")
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(store + suffix):
                os.remove(store + suffix)
        run_dorva("import", example("payroll-june.json"), store)
        first = os.path.join(ARGS.out, "run-store-june.html")
        run_dorva("run", store, "--output", "/dev/null", "--report", first)
        self.assertEqual(BROWSER.open(first), [])
        self.assertEqual(BROWSER.evaluate("document.getElementById('store-name').textContent"), store)
        self.assertIn("No period of the store was settled before",
                      BROWSER.evaluate("document.getElementById('changes').textContent"))
        page = os.path.join(ARGS.out, "run-store-july.html")
        run_dorva("run", store, "--next", "--output", "/dev/null", "--report", page)
        self.assertEqual(BROWSER.open(page), [])
        self.assertEqual(BROWSER.evaluate("document.getElementById('period').textContent"),
                         "2026-07-01 to 2026-07-31")
        self.assertEqual(BROWSER.evaluate("document.getElementById('previous-period').textContent"), "2026-06-01")
        totals = BROWSER.evaluate("""[...document.querySelectorAll('#changes-totals tbody tr')].map(tr =>
            [tr.dataset.concept, ...[...tr.cells].slice(1).map(c => c.textContent)])""")
        self.assertEqual(len(totals), 9)
        shown = lambda t: decimal.Decimal(t.replace(",", ""))
        for concept, before, change, now in totals:
            self.assertEqual(shown(before) + shown(change), shown(now), concept)
        reasons = BROWSER.evaluate("""Object.fromEntries([...document.querySelectorAll('#changes-loans tbody tr')]
            .filter(tr => tr.cells[6].textContent).map(tr => [tr.cells[0].textContent, tr.cells[6].textContent]))""")
        self.assertEqual(reasons["E1003"], "paid off in the period before (balance after 0): no longer in the payroll")
        self.assertEqual(reasons["E1010"], "due this period, not the one before")
        # The store's currency setting rounds the page, unless the run says otherwise.
        digits = os.path.join(ARGS.out, "digits.db")
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(digits + suffix):
                os.remove(digits + suffix)
        run_dorva("import", example("payroll-june.json"), digits, "--currency-digits", "3")
        for args, expected in (((), "705,438.175"), (("--replace", "--period", "2026-06-01", "--currency-decimals", "1"),
                                                     "705,438.2")):
            digits_page = os.path.join(ARGS.out, "run-store-digits.html")
            run_dorva("run", digits, "--output", "/dev/null", "--report", digits_page, *args)
            self.assertEqual(BROWSER.open(digits_page), [])
            self.assertEqual(BROWSER.evaluate("document.getElementById('total-deducted').textContent"), expected)
        # dorva show makes the same page again from the store alone.
        shown = os.path.join(ARGS.out, "show-store-july.html")
        run_dorva("show", store, "--output", "/dev/null", "--report", shown)
        with open(page, "rb") as a, open(shown, "rb") as b:
            self.assertTrue(a.read() == b.read(), "show --report differs from the run's page")


def schedule_sums(path):
    """The period lines of a schedule CSV summed exactly: per part, and per
    part and period."""
    parts = ("interest", "capital", "insurance")
    total = {p: decimal.Decimal(0) for p in parts}
    per_period, lines = {}, {}
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            if row["line"] == "total":
                continue
            lines.setdefault((row["employee"], row["loan"]), []).append(row)
            if row["line"] != "period":
                continue
            sums = per_period.setdefault(row["period_start"], {p: decimal.Decimal(0) for p in parts})
            for p in parts:
                total[p] += decimal.Decimal(row[p])
                sums[p] += decimal.Decimal(row[p])
    return total, per_period, lines


class ScheduleReports(unittest.TestCase):
    def test_june_schedule(self):
        results = os.path.join(ARGS.out, "schedule-june.csv")
        page = os.path.join(ARGS.out, "schedule-payroll-june.html")
        run_dorva("schedule", example("payroll-june.json"), "--periods", "12",
                  "--output", results, "--report", page)
        self.assertEqual(BROWSER.open(page), [], "the page reported problems")
        total, per_period, lines = schedule_sums(results)
        shown = BROWSER.evaluate("""(() => ({
            parts: Object.fromEntries([...document.querySelectorAll('#schedule-totals tbody tr')]
                .map(tr => [tr.dataset.part, tr.querySelector('.total .money').title])),
            all: document.getElementById('total-all').title,
            periods: Object.fromEntries([...document.querySelectorAll('#period-totals tbody tr')]
                .map(tr => [tr.dataset.period, [...tr.cells].slice(2).map(c => c.querySelector('.money').title)])),
            lines: document.getElementById('table-status').textContent}))()""")
        self.assertEqual({k: decimal.Decimal(v) for k, v in shown["parts"].items()}, total)
        self.assertEqual(decimal.Decimal(shown["all"]), sum(total.values()))
        self.assertEqual(len(shown["periods"]), 12)
        for start, sums in per_period.items():
            self.assertEqual([decimal.Decimal(v) for v in shown["periods"][start]],
                             [sums["interest"], sums["capital"], sums["insurance"]], start)
        self.assertTrue(shown["lines"].endswith(" of %d" % sum(len(v) for v in lines.values())), shown["lines"])

        # The chart draws the loans chosen in the list, five at most.
        drawn = "[...document.querySelectorAll('#balance-chart polyline')].map(p => p.textContent)"
        self.assertEqual(BROWSER.evaluate(drawn),
                         ["E1001 PL-2026-0001", "E1002 PL-2025-0417", "E1003 PL-2024-0102"])
        BROWSER.evaluate("""(() => { const pick = document.getElementById('chart-loans');
            for (const o of pick.options) o.selected = o.textContent.startsWith('E1005') ||
                                                       o.textContent.startsWith('E1011');
            pick.dispatchEvent(new Event('change')); })()""")
        self.assertEqual(BROWSER.evaluate(drawn), ["E1005 PL-2025-0250", "E1011 PL-2026-0090"])
        points = BROWSER.evaluate("document.querySelector('#balance-chart polyline').getAttribute('points')")
        self.assertEqual(len(points.split()), 13)  # the balance at the start and after each of 12 periods

        employee, loan = "E1007", "PL-2026-0071"
        BROWSER.type_into("#loan-filter", employee)
        table = BROWSER.evaluate(READ_TABLE)
        self.assertEqual([(r[0], r[1]) for r in table], [(employee, loan)] * len(lines[(employee, loan)]))
        self.assertEqual([r[8] for r in table], [money(l["balance_after"]) for l in lines[(employee, loan)]])
        titles = BROWSER.evaluate("[...document.querySelectorAll('#loans tbody tr')].map(tr => tr.cells[8].title)")
        self.assertEqual(titles, [l["balance_after"] for l in lines[(employee, loan)]])
        self.assertEqual(BROWSER.problems(), [])
        BROWSER.evaluate("(() => { const f = document.querySelector('#loan-filter'); f.value = '';"
                         " f.dispatchEvent(new Event('input')); })()")
        BROWSER.screenshot(os.path.join(ARGS.out, "schedule-payroll-june.png"))
        check_print(self, os.path.join(ARGS.out, "schedule-payroll-june.pdf"))


class ScheduleExplained(unittest.TestCase):
    def test_explain_lays_out_every_period_of_the_chosen_loan(self):
        plain = os.path.join(ARGS.out, "schedule-plain.csv")
        explained = os.path.join(ARGS.out, "schedule-explained.csv")
        page = os.path.join(ARGS.out, "schedule-explained.html")
        run_dorva("schedule", example("payroll-june.json"), "--periods", "3", "--output", plain)
        run_dorva("schedule", example("payroll-june.json"), "--periods", "3", "--output", explained,
                  "--report", page, "--explain", "E1004")
        with open(plain, "rb") as a, open(explained, "rb") as b:
            self.assertTrue(a.read() == b.read())
        self.assertEqual(BROWSER.open(page), [])
        why = BROWSER.evaluate("""[...document.querySelectorAll('#why details.explained')].map(d =>
            [d.querySelector('.period').textContent, d.querySelectorAll('.step h4').length])""")
        self.assertEqual([w[0] for w in why], ["2026-06-01 to 2026-06-30", "2026-07-01 to 2026-07-31",
                                              "2026-08-01 to 2026-08-31"])
        self.assertTrue(all(w[1] >= 3 for w in why), why)


HOSTILE_EMPLOYEE = "<script>X</script>"
HOSTILE_LOAN = "\"><img src=x onerror=\"window.pwned=1\">&amp;'</script>"
HOSTILE_CONCEPT = "</s"
HOSTILE_SWITCH = "<svg"  # switches keep four characters
HOSTILE_METHOD = "&'\"<"


class HostileTexts(unittest.TestCase):
    def test_texts_show_literally_and_run_nothing(self):
        scenario = {
            "period": {"F_Ini": "2026-06-01", "F_Fin": "2026-06-30"},
            "payroll_type": {"dias_p": 30, "fac_seg": 1, "div_seg": 30},
            "concepts": [HOSTILE_CONCEPT, "I&<1"],
            "variables": [
                {"name": "Msp:DebugDORVA", "concept": HOSTILE_CONCEPT, "value": 1},
                {"name": "Msp:CtlPag", "concept": HOSTILE_CONCEPT, "value": HOSTILE_SWITCH},
                {"name": "MSP:DebugInt", "concept": "I&<1", "value": 1},
                {"name": "MSP:TpCalcInt", "concept": "I&<1", "value": HOSTILE_METHOD},
            ],
            "loans": [{
                "MSP": {"EMPLEADO": HOSTILE_EMPLOYEE, "Prestamo": HOSTILE_LOAN, "F_Prestamo": "2026-01-10",
                        "Vlr_Prestamo": 1000, "Amortizacion": 15, "Pag_Interes": "A", "I": 24, "Per_I": 0,
                        "F_Ult_Dscto": "2026-05-15", "F_Ult_Int": None, "Cuota": 50, "Tasa_Seg": 0,
                        "Tp_Ano": "J"},
                "CMP": {"Cpto_K": HOSTILE_CONCEPT, "Cpto_I": "I&<1", "Vlr_I_Exc": 0, "Cpto_S": "",
                        "Vlr_Min_Seg": 0, "Cpto_KN": "'\"'"},
                "balance": 400}],
        }
        directory = ARGS.out
        path = os.path.join(directory, "hostile <b>&'\".json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario, f)
        page = os.path.join(directory, "run-hostile.html")
        results = os.path.join(directory, "hostile.csv")
        run_dorva("run", path, "--output", results, "--report", page, "--explain", HOSTILE_EMPLOYEE)
        self.assertEqual(BROWSER.open(page), [])
        self.assertEqual(BROWSER.evaluate("[...document.querySelectorAll('#why details.explained summary .code')]"
                                          ".map(e => e.textContent)"), [HOSTILE_EMPLOYEE, HOSTILE_LOAN])
        seen = BROWSER.evaluate("""(() => ({
            pwned: window.pwned === undefined ? null : window.pwned,
            injected: document.querySelectorAll('img, script:not([type]) ~ script:not([type]), svg svg').length,
            scripts: document.querySelectorAll('script').length,
            scenario: document.getElementById('scenario-name').textContent,
            cells: [...document.querySelectorAll('#loans tbody td')].map(td => td.textContent),
            concepts: [...document.querySelectorAll('#totals tbody tr')].map(tr => tr.dataset.concept),
            why: document.getElementById('why').textContent}))()""")
        self.assertIsNone(seen["pwned"])
        self.assertEqual(seen["injected"], 0)
        self.assertEqual(seen["scripts"], 3)  # the page's own: two of data, one of code
        self.assertEqual(seen["scenario"], path)
        self.assertEqual(seen["cells"][:2], [HOSTILE_EMPLOYEE, HOSTILE_LOAN])
        self.assertIn(HOSTILE_CONCEPT, seen["concepts"])
        self.assertIn("Loc:CtlPag" + HOSTILE_SWITCH, seen["why"])
        self.assertIn("LOC:TpCalcInt" + HOSTILE_METHOD, seen["why"])
        self.assertIn(HOSTILE_LOAN, seen["why"])
        BROWSER.type_into("#loan-filter", "<script>")
        self.assertEqual(len(BROWSER.evaluate(READ_TABLE)), 1)
        self.assertEqual(BROWSER.problems(), [])
        BROWSER.screenshot(os.path.join(directory, "run-hostile.png"))

        page = os.path.join(directory, "schedule-hostile.html")
        run_dorva("schedule", path, "--periods", "3", "--output", os.path.join(directory, "hostile-schedule.csv"),
                  "--report", page)
        self.assertEqual(BROWSER.open(page), [])
        seen = BROWSER.evaluate("""(() => ({
            pwned: window.pwned === undefined ? null : window.pwned,
            injected: document.querySelectorAll('img, svg svg').length,
            scripts: document.querySelectorAll('script').length,
            scenario: document.getElementById('scenario-name').textContent,
            options: [...document.querySelectorAll('#chart-loans option')].map(o => o.textContent),
            drawn: [...document.querySelectorAll('#balance-chart polyline')].map(p => p.textContent),
            cells: [...document.querySelectorAll('#loans tbody tr')][0].textContent}))()""")
        self.assertIsNone(seen["pwned"])
        self.assertEqual(seen["injected"], 0)
        self.assertEqual(seen["scripts"], 3)  # two of data, one of code
        self.assertEqual(seen["scenario"], path)
        self.assertEqual(seen["options"], [HOSTILE_EMPLOYEE + " \u00b7 " + HOSTILE_LOAN])
        self.assertEqual(seen["drawn"], [HOSTILE_EMPLOYEE + " " + HOSTILE_LOAN])
        self.assertTrue(seen["cells"].startswith(HOSTILE_EMPLOYEE + HOSTILE_LOAN), seen["cells"])
        BROWSER.screenshot(os.path.join(directory, "schedule-hostile.png"))

        # In a store: the section of what changed tells the texts literally.
        store = os.path.join(directory, "hostile.db")
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(store + suffix):
                os.remove(store + suffix)
        run_dorva("import", path, store)
        run_dorva("run", store, "--output", "/dev/null")
        page = os.path.join(directory, "run-hostile-store.html")
        run_dorva("run", store, "--next", "--output", "/dev/null", "--report", page)
        self.assertEqual(BROWSER.open(page), [])
        seen = BROWSER.evaluate("""(() => ({
            pwned: window.pwned === undefined ? null : window.pwned,
            injected: document.querySelectorAll('img, svg svg').length,
            scripts: document.querySelectorAll('script').length,
            changed: [...document.querySelectorAll('#changes-loans tbody tr')].map(tr => [tr.cells[0].textContent,
                                                                                       tr.cells[1].textContent]),
            concepts: [...document.querySelectorAll('#changes-totals tbody tr')].map(tr => tr.dataset.concept)}))()""")
        self.assertIsNone(seen["pwned"])
        self.assertEqual(seen["injected"], 0)
        self.assertEqual(seen["scripts"], 3)
        self.assertIn([HOSTILE_EMPLOYEE, HOSTILE_LOAN], seen["changed"])
        self.assertIn(HOSTILE_CONCEPT, seen["concepts"])


def main():
    global ARGS, BROWSER
    parser = argparse.ArgumentParser()
    parser.add_argument("--dorva", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--scenario-gen", required=True)
    parser.add_argument("--out", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.out, exist_ok=True)
    BROWSER = Browser()
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    finally:
        BROWSER.close()
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
