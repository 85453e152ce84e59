// page.h: the frame every report page shares: the document head with its
// inline style (screen and print), and the end of the page with its inline
// script. Nothing is fetched: the page opens from disk with no network.
#ifndef DORVA_REPORT_PAGE_H_
#define DORVA_REPORT_PAGE_H_

#include <string>
#include <string_view>

namespace dorva::report {

// Opens the document: doctype, head with `title` (escaped here) and the
// style, and the body.
void BeginPage(std::string& out, std::string_view title);

// Ends the body with `script` inline (a script of this file's own, never
// scenario text) and closes the document.
void EndPage(std::string& out, std::string_view script);

// The script of the run report: the loan table from its JSON data, sorted,
// filtered and paged.
extern const std::string_view kRunScript;

}  // namespace dorva::report

#endif  // DORVA_REPORT_PAGE_H_
