// The similar-source check over a round: every contestant's source for each problem, as kit
// contest found it, compared with every other's for that problem.
#pragma once

#include <string>
#include <vector>

#include "judge/contest.h"
#include "judge/similar.h"

namespace kit {

// The pairs of the round's sources that share at least `least` percent of their
// fingerprints. Only sources that were compiled count: none for a problem without one, and
// none that was refused (two sources, a link). A source past 4 MiB is left out: it is no
// contest program, and reading it would only cost.
std::vector<SimilarPair> similar_in_round(const Contest& c, int least);

// The sources of a folder of contestants, without a round: each sub-folder (not hidden) is a
// contestant, and each regular file of it in one of `langs` (not an editor's backup) a source
// for the problem its name without the extension names, in lower case. False, with `error`,
// when `dir` is no folder.
bool folder_sources(const std::string& dir, const std::vector<Language>& langs, std::vector<SourceText>& sources,
                    std::string& error);

// The record's JSON text `json` with the pairs as its last field, "similar": a list of
// {"problem", "contestants": [first, second], "percent"}. The text as it is for no pairs.
std::string with_similar(const std::string& json, const std::vector<SimilarPair>& pairs);

}  // namespace kit
