// postgres_copy.h: values in PostgreSQL's COPY formats. Text: fields split
// by tabs, rows ended by a line feed, \N for NULL, backslash escapes for a
// backslash and the control characters. Binary: a header, each row its
// count of fields and each field its length (-1 for NULL) and its bytes in
// the type's own form (integers and reals big-endian, a date its days from
// 2000-01-01), a trailer. Pure functions, any thread.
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

// The column types the binary form is written for (kOther: any other).
enum class CopyType : std::uint8_t { kOther, kInt2, kInt4, kInt8, kFloat8, kText, kDate, kBytea };
// The type of a column by its name in pg_type (typname).
CopyType CopyTypeNamed(std::string_view typname);

void CopyBinaryHeader(std::string& out);
void CopyBinaryTrailer(std::string& out);
void CopyBinaryRow(std::string& out, int fields);
void CopyBinaryNull(std::string& out);
// A whole as an integer column of `type`; false when it is out of its range.
bool CopyBinaryWhole(std::string& out, CopyType type, std::int64_t v);
void CopyBinaryReal(std::string& out, double v);
void CopyBinaryBytes(std::string& out, std::string_view bytes);
// A date `YYYY-MM-DD` (years 0001 to 9999); false when it is none.
bool CopyBinaryDate(std::string& out, std::string_view text);

// The fields of one row as COPY wrote it (without its line feed), each
// unescaped; a NULL field is reported in `nulls`.
void SplitCopyRow(std::string_view line, std::vector<std::string>& fields, std::vector<bool>& nulls);

// A real as PostgreSQL writes a double precision: digits, "NaN",
// "Infinity" or "-Infinity".
bool ParseCopyReal(std::string_view text, double& out);

}  // namespace dorva::store

#endif  // DORVA_STORE_POSTGRES_POSTGRES_COPY_H_
