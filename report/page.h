// page.h: the frame every report page shares: the document head with its
// inline style (screen and print), and the end of the page with its inline
// script. Nothing is fetched: the page opens from disk with no network.
#ifndef DORVA_REPORT_PAGE_H_
#define DORVA_REPORT_PAGE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::report {

// Opens the document: doctype, head with `title` (escaped here) and the
// style, and the body.
void BeginPage(std::string& out, std::string_view title);

// One figure of a page's glance: a count with its label, the count's
// element named `id` (the page's own names, never scenario text).
void AppendFigure(std::string& out, std::string_view id, std::string_view label, std::size_t n);

// A loan listed under what to look at: its codes as shown, and why.
struct ListedLoan {
  std::string employee, loan, why;
};

// The table of listed loans (class reason-loans): employee, loan, why.
void AppendLoanList(std::string& out, const std::vector<ListedLoan>& loans);
// The same of rows AppendListedLoan made.
void AppendLoanList(std::string& out, std::string_view rows);
// One loan's row of that table.
void AppendListedLoan(std::string& out, std::string_view employee, std::string_view loan,
                      std::string_view why);

// The filter box, the status and the paging buttons that kTableScript
// drives, placed above the page's #loans table.
void AppendTableControls(std::string& out);

// Ends the body with `script` inline (a script of this file's own, never
// scenario text) and closes the document.
void EndPage(std::string& out, std::string_view script);

// The script of the one table of a page (#loans, its rows in the JSON of
// #loan-data), drawn a page of 100 rows at a time: each heading's
// data-kind says what its column shows (text, num, yesno, flags; money: an
// exact amount rounded by the display rule of run/money_text.h, the exact
// value as title; capital, deducted, after, status: made of the values
// data-cols names), data-col which value of the row (default: the column's
// place), data-sum="no" a money column the last line #loans-sums does not
// sum. Sorted by a click on a heading, filtered by the words typed into
// #loan-filter (matched in the first two columns), paged. data-fill on the
// table: a row whose first value is 0 takes the one of the row before.
// data-shared on the table: the columns whose texts begin with a letter
// that counts the characters they share with the row before's (A none, B
// one, ...), left out of them. data-decimals: the currency's places.
extern const std::string_view kTableScript;

// The script of the schedule's balance chart: the loans chosen in
// #chart-loans (five at most) drawn from the JSON of #balance-data into the
// SVG #balance-chart, and drawn again when the choice changes.
extern const std::string_view kBalanceChartScript;

}  // namespace dorva::report

#endif  // DORVA_REPORT_PAGE_H_
