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

bool write_file(const std::string& path, const std::string& bytes) {
  std::string ignored;
  return kit::own_file::write_replace_path(path, bytes, 0644, ignored);
}

}  // namespace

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
  const int code = err ? kit::run_tool({solver}, work.path(), err.get()).code : 126;
  err.reset();
  std::string said, why;
  kitio::read_whole(err_file, said);
  unlink(err_file.c_str());
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (code != 0) {
    error = solver + (code == 127 ? " could not be started" : " failed") + (said.empty() ? "" : ": " + said);
    return false;
  }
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
  const ProblemFiles& files = *problem_files(problem);
  made.manifest.problem = problem;
  made.manifest.seed = seed;
  for (std::size_t t = 0; t < plans.size(); ++t) {
    std::string input, answer, why;
    if (!generate(problem, plans[t], seed, static_cast<int>(t), input, why) ||
        !solve(files, solver, input, answer, why)) {
      error = "test " + std::to_string(t) + ": " + why;
      return false;
    }
    Entry e;
    e.test = static_cast<int>(t);
    e.plan = plans[t];
    e.seed = seed;
    e.input_sha256 = sha256_hex(input);
    e.answer_sha256 = sha256_hex(answer);
    made.manifest.tests.push_back(e);
    made.tests.emplace_back(input, answer);
  }
  return true;
}

namespace {

// The folder `out`, made with its parents, opened; -1 when it cannot be.
int made_folder(const std::string& out) {
  for (std::size_t slash = out.find('/', 1); slash != std::string::npos; slash = out.find('/', slash + 1))
    mkdir(out.substr(0, slash).c_str(), 0755);
  mkdir(out.c_str(), 0755);
  std::string ignored;
  return kit::problem_file::open_dir(out, ignored);
}

// One test's folder in the open folder `root`, fresh, with its input and its answer, each
// written anew through a temporary file: nothing of an earlier folder is written through.
bool write_test(int root, const std::string& name, const ProblemFiles& files, const std::string& input,
                const std::string& answer, std::string& why) {
  if (mkdirat(root, name.c_str(), 0755) != 0) return why = std::strerror(errno), false;
  kit::Fd dir(kit::problem_file::open_dir_at(root, name, why));
  return dir && kit::own_file::write_replace(dir.get(), files.input, input, 0644, why) &&
         kit::own_file::write_replace(dir.get(), files.answer, answer, 0644, why);
}

}  // namespace

bool write_tests(const std::string& out, bool replace, const ProblemFiles& files, const std::vector<Plan>& plans,
                 const Made& made, const Say& say, std::string& error) {
  kit::Fd root(made_folder(out));
  if (!root) return error = "cannot write into " + out + ": " + std::strerror(errno), false;
  // An earlier folder's numbered entries go whole, whatever they are (a link is removed, not
  // followed).
  if (replace)
    for (const std::string& name : kit::stage::entries_at(root.get()))
      if (all_digits(name)) kit::stage::remove_at(root.get(), name);
  std::string why;
  for (std::size_t t = 0; t < made.tests.size(); ++t) {
    const std::string name = std::to_string(t);
    const std::string& input = made.tests[t].first;
    const std::string& answer = made.tests[t].second;
    if (!write_test(root.get(), name, files, input, answer, why))
      return error = "cannot write " + out + "/" + name + ": " + why, false;
    say(name + " " + to_string(plans[t]) + ": " + files.input + " " + std::to_string(input.size()) + " bytes, " +
        files.answer + " " + std::to_string(answer.size()) + " bytes");
  }
  if (!kit::own_file::write_replace(root.get(), "manifest.json", to_json(made.manifest), 0644, why))
    return error = "cannot write " + out + "/manifest.json: " + why, false;
  return true;
}

namespace {

// A test's input made again from its manifest entry, against the bytes the folder holds.
// `error` comes in with the test's last reading error, which is what a plan with the wrong
// parameters reports.
void verify_family(const std::string& tdir, const std::string& in_path, const Manifest& m, const Entry& e,
                   const std::string* input, std::string& error, const Say& say) {
  Plan plan = e.plan;
  std::string again;
  if (!complete(m.problem, plan, error) || plan.params.size() != e.plan.params.size() ||
      !generate(m.problem, plan, e.seed, e.test, again, error)) {
    say(tdir + ": its manifest entry makes no test: " + error);
    return;
  }
  if (sha256_hex(again) != e.input_sha256)
    say(tdir + ": " + to_string(plan) + " with seed " + std::to_string(e.seed) +
        " no longer makes the input the manifest describes");
  if (input && again != *input)
    say(in_path + ": differs from what " + to_string(plan) + " with seed " + std::to_string(e.seed) +
        " makes, first at " + first_difference(*input, again));
}

// The test's two files as the folder holds them, each read as a problem's file; `have_*`
// false, said, when one cannot be.
struct TestFiles {
  std::string input, answer;
  bool have_input = false, have_answer = false;
};

TestFiles read_test(int tdir, const std::string& tpath, const ProblemFiles& files, const Say& say) {
  TestFiles f;
  std::string why;
  f.have_input = kit::problem_file::read_at(tdir, files.input, Kind::input, f.input, why);
  if (!f.have_input) say(tpath + "/" + files.input + ": cannot be read: it " + why);
  f.have_answer = kit::problem_file::read_at(tdir, files.answer, Kind::answer, f.answer, why);
  if (!f.have_answer) say(tpath + "/" + files.answer + ": cannot be read: it " + why);
  return f;
}

// A hash as the manifest gives it, printable: anyone may have written it.
std::string shown(const std::string& s) { return kitio::printable(s); }

// One test of the manifest against its folder: its bytes, its hashes, what its family makes,
// the validator and the solver.
void verify_test(int root, const std::string& dir, const Manifest& m, const Entry& e, const std::string& solver_dir,
                 const Say& say) {
  const ProblemFiles& files = *problem_files(m.problem);
  std::string error;
  std::string tdir = dir + "/" + std::to_string(e.test), in_path = tdir + "/" + files.input,
              ok_path = tdir + "/" + files.answer;
  kit::Fd test(kit::problem_file::open_dir_at(root, std::to_string(e.test), error));
  if (!test) {
    say(tdir + ": " + (error == std::strerror(ENOENT) ? "missing" : error) + "; the manifest lists test " +
        std::to_string(e.test));
    return;
  }
  // A folder kit grade would refuse is not what the manifest describes, whatever its hashes.
  const std::string stray = kit::stray_file(files, test.get(), tdir);
  if (!stray.empty()) say(stray);
  const TestFiles f = read_test(test.get(), tdir, files, say);
  if (f.have_input && sha256_hex(f.input) != e.input_sha256)
    say(in_path + ": its sha256 is " + sha256_hex(f.input) + "; the manifest says " + shown(e.input_sha256));
  if (f.have_answer && sha256_hex(f.answer) != e.answer_sha256)
    say(ok_path + ": its sha256 is " + sha256_hex(f.answer) + "; the manifest says " + shown(e.answer_sha256));
  if (e.generated) verify_family(tdir, in_path, m, e, f.have_input ? &f.input : nullptr, error, say);
  if (e.verdict != "valid") say(tdir + ": the manifest's verdict is '" + shown(e.verdict) + "', not 'valid'");
  if (!f.have_input) return;
  for (const Violation& v : validate(m.problem, f.input, in_path)) say(format(v));
  std::string solved;
  if (!solve(files, solver_dir + "/" + files.solver, f.input, solved, error)) say(tdir + ": " + error);
  else if (f.have_answer && solved != f.answer)
    say(ok_path + ": not what the kit's " + files.solver + " answers, first at " + first_difference(f.answer, solved));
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
  std::vector<std::string> names = kit::stage::entries_at(root.get());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat st;
    if (!all_digits(name) || fstatat(root.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
      continue;
    bool listed = false;
    for (const Entry& e : m.tests) listed = listed || std::to_string(e.test) == name;
    if (!listed) counted(dir + "/" + name + ": a test folder that the manifest does not list");
  }
  return proof;
}

}  // namespace prep
