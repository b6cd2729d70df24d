#include "prep/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/fd.h"
#include "base/stage.h"
#include "base/tool.h"
#include "base/workdir.h"
#include "kitio.h"
#include "problems/problems.h"

namespace prep {

using kit::stage::is_dir;

bool read_file(const std::string& path, std::string& bytes, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  if (!f && !f.eof()) {
    error = "read failed";
    return false;
  }
  bytes = s.str();
  return true;
}

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  f.close();
  return static_cast<bool>(f);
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
  read_file(err_file, said, why);
  unlink(err_file.c_str());
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (code != 0) {
    error = solver + (code == 127 ? " could not be started" : " failed") + (said.empty() ? "" : ": " + said);
    return false;
  }
  if (!read_file(work.path() + "/" + p.solved, answer, why)) {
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

bool write_tests(const std::string& out, bool replace, const ProblemFiles& files, const std::vector<Plan>& plans,
                 const Made& made, const Say& say, std::string& error) {
  if (replace)
    for (const std::string& name : kitio::entries(out))
      if (all_digits(name) && is_dir(out + "/" + name)) kit::stage::remove_tree(out + "/" + name);
  for (std::size_t slash = out.find('/', 1); slash != std::string::npos; slash = out.find('/', slash + 1))
    mkdir(out.substr(0, slash).c_str(), 0755);
  mkdir(out.c_str(), 0755);
  bool ok = is_dir(out);
  for (std::size_t t = 0; t < made.tests.size() && ok; ++t) {
    const std::string dir = out + "/" + std::to_string(t);
    const std::string& input = made.tests[t].first;
    const std::string& answer = made.tests[t].second;
    ok = (mkdir(dir.c_str(), 0755) == 0 || is_dir(dir)) && write_file(dir + "/" + files.input, input) &&
         write_file(dir + "/" + files.answer, answer);
    if (ok)
      say(std::to_string(t) + " " + to_string(plans[t]) + ": " + files.input + " " + std::to_string(input.size()) +
          " bytes, " + files.answer + " " + std::to_string(answer.size()) + " bytes");
  }
  ok = ok && write_file(out + "/manifest.json", to_json(made.manifest));
  if (!ok) error = "cannot write into " + out + ": " + std::strerror(errno);
  return ok;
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

// One test of the manifest against its folder: its bytes, its hashes, what its family makes,
// the validator and the solver.
void verify_test(const std::string& dir, const Manifest& m, const Entry& e, const std::string& solver_dir,
                 const Say& say) {
  const ProblemFiles& files = *problem_files(m.problem);
  std::string error;
  std::string tdir = dir + "/" + std::to_string(e.test), in_path = tdir + "/" + files.input,
              ok_path = tdir + "/" + files.answer;
  if (!is_dir(tdir)) {
    say(tdir + ": missing; the manifest lists test " + std::to_string(e.test));
    return;
  }
  std::string input, answer;
  bool have_input = read_file(in_path, input, error);
  if (!have_input) say(in_path + ": cannot be read: " + error);
  bool have_answer = read_file(ok_path, answer, error);
  if (!have_answer) say(ok_path + ": cannot be read: " + error);
  if (have_input && sha256_hex(input) != e.input_sha256)
    say(in_path + ": its sha256 is " + sha256_hex(input) + "; the manifest says " + e.input_sha256);
  if (have_answer && sha256_hex(answer) != e.answer_sha256)
    say(ok_path + ": its sha256 is " + sha256_hex(answer) + "; the manifest says " + e.answer_sha256);
  if (e.generated) verify_family(tdir, in_path, m, e, have_input ? &input : nullptr, error, say);
  if (e.verdict != "valid") say(tdir + ": the manifest's verdict is '" + e.verdict + "', not 'valid'");
  if (!have_input) return;
  for (const Violation& v : validate(m.problem, input, in_path)) say(format(v));
  std::string solved;
  if (!solve(files, solver_dir + "/" + files.solver, input, solved, error)) say(tdir + ": " + error);
  else if (have_answer && solved != answer)
    say(ok_path + ": not what the kit's " + files.solver + " answers, first at " + first_difference(answer, solved));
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
  if (!from_json(manifest_text, m, error)) {
    counted(dir + "/manifest.json: not a test manifest: " + error);
    proof.manifest = false;
    return proof;
  }
  proof.tests = m.tests.size();
  if (m.generator != generator_version)
    counted(dir + "/manifest.json: made by " + m.generator + ", not by this " + generator_version);
  for (const Entry& e : m.tests) verify_test(dir, m, e, solver_dir, counted);
  for (const std::string& name : kitio::entries(dir)) {
    if (!all_digits(name) || !is_dir(dir + "/" + name)) continue;
    bool listed = false;
    for (const Entry& e : m.tests) listed = listed || std::to_string(e.test) == name;
    if (!listed) counted(dir + "/" + name + ": a test folder that the manifest does not list");
  }
  return proof;
}

}  // namespace prep
