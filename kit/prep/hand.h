// Hand-made tests added to a test folder: read from a folder or an input file, held to the
// same rules as the tests kit gen makes (a valid input, the kit's solver's answer), and
// recorded in the manifest with their hashes and no family, so that kit verify checks them
// and kit gen keeps them.
#pragma once

#include <string>
#include <vector>

#include "prep/folder.h"
#include "prep/manifest.h"

namespace prep {

struct HandMade {
  std::string source;         // as the user named it
  std::string input_path;     // the input's path, as its broken rules name it
  std::string input, answer;  // the answer is the solver's when the source has none
  bool has_answer = false;    // the source brought its own answer
};

// The test at `source`: a folder holding the problem's input (and maybe its answer) in any
// letter case, or the input file itself. False with `error`.
bool read_hand_made(const ProblemFiles& files, const std::string& source, HandMade& t, std::string& error);

// The test held to what kit verify asks of it: a valid input, and an answer that is what the
// kit's `solver` writes (which it becomes when the source has none). Each fault through `say`;
// false when there is any.
bool prove_hand_made(const std::string& problem, const std::string& solver, HandMade& t, const Say& say);

// The numbers of `count` new tests: from `first` on, or the lowest free ones when `first` is
// negative. `taken` gets those of them that the manifest lists or the folder `root` holds
// already. False with `error` when there are not enough numbers from 0 to 9.
bool hand_numbers(const Manifest& m, int root, int first, std::size_t count, std::vector<int>& numbers,
                  std::vector<int>& taken, std::string& error);

// The tests written into the open folder `root` (`dir` as named) as test `numbers`, each in
// place of what was there, and the manifest rewritten with their entries. False with `error`.
bool add_hand_made(int root, const std::string& dir, Manifest& m, const std::vector<HandMade>& tests,
                   const std::vector<int>& numbers, std::string& error);

}  // namespace prep
