// postgres_copy.h: values in PostgreSQL's COPY text format: fields split
// by tabs, rows ended by a line feed, \N for NULL, backslash escapes for a
// backslash and the control characters. Pure functions, any thread.
#ifndef DORVA_STORE_POSTGRES_POSTGRES_COPY_H_
#define DORVA_STORE_POSTGRES_POSTGRES_COPY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::store {

void CopyText(std::string& row, std::string_view text);
void CopyReal(std::string& row, double v);
void CopyWhole(std::string& row, std::int64_t v);
void CopyNull(std::string& row);
// Ends a field (a tab) or the row (a line feed).
inline void CopyNext(std::string& row) { row.push_back('\t'); }
inline void CopyEnd(std::string& row) { row.push_back('\n'); }

// The fields of one row as COPY wrote it (without its line feed), each
// unescaped; a NULL field is reported in `nulls`.
void SplitCopyRow(std::string_view line, std::vector<std::string>& fields, std::vector<bool>& nulls);

// A real as PostgreSQL writes a double precision: digits, "NaN",
// "Infinity" or "-Infinity".
bool ParseCopyReal(std::string_view text, double& out);

}  // namespace dorva::store

#endif  // DORVA_STORE_POSTGRES_POSTGRES_COPY_H_
