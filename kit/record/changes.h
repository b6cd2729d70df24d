// What a regrade changed: the record of the round before beside the record after, test by
// test, as one line for each contestant who gained or lost, and one line of totals.
#pragma once

#include <string>
#include <vector>

#include "record/results.h"

namespace kit {

// "NAME +5 (15 -> 20): PROBLEM test 1 incorrect -> correct (+5); ..." for each contestant of
// `after` with a test whose verdict or points differ from `before`, in the round's order,
// then "N contestants changed (G gained, L lost), U unchanged; R runs changed".
std::vector<std::string> change_lines(const Results& before, const Results& after);

}  // namespace kit
