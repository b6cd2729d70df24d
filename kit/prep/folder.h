// A test folder: its tests made (generated, solved by the kit's solver), written with their
// manifest, and later proved against that manifest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "prep/gen.h"
#include "prep/manifest.h"

namespace prep {

// One line for the user, given as soon as it is known so that the order stays that of the work.
using Say = std::function<void(const std::string&)>;

// Whether `s` is a non-empty run of decimal digits, as test folder names are.
bool all_digits(const std::string& s);

// Where two texts first differ, as "line L, column C" of `a`.
std::string first_difference(const std::string& a, const std::string& b);

// The solver at `solver` on `input`, in a private scratch folder that holds nothing else; the
// answer is the file it writes, byte for byte.
bool solve(const ProblemFiles& p, const std::string& solver, const std::string& input, std::string& answer,
           std::string& error);

// Whether the folder `out` is one to replace (an earlier kit gen folder, true) or one to fill
// (missing or empty, false); `error` when it is neither.
bool replaces(const std::string& out, bool& replace, std::string& error);

// The folder `out`, made with its parents, opened; -1 when it cannot be.
int made_folder(const std::string& out);

// One test's folder `name` in the open folder `root`, new, with its input and its answer,
// each written through a temporary file: nothing of an earlier folder is written through.
bool write_test(int root, const std::string& name, const ProblemFiles& files, const std::string& input,
                const std::string& answer, std::string& why);

// What a test folder is made of, in memory, before anything is written.
struct Made {
  Manifest manifest;
  std::vector<std::pair<std::string, std::string>> tests;  // input and answer of each test
};

// Each test of `plans` made and solved, with its manifest entry; false with `error`
// ("test T: why") at the first that cannot be made.
bool make_tests(const std::string& problem, std::uint64_t seed, const std::vector<Plan>& plans,
                const std::string& solver, Made& made, std::string& error);

// The tests and the manifest into `out` (made with its parents), in place of an earlier kit
// gen's numbered folders when `replace`, all but those of the `kept` tests, which stay with
// their manifest entries; a line through `say` for each test written. False with `error`
// when the folder cannot be written.
bool write_tests(const std::string& out, bool replace, const ProblemFiles& files, const std::vector<Plan>& plans,
                 const Made& made, const std::vector<Entry>& kept, const Say& say, std::string& error);

}  // namespace prep
