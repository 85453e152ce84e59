// finding_places.h: where a scenario file gives what a plausibility finding
// names: the line and column of the field's key, or, when the loan leaves
// the field out, of the object that would hold it ('{' of its MSP, CMP or
// of the loan itself). The file, valid already, is walked once more from its
// start, as far as the last finding. Called by `dorva check`, from one
// thread.
#ifndef DORVA_SCENARIO_FINDING_PLACES_H_
#define DORVA_SCENARIO_FINDING_PLACES_H_

#include <string>
#include <string_view>
#include <vector>

#include "scenario/plausibility.h"

namespace dorva::scenario {

// Sets `line` and `column` of each of `findings` (in the order
// PlausibilityCheck::Finish gives them) from the scenario text `json`.
void PlaceFindings(std::string_view json, std::vector<Finding>& findings);

// The same from the regular file at `path`, read in pieces; false with
// `error` when it cannot be read again (the findings are then left
// without a place).
bool PlaceFindingsInFile(const std::string& path, std::vector<Finding>& findings, std::string& error);

}  // namespace dorva::scenario

#endif  // DORVA_SCENARIO_FINDING_PLACES_H_
