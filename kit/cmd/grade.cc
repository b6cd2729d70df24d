// kit grade: a contestant program, or a folder of them, over a problem's tests.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/options.h"
#include "cmd/commands.h"
#include <nlohmann/json.hpp>

#include "judge/grade.h"
#include "kitio.h"
#include "judge/pool.h"
#include "sandbox/sandbox.h"
#include "base/stage.h"

namespace {

using kit::executable_file;
using kit::kit_bin_dir;
using kit::number;

const char* const grade_help =
    "usage: kit grade --problem NAME --tests DIR [OPTIONS] -- PROGRAM [ARGS...]\n"
    "       kit grade --problem NAME --tests DIR [OPTIONS] --contestants DIR\n"
    "\n"
    "Runs the contestant on every test of DIR (sub-folders 0 to 9, each with the test's input\n"
    "and its reference answer), each run in a fresh scratch folder with the input only and\n"
    "under limits, grades it with the kit's grader, and prints the kit's score report.\n"
    "\n"
    "Options:\n"
    "  --problem NAME       %s\n"
    "  --tests DIR          the test folders\n"
    "  --name NAME          the name in the report (default: the program's file name)\n"
    "  --contestants DIR    grade every executable file of DIR, named by its file name\n"
    "  -j, --jobs N         contestants graded at a time (default 1)\n"
    "  --time S             CPU time per test, in seconds (default 1)\n"
    "  --wall S             wall time per test, in seconds (default 2 x CPU + 1)\n"
    "  --memory MIB         memory of the whole run (default 256; 0 for no limit)\n"
    "  --output-size MIB    size of any file written (default 16)\n"
    "  --processes N        processes of the whole run (default 64)\n"
    "  --uid-base N         the contestant of run slot K (0 to jobs - 1) runs as uid and gid\n"
    "                       N + K (default 60000); the ids must belong to nobody else\n"
    "  --no-sandbox         run without the sandbox (where it cannot be set up: not root and\n"
    "                       no user namespaces): the contestant then sees the host and can\n"
    "                       harm it\n"
    "  --json FILE          also write the results (the whole record, with the sandbox's\n"
    "                       protections) to FILE\n"
    "  --html FILE          also write the same results as one page that stands alone to FILE\n"
    "  -h, --help           show this help\n"
    "\n"
    "Each run is sandboxed: its own namespaces and view of the filesystem, a user of its run\n"
    "slot's own and a control group over the whole run (as root); see `kit doctor`.\n"
    "\n"
    "Exit status: 0 when every test was graded and reported; 1 when a grader, the report or\n"
    "the sandbox could not do its part; 2 for bad use or when no sandbox can be set up\n"
    "(nothing is run then); 130 when interrupted.\n";

[[noreturn]] void usage_error(const std::string& text) { kit::usage_error("grade", text); }

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program as an absolute path: a bare name is looked up on PATH, like a shell would.
std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    char real[PATH_MAX];
    return realpath(program.c_str(), real) ? std::string(real) : program;
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    std::string full = (d.empty() ? "." : d) + "/" + program;
    if (access(full.c_str(), X_OK) == 0) return resolve(full);
  }
  return program;
}

// A private copy that the slot's user can run, and nobody can change meanwhile.
bool copy_program(const std::string& from, const std::string& dir, const std::string& name) {
  if (mkdir(dir.c_str(), 0755) != 0) return false;
  int to = kit::stage::open_dir(dir);
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = to >= 0 && in >= 0 && kit::stage::copy_fd_at(in, to, name, 0755);
  if (in >= 0) close(in);
  if (to >= 0) close(to);
  return ok;
}


// A worker's results go back to the kit as raw bytes (CBOR), never through a text form
// that would escape them twice.
void save(const std::string& path, const kit::Outcome& o, const kit::ProblemResult& r) {
  nlohmann::json tests = nlohmann::json::array();
  for (const kit::TestRecord& t : r.tests)
    tests.push_back({t.test, static_cast<int>(t.status), t.exit_code ? *t.exit_code : INT_MIN,
                     t.signal ? *t.signal : 0, t.ended,
                     t.cpu_s, t.wall_s, t.peak_kib, static_cast<int>(t.verdict), t.points, t.why});
  nlohmann::json j = {{"tests", tests}, {"report", r.report}, {"total", r.total}, {"failed", r.failed},
                      {"interrupted", o.interrupted}, {"text", o.text}};
  std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(j);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

bool load(const std::string& path, kit::ProblemResult& r, std::string& text, bool& interrupted) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    nlohmann::json j = nlohmann::json::from_cbor(bytes);
    for (const auto& t : j.at("tests")) {
      kit::TestRecord x;
      x.test = t[0];
      x.status = static_cast<kit::Ended>(t[1].get<int>());
      if (t[2] != INT_MIN) x.exit_code = t[2].get<int>();
      if (t[3] != 0) x.signal = t[3].get<int>();
      x.ended = t[4];
      x.cpu_s = t[5];
      x.wall_s = t[6];
      x.peak_kib = t[7];
      x.verdict = static_cast<grader::Verdict>(t[8].get<int>());
      x.points = t[9];
      x.why = t[10];
      r.tests.push_back(x);
    }
    r.report = j.at("report");
    r.total = j.at("total");
    r.failed = j.at("failed");
    interrupted = j.at("interrupted");
    text = j.at("text");
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

int grade_command(int argc, char** argv) {
  std::string problem_name, tests_dir, name, contestants_dir, json_file, html_file;
  int jobs = 1;
  long uid_base = 60000;
  bool no_sandbox = false;
  kit::Limits limits;
  std::vector<std::string> command;
  for (kit::CommandLine line("grade", argc, argv); line.next();) {
    const std::string& a = line.arg();
    if (a == "--") {
      command = line.rest();
      break;
    }
    if (a == "-h" || a == "--help") {
      std::printf(grade_help, kit::problems::names(kit::problems::any).c_str());
      return 0;
    }
    const std::string& key = line.key();
    auto take = [&line] { return line.value(); };
    double v = 0;
    if (key == "--problem") problem_name = take();
    else if (key == "--tests") tests_dir = take();
    else if (key == "--name") name = take();
    else if (key == "--contestants") contestants_dir = take();
    else if (key == "--json") json_file = take();
    else if (key == "--html") html_file = take();
    else if (key == "--no-sandbox") no_sandbox = true;
    else if (key == "--uid-base") {
      if (!number(take(), 1, 4000000000.0, v) || v != std::floor(v))
        usage_error("--uid-base takes a whole number from 1 to 4000000000");
      uid_base = static_cast<long>(v);
    }
    else if (key == "-j" || key == "--jobs") {
      if (!number(take(), 1, 256, v) || v != static_cast<int>(v)) usage_error("--jobs takes a whole number from 1 to 256");
      jobs = static_cast<int>(v);
    } else if (key == "--time") {
      if (!number(take(), 0.01, 3600, v)) usage_error("--time takes seconds from 0.01 to 3600");
      limits.cpu_s = v;
    } else if (key == "--wall") {
      if (!number(take(), 0.01, 36000, v)) usage_error("--wall takes seconds from 0.01 to 36000");
      limits.wall_s = v;
    } else if (key == "--memory") {
      if (!number(take(), 0, 1 << 20, v)) usage_error("--memory takes MiB from 0 (no limit) to 1048576");
      limits.memory_mib = static_cast<long>(v);
    } else if (key == "--output-size") {
      if (!number(take(), 0.001, 1 << 20, v)) usage_error("--output-size takes MiB from 1 to 1048576");
      limits.output_mib = std::max(1L, static_cast<long>(v));
    } else if (key == "--processes") {
      if (!number(take(), 1, 100000, v) || v != static_cast<int>(v)) usage_error("--processes takes a whole number");
      limits.processes = static_cast<int>(v);
    } else {
      usage_error("unknown option " + a);
    }
  }

  // Everything is checked before anything runs.
  if (problem_name.empty()) usage_error("--problem is missing");
  const kit::Problem* problem = kit::problems::find(problem_name);
  if (!problem) usage_error("unknown problem " + problem_name + " (" + kit::problems::names(kit::problems::any) + ")");
  if (tests_dir.empty()) usage_error("--tests is missing");
  std::string error;
  kit::Options o;
  o.problem = problem;
  o.limits = limits;
  o.tests = kit::find_tests(tests_dir, *problem, error);
  if (!error.empty()) usage_error(error);

  std::vector<kit::Contestant> contestants;
  if (!contestants_dir.empty()) {
    if (!command.empty()) usage_error("give either --contestants or a program after --, not both");
    struct stat st;
    if (stat(contestants_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      usage_error("no contestants folder " + contestants_dir);
    std::vector<std::string> names;
    for (const std::string& e : kitio::entries(contestants_dir))
      if (e[0] != '.' && executable_file(contestants_dir + "/" + e)) names.push_back(e);
    if (names.empty()) usage_error("no executable contestant in " + contestants_dir);
    for (const auto& n : names) contestants.push_back({n, {resolve(contestants_dir + "/" + n)}});
  } else {
    if (command.empty()) usage_error("no contestant program: give it after --");
    command[0] = resolve(command[0]);
    if (!executable_file(command[0])) usage_error("the contestant " + command[0] + " is not an executable file");
    contestants.push_back({name.empty() ? base_name(command[0]) : name, command});
  }

  o.kit_bin = kit_bin_dir();
  for (const char* tool : {problem->grader_program, "score-report"})
    if (!executable_file(o.kit_bin + "/" + tool)) usage_error(std::string("the kit's ") + tool + " is not beside kit");
  if (uid_base + jobs - 1 > 4000000000L) usage_error("--uid-base leaves no room for the -j slots");

  // What holds on this machine, checked before anything runs; each missing protection is one
  // line here and one entry in the results.
  kit::Results results;
  results.command = "grade";
  results.kit_version = kit::kit_version;
  results.started = kit::utc_now();
  if (!kit::check_sandbox("grade", no_sandbox, results.sandbox)) return 2;
  o.identity.isolate = !no_sandbox;
  o.identity.drop = geteuid() == 0;
  kit::ProblemInfo info;
  info.name = problem->name;
  info.tests = static_cast<int>(o.tests.size());
  info.limits = {limits.cpu_s, limits.wall_s > 0 ? limits.wall_s : 2 * limits.cpu_s + 1, limits.memory_mib,
                 limits.output_mib, limits.processes};
  results.problems.push_back(info);

  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kit-grade-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::fprintf(stderr, "kit grade: cannot make a scratch folder: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string work = buf.data();
  // Without the sandbox the contestant's user passes through to its own folder, and sees nothing else.
  chmod(work.c_str(), 0711);

  kit::pool::install_interrupt();
  o.identity.cancel_fd = kit::pool::cancel_fd();
  o.progress_bar = isatty(2) && jobs == 1;
  kit::pool::run(contestants.size(), jobs, [&](std::size_t k, int slot) {
    std::string dir = work + "/" + std::to_string(k);
    if (mkdir(dir.c_str(), 0711) != 0) return 1;
    kit::Options mine = o;
    mine.work = dir;
    mine.identity.uid = static_cast<uid_t>(uid_base + slot);
    mine.identity.gid = static_cast<gid_t>(uid_base + slot);
    kit::Contestant c = contestants[k];
    if (mine.identity.drop || mine.identity.isolate) {
      std::string copy = dir + "/prog";
      if (!copy_program(c.command[0], copy, base_name(c.command[0]))) {
        std::fprintf(stderr, "kit grade: cannot copy %s\n", kit::printable(c.command[0]).c_str());
        return 1;
      }
      c.command[0] = copy + "/" + base_name(c.command[0]);
    }
    kit::Outcome r = kit::grade(c, mine);
    save(dir + "/result", r, kit::record(r, *problem));
    return r.interrupted ? 130 : 0;
  });
  const bool interrupted = kit::pool::cancelled();
  kit::sandbox::finish();

  int status = 0;
  for (std::size_t k = 0; k < contestants.size() && !interrupted; ++k) {
    kit::ContestantRecord c;
    c.name = contestants[k].name;
    kit::ProblemResult pr;
    std::string text;
    bool stopped = false;
    if (!load(work + "/" + std::to_string(k) + "/result", pr, text, stopped)) {
      pr.problem = problem->name;
      pr.failed = true;
      text = "kit: the results of " + c.name + " were lost\n";
    }
    pr.problem = problem->name;
    if (pr.failed) status = 1;
    c.total = pr.total;
    c.problems.push_back(pr);
    results.contestants.push_back(c);
    if (contestants.size() > 1) std::printf("== %s\n", kit::printable(c.name).c_str());
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  if (contestants.size() > 1 && !interrupted) {
    std::printf("== ranking\n");
    for (const kit::Standing& st : kit::scoreboard(results))
      std::printf("%d. %s %d\n", st.rank, kit::printable(st.contestant->name).c_str(), st.contestant->total);
  }
  if (!interrupted && !kit::write_results("grade", results, json_file, html_file)) status = 1;
  // Every worker has ended, and with it every run: nothing is removed under a running process.
  if (!kit::stage::remove_tree(work)) {
    std::fprintf(stderr, "kit grade: cannot remove %s\n", work.c_str());
    status = 1;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
  return interrupted ? 130 : status;
}
