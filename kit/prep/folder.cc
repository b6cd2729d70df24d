/*
 * Turns test plans into a numbered folder of inputs and answers, in two phases. make_tests
 * generates and solves each plan in memory, so a failure there leaves the output folder untouched;
 * write_tests then clears the earlier numbered entries, writes the new folders and finishes with
 * the manifest. replaces decides beforehand whether a folder may be filled or replaced, and its
 * result is what write_tests takes as `replace`. solve and write_test also serve the hand-made
 * tests.
 */
#include "prep/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/own_file.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "base/tool.h"
#include "base/workdir.h"
#include "judge/test_files.h"
#include "kitio.h"
#include "problems/problems.h"

namespace prep {

using kit::stage::is_dir;

namespace {

using kit::problem_file::Kind;

bool read_file(const std::string& path, Kind kind, std::string& bytes, std::string& error) {
  return kit::problem_file::read_path(path, kind, bytes, error);
}

// The reason for a failure is dropped, so the caller has to word its own message.
bool write_file(const std::string& path, const std::string& bytes) {
  std::string ignored;
  return kit::own_file::write_replace_path(path, bytes, 0644, ignored);
}

}  // namespace

// The empty string needs its own test, since a search for a non-digit finds nothing in it either.
bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

std::string first_difference(const std::string& a, const std::string& b) {
  long line = 1, col = 1;
  for (std::size_t k = 0; k < a.size() && k < b.size() && a[k] == b[k]; ++k) {
    if (a[k] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

bool solve(const ProblemFiles& p, const std::string& solver, const std::string& input, std::string& answer,
           std::string& error) {
  kit::WorkDir work;
  if (!work.make("kit-solve", error)) return false;
  if (!write_file(work.path() + "/" + p.input, input)) {
    error = "cannot write the input into the scratch folder";
    return false;
  }
  // Its messages go beside its folder, which holds its input alone.
  const std::string err_file = work.path() + ".err";
  kit::Fd err(open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  // 126 stands for a message file that could not be opened: the solver is then not run, and the
  // error below says "failed" rather than "could not be started".
  const int code = err ? kit::run_tool({solver}, work.path(), err.get()).code : 126;
  err.reset();
  std::string said, why;
  kitio::read_whole(err_file, said);
  // The message file lies beside the scratch folder, not in it, so it is removed here by name,
  // ahead of the returns below.
  unlink(err_file.c_str());
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (code != 0) {
    error = solver + (code == 127 ? " could not be started" : " failed") + (said.empty() ? "" : ": " + said);
    return false;
  }
  // An exit code of 0 is not enough: the solver must also have left its answer file in the scratch
  // folder.
  if (!read_file(work.path() + "/" + p.solved, Kind::answer, answer, why)) {
    error = solver + " wrote no " + p.solved;
    return false;
  }
  return true;
}

bool replaces(const std::string& out, bool& replace, std::string& error) {
  replace = false;
  if (is_dir(out)) {
    replace = !kitio::entries(out).empty();
    // The manifest needs merely to exist here; whether it can be read and is for the right problem
    // is judged in earlier_manifest.
    if (replace && access((out + "/manifest.json").c_str(), F_OK) != 0) {
      error = out + " holds files but no manifest.json; it is not a test folder to replace";
      return false;
    }
    return true;
  }
  if (access(out.c_str(), F_OK) == 0) {
    error = out + " is not a folder";
    return false;
  }
  return true;
}

bool make_tests(const std::string& problem, std::uint64_t seed, const std::vector<Plan>& plans,
                const std::string& solver, Made& made, std::string& error) {
  // Dereferenced unchecked: the problem must be one that has a generator. `made` is appended to
  // and not cleared, so it should come in empty.
  const ProblemFiles& files = *problem_files(problem);
  made.manifest.problem = problem;
  made.manifest.seed = seed;
  for (std::size_t t = 0; t < plans.size(); ++t) {
    std::string input, answer, why;
    // Solving starts only once the input was generated; whichever step fails leaves its reason in
    // `why`.
    if (!generate(problem, plans[t], seed, static_cast<int>(t), input, why) ||
        !solve(files, solver, input, answer, why)) {
      error = "test " + std::to_string(t) + ": " + why;
      return false;
    }
    Entry e;
    e.test = static_cast<int>(t);
    e.plan = plans[t];
    e.seed = seed;
    // The hashes are of the very strings that write_tests later writes, so nothing is read back
    // from disk to record them.
    e.input_sha256 = sha256_hex(input);
    e.answer_sha256 = sha256_hex(answer);
    made.manifest.tests.push_back(e);
    made.tests.emplace_back(input, answer);
  }
  return true;
}

// Results of mkdir are ignored because a parent that exists already fails too; a real failure
// shows when the folder is opened. "a/b/c" makes "a", "a/b", then "a/b/c", and the search starts
// at 1 so that a leading slash gives no empty name. The caller owns the descriptor.
int made_folder(const std::string& out) {
  for (std::size_t slash = out.find('/', 1); slash != std::string::npos; slash = out.find('/', slash + 1))
    mkdir(out.substr(0, slash).c_str(), 0755);
  mkdir(out.c_str(), 0755);
  std::string ignored;
  return kit::problem_file::open_dir(out, ignored);
}

bool write_test(int root, const std::string& name, const ProblemFiles& files, const std::string& input,
                const std::string& answer, std::string& why) {
  // mkdirat fails on a name that exists, even as a link, so callers remove the old entry first. A
  // later failure leaves the new folder behind with what was written so far.
  if (mkdirat(root, name.c_str(), 0755) != 0) return why = std::strerror(errno), false;
  kit::Fd dir(kit::problem_file::open_dir_at(root, name, why));
  return dir && kit::own_file::write_replace(dir.get(), files.input, input, 0644, why) &&
         kit::own_file::write_replace(dir.get(), files.answer, answer, 0644, why);
}

namespace {

// Names are compared as text, so a kept test 3 protects the folder "3" but not "03".
bool is_kept(const std::vector<Entry>& kept, const std::string& name) {
  for (const Entry& e : kept)
    if (std::to_string(e.test) == name) return true;
  return false;
}

// The manifest of the tests made and the tests kept, in the order of their numbers.
Manifest merged(const Manifest& made, const std::vector<Entry>& kept) {
  // Problem and seed come from the new tests. The kept entries must have numbers the new tests do
  // not use, or a number would be listed twice; weigh sees to that by keeping just those beyond
  // the plan.
  Manifest m = made;
  m.tests.insert(m.tests.end(), kept.begin(), kept.end());
  std::stable_sort(m.tests.begin(), m.tests.end(), [](const Entry& a, const Entry& b) { return a.test < b.test; });
  return m;
}

}  // namespace

bool write_tests(const std::string& out, bool replace, const ProblemFiles& files, const std::vector<Plan>& plans,
                 const Made& made, const std::vector<Entry>& kept, const Say& say, std::string& error) {
  kit::Fd root(made_folder(out));
  if (!root) return error = "cannot write into " + out + ": " + std::strerror(errno), false;
  // An earlier folder's numbered entries go whole, whatever they are (a link is removed, not
  // followed), but for the hand-made tests it keeps.
  if (replace)
    for (const std::string& name : kit::stage::entries_at(root.get()))
      if (all_digits(name) && !is_kept(kept, name)) kit::stage::remove_at(root.get(), name);
  std::string why;
  // `plans` must be the list that `made` was built from, in the same order: the index is at once
  // the folder name, the test and the plan shown for it.
  for (std::size_t t = 0; t < made.tests.size(); ++t) {
    const std::string name = std::to_string(t);
    const std::string& input = made.tests[t].first;
    const std::string& answer = made.tests[t].second;
    if (!write_test(root.get(), name, files, input, answer, why))
      return error = "cannot write " + out + "/" + name + ": " + why, false;
    say(name + " " + to_string(plans[t]) + ": " + files.input + " " + std::to_string(input.size()) + " bytes, " +
        files.answer + " " + std::to_string(answer.size()) + " bytes");
  }
  // Written last, once each new test folder is complete, so the new manifest does not reach the
  // disk when one of them failed.
  if (!kit::own_file::write_replace(root.get(), "manifest.json", to_json(merged(made.manifest, kept)), 0644, why))
    return error = "cannot write " + out + "/manifest.json: " + why, false;
  return true;
}

}  // namespace prep
