// scenario_writer.h: writes a scenario back in the format the loader
// reads, every field of every record given, so that the loans as a run
// left them can be run again for the next period. Used by every output
// that is a scenario (--loans-out, --next-out, a schedule's periods, a
// store's export), AppendLoan on the run's workers too; any thread.
#ifndef DORVA_SCENARIO_WRITER_H_
#define DORVA_SCENARIO_WRITER_H_

#include <functional>
#include <string>
#include <string_view>

#include "dorva/field_codec.hpp"
#include "scenario/scenario.h"

namespace dorva::scenario {

// Receives the text piece by piece (about one loan a piece); returns false
// to stop the writing.
using TextSink = std::function<bool(std::string_view)>;

// Writes `s` to `sink`: dates as "YYYY-MM-DD" or null, reals as the
// shortest text that reads back the same, texts JSON-escaped, one loan a
// line. Returns false when the sink stopped it.
bool WriteScenario(const Scenario& s, const TextSink& sink);

// The pieces of WriteScenario, for a writer given the loans one at a time:
// the text before the first loan (from every part of `s` but its loans),
// the text of the loan at `index` appended to `piece`, and the end after
// `loans` loans.
std::string ScenarioHead(const Scenario& s);
void AppendLoan(std::string& piece, std::size_t index, const LoanImage& loan);
std::string ScenarioTail(std::size_t loans);

// A date field as the file shows it, "YYYY-MM-DD", without the quotes;
// an empty text for no date.
std::string DateText(codec::PackedDate d);

// The same text as one string, for small scenarios.
std::string ScenarioJson(const Scenario& s);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_WRITER_H_
