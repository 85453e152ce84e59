#include "report/page.h"

#include "report/html_text.h"

namespace dorva::report {
namespace {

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
table.trace-line { width: 100%; margin: 2px 0 8px; table-layout: fixed; }
table.trace-line caption { font-weight: normal; font-style: italic; }
table.trace-line th { width: 210px; font-weight: normal; }
table.trace-line td.value { width: 170px; font-weight: bold; }
tr.raw td { color: var(--muted); font-size: 12px; border-bottom: none; }
tr.raw code { white-space: pre-wrap; word-break: break-all; }
figure.chart { margin: 8px 0; }
figure.chart text { font: 12px "DejaVu Sans", sans-serif; fill: var(--ink); }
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

void BeginPage(std::string& out, std::string_view title) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "script-src 'unsafe-inline'; img-src data:\">\n<title>";
  AppendHtml(out, title);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
}

void EndPage(std::string& out, std::string_view script) {
  out += "<script>";
  out += script;
  out += "</script>\n</body>\n</html>\n";
}

const std::string_view kRunScript = R"js(
"use strict";
(function () {
  const loans = JSON.parse(document.getElementById("loan-data").textContent);
  const reasonNames = JSON.parse(document.getElementById("reason-names").textContent);
  const table = document.getElementById("loans");
  const body = table.tBodies[0];
  const filter = document.getElementById("loan-filter");
  const status = document.getElementById("table-status");
  const prev = document.getElementById("page-prev");
  const next = document.getElementById("page-next");
  const pageSize = 100;
  const numeric = [false, false, true, true, true, true, true, true];
  let shown = loans;
  let page = 0;
  let sortKey = -1;
  let sortDir = 1;

  function sortValue(row, key) {
    const v = row[key];
    if (!numeric[key]) return v;
    if (v === null || v === "") return -Infinity;
    return Number(v);
  }

  function render() {
    const pages = Math.max(1, Math.ceil(shown.length / pageSize));
    if (page >= pages) page = pages - 1;
    const first = page * pageSize;
    const rows = shown.slice(first, first + pageSize);
    const fragment = document.createDocumentFragment();
    for (const row of rows) {
      const tr = document.createElement("tr");
      for (let c = 0; c < 7; c++) {
        const td = document.createElement("td");
        if (c === 2) td.textContent = row[2] === null ? "" : (row[2] ? "yes" : "no");
        else td.textContent = row[c];
        td.className = c < 2 ? "code" : (c > 2 ? "num" : "");
        tr.appendChild(td);
      }
      const flags = document.createElement("td");
      for (let r = 0; r < reasonNames.length; r++) {
        if (row[7] & (1 << r)) {
          const a = document.createElement("a");
          a.className = "flag";
          a.href = "#reason-" + reasonNames[r];
          a.textContent = reasonNames[r];
          flags.appendChild(a);
        }
      }
      tr.appendChild(flags);
      fragment.appendChild(tr);
    }
    body.replaceChildren(fragment);
    const filtered = shown.length === loans.length ? "" : " (filtered from " + loans.length + ")";
    status.textContent = shown.length === 0 ? "no loan matches" :
      "loans " + (first + 1) + "\u2013" + (first + rows.length) + " of " + shown.length + filtered;
    prev.disabled = page === 0;
    next.disabled = page >= pages - 1;
  }

  function apply() {
    const words = filter.value.trim().toLowerCase().split(/\s+/).filter(Boolean);
    shown = words.length === 0 ? loans.slice() : loans.filter(function (row) {
      const text = (row[0] + " " + row[1]).toLowerCase();
      return words.every(function (w) { return text.includes(w); });
    });
    if (sortKey >= 0) {
      shown.sort(function (a, b) {
        const x = sortValue(a, sortKey), y = sortValue(b, sortKey);
        return (x < y ? -1 : x > y ? 1 : 0) * sortDir;
      });
    }
    page = 0;
    render();
  }

  for (const th of table.tHead.rows[0].cells) {
    th.addEventListener("click", function () {
      const key = Number(th.dataset.key);
      sortDir = key === sortKey ? -sortDir : 1;
      sortKey = key;
      for (const other of table.tHead.rows[0].cells) other.removeAttribute("aria-sort");
      th.setAttribute("aria-sort", sortDir > 0 ? "ascending" : "descending");
      apply();
    });
  }
  filter.addEventListener("input", apply);
  prev.addEventListener("click", function () { page--; render(); });
  next.addEventListener("click", function () { page++; render(); });
  window.addEventListener("beforeprint", function () {
    for (const d of document.querySelectorAll("details.traced")) d.open = true;
  });
  apply();
})();
)js";

}  // namespace dorva::report
