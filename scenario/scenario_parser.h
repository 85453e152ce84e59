// scenario_parser.h: the reader's state machine. Runs rapidjson's SAX
// parser over a scenario text and checks every value as it comes, straight
// into the scenario in memory. Called by the loader and the parallel
// reading; one text per call, from any thread.
#ifndef DORVA_SCENARIO_SCENARIO_PARSER_H_
#define DORVA_SCENARIO_SCENARIO_PARSER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/read_ahead_file.h"
#include "scenario/scenario.h"

namespace dorva::scenario {

// A fault in the data of well-formed JSON: a value, key or section the
// format does not take.
struct DataFault {
  std::size_t offset;  // of the key or value (its first byte), from the start of the text
  std::string what;    // "path: what is wrong"
  std::string names;   // " (employee E1, loan L1)" of the loan it lies in; empty outside loans
};

// The data faults kept for the messages; the rest are counted.
inline constexpr std::size_t kKeptFaults = 20;

// What is wrong with a text: the faults in its data, read on past each,
// and what stopped the reading, if anything did.
struct ParseFault {
  std::vector<DataFault> data;  // the first kKeptFaults, in the order read
  std::size_t data_count = 0;   // all of them
  std::string what;             // the JSON error when `syntax`
  bool syntax = false;          // malformed JSON, found at byte `offset`
  std::size_t offset = 0;       // from the start of the text
};

// Parses `text` in place (its strings are decoded where they stand): a
// NUL-terminated text of `size` bytes, padded by 16 NUL bytes for the SIMD
// scans, or, when `file` is given, the file being read ahead of the parser
// (file->data(), with file->loaded() bytes so far). Reads on past each fault
// in the data up to the end or to malformed JSON; returns false with
// `fault` filled when there was any, `out` then holding what was read.
bool ParseScenarioText(char* text, std::size_t size, Scenario& out, ParseFault& fault,
                       platform::ReadAheadFile* file = nullptr);

// How LoanElementReader reads an element.
enum class ElementReading {
  kPlainFirst,   // the plain loan reader, and the general one where it declines
  kGeneralOnly,  // the general reader alone (for tests and benchmarks)
};

// Reads loans one at a time, each an element of the `loans` array that a
// scan has found: the same checks as ParseScenarioText, into loans that
// were made blank before. Each element is read by the plain loan reader
// (plain_loan_reader.h) where it can, else by the general reader: the
// outcome is the same either way. Used by the parallel reading, one reader
// per thread and block of loans.
class LoanElementReader {
 public:
  // The first element read goes into loans[first], the next into
  // loans[first + 1], and so on.
  LoanElementReader(LoanArray& loans, std::size_t first, ElementReading how = ElementReading::kPlainFirst);
  ~LoanElementReader();
  LoanElementReader(const LoanElementReader&) = delete;
  LoanElementReader& operator=(const LoanElementReader&) = delete;

  // Reads the element that starts at `text` (its '{'), which ends with a
  // NUL byte and 15 more readable bytes after it: the bytes it took, or 0
  // when it is not a valid loan (the reading then tells nothing more: the
  // caller reads the scenario again the ordinary way for the message). The
  // general reader decodes strings in place.
  std::size_t Read(char* text);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_SCENARIO_PARSER_H_
