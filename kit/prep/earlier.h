// What a new kit gen finds in the folder it is to write: the hand-made tests it keeps, and
// what it would remove or overwrite that it does not make again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "prep/manifest.h"

namespace prep {

// One numbered entry of the folder that the new tests would remove or overwrite, though they
// do not make it again: an earlier kit gen's test beyond the new plan, a hand-made test, a
// test changed since it was made, a folder the manifest does not list.
struct Loss {
  std::string name;          // the entry's name: a test number, or digits that are none ("03")
  bool test = true;          // false: a folder the manifest does not list, no test of it
  bool overwritten = false;  // false: removed
  std::string why;
};

struct Earlier {
  bool replace = false;     // the folder holds an earlier kit gen's work, which goes
  std::vector<Entry> kept;  // hand-made tests that stay, with their numbers
  std::vector<Loss> losses;
};

// Looks at `out` before `planned` tests of `problem` are written there. False with `error`
// when it is no folder to write into: a file, or a folder of files but no manifest.json.
bool look_before_writing(const std::string& out, const std::string& problem, std::size_t planned, Earlier& earlier,
                         std::string& error);

// The losses as lines, those of one kind together ("tests 1 to 9 would be removed: why"), or
// when `done` as what was done ("removed tests 1 to 9: why").
std::vector<std::string> describe(const std::vector<Loss>& losses, bool done);

// "these 9 tests" and what --force would do with them, for the refusal's last line.
std::string force_would(const std::vector<Loss>& losses);

}  // namespace prep
