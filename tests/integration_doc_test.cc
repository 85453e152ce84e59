// docs/host-integration.md against the code it describes: every field row
// of its record tables against layout.h (offset, encoding, width), every
// field of layout.h present, the record sizes, the named variables against
// those the calculation asks for, and the facts' constants against
// dorva.h. The worked examples of "How each amount is computed" are made
// from the module by explain/loan_words.py, which the test
// host_guide_amounts runs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dorva/layout.h"

namespace dorva {
namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one. A file that cannot be opened fails the test and reads as empty text.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kSource = DORVA_SOURCE_DIR;

// #define NAME value, for every whole value in the file.
std::map<std::string, long> Defines(const std::string& text) {
  std::map<std::string, long> out;
  // Accepts a decimal number with an optional sign, u suffix and parentheses, so (-2) is read as
  // -2. A macro whose value begins with a quote or a name is passed over.
  const std::regex define(R"(#define (DORVA_\w+) \(?(-?\d+)u?\)?)");
  for (std::sregex_iterator i(text.begin(), text.end(), define), end; i != end; ++i)
    out[(*i)[1]] = std::stol((*i)[2]);
  return out;
}

// Splits a table row into trimmed cells. It starts after the leading bar, and each later bar
// closes a cell, so an empty cell is kept as "" and the column positions hold; text after the last
// bar is dropped.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      const auto b = cell.find_first_not_of(' ');
      const auto e = cell.find_last_not_of(' ');
      cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// Strips the mark only when it stands at both ends. The length test keeps a lone mark from being
// taken for both.
std::string Unquoted(const std::string& cell, char mark) {
  if (cell.size() >= 2 && cell.front() == mark && cell.back() == mark) return cell.substr(1, cell.size() - 2);
  return cell;
}

// Members are initialized in the order declared, so doc_ has to stay ahead of rows_, which reads
// it. gtest builds a new fixture for each test, so entries that layout_[...] adds in one test do
// not reach another.
class IntegrationDoc : public ::testing::Test {
 protected:
  std::string doc_ = Read(kSource + "/docs/host-integration.md");
  std::map<std::string, long> layout_ = Defines(Read(kSource + "/include/dorva/layout.h"));
  // Holds the rows of all the guide's tables together; the tests pick theirs by the number of
  // cells and the form of one cell.
  std::vector<std::vector<std::string>> rows_ = [this] {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(doc_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("| ", 0) == 0) rows.push_back(Cells(line));
    return rows;
  }();
};

// Checks both ways: each documented macro against the header, then each field of the header
// against the macros collected on the way.
TEST_F(IntegrationDoc, FieldRowsAreThoseOfLayoutH) {
  const std::map<std::string, long> fixed{{"real", 8}, {"whole", 4}, {"date", 4}};
  std::set<std::string> documented;
  for (const auto& row : rows_) {
    // | Field | Macro | Offset | Encoding | Width | Read or written | Meaning |
    if (row.size() != 7 || row[1].rfind("`DORVA_", 0) != 0) continue;
    const std::string macro = Unquoted(row[1], '`');
    // Has to come before the lookups below, since operator[] on a map would add a missing macro
    // with the value 0.
    ASSERT_TRUE(layout_.count(macro)) << macro << " is not in layout.h";
    documented.insert(macro);
    EXPECT_EQ(row[2], std::to_string(layout_[macro])) << macro << ": offset";
    const std::string& encoding = row[3];
    // Only a text has a width macro of its own; the other encodings take theirs from the fixed
    // table, and a width macro beside one of them is an error.
    if (encoding == "text") {
      ASSERT_TRUE(layout_.count(macro + "_WIDTH")) << macro << " is a text without a width";
      EXPECT_EQ(row[4], std::to_string(layout_[macro + "_WIDTH"])) << macro << ": width";
    } else {
      ASSERT_TRUE(fixed.count(encoding)) << macro << ": encoding " << encoding;
      EXPECT_FALSE(layout_.count(macro + "_WIDTH")) << macro << " has a width: it is a text";
      EXPECT_EQ(row[4], std::to_string(fixed.at(encoding))) << macro << ": width";
      // Ties the fixed table to the header's own constants. A constant missing there reads as 0
      // and fails against 8 or 4.
      EXPECT_EQ(layout_["DORVA_" +
                        std::string(encoding == "real"    ? "REAL"
                                    : encoding == "whole" ? "WHOLE"
                                                          : "DATE") +
                        "_WIDTH"],
                fixed.at(encoding));
    }
  }
  // Every field of layout.h has its row.
  for (const auto& [name, value] : layout_) {
    // A field is a macro with a record's prefix that does not end in _SIZE or _WIDTH:
    // DORVA_MSP_PER_I counts, DORVA_MSP_SIZE and DORVA_CMP_CPTO_S_WIDTH do not. A record with a
    // new prefix has to be added here, or its fields go unchecked.
    const bool record_field = std::regex_match(name, std::regex("DORVA_(MSP|CMP|CPR|TNM|CPT|TAB)_\\w+")) &&
                              !std::regex_search(name, std::regex("_(SIZE|WIDTH)$"));
    if (record_field) {
      EXPECT_TRUE(documented.count(name)) << name << " (" << value << ") has no row";
    }
  }
}

// The other tests trust a regular expression to read the header; this one holds a sample of its
// results against the values the preprocessor gives.
TEST_F(IntegrationDoc, LayoutIsReadAsTheCompilerReadsIt) {
  EXPECT_EQ(layout_["DORVA_MSP_SIZE"], DORVA_MSP_SIZE);
  EXPECT_EQ(layout_["DORVA_MSP_PER_I"], DORVA_MSP_PER_I);
  EXPECT_EQ(layout_["DORVA_CMP_CPTO_S_WIDTH"], DORVA_CMP_CPTO_S_WIDTH);
  EXPECT_EQ(layout_["DORVA_TAB_VALOR"], DORVA_TAB_VALOR);
  EXPECT_EQ(layout_["DORVA_REAL_WIDTH"], DORVA_REAL_WIDTH);
}

TEST_F(IntegrationDoc, RecordSizesAreThoseOfLayoutH) {
  const std::regex size(R"(`(DORVA_\w+_SIZE)` = (\d+))");
  std::set<std::string> seen;
  for (std::sregex_iterator i(doc_.begin(), doc_.end(), size), end; i != end; ++i) {
    ASSERT_TRUE(layout_.count((*i)[1])) << (*i)[1];
    EXPECT_EQ(std::stol((*i)[2]), layout_[(*i)[1]]) << (*i)[1];
    seen.insert((*i)[1]);
  }
  // The loop above also passes when the guide states no size at all, so each record has to be
  // named here.
  for (const char* name : {"DORVA_MSP_SIZE", "DORVA_CMP_SIZE", "DORVA_CPR_SIZE", "DORVA_TNM_SIZE",
                           "DORVA_CPT_SIZE", "DORVA_RRU_SIZE", "DORVA_TAB_ROW_SIZE"})
    EXPECT_TRUE(seen.count(name)) << name;
}

TEST_F(IntegrationDoc, VariablesAreThoseTheCalculationAsksFor) {
  // Every literal name handed to Varcptgen in calc/ (after the call's binding).
  std::set<std::string> asked;
  // Finds a quoted second argument, even on the line after the first, since \s matches a line
  // break. The raw string needs its rx delimiter because the pattern itself contains a parenthesis
  // followed by a quote.
  const std::regex call(R"rx(Varcptgen\([^,"]*,\s*"([^"]+)")rx");
  // The list is kept by hand: a variable asked for in another file of calc/ is not seen until that
  // file is added.
  for (const char* file : {"run_driver.cc", "interest_step.cc", "normal_interest.cc", "insurance_premium.cc",
                           "interest_by_days.cc", "due_control.cc", "capital_posting.cc"}) {
    const std::string text = Read(kSource + "/calc/" + file);
    for (std::sregex_iterator i(text.begin(), text.end(), call), end; i != end; ++i) asked.insert((*i)[1]);
  }
  // Variable rows are those with five cells whose first cell begins with a double quote.
  std::set<std::string> documented;
  for (const auto& row : rows_)
    if (row.size() == 5 && row[0].size() > 2 && row[0].front() == '"')
      documented.insert(Unquoted(row[0], '"'));
  EXPECT_EQ(documented, asked);
  // Two empty sets would be equal too, so the count shows that the pattern still finds the calls.
  // It changes whenever a variable is added or dropped.
  EXPECT_EQ(asked.size(), 6u);
}

// Goes one way only, from the header to the guide: a constant that only the guide names is not
// noticed here.
TEST_F(IntegrationDoc, FactsConstantsAndRefusalCodesAreThoseOfDorvaH) {
  const std::map<std::string, long> header = Defines(Read(kSource + "/include/dorva/dorva.h"));
  for (const auto& [name, value] : header) {
    if (!std::regex_match(name, std::regex("DORVA_(INTEREST|CAPITAL|INSURANCE|WROTE|ERR)_\\w+"))) continue;
    EXPECT_NE(doc_.find("`" + name + "`"), std::string::npos) << name << " is not in the guide";
    // A refusal code needs its number as well, in parentheses right after the name; for the other
    // constants the name is enough.
    if (name.rfind("DORVA_ERR_", 0) == 0) {
      EXPECT_NE(doc_.find("`" + name + "` (" + std::to_string(value) + ")"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace dorva
