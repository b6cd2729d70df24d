// kit validate, kit gen and kit verify: a problem's tests made, checked and proved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/options.h"
#include "cmd/commands.h"
#include "judge/grade.h"
#include "kitio.h"
#include "prep/gen.h"
#include "prep/manifest.h"
#include "problems/problems.h"
#include "base/fd.h"
#include "base/stage.h"
#include "base/tool.h"
#include "base/workdir.h"

namespace {

// A printf format: its one %s takes the names of the problems that have a validator, so a literal
// percent sign added to this text would have to be doubled.
const char* const validate_help =
    "usage: kit validate PROBLEM FILE...\n"
    "\n"
    "Checks that each FILE is an input of PROBLEM (%s) inside the\n"
    "domain of the kit's solver, laid out as a well-formed test. Prints one line for each\n"
    "rule broken: FILE:LINE:COLUMN: what is wrong.\n"
    "\n"
    "Exit status: 0 when every file is valid, 1 when some is not, 2 for bad use or a file\n"
    "that cannot be read.\n";

// A printf format too, with one %s for the names of the problems that have a generator. The
// families of a given problem are printed after it by read_gen_options.
const char* const gen_help =
    "usage: kit gen PROBLEM --out DIR [--seed N] [--tests PLAN]\n"
    "\n"
    "Writes a test folder for PROBLEM (%s): DIR/0 to DIR/9, each with\n"
    "the input and the reference answer made by the kit's own solver, and DIR/manifest.json.\n"
    "Every input is validated first. The same seed and plan give the same bytes anywhere.\n"
    "\n"
    "Options:\n"
    "  --out DIR      the folder (made with its parents), empty, or an earlier kit gen\n"
    "                 folder, which is replaced\n"
    "  --seed N       a whole number from 0 to 18446744073709551615 (default 1)\n"
    "  --tests PLAN   one family a test, from test 0 on, separated by commas:\n"
    "                 FAMILY[:KEY=VALUE]...  (at most 10; default: the problem's ten)\n"
    "  -h, --help     show this help, with the families of PROBLEM when one is given\n"
    "\n"
    "Exit status: 0 when the folder is written; 1 when a test cannot be made (nothing is\n"
    "written then); 2 for bad use.\n";

// Printed with fputs, so unlike the two texts above it is no format and a percent sign may stand
// in it as it is.
const char* const verify_help =
    "usage: kit verify DIR\n"
    "\n"
    "Proves that the test folder DIR is what its manifest.json says: for each test it\n"
    "regenerates the input, compares input and answer byte for byte, checks their sha256,\n"
    "validates the input and solves it again with the kit's solver. A hand-made test (no\n"
    "family) is validated, solved and its hashes are checked. Prints every difference.\n"
    "\n"
    "Exit status: 0 when the folder is exactly what the manifest says; 1 when something\n"
    "differs; 2 for bad use (no such folder, no manifest.json).\n";

using kit::stage::is_dir;
using kit::usage_error;

// Fills `bytes` only once the whole file has been read: on failure they keep what they held and
// `error` says why. The reason in `error` is left alone on success.
bool read_whole(const std::string& path, std::string& bytes, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // stat follows links, so a link to a regular file is accepted. A named pipe is turned away
  // before the open below, which could otherwise wait for a writer.
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  // A file that could not be opened has left `f` failed and ends here. An empty file passes:
  // inserting nothing sets the fail bit of `s`, not of `f`, and the result is empty bytes.
  if (!f && !f.eof()) {
    error = "read failed";
    return false;
  }
  bytes = s.str();
  return true;
}

// Replaces what the file held. The stream is closed before its state is read because the last
// buffered bytes are written at the close; a failure there would be lost in the destructor. On
// failure a part of the file may remain.
bool write_whole(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  f.close();
  return static_cast<bool>(f);
}

// False for the empty text, and for signs and spaces. It sets no upper bound and lets leading
// zeros through, so "007" passes; the seed's range and the match with a test number are checked by
// its callers.
bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The kit's own solver on `input`, in a private scratch folder that holds nothing else; the
// answer is the file it writes, byte for byte.
bool solve(const prep::ProblemFiles& p, const std::string& input, std::string& answer, std::string& error) {
  const std::string solver = kit::kit_bin_dir() + "/" + p.solver;
  kit::WorkDir work;
  if (!work.make("kit-solve", error)) return false;
  if (!write_whole(work.path() + "/" + p.input, input)) {
    error = "cannot write the input into the scratch folder";
    return false;
  }
  // Its messages go beside its folder, which holds its input alone.
  const std::string err_file = work.path() + ".err";
  kit::Fd err(open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  // Without a file for the messages the solver is not run, and 126 stands in for its exit code, so
  // that the case ends in the ordinary "failed" message below.
  const int code = err ? kit::run_tool({solver}, work.path(), err.get()).code : 126;
  err.reset();
  std::string said, why;
  // The result is not looked at: when the messages cannot be read `said` stays empty, and a
  // failure is then reported without them.
  read_whole(err_file, said, why);
  // The file lies beside the scratch folder, not in it, so it is removed here by name, ahead of
  // the returns below so that a failed solver leaves none behind either.
  unlink(err_file.c_str());
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (code != 0) {
    error = solver + (code == 127 ? " could not be started" : " failed") + (said.empty() ? "" : ": " + said);
    return false;
  }
  // An exit code of 0 is not enough: the solver must also have left its answer file. The error
  // names that file instead of giving the reason in `why`.
  if (!read_whole(work.path() + "/" + p.solved, answer, why)) {
    error = solver + " wrote no " + p.solved;
    return false;
  }
  return true;
}

// Where two texts first differ, as "line L, column C" of `a`.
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


struct GenOptions {
  std::string problem, out;
  unsigned long long seed = 1;
  // One plan a test: the index is the test's number, and so the name of its folder.
  std::vector<prep::Plan> plans;
  bool replace = false;  // `out` is an earlier kit gen folder
};

// Whether the folder `out` is one to replace (an earlier kit gen folder); bad use when it is
// neither that, nor empty, nor missing.
bool replaces(const std::string& out) {
  if (is_dir(out)) {
    // An empty folder counts as a fresh one, and no manifest is asked of it.
    bool replace = !kitio::entries(out).empty();
    // The manifest's presence is the mark of a folder that may be replaced; its content is not
    // read. Without this check, numbered folders of some other origin would be removed by
    // write_tests.
    if (replace && access((out + "/manifest.json").c_str(), F_OK) != 0)
      usage_error("gen", out + " holds files but no manifest.json; it is not a test folder to replace");
    return replace;
  }
  if (access(out.c_str(), F_OK) == 0) usage_error("gen", out + " is not a folder");
  return false;
}

// The options of kit gen, checked; false when the help was asked for, and printed.
bool read_gen_options(int argc, char** argv, GenOptions& g) {
  // Both texts are kept as given and parsed after the loop: a plan can be read only against its
  // problem, which may come later on the line than --tests. When an option is repeated, the last
  // one counts.
  std::string seed_text = "1", plan_text;
  bool help = false, have_plan = false;
  for (kit::CommandLine line("gen", argc, argv); line.next();) {
    const std::string& a = line.arg();
    const std::string& key = line.key();
    // Noted, not acted on yet, so that a problem named after --help still gets its families
    // listed.
    if (a == "-h" || a == "--help") help = true;
    else if (key == "--out") g.out = line.value();
    else if (key == "--seed") seed_text = line.value();
    else if (key == "--tests") {
      plan_text = line.value();
      have_plan = true;
    }
    else if (a[0] != '-' && g.problem.empty()) g.problem = a;
    else usage_error("gen", "unknown option " + a);
  }
  if (help) {
    std::printf(gen_help, kit::problems::names(kit::problems::has_generator).c_str());
    if (prep::problem_files(g.problem))
      std::printf("\nFamilies of %s, with their parameters and defaults:\n%s", g.problem.c_str(),
                  prep::families_help(g.problem).c_str());
    return false;
  }
  if (g.problem.empty()) usage_error("gen", "no problem given");
  const prep::ProblemFiles* files = prep::problem_files(g.problem);
  if (!files)
    usage_error("gen", "unknown problem " + g.problem + " (" + kit::problems::names(kit::problems::has_generator) + ")");
  if (g.out.empty()) usage_error("gen", "--out is missing");
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would look
  // like a bad seed.
  errno = 0;
  g.seed = std::strtoull(seed_text.c_str(), &end, 10);
  // strtoull alone would take leading spaces and signs, and turn "-1" into 18446744073709551615;
  // the digits check stops those. 18446744073709551616 is all digits, but is caught by the ERANGE
  // in errno.
  if (!all_digits(seed_text) || *end || errno)
    usage_error("gen", "--seed takes a whole number from 0 to 18446744073709551615");
  std::string error;
  // `have_plan` keeps an empty PLAN apart from no --tests at all: the first goes to the parser,
  // the second gets the default tests.
  if (!have_plan) g.plans = prep::default_plans(g.problem);
  else if (!prep::parse_plans(g.problem, plan_text, g.plans, error)) usage_error("gen", error);
  // Asked before any test is made, so that a missing solver is bad use of the command and not a
  // failure of test 0.
  if (access((kit::kit_bin_dir() + "/" + files->solver).c_str(), X_OK) != 0)
    usage_error("gen", std::string("the kit's ") + files->solver + " is not beside kit");
  g.replace = replaces(g.out);
  return true;
}

// Each test's input made and solved, in memory, with its manifest entry.
bool make_tests(const GenOptions& g, const prep::ProblemFiles& files, prep::Manifest& m,
                std::vector<std::pair<std::string, std::string>>& made) {
  m.problem = g.problem;
  m.seed = g.seed;
  // Stops at the first test that fails. `m.tests` and `made` grow together, so index t is test t
  // in both, as in `g.plans`; write_tests relies on that.
  for (std::size_t t = 0; t < g.plans.size(); ++t) {
    std::string input, answer, error;
    // The solver runs only on an input that was generated, and whichever step fails has its reason
    // in `error`.
    if (!prep::generate(g.problem, g.plans[t], g.seed, static_cast<int>(t), input, error) ||
        !solve(files, input, answer, error)) {
      std::fprintf(stderr, "kit gen: test %zu: %s\n", t, error.c_str());
      return false;
    }
    prep::Entry e;
    e.test = static_cast<int>(t);
    e.plan = g.plans[t];
    // The generator was given the seed and the test's number; the entry keeps both because
    // verify_test repeats the call with them.
    e.seed = g.seed;
    e.input_sha256 = prep::sha256_hex(input);
    e.answer_sha256 = prep::sha256_hex(answer);
    m.tests.push_back(e);
    made.emplace_back(input, answer);
  }
  return true;
}

// The tests and the manifest into the folder (made with its parents), in place of an earlier
// kit gen's tests; a line for each test written.
bool write_tests(const GenOptions& g, const prep::ProblemFiles& files, const prep::Manifest& m,
                 const std::vector<std::pair<std::string, std::string>>& made) {
  const std::string& out = g.out;
  // Clears every numbered folder, not just those about to be written: when ten tests are replaced
  // by three, folders 3 to 9 must not stay as tests the new manifest does not list. Anything with
  // another name is left in place.
  if (g.replace)
    for (const std::string& name : kitio::entries(out))
      if (all_digits(name) && is_dir(out + "/" + name)) kit::stage::remove_tree(out + "/" + name);
  // Makes the parents from the top down: for "a/b/c" it makes "a" and "a/b", and the call after
  // the loop the folder itself. The search starts at 1 so that the leading slash of an absolute
  // path gives no empty name. Results are ignored, since a parent that exists also makes mkdir
  // fail; is_dir below decides.
  for (std::size_t slash = out.find('/', 1); slash != std::string::npos; slash = out.find('/', slash + 1))
    mkdir(out.substr(0, slash).c_str(), 0755);
  mkdir(out.c_str(), 0755);
  bool ok = is_dir(out);
  for (std::size_t t = 0; t < made.size() && ok; ++t) {
    std::string dir = out + "/" + std::to_string(t);
    ok = (mkdir(dir.c_str(), 0755) == 0 || is_dir(dir)) && write_whole(dir + "/" + files.input, made[t].first) &&
         write_whole(dir + "/" + files.answer, made[t].second);
    if (ok)
      std::printf("%zu %s: %s %zu bytes, %s %zu bytes\n", t, prep::to_string(g.plans[t]).c_str(), files.input,
                  made[t].first.size(), files.answer, made[t].second.size());
  }
  // The manifest goes in last, and only when every test was written, since it describes all of
  // them.
  ok = ok && write_whole(out + "/manifest.json", prep::to_json(m));
  if (!ok) std::fprintf(stderr, "kit gen: cannot write into %s: %s\n", out.c_str(), std::strerror(errno));
  return ok;
}

// One test of the manifest against its folder: its bytes, its hashes, what its family makes,
// the validator and the solver; each difference through `say`.
void verify_test(const std::string& dir, const prep::Manifest& m, const prep::Entry& e,
                 const std::function<void(const std::string&)>& say) {
  // A difference does not end the checks, so one run shows as many as it can; only a missing test
  // folder or an unreadable input cuts them short.
  const prep::ProblemFiles& files = *prep::problem_files(m.problem);
  std::string error;
  std::string tdir = dir + "/" + std::to_string(e.test), in_path = tdir + "/" + files.input,
              ok_path = tdir + "/" + files.answer;
  if (!is_dir(tdir)) {
    say(tdir + ": missing; the manifest lists test " + std::to_string(e.test));
    return;
  }
  std::string input, answer;
  bool have_input = read_whole(in_path, input, error);
  if (!have_input) say(in_path + ": cannot be read: " + error);
  bool have_answer = read_whole(ok_path, answer, error);
  if (!have_answer) say(ok_path + ": cannot be read: " + error);
  // Hashes are compared only for files that were read, so an unreadable one gives a single line
  // and not a second about the hash of nothing.
  if (have_input && prep::sha256_hex(input) != e.input_sha256)
    say(in_path + ": its sha256 is " + prep::sha256_hex(input) + "; the manifest says " + e.input_sha256);
  if (have_answer && prep::sha256_hex(answer) != e.answer_sha256)
    say(ok_path + ": its sha256 is " + prep::sha256_hex(answer) + "; the manifest says " + e.answer_sha256);
  if (e.generated) {
    // Completed in a copy, so that its parameter count can be held against the entry's own: an
    // entry whose count changes did not list its parameters in full, and is reported.
    prep::Plan plan = e.plan;
    std::string again;
    if (!prep::complete(m.problem, plan, error) || plan.params.size() != e.plan.params.size() ||
        !prep::generate(m.problem, plan, e.seed, e.test, again, error)) {
      say(tdir + ": its manifest entry makes no test: " + error);
    } else {
      // Holds the generator against the manifest, apart from the file in the folder. If just the
      // input file was edited, this stays silent while the file's hash and the comparison below
      // speak; if the generator has changed, this and the comparison speak while the file's hash
      // agrees.
      if (prep::sha256_hex(again) != e.input_sha256)
        say(tdir + ": " + prep::to_string(plan) + " with seed " + std::to_string(e.seed) +
            " no longer makes the input the manifest describes");
      if (have_input && again != input)
        say(in_path + ": differs from what " + prep::to_string(plan) + " with seed " + std::to_string(e.seed) +
            " makes, first at " + first_difference(input, again));
    }
  }
  if (e.verdict != "valid") say(tdir + ": the manifest's verdict is '" + e.verdict + "', not 'valid'");
  // The validator and the solver both need the input; the answer's hash has been checked by now.
  if (!have_input) return;
  for (const prep::Violation& v : prep::validate(m.problem, input, in_path)) say(prep::format(v));
  std::string solved;
  // The solver gets the bytes already read and works in its own scratch folder, so the folder
  // being verified is not written to. It runs even when the validator found something or the
  // answer is missing.
  if (!solve(files, input, solved, error)) say(tdir + ": " + error);
  else if (have_answer && solved != answer)
    say(ok_path + ": not what the kit's " + files.solver + " answers, first at " + first_difference(answer, solved));
}

}  // namespace

int validate_command(int argc, char** argv) {
  std::vector<std::string> words;
  // Words 0 and 1 are the kit and the command. There are no options but the help, so any other
  // word, even one that starts with a dash, is the problem or a file.
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::printf(validate_help, kit::problems::names(kit::problems::has_validator).c_str());
      return 0;
    }
    words.push_back(a);
  }
  if (words.empty()) usage_error("validate", "no problem given");
  if (!prep::has_validator(words[0]))
    usage_error("validate", "unknown problem " + words[0] + " (" + kit::problems::names(kit::problems::has_validator) + ")");
  if (words.size() < 2) usage_error("validate", "no file given");
  // The worst outcome wins and every file is still looked at: an unreadable file sets 2, a broken
  // rule only raises 0 to 1. Invalid, unreadable, invalid gives 1, then 2, and stays 2.
  int status = 0;
  for (std::size_t k = 1; k < words.size(); ++k) {
    std::string bytes, error;
    if (!read_whole(words[k], bytes, error)) {
      std::fprintf(stderr, "kit validate: cannot read %s: %s\n", words[k].c_str(), error.c_str());
      status = 2;
      continue;
    }
    std::vector<prep::Violation> v = prep::validate(words[0], bytes, words[k]);
    for (const prep::Violation& x : v) std::printf("%s\n", prep::format(x).c_str());
    if (!v.empty() && status == 0) status = 1;
  }
  // The broken rules are the command's result, so when they cannot be written out the status is 2,
  // whatever the files were.
  if (std::fflush(stdout) != 0) return 2;
  return status;
}

int gen_command(int argc, char** argv) {
  GenOptions g;
  if (!read_gen_options(argc, argv, g)) return 0;
  // Not null here: read_gen_options has refused a problem without files.
  const prep::ProblemFiles& files = *prep::problem_files(g.problem);
  // Every test is made before anything is written, so a failure leaves the folder as it was.
  prep::Manifest m;
  std::vector<std::pair<std::string, std::string>> made;
  if (!make_tests(g, files, m, made)) return 1;
  if (!write_tests(g, files, m, made)) return 1;
  std::printf("%s: %zu tests and manifest.json\n", g.out.c_str(), made.size());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int verify_command(int argc, char** argv) {
  std::string dir;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(verify_help, stdout);
      return 0;
    }
    if (a[0] == '-' || !dir.empty()) usage_error("verify", "unexpected argument " + a);
    dir = a;
  }
  if (dir.empty()) usage_error("verify", "no folder given");
  if (!is_dir(dir)) usage_error("verify", "no folder " + dir);
  std::string text, error;
  // No readable manifest is bad use, as there is nothing to verify against; one that is read but
  // cannot be parsed counts as a difference below.
  if (!read_whole(dir + "/manifest.json", text, error)) usage_error("verify", "no manifest.json in " + dir + ": " + error);

  long differences = 0;
  // Each difference passes through here, so the count in the last line and the exit status agree
  // with the lines printed.
  auto say = [&](const std::string& line) {
    std::printf("%s\n", line.c_str());
    ++differences;
  };
  prep::Manifest m;
  if (!prep::from_json(text, m, error)) {
    say(dir + "/manifest.json: not a test manifest: " + error);
    // Without a manifest no test can be compared, so the command ends here with exactly the one
    // difference just said.
    std::printf("%s: 1 difference\n", dir.c_str());
    return 1;
  }
  if (m.generator != prep::generator_version)
    say(dir + "/manifest.json: made by " + m.generator + ", not by this " + prep::generator_version);

  for (const prep::Entry& e : m.tests) verify_test(dir, m, e, say);
  // The other direction: the loop above finds listed tests that are missing, this one finds test
  // folders that are not listed. Names that are not all digits, manifest.json among them, are
  // passed over.
  for (const std::string& name : kitio::entries(dir)) {
    if (!all_digits(name) || !is_dir(dir + "/" + name)) continue;
    bool listed = false;
    // Compared as text, so a folder "03" does not pass for test 3 and is reported.
    for (const prep::Entry& e : m.tests) listed = listed || std::to_string(e.test) == name;
    if (!listed) say(dir + "/" + name + ": a test folder that the manifest does not list");
  }
  if (differences == 0) std::printf("%s: %zu tests, exactly as the manifest says\n", dir.c_str(), m.tests.size());
  else std::printf("%s: %ld difference%s\n", dir.c_str(), differences, differences == 1 ? "" : "s");
  if (std::fflush(stdout) != 0) return 2;
  return differences ? 1 : 0;
}
