/*
 * Builds a report page as one self-contained HTML string: the frame, small tables and figures, the
 * style sheet, and two scripts that run in the browser. BeginPage comes first and leaves the body
 * open; the caller adds its content, then EndPage puts the script in and closes the document. The
 * functions append to the caller's string and keep nothing, so the order of calls is the order on
 * the page. Markup, style and scripts are tied together by element ids, class names and data
 * attributes, so a name changed in one place must change in the others.
 */
#include "report/page.h"

#include "report/html_text.h"

namespace dorva::report {
namespace {

// The class names here are shared with the functions below and with the scripts. The balance chart
// draws at most five lines because there are five series colours; each is given twice, as the
// line's stroke and as the border of its legend key, and the two must agree. The sort arrow
// follows the aria-sort attribute that the table script sets, so the heading's text is never
// touched. In print the filter and the paging buttons are hidden, and the loans table shows just
// the rows of its current page. As a raw string the text keeps its backslashes, which the arrow
// codes need.
constexpr std::string_view kStyle = R"css(
:root { --ink: #1d232b; --muted: #5b6572; --rule: #d5dae0; --band: #f3f5f7; --accent: #1f5fa8;
  --interest: #d08a1e; --capital: #1f5fa8; --negative: #b3322c; --insurance: #3a8a4f; --other: #7a6aa8; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.45 "DejaVu Sans", "Segoe UI", Helvetica, Arial, sans-serif; color: var(--ink);
  background: #fff; }
header { padding: 18px 28px 10px; border-bottom: 3px solid var(--accent); }
header h1 { margin: 0 0 4px; font-size: 22px; }
header p { margin: 0; color: var(--muted); }
main { padding: 8px 28px 40px; max-width: 1200px; }
h2 { font-size: 18px; margin: 26px 0 10px; border-bottom: 1px solid var(--rule); padding-bottom: 4px; }
h3 { font-size: 15px; margin: 16px 0 6px; }
h4 { font-size: 14px; margin: 12px 0 4px; color: var(--accent); }
.code { font-family: "DejaVu Sans Mono", Consolas, monospace; white-space: pre-wrap; }
.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.note, .legend { color: var(--muted); font-size: 13px; }
.figures { display: flex; gap: 14px; flex-wrap: wrap; margin: 8px 0 14px; }
.figure { border: 1px solid var(--rule); border-radius: 6px; padding: 8px 14px; min-width: 120px; }
.figure-label { display: block; color: var(--muted); font-size: 12px; text-transform: uppercase; letter-spacing: .04em; }
.figure-value { font-size: 22px; font-weight: bold; font-variant-numeric: tabular-nums; }
table { border-collapse: collapse; margin: 6px 0 10px; }
th, td { border-bottom: 1px solid var(--rule); padding: 4px 10px; text-align: left; vertical-align: top; }
thead th { background: var(--band); font-size: 13px; }
tfoot th, tfoot td { font-weight: bold; border-top: 2px solid var(--ink); }
caption { text-align: left; font-weight: bold; padding: 4px 0; }
details.reason { margin: 10px 0; }
details.reason summary { font-weight: bold; font-size: 15px; cursor: pointer; }
details.reason .count { color: var(--muted); font-weight: normal; }
.controls { display: flex; gap: 10px; align-items: center; margin: 6px 0; }
.controls input { font: inherit; padding: 3px 6px; width: 240px; }
#loans { width: 100%; }
#loans thead th { cursor: pointer; user-select: none; }
#loans thead th[aria-sort="ascending"]::after { content: " \25B2"; }
#loans thead th[aria-sort="descending"]::after { content: " \25BC"; }
#loans tbody tr:nth-child(even) { background: #fafbfc; }
.flag { display: inline-block; font-size: 11px; border: 1px solid var(--negative); color: var(--negative);
  border-radius: 3px; padding: 0 4px; margin: 0 2px 2px 0; }
details.traced { border: 1px solid var(--rule); border-radius: 6px; padding: 6px 12px; margin: 8px 0; }
details.traced summary { font-weight: bold; cursor: pointer; }
details.traced p.outcome { margin: 4px 0 2px; }
table.trace-line { width: 100%; margin: 2px 0 8px; table-layout: fixed; }
table.trace-line caption { font-weight: normal; font-style: italic; }
table.trace-line th { width: 210px; font-weight: normal; }
table.trace-line td.value { width: 170px; font-weight: bold; }
tr.raw td { color: var(--muted); font-size: 12px; border-bottom: none; }
tr.raw code { white-space: pre-wrap; word-break: break-all; }
figure.chart { margin: 8px 0; }
figure.chart text { font: 12px "DejaVu Sans", sans-serif; fill: var(--ink); }
figure.chart .tick { font-size: 11px; fill: var(--muted); }
figure.chart .axis { stroke: #8a939e; } figure.chart .grid { stroke: #e3e7eb; }
figure.chart .series { fill: none; stroke-width: 2.5; }
.series-key { display: inline-block; margin-right: 14px; border-left: 14px solid; padding-left: 6px; }
.series-key.series-0 { border-color: #1f5fa8; } .series-key.series-1 { border-color: #d08a1e; }
.series-key.series-2 { border-color: #3a8a4f; } .series-key.series-3 { border-color: #b3322c; }
.series-key.series-4 { border-color: #7a6aa8; }
.key { display: inline-block; width: 12px; height: 12px; vertical-align: middle; margin-left: 10px; }
.key.role-0 { background: var(--interest); } .key.role-1 { background: var(--capital); }
.key.role-2 { background: var(--negative); } .key.role-3 { background: var(--insurance); }
.chart-pick label { display: block; font-weight: bold; margin-bottom: 4px; }
.chart-pick select { font: inherit; min-width: 320px; }
figure.chart figcaption, figure.chart .legend { color: var(--muted); font-size: 12px; }
.role-0 { fill: var(--interest); } .role-1 { fill: var(--capital); } .role-2 { fill: var(--negative); }
.role-3 { fill: var(--insurance); } .role-4 { fill: var(--other); }
.series-0 { stroke: #1f5fa8; } .series-1 { stroke: #d08a1e; } .series-2 { stroke: #3a8a4f; }
.series-3 { stroke: #b3322c; } .series-4 { stroke: #7a6aa8; }
@media print {
  body { font-size: 11px; }
  header { padding: 0 0 6px; }
  main { padding: 0; max-width: none; }
  .controls, #page-prev, #page-next { display: none; }
  section { break-inside: auto; }
  h2, h3, h4 { break-after: avoid; }
  tr, .figure, details.traced, figure.chart { break-inside: avoid; }
  thead { display: table-header-group; }
  a { color: inherit; text-decoration: none; }
}
)css";

}  // namespace

// Writes everything up to the body's start tag. The style sheet goes inline, so the report stays a
// single file that can be moved or sent on its own.
void BeginPage(std::string& out, std::string_view title) {
  // The policy starts from default-src 'none' and then admits inline styles, inline scripts and
  // images held in data: form. A style sheet, script, font or image linked from elsewhere would
  // therefore be blocked by the browser, and a new kind of resource needs its own entry here. The
  // character set is declared ahead of the title, so that the browser knows the encoding before it
  // meets text that may not be ASCII.
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "script-src 'unsafe-inline'; img-src data:\">\n<title>";
  // The only part of the head that comes from the caller, and so the only one escaped.
  AppendHtml(out, title);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
}

// One box with a small label and a large count. Both label and id are copied as they are, so they
// must already be fit for HTML, and the id must be unique in the page.
void AppendFigure(std::string& out, std::string_view id, std::string_view label, std::size_t n) {
  out += "<div class=\"figure\"><span class=\"figure-label\">";
  out += label;
  out += "</span><span class=\"figure-value\" id=\"";
  out += id;
  out += "\">";
  // Plain digits without grouping: 12345 stays 12345, unlike the amounts in the loans table, which
  // get thousands separators.
  out += std::to_string(n);
  out += "</span></div>\n";
}

// One row of three cells, in the order of the headings that AppendLoanList writes. The texts are
// escaped here, so callers pass them raw: an ampersand escaped beforehand would appear on the page
// as the five characters of its reference.
void AppendListedLoan(std::string& out, std::string_view employee, std::string_view loan,
                      std::string_view why) {
  // The code class sets a fixed-width font and keeps runs of spaces, so that two codes differing
  // only in blanks can be told apart. The reason is prose and needs neither.
  out += "<tr><td class=\"code\">";
  AppendHtml(out, employee);
  out += "</td><td class=\"code\">";
  AppendHtml(out, loan);
  out += "</td><td>";
  AppendHtml(out, why);
  out += "</td></tr>\n";
}

// Puts a heading and a table around rows that are already markup, such as AppendListedLoan makes;
// they are not escaped again. The view must not point into out, whose buffer may move at the first
// append. Empty rows give a heading over an empty body, so a caller that wants no table then has
// to skip the call.
void AppendLoanList(std::string& out, std::string_view rows) {
  out +=
      "<table "
      "class=\"reason-loans\"><thead><tr><th>Employee</th><th>Loan</th><th>Why</th></tr></thead><tbody>\n";
  out += rows;
  out += "</tbody></table>";
}

// Keeps the order of the list, duplicates included, and escapes each text by way of
// AppendListedLoan.
void AppendLoanList(std::string& out, const std::vector<ListedLoan>& loans) {
  std::string rows;
  for (const ListedLoan& l : loans) AppendListedLoan(rows, l.employee, l.loan, l.why);
  // A std::string converts to a string_view but not to a vector of ListedLoan, so this picks the
  // overload above and does not call itself.
  AppendLoanList(out, rows);
}

// The elements through which kTableScript is worked. Once it finds the loans table, the script
// uses the filter, the status text and both buttons without testing for null, so a page with that
// table needs this block too, before the script. The ids are fixed, which allows the block once in
// a page.
void AppendTableControls(std::string& out) {
  // The status starts empty because render() fills it and also switches the buttons off at the
  // first and last page. The filter looks at the first two columns, ignoring case, and each word
  // typed must occur somewhere in them: "ann 12" keeps the row of employee ANN01 and loan L-123.
  out +=
      "<div class=\"controls\"><label>Filter <input id=\"loan-filter\" type=\"search\" "
      "placeholder=\"employee or loan\" autocomplete=\"off\"></label>"
      "<span id=\"table-status\"></span>"
      "<button type=\"button\" id=\"page-prev\">Previous</button>"
      "<button type=\"button\" id=\"page-next\">Next</button></div>\n";
}

// The script stands last in the body because it runs as soon as it is parsed and looks up its
// elements at once: tables, JSON data and controls must already be above it. Both scripts below
// keep their names inside a function and return early when their table or chart is absent, so they
// can be joined into one string.
void EndPage(std::string& out, std::string_view script) {
  out += "<script>";
  // Copied unescaped, since character references are not decoded inside a script element. The text
  // must not contain that element's end tag, which would close it even within a string literal.
  out += script;
  out += "</script>\n</body>\n</html>\n";
}

// Shows the rows of the loan-data JSON a hundred at a time. Shortened rows are first restored
// front to back, each from the finished one before: after "LN-1001", "G2" takes six characters and
// gives "LN-1002". apply() filters, sorts and returns to the first page; the paging buttons call
// render() alone. Amounts are rounded on their decimal text and summed as BigInt units: with two
// decimals 12.345 gives 1234, plus 1 for the 5, shown as 12.35. Sums are left out above 20000
// rows. A balance that is not a number yields "nan", never a made-up difference.
const std::string_view kTableScript = R"js(
"use strict";
(function () {
  const table = document.getElementById("loans");
  if (!table) return;
  const rows = JSON.parse(document.getElementById("loan-data").textContent);
  // A row whose employee is 0 is of the employee of the row before. In the
  // columns data-shared names, a text's first character counts the
  // characters it begins with of the same column's text in the row before
  // (A none, B one, ...), left out of it.
  const shared = table.dataset.shared ? table.dataset.shared.split(",").map(Number) : [];
  if (table.dataset.fill !== undefined || shared.length > 0) {
    for (let i = 0; i < rows.length; i++) {
      const row = rows[i], before = i > 0 ? rows[i - 1] : null;
      for (const c of shared) {
        const v = row[c];
        if (typeof v === "string") row[c] = (before ? before[c].slice(0, v.charCodeAt(0) - 65) : "") + v.slice(1);
      }
      if (table.dataset.fill !== undefined && row[0] === 0 && before) row[0] = before[0];
    }
  }
  const names = document.getElementById("reason-names");
  const reasonNames = names ? JSON.parse(names.textContent) : [];
  const decimals = Number(table.dataset.decimals || 2);
  const body = table.tBodies[0];
  const sums = document.getElementById("loans-sums");
  const heads = [...table.tHead.rows[0].cells];
  const kinds = heads.map(function (th) { return th.dataset.kind || "text"; });
  const cols = heads.map(function (th, i) {
    if (th.dataset.cols) return th.dataset.cols.split(",").map(Number);
    return [th.dataset.col === undefined ? i : Number(th.dataset.col)];
  });
  const less = heads.map(function (th) { return th.dataset.less ? th.dataset.less.split(",").map(Number) : []; });
  const filter = document.getElementById("loan-filter");
  const status = document.getElementById("table-status");
  const prev = document.getElementById("page-prev");
  const next = document.getElementById("page-next");
  const pageSize = 100;
  const sumLimit = 20000;
  let shown = rows;
  let page = 0;
  let sortKey = -1;
  let sortDir = 1;

  // The display rule of an amount (run/money_text.h), applied to the exact
  // amounts of the data: the amount's shortest decimal text rounded half
  // away from zero to the currency's unit, thousands grouped.
  function exactText(v) {
    if (typeof v === "string") return v;
    const s = String(v);
    const m = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(s);
    if (!m) return s;
    const digits = m[2] + (m[3] || ""), point = 1 + Number(m[4]);
    if (point <= 0) return m[1] + "0." + "0".repeat(-point) + digits;
    if (point >= digits.length) return m[1] + digits + "0".repeat(point - digits.length);
    return m[1] + digits.slice(0, point) + "." + digits.slice(point);
  }
  function units(v) {
    const m = /^(-?)(\d+)(?:\.(\d*))?$/.exec(exactText(v));
    if (!m) return null;
    const fraction = m[3] || "";
    let u = BigInt(m[2] + fraction.slice(0, decimals).padEnd(decimals, "0"));
    if (fraction.length > decimals && fraction[decimals] >= "5") u += 1n;
    return m[1] ? -u : u;
  }
  function unitsText(u) {
    const negative = u < 0n;
    const digits = (negative ? -u : u).toString().padStart(decimals + 1, "0");
    const whole = digits.slice(0, digits.length - decimals).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
    return (negative ? "-" : "") + whole + (decimals > 0 ? "." + digits.slice(digits.length - decimals) : "");
  }
  function present(v) { return v !== null && v !== undefined; }
  function isNumber(v) { return typeof v === "number"; }

  // A column's value: the amount it shows (exact), or for the derived
  // columns what it is made of.
  function value(row, c) {
    const at = cols[c];
    switch (kinds[c]) {
      case "capital": {  // the capital part, or minus the negative one
        const k = row[at[0]], n = row[at[1]];
        return present(k) ? k : present(n) ? (isNumber(n) ? -n : "-" + n) : null;
      }
      case "after":
      case "status": {  // the balance less the capital part, plus a negative one
        const b = row[at[0]], k = row[at[1]], n = row[at[2]];
        if (!isNumber(b) || (present(k) && !isNumber(k)) || (present(n) && !isNumber(n))) return "nan";
        return b - (present(k) ? k : 0) + (present(n) ? n : 0);
      }
      default:
        return row[at[0]];
    }
  }
  // The units a money column shows for the row, null for none.
  function shownUnits(row, c) {
    if (kinds[c] === "deducted") {
      let total = null;
      for (const i of cols[c].concat(less[c])) {
        if (!present(row[i])) continue;
        const u = units(row[i]);
        if (u === null) return null;
        total = (total === null ? 0n : total) + (less[c].includes(i) ? -u : u);
      }
      return total;
    }
    const v = value(row, c);
    return present(v) ? units(v) : null;
  }
  function isMoney(c) { return ["money", "capital", "deducted", "after"].includes(kinds[c]); }

  function sortValue(row, key) {
    if (kinds[key] === "text") return row[cols[key][0]];
    if (kinds[key] === "deducted") {
      let t = 0;
      for (const i of cols[key]) if (isNumber(row[i])) t += row[i];
      for (const i of less[key]) if (isNumber(row[i])) t -= row[i];
      return t;
    }
    const v = value(row, key);
    if (v === null || v === undefined || v === "") return -Infinity;
    return Number(v);
  }

  function cell(row, c) {
    const td = document.createElement("td");
    const v = value(row, c);
    switch (kinds[c]) {
      case "yesno":
        td.textContent = v === null || v === 2 ? "" : (v ? "yes" : "no");
        break;
      case "num":
        td.className = "num";
        td.textContent = v;
        break;
      case "money":
      case "capital":
      case "deducted":
      case "after": {
        td.className = "num";
        const u = shownUnits(row, c);
        if (u !== null) {
          td.textContent = unitsText(u);
          if (kinds[c] !== "deducted") td.title = exactText(v);
        } else if (kinds[c] !== "deducted" && present(v)) {
          td.textContent = exactText(v);
        }
        break;
      }
      case "status":
        if (isNumber(v) && v <= 0) {
          td.textContent = (row[cols[c][0]] > 0 ? "paid off; " : "") + "leaves the payroll next period";
        }
        break;
      case "flags":
        for (let r = 0; r < reasonNames.length; r++) {
          if (v & (1 << r)) {
            const a = document.createElement("a");
            a.className = "flag";
            a.href = "#reason-" + reasonNames[r];
            a.textContent = reasonNames[r];
            td.appendChild(a);
          }
        }
        break;
      default:
        td.className = "code";
        td.textContent = v;
    }
    return td;
  }

  // The last line: the sums of the rows shown, each of the rounded amounts.
  function renderSums() {
    if (!sums) return;
    const cells = [];
    for (let c = 0; c < kinds.length; c++) {
      const td = document.createElement(c === 0 ? "th" : "td");
      if (c === 0) {
        td.textContent = shown.length > sumLimit ? "" : "Sum of the " + shown.length + " shown";
      } else if (isMoney(c) && shown.length <= sumLimit && heads[c].dataset.sum !== "no") {
        let total = 0n;
        for (const row of shown) { const u = shownUnits(row, c); if (u !== null) total += u; }
        td.className = "num";
        td.textContent = unitsText(total);
      }
      cells.push(td);
    }
    if (shown.length > sumLimit) {
      cells[0].textContent = "The totals of every loan are above, under the totals per concept code";
    }
    sums.replaceChildren(...cells);
  }

  function render() {
    const pages = Math.max(1, Math.ceil(shown.length / pageSize));
    if (page >= pages) page = pages - 1;
    const first = page * pageSize;
    const slice = shown.slice(first, first + pageSize);
    const fragment = document.createDocumentFragment();
    for (const row of slice) {
      const tr = document.createElement("tr");
      for (let c = 0; c < kinds.length; c++) tr.appendChild(cell(row, c));
      fragment.appendChild(tr);
    }
    body.replaceChildren(fragment);
    const filtered = shown.length === rows.length ? "" : " (filtered from " + rows.length + ")";
    status.textContent = shown.length === 0 ? "nothing matches" :
      table.dataset.unit + " " + (first + 1) + "\u2013" + (first + slice.length) + " of " + shown.length + filtered;
    prev.disabled = page === 0;
    next.disabled = page >= pages - 1;
  }

  function apply() {
    const words = filter.value.trim().toLowerCase().split(/\s+/).filter(Boolean);
    const a = cols[0][0], b = cols[1][0];
    shown = words.length === 0 ? rows.slice() : rows.filter(function (row) {
      const text = (row[a] + " " + row[b]).toLowerCase();
      return words.every(function (w) { return text.includes(w); });
    });
    if (sortKey >= 0) {
      shown.sort(function (x, y) {
        const p = sortValue(x, sortKey), q = sortValue(y, sortKey);
        return (p < q ? -1 : p > q ? 1 : 0) * sortDir;
      });
    }
    page = 0;
    render();
    renderSums();
  }

  heads.forEach(function (th, key) {
    th.addEventListener("click", function () {
      sortDir = key === sortKey ? -sortDir : 1;
      sortKey = key;
      for (const other of heads) other.removeAttribute("aria-sort");
      th.setAttribute("aria-sort", sortDir > 0 ? "ascending" : "descending");
      apply();
    });
  });
  filter.addEventListener("input", apply);
  prev.addEventListener("click", function () { page--; render(); });
  next.addEventListener("click", function () { page++; render(); });
  window.addEventListener("beforeprint", function () {
    for (const d of document.querySelectorAll("details.traced")) d.open = true;
  });
  apply();
})();
)js";

// Draws the chosen loans as SVG lines, anew at each change of the choice. A loan's third entry is
// a list of pairs, day index and balance; null balances are skipped, so the line runs straight
// across the gap. The plot spans x 90 to 880 and y 14 to 280, so half the maximum lies at 14 + 266
// * 0.5 = 147. Negative balances are drawn on the zero line. The maximum falls back to 1 when no
// balance is positive and n is at least 1, so neither division meets zero. With n = 30 every
// fourth day is labelled.
const std::string_view kBalanceChartScript = R"js(
"use strict";
(function () {
  const svg = document.getElementById("balance-chart");
  if (!svg) return;
  const data = JSON.parse(document.getElementById("balance-data").textContent);
  const pick = document.getElementById("chart-loans");
  const legend = document.getElementById("balance-legend");
  const NS = "http://www.w3.org/2000/svg";
  const W = 900, H = 320, L = 90, R = 20, T = 14, B = 40, most = 5;

  function el(name, attrs, text) {
    const e = document.createElementNS(NS, name);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function draw() {
    const chosen = [...pick.selectedOptions].slice(0, most).map(function (o) { return data.loans[Number(o.value)]; });
    svg.replaceChildren();
    legend.replaceChildren();
    let max = 0;
    for (const l of chosen) for (const p of l[2]) if (p[1] !== null && p[1] > max) max = p[1];
    if (!(max > 0)) max = 1;
    const n = Math.max(1, data.days.length - 1);
    const x = function (i) { return L + (W - L - R) * i / n; };
    const y = function (v) { return T + (H - T - B) * (1 - Math.max(v, 0) / max); };
    for (let k = 0; k <= 4; k++) {
      const v = max * k / 4;
      svg.appendChild(el("line", {class: k === 0 ? "axis" : "grid", x1: L, x2: W - R, y1: y(v), y2: y(v)}));
      svg.appendChild(el("text", {class: "tick", x: L - 6, y: y(v) + 4, "text-anchor": "end"}, String(Math.round(v))));
    }
    const every = Math.max(1, Math.ceil(n / 8));
    for (let i = 0; i <= n; i += every) {
      svg.appendChild(el("text", {class: "tick", x: x(i), y: H - B + 18, "text-anchor": "middle"}, data.days[i]));
    }
    chosen.forEach(function (l, s) {
      const points = l[2].filter(function (p) { return p[1] !== null; })
        .map(function (p) { return x(p[0]).toFixed(1) + "," + y(p[1]).toFixed(1); }).join(" ");
      const line = el("polyline", {class: "series series-" + s, points: points});
      line.appendChild(el("title", {}, l[0] + " " + l[1]));
      svg.appendChild(line);
      const key = document.createElement("span");
      key.className = "series-key series-" + s;
      key.textContent = l[0] + " \u00b7 " + l[1];
      legend.appendChild(key);
    });
    if (pick.selectedOptions.length > most) {
      const note = document.createElement("span");
      note.textContent = " (the first " + most + " chosen are drawn)";
      legend.appendChild(note);
    }
  }
  pick.addEventListener("change", draw);
  draw();
})();
)js";

}  // namespace dorva::report
