/*
 * Brings hand-made tests into a test folder in four steps, called in this order. read_hand_made
 * loads the bytes, prove_hand_made validates the input and settles the answer, hand_numbers picks
 * the test numbers, and add_hand_made writes folders and manifest. The HandMade records carry the
 * tests between the steps, and the manifest in memory is updated along with the one on disk.
 */
#include "prep/hand.h"

#include <algorithm>

#include "base/fd.h"
#include "base/own_file.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "kitio_printable.h"
#include "problems/problems.h"

namespace prep {

namespace {

using kit::problem_file::Kind;

// Both places count: a listed test whose folder is gone still holds its number, and so does a
// folder the manifest does not list.
bool taken_by(const Manifest& m, int root, int number) {
  for (const Entry& e : m.tests)
    if (e.test == number) return true;
  const std::string name = std::to_string(number);
  for (const std::string& entry : kit::stage::entries_at(root))
    if (entry == name) return true;
  return false;
}

// The input and perhaps the answer of a test folder, found as kit grade finds them.
bool read_folder(const ProblemFiles& files, const std::string& source, HandMade& t, std::string& error) {
  kit::Fd dir(kit::problem_file::open_dir(source, error));
  if (!dir) return error = source + ": " + error, false;
  // The name as it stands in the folder may differ in letter case from files.input, so that name
  // is used for reading and, made printable, in messages.
  const std::string input = kit::stage::find_name_at(dir.get(), files.input);
  if (input.empty()) return error = source + ": holds no " + files.input, false;
  t.input_path = source + "/" + kitio::printable(input);
  if (!kit::problem_file::read_at(dir.get(), input, Kind::input, t.input, error))
    return error = t.input_path + ": " + error, false;
  const std::string answer = kit::stage::find_name_at(dir.get(), files.answer);
  // A missing answer is no error, but one that is there and cannot be read is.
  t.has_answer = !answer.empty();
  if (t.has_answer && !kit::problem_file::read_at(dir.get(), answer, Kind::answer, t.answer, error))
    return error = source + "/" + kitio::printable(answer) + ": " + error, false;
  return true;
}

}  // namespace

bool read_hand_made(const ProblemFiles& files, const std::string& source, HandMade& t, std::string& error) {
  t = HandMade();
  t.source = t.input_path = source;
  if (kit::stage::is_dir(source)) return read_folder(files, source, t, error);
  // A bare input file leaves has_answer false, so the solver will supply the answer.
  if (!kit::problem_file::read_path(source, Kind::input, t.input, error)) return error = source + ": " + error, false;
  return true;
}

bool prove_hand_made(const std::string& problem, const std::string& solver, HandMade& t, const Say& say) {
  const ProblemFiles& files = *problem_files(problem);
  // Each broken rule is reported, not just the first, and the solver is not run on an invalid
  // input.
  const std::vector<Violation> broken = validate(problem, t.input, t.input_path);
  for (const Violation& v : broken) say(format(v));
  if (!broken.empty()) return false;
  std::string solved, error;
  if (!solve(files, solver, t.input, solved, error)) return say(t.source + ": " + error), false;
  if (t.has_answer && t.answer != solved) {
    say(t.source + "/" + files.answer + ": not what the kit's " + files.solver + " answers, first at " +
        first_difference(t.answer, solved));
    return false;
  }
  // add_hand_made writes t.answer without looking at has_answer, so a test from a bare input must
  // pass through here first.
  t.answer = solved;
  return true;
}

// With tests 0, 1 and 3 in use and a count of 2, a negative `first` gives 2 and 4 with nothing
// taken; `first` 1 gives 1 and 2, with 1 taken. With `first` 8 and a count of 3 it runs out after
// 9 and fails, leaving the partial list in `numbers`.
bool hand_numbers(const Manifest& m, int root, int first, std::size_t count, std::vector<int>& numbers,
                  std::vector<int>& taken, std::string& error) {
  numbers.clear();
  taken.clear();
  for (int n = first < 0 ? 0 : first; n <= 9 && numbers.size() < count; ++n) {
    const bool in_use = taken_by(m, root, n);
    if (first < 0 && in_use) continue;
    numbers.push_back(n);
    if (in_use) taken.push_back(n);
  }
  if (numbers.size() == count) return true;
  error = first < 0 ? "no free test number left for " + std::to_string(count) + " more (tests are 0 to 9)"
                    : "tests from " + std::to_string(first) + " on go past 9, the last test number";
  return false;
}

// `numbers` must hold a number for each test, in the same order, and no number twice, or the later
// test would replace the earlier.
bool add_hand_made(int root, const std::string& dir, Manifest& m, const std::vector<HandMade>& tests,
                   const std::vector<int>& numbers, std::string& error) {
  const ProblemFiles& files = *problem_files(m.problem);
  for (std::size_t k = 0; k < tests.size(); ++k) {
    const std::string name = std::to_string(numbers[k]);
    std::string why;
    // Removed first because write_test insists on making the folder new.
    kit::stage::remove_at(root, name);
    if (!write_test(root, name, files, tests[k].input, tests[k].answer, why))
      return error = "cannot write " + dir + "/" + name + ": " + why, false;
    // The old entry for this number goes, so that the manifest lists it once.
    m.tests.erase(std::remove_if(m.tests.begin(), m.tests.end(), [&](const Entry& e) { return e.test == numbers[k]; }),
                  m.tests.end());
    Entry e;
    e.test = numbers[k];
    // This flag is what makes a later kit gen treat the test as made by hand: weigh keeps it when
    // its number lies beyond the plan.
    e.generated = false;
    e.input_sha256 = sha256_hex(tests[k].input);
    e.answer_sha256 = sha256_hex(tests[k].answer);
    m.tests.push_back(e);
  }
  std::stable_sort(m.tests.begin(), m.tests.end(), [](const Entry& a, const Entry& b) { return a.test < b.test; });
  std::string why;
  // The manifest follows the folders, so a failed test write returns before it is replaced on
  // disk, though `m` may already have changed.
  if (!kit::own_file::write_replace(root, "manifest.json", to_json(m), 0644, why))
    return error = "cannot write " + dir + "/manifest.json: " + why, false;
  return true;
}

}  // namespace prep
