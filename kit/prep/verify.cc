#include "prep/verify.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "judge/test_files.h"
#include "kitio.h"
#include "problems/problems.h"

namespace prep {

std::string short_hash(const std::string& hex) { return hex.empty() ? "none" : kitio::printable(hex.substr(0, 8)); }

namespace {

using kit::problem_file::Kind;

// Bytes from a manifest, printable: anyone may have written them.
std::string shown(const std::string& s) { return kitio::printable(s); }

// "(sha256 1a2b3c4d now, 5e6f7a8b recorded)": a file's hash beside the manifest's.
std::string hashes(const std::string& now, const std::string& recorded) {
  return "(sha256 " + short_hash(now) + " now, " + short_hash(recorded) + " recorded)";
}

// The test's two files as the folder holds them, each read as a problem's file; `have_*`
// false, said, when one cannot be.
struct TestFiles {
  std::string input, answer;
  bool have_input = false, have_answer = false;
};

// One test under proof: the start of each of its lines ("test 3: "), its manifest entry, and
// where its differences go.
struct Check {
  const Manifest& m;
  const Entry& e;
  const ProblemFiles& files;
  std::string head;
  const Say& say;
};

TestFiles read_test(int tdir, const Check& c) {
  TestFiles f;
  std::string why;
  f.have_input = kit::problem_file::read_at(tdir, c.files.input, Kind::input, f.input, why);
  if (!f.have_input) c.say(c.head + c.files.input + " cannot be read: it " + why);
  f.have_answer = kit::problem_file::read_at(tdir, c.files.answer, Kind::answer, f.answer, why);
  if (!f.have_answer) c.say(c.head + c.files.answer + " cannot be read: it " + why);
  return f;
}

// The input the entry's family, parameters and seed make now; false, said, when they make none.
bool made_again(const Check& c, Plan& plan, std::string& again) {
  std::string error;
  bool ok = complete(c.m.problem, plan, error);
  if (ok && plan.params.size() != c.e.plan.params.size()) {
    error = "it leaves out parameters of " + shown(plan.family);
    ok = false;
  }
  if (ok) ok = generate(c.m.problem, plan, c.e.seed, c.e.test, again, error);
  if (!ok) c.say(c.head + "its manifest entry makes no test: " + error);
  return ok;
}

// A generated test's input against what its plan makes and what the manifest records: at
// most one line, which says which of the three disagree.
void check_made_input(const Check& c, const TestFiles& f) {
  const std::string& recorded = c.e.input_sha256;
  const std::string name = c.files.input;
  const std::string now = f.have_input ? sha256_hex(f.input) : "";
  Plan plan = c.e.plan;
  std::string again;
  if (!made_again(c, plan, again)) {
    if (f.have_input && now != recorded) c.say(c.head + name + " differs from what the manifest records " + hashes(now, recorded));
    return;
  }
  const std::string made = sha256_hex(again);
  const std::string plan_text = to_string(plan) + " with seed " + std::to_string(c.e.seed);
  if (!f.have_input) {
    if (made != recorded)
      c.say(c.head + plan_text + " no longer makes the input the manifest records (sha256 " + short_hash(made) +
            " made, " + short_hash(recorded) + " recorded)");
    return;
  }
  if (again == f.input) {
    if (now != recorded)
      c.say(c.head + name + " is what its plan makes, but not what the manifest records " + hashes(now, recorded));
    return;
  }
  const std::string at = ", first at " + first_difference(f.input, again);
  if (made == recorded) c.say(c.head + name + " differs from what its plan makes" + at + " " + hashes(now, recorded));
  else if (now == recorded)
    c.say(c.head + plan_text + " no longer makes " + name + at + " (sha256 " + short_hash(made) + " made, " +
          short_hash(recorded) + " recorded)");
  else
    c.say(c.head + name + " differs from what its plan makes" + at + ", and from what the manifest records (sha256 " +
          short_hash(now) + " now, " + short_hash(made) + " made, " + short_hash(recorded) + " recorded)");
}

// A hand-made test's input has only its hash to be held to.
void check_hand_input(const Check& c, const TestFiles& f) {
  if (f.have_input && sha256_hex(f.input) != c.e.input_sha256)
    c.say(c.head + c.files.input + " differs from what the manifest records " +
          hashes(sha256_hex(f.input), c.e.input_sha256));
}

// The answer against what the kit's solver answers (`solved`, nullptr when it could not) and
// what the manifest records: at most one line.
void check_answer(const Check& c, const TestFiles& f, const std::string* solved) {
  if (!f.have_answer) return;
  const std::string now = sha256_hex(f.answer), &recorded = c.e.answer_sha256;
  const std::string name = c.files.answer, solver = std::string("the kit's ") + c.files.solver;
  if (!solved) {
    if (now != recorded) c.say(c.head + name + " differs from what the manifest records " + hashes(now, recorded));
  } else if (*solved == f.answer) {
    if (now != recorded)
      c.say(c.head + name + " is what " + solver + " answers, but not what the manifest records " + hashes(now, recorded));
  } else {
    const std::string at = ", first at " + first_difference(f.answer, *solved);
    if (now == recorded) c.say(c.head + name + " is not what " + solver + " answers" + at);
    else c.say(c.head + name + " differs from what " + solver + " answers" + at + " " + hashes(now, recorded));
  }
}

// One test of the manifest against its folder: its bytes, its hashes, what its family makes,
// the validator and the solver.
void verify_test(int root, const std::string& dir, const Manifest& m, const Entry& e, const std::string& solver_dir,
                 const Say& say) {
  const Check c{m, e, *problem_files(m.problem), "test " + std::to_string(e.test) + ": ", say};
  const std::string tdir = dir + "/" + std::to_string(e.test);
  std::string error;
  kit::Fd test(kit::problem_file::open_dir_at(root, std::to_string(e.test), error));
  if (!test) {
    say(c.head + (error == std::strerror(ENOENT) ? "missing, though the manifest lists it"
                                                 : tdir + " cannot be opened: " + error));
    return;
  }
  // A folder kit grade would refuse is not what the manifest describes, whatever its hashes.
  const std::string stray = kit::stray_file(c.files, test.get(), tdir);
  if (!stray.empty()) say(stray);
  const TestFiles f = read_test(test.get(), c);
  if (e.generated) check_made_input(c, f);
  else check_hand_input(c, f);
  if (e.verdict != "valid") say(c.head + "the manifest's verdict is '" + shown(e.verdict) + "', not 'valid'");
  std::string solved;
  bool have_solved = false;
  if (f.have_input) {
    for (const Violation& v : validate(m.problem, f.input, tdir + "/" + c.files.input)) say(format(v));
    have_solved = solve(c.files, solver_dir + "/" + c.files.solver, f.input, solved, error);
    if (!have_solved) say(c.head + error);
  }
  check_answer(c, f, have_solved ? &solved : nullptr);
}

// The numbered folders of `root` that the manifest does not list.
void unlisted(int root, const std::string& dir, const Manifest& m, const Say& say) {
  std::vector<std::string> names = kit::stage::entries_at(root);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat st;
    if (!all_digits(name) || fstatat(root, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
      continue;
    bool listed = false;
    for (const Entry& e : m.tests) listed = listed || std::to_string(e.test) == name;
    if (!listed) say(dir + "/" + name + ": a test folder that the manifest does not list");
  }
}

}  // namespace

Proof verify(const std::string& dir, const std::string& manifest_text, const std::string& solver_dir,
             const Say& say) {
  Proof proof;
  const Say counted = [&](const std::string& line) {
    say(line);
    ++proof.differences;
  };
  Manifest m;
  std::string error;
  kit::Fd root(kit::problem_file::open_dir(dir, error));
  if (!root || !from_json(manifest_text, m, error)) {
    counted(dir + (root ? "/manifest.json: not a test manifest: " : ": ") + error);
    proof.manifest = false;
    return proof;
  }
  proof.tests = m.tests.size();
  if (m.generator != generator_version)
    counted(dir + "/manifest.json: made by " + shown(m.generator) + ", not by this " + generator_version);
  for (const Entry& e : m.tests) verify_test(root.get(), dir, m, e, solver_dir, counted);
  unlisted(root.get(), dir, m, counted);
  return proof;
}

}  // namespace prep
