// A contestant's folder as kit contest reads it: for each problem the one source named after
// it, or why there is none to grade. What one contestant left there never stops the others.
#pragma once

#include <string>
#include <vector>

#include "judge/compile.h"

namespace kit {

// A contestant's source for one problem: the regular file of its folder whose name without
// its extension is the problem's (in any letter case).
struct Source {
  std::string path;                    // empty: no source
  const Language* language = nullptr;  // nullptr for an extension the kit does not compile
  std::string refused;                 // why nothing is graded: two sources, a link, ...
  std::vector<std::string> notes;      // what was left aside, a line each (an editor's backup)
};

// The names editors leave beside a file: ending in "~", ".bak", ".swp" or ".orig" (in any
// case), or "#name#".
bool editor_backup(const std::string& name);

// The sources in the folder `dir` for the problems named `problems`, one entry each, in their
// order. Nothing is followed: a link or a folder named like a source is refused with a
// message, and a source in a sub-folder is found only to say where it is.
std::vector<Source> find_sources(const std::string& dir, const std::vector<std::string>& problems,
                                 const std::vector<Language>& languages);

}  // namespace kit
