// kit grade: a contestant program, or a folder of them, over a problem's tests.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "collect.h"
#include "commands.h"
#include "grade.h"
#include "html.h"
#include "kitio.h"

namespace {

const char* const grade_help =
    "usage: kit grade --problem NAME --tests DIR [OPTIONS] -- PROGRAM [ARGS...]\n"
    "       kit grade --problem NAME --tests DIR [OPTIONS] --contestants DIR\n"
    "\n"
    "Runs the contestant on every test of DIR (sub-folders 0 to 9, each with the test's input\n"
    "and its reference answer), each run in a fresh scratch folder with the input only and\n"
    "under limits, grades it with the kit's grader, and prints the kit's score report.\n"
    "\n"
    "Options:\n"
    "  --problem NAME       prodpow or titra\n"
    "  --tests DIR          the test folders\n"
    "  --name NAME          the name in the report (default: the program's file name)\n"
    "  --contestants DIR    grade every executable file of DIR, named by its file name\n"
    "  -j, --jobs N         contestants graded at a time (default 1)\n"
    "  --time S             CPU time per test, in seconds (default 1)\n"
    "  --wall S             wall time per test, in seconds (default 2 x CPU + 1)\n"
    "  --memory MIB         address space per test (default 256; 0 for no limit)\n"
    "  --output-size MIB    size of any file written (default 16)\n"
    "  --processes N        processes of the user the contestant runs as (default 64)\n"
    "  --user USER          when run as root, the user the contestant runs as: a name, UID\n"
    "                       or UID:GID (default nobody)\n"
    "  --json FILE          also write the results, one record per test, to FILE\n"
    "  --html FILE          also write the results as one page that stands alone to FILE\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 when every test was graded and reported; 1 when a grader or the report\n"
    "could not do its part; 2 for bad use (nothing is run then); 130 when interrupted.\n";

// Set by the handler and read by the loops of grade_command. Each forked child has its own copy,
// and inherits the handler that sets it.
volatile sig_atomic_t interrupted = 0;

extern "C" void on_signal(int) {
  interrupted = 1;
  kit::cancel_runs();
}

// It never returns, so code after a call may rely on what was checked, such as a non-null problem.
// It belongs before the work folder is made, because exit would leave that folder behind.
[[noreturn]] void usage_error(const std::string& text) {
  std::fprintf(stderr, "kit grade: %s\n(see kit grade --help)\n", text.c_str());
  std::exit(2);
}

bool number(const std::string& s, double lo, double hi, double& out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // The whole string must be a number: 5s leaves an unread s, and 1e999 sets errno. The range test
  // is written as a negation so that NaN, which fails every comparison, is refused. On failure out
  // keeps its old value.
  if (s.empty() || *end || errno || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program as an absolute path: a bare name is looked up on PATH, like a shell would.
std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    char real[PATH_MAX];
    // The path must not depend on the current folder, because the program is started for a scratch
    // folder. If realpath fails, the name comes back as given and the caller's check for an
    // executable reports it.
    return realpath(program.c_str(), real) ? std::string(real) : program;
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    // An empty item in PATH means the current folder. The joined name contains a slash, so the
    // call to resolve below goes no deeper than one level.
    std::string full = (d.empty() ? "." : d) + "/" + program;
    if (access(full.c_str(), X_OK) == 0) return resolve(full);
  }
  return program;
}

bool executable_file(const std::string& path) {
  struct stat st;
  // Folders usually have execute permission too, so the regular file test is needed. stat follows
  // links, so a link to a program counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool copy_program(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  // Closing first brings out errors in the last buffered bytes, before the streams are tested. An
  // empty source also gives false, since inserting no characters sets the stream's fail bit.
  out.close();
  // The mode is set by chmod because the one given at creation is cut by the umask.
  return in && out && chmod(to.c_str(), 0755) == 0;
}

// The user's ids from /etc/passwd, or given as UID or UID:GID. The kit links statically,
// where the C library's name service cannot be loaded, so it reads the file itself.
bool lookup_user(const std::string& user, uid_t& uid, gid_t& gid) {
  char* end = nullptr;
  unsigned long u = std::strtoul(user.c_str(), &end, 10);
  // Numbers are tried before names. 1000:100 gives user 1000 and group 100, while 1000 alone gives
  // 1000 for both; nothing checks that such a user exists.
  if (!user.empty() && end != user.c_str() && (*end == '\0' || *end == ':')) {
    uid = static_cast<uid_t>(u);
    gid = *end == ':' ? static_cast<gid_t>(std::strtoul(end + 1, nullptr, 10)) : static_cast<gid_t>(u);
    return true;
  }
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, ':');) f.push_back(x);
    // The fields are name, password, UID and GID in that order, so a line with fewer than four has
    // no group to read and is passed over.
    if (f.size() >= 4 && f[0] == user) {
      uid = static_cast<uid_t>(std::strtoul(f[2].c_str(), nullptr, 10));
      gid = static_cast<gid_t>(std::strtoul(f[3].c_str(), nullptr, 10));
      return true;
    }
  }
  return false;
}

std::string kit_bin_dir() {
  char self[PATH_MAX];
  // readlink does not end its result with a null, so one byte is kept back for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  std::string s = self;
  // The folder alone is kept: /opt/kit/bin/kit gives /opt/kit/bin, where the grader and
  // score-report are looked for.
  return s.substr(0, s.rfind('/'));
}

}  // namespace

// Works in three stages: it reads and checks the options, grades each contestant in a child
// process of its own, then gathers the results in contestant order. Children hand their results
// back as files in numbered folders, because memory is not shared after fork.
int grade_command(int argc, char** argv) {
  std::string problem_name, tests_dir, name, contestants_dir, json_file, html_file, user;
  int jobs = 1;
  kit::Limits limits;
  std::vector<std::string> command;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      // Everything after the two dashes belongs to the contestant, even words that look like
      // options of the kit.
      command.assign(argv + i + 1, argv + argc);
      break;
    }
    if (a == "-h" || a == "--help") {
      std::fputs(grade_help, stdout);
      return 0;
    }
    std::string value;
    std::size_t eq = a.find('=');
    // Only long options are split at the equals sign: --time=2 gives the key --time and the value
    // 2, while -j=4 stays whole and is unknown.
    std::string key = a.rfind("--", 0) == 0 && eq != std::string::npos ? a.substr(0, eq) : a;
    auto take = [&]() -> std::string {
      if (eq != std::string::npos && key != a) return a.substr(eq + 1);
      if (i + 1 >= argc) usage_error(key + " needs a value");
      // The value is the next argument, and moving i here keeps the loop from reading it again as
      // an option. So take may be called only once for an option.
      return argv[++i];
    };
    double v = 0;
    if (key == "--problem") problem_name = take();
    else if (key == "--tests") tests_dir = take();
    else if (key == "--name") name = take();
    else if (key == "--contestants") contestants_dir = take();
    else if (key == "--json") json_file = take();
    else if (key == "--html") html_file = take();
    else if (key == "--user") user = take();
    else if (key == "-j" || key == "--jobs") {
      // The range is tested first, so the cast to int cannot overflow; the second test then
      // refuses fractions such as 2.5.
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
      // Fractions are cut to whole MiB, but never below 1: 0.5 becomes 1 and 2.9 becomes 2.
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
  const kit::Problem* problem = kit::find_problem(problem_name);
  if (!problem) usage_error("unknown problem " + problem_name + " (prodpow or titra)");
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
    // The contestant keeps the name it has in the folder, even where resolve follows a link to a
    // program with another name. The --name option has no effect here.
    for (const auto& n : names) contestants.push_back({n, {resolve(contestants_dir + "/" + n)}});
  } else {
    if (command.empty()) usage_error("no contestant program: give it after --");
    command[0] = resolve(command[0]);
    if (!executable_file(command[0])) usage_error("the contestant " + command[0] + " is not an executable file");
    contestants.push_back({name.empty() ? base_name(command[0]) : name, command});
  }

  if (geteuid() == 0) {
    if (user.empty()) user = "nobody";
    if (!lookup_user(user, o.identity.uid, o.identity.gid)) usage_error("no user " + user);
    // Only root can change to another user, so drop stays unset in the other branch. Asking for
    // UID 0 leaves nothing to change.
    o.identity.drop = o.identity.uid != 0;
  } else if (!user.empty()) {
    usage_error("--user needs the kit to run as root");
  }
  o.kit_bin = kit_bin_dir();
  // A missing tool is found here, before any contestant runs, and not at the end of the first
  // test.
  for (const char* tool : {problem->grader, "score-report"})
    if (!executable_file(o.kit_bin + "/" + tool)) usage_error(std::string("the kit's ") + tool + " is not beside kit");

  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kit-grade-XXXXXX";
  // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer with a
  // null at its end.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::fprintf(stderr, "kit grade: cannot make a scratch folder: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string work = buf.data();
  chmod(work.c_str(), 0711);  // the contestant may pass through to its own folder, and see nothing else

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  // The bar redraws one line with a carriage return, which works only on a terminal and with one
  // child at a time; otherwise each test prints a line of its own.
  o.progress_bar = isatty(2) && jobs == 1;
  const std::string started = kit::utc_now();
  std::size_t next = 0, running = 0;
  // Only a child that was really collected lowers the count; a wait cut short by a signal returns
  // -1 and leaves it as it was.
  auto wait_one = [&]() {
    int st = 0;
    pid_t pid = wait(&st);
    if (pid > 0) --running;
    return pid;
  };
  for (; next < contestants.size() && !interrupted; ++next) {
    while (running >= static_cast<std::size_t>(jobs)) wait_one();
    // The contestant's index names its folder, and the gathering loop below finds the results by
    // the same number, in whatever order the children finish.
    std::string dir = work + "/" + std::to_string(next);
    mkdir(dir.c_str(), 0711);
    pid_t pid = fork();
    if (pid == 0) {
      kit::Options mine = o;
      mine.work = dir;
      kit::Contestant c = contestants[next];
      if (o.identity.drop) {
        // A private copy that the contestant's user can run, and nobody can change meanwhile.
        std::string copy = dir + "/" + base_name(c.command[0]);
        // A child that stops here writes no result files, which the parent takes as a failure of
        // this contestant.
        if (!copy_program(c.command[0], copy)) _exit(1);
        c.command[0] = copy;
      }
      kit::Outcome r = kit::grade(c, mine);
      // Each stream is a temporary that closes at the end of its statement, so all four files are
      // complete before _exit, which runs no destructors.
      std::ofstream(dir + "/text", std::ios::binary) << r.text;
      std::ofstream(dir + "/json", std::ios::binary) << kit::to_json(r, *problem);
      std::ofstream(dir + "/total") << r.total << " " << (r.failed ? 1 : 0) << "\n";
      std::ofstream(dir + "/outcome", std::ios::binary) << kit::pack(r);
      // With exit instead, any output still buffered from the parent's stdout would be written a
      // second time by the child.
      _exit(interrupted ? 130 : 0);
    }
    // If fork fails, nothing is counted as running, and the contestant is reported as failed
    // because its folder has no results.
    if (pid > 0) ++running;
  }
  while (running > 0 && wait_one() > 0) {}

  int status = 0;
  std::vector<std::pair<int, std::string>> ranking;
  std::string json;
  std::vector<kit::Outcome> outcomes;
  for (std::size_t k = 0; k < contestants.size() && !interrupted; ++k) {
    std::string dir = work + "/" + std::to_string(k);
    std::ifstream text(dir + "/text", std::ios::binary), js(dir + "/json"), tot(dir + "/total");
    int total = 0, failed = 1;
    // A failed read can store 0 in the variable, which would pass for success, so the failure is
    // set again. A missing file thus means total 0 and failed.
    if (!(tot >> total >> failed)) failed = 1;
    if (contestants.size() > 1) std::printf("== %s\n", contestants[k].name.c_str());
    std::fflush(stdout);
    std::string t((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    std::fwrite(t.data(), 1, t.size(), stdout);
    std::string j((std::istreambuf_iterator<char>(js)), std::istreambuf_iterator<char>());
    json += (json.empty() ? "" : ",\n") + j;
    ranking.emplace_back(total, contestants[k].name);
    std::ifstream packed(dir + "/outcome", std::ios::binary);
    kit::Outcome oc;
    // Results that cannot be unpacked still give an entry with the name and the failure mark, so
    // the page lists every contestant, in order.
    if (!kit::unpack(std::string((std::istreambuf_iterator<char>(packed)), std::istreambuf_iterator<char>()), oc)) {
      oc.name = contestants[k].name;
      oc.failed = true;
    }
    outcomes.push_back(oc);
    if (failed) status = 1;
  }
  if (contestants.size() > 1 && !interrupted) {
    // A stable sort leaves equal totals in the order the contestants were listed. Places are plain
    // positions, so two contestants with 90 points come first and second.
    std::stable_sort(ranking.begin(), ranking.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("== ranking\n");
    for (std::size_t k = 0; k < ranking.size(); ++k)
      std::printf("%zu. %s %d\n", k + 1, ranking[k].second.c_str(), ranking[k].first);
  }
  if (!json_file.empty() && !interrupted) {
    std::ofstream out(json_file, std::ios::binary | std::ios::trunc);
    // A single contestant is written as a bare object, even when it came from --contestants;
    // several are wrapped in an array.
    out << (contestants.size() > 1 ? "{\"contestants\": [\n" + json + "]}\n" : json + "\n");
    if (!out) {
      std::fprintf(stderr, "kit grade: cannot write %s\n", json_file.c_str());
      status = 1;
    }
  }
  if (!html_file.empty() && !interrupted) {
    std::ofstream out(html_file, std::ios::binary | std::ios::trunc);
    out << kit::to_html(kit::results_of(outcomes, o, started));
    // Closing before the test lets an error in the last buffered bytes, such as a full disk,
    // change the exit status.
    out.close();
    if (!out) {
      std::fprintf(stderr, "kit grade: cannot write %s\n", html_file.c_str());
      status = 1;
    }
  }
  // This is reached after an interruption too, as the stages above are skipped and not returned
  // from.
  kit::remove_tree(work);
  // Results that did not reach standard output count as not reported, so the status becomes 1 even
  // when all the grading succeeded.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
  return interrupted ? 130 : status;
}


