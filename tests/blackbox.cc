/*
 * Reads case files, runs the program each case names in a fresh temporary folder, and compares
 * what it did with what the case declares. Text goes through the tokenizer into cases, and the
 * loader turns a file that fails to parse into a case without a program, which the runner then
 * reports as a failure. The runner builds the folder, starts the program, waits for it, and
 * gathers every difference as text instead of stopping at the first. A simpler route runs any
 * command and hands back its exit code and both outputs.
 */
#include "blackbox.h"

#include "kitio.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace blackbox {

// A missing file and an empty one both give an empty string; only `ok` tells them apart. It is set
// from the opening of the file, before anything is read.
std::string read_file(const std::string& path, bool* ok) {
  std::ifstream f(path, std::ios::binary);
  if (ok) *ok = static_cast<bool>(f);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Creates each parent in turn and then the folder itself: "/a/b" makes "/a" and then "/a/b". The
// search starts at 1 so that a leading slash is not taken as the end of a parent with no name.
// Folders that already exist make mkdir fail, which is ignored.
void make_dirs(const std::string& path) {
  for (std::size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at) mkdir(path.substr(0, at).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

// Makes bytes readable in failure messages. A newline is shown as \n and also breaks the line, so
// long texts can be compared line by line. A backslash is doubled, so that a backslash and an n in
// the data cannot pass for a newline. The loop variable is unsigned so that bytes from 0x80 up
// print as two hex digits.
std::string visible(const std::string& bytes) {
  std::string v;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == '\r') v += "\\r";
    else if (c == '\n') v += "\\n\n";
    else if (c == '\t') v += "\\t";
    else if (c == '\\') v += "\\\\";
    else if (c < 0x20 || c >= 0x7f) { std::snprintf(hex, sizeof hex, "\\x%02x", c); v += hex; }
    else v += static_cast<char>(c);
  }
  return v;
}

// ---- Parsing ------------------------------------------------------------------------

namespace {

// The quoted mark survives so that a directive can tell a bare keyword from the same word given as
// text.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a logical line into bare words and quoted strings. A bare word runs to the next white
// space, while a quoted string ends at its closing quote, so a new token may follow it directly.
// An empty quoted string still makes a token. On a syntax error it returns false with `error` set,
// and `out` keeps the tokens found before it.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      for (++i;; ++i) {
        if (i >= line.size()) { error = "unterminated string"; return false; }
        char c = line[i];
        if (c == '"') { ++i; break; }
        if (c != '\\') { t.text += c; continue; }
        if (++i >= line.size()) { error = "backslash at end of line"; return false; }
        switch (line[i]) {
          case 'r': t.text += '\r'; break;
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case 'v': t.text += '\v'; break;
          case 'f': t.text += '\f'; break;
          case '0': t.text += '\0'; break;
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case 'x':
            // Both hex digits, at i + 1 and i + 2, must lie inside the line. Afterwards i rests on
            // the second digit, and the loop's own step moves past it.
            if (i + 2 >= line.size()) { error = "short \\x escape"; return false; }
            t.text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
          default: error = std::string("unknown escape \\") + line[i]; return false;
        }
      }
      // A star right after the closing quote repeats the string: "ab"*3 becomes ababab, and *0
      // gives an empty text.
      if (i < line.size() && line[i] == '*') {
        std::size_t j = ++i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        if (i == j) { error = "repeat count missing after *"; return false; }
        long n = std::stol(line.substr(j, i - j));
        std::string one = t.text;
        t.text.clear();
        for (long k = 0; k < n; ++k) t.text += one;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) t.text += line[i++];
    }
    out.push_back(t);
  }
  return true;
}

// Joins the pieces with nothing between them, so long contents can be written as several strings.
// Starting past the last token gives an empty string, which is how a `file` directive with only a
// name describes an empty file.
std::string joined(const std::vector<Token>& t, std::size_t from) {
  std::string s;
  for (std::size_t i = from; i < t.size(); ++i) s += t[i].text;
  return s;
}

}  // namespace

// Stops at the first error and returns with `error` set, so the caller must look at `error`, since
// a file without cases also gives an empty list. The fixtures folder is found beside the folder
// that holds the case file.
std::vector<Case> parse(const std::string& path, std::string& error) {
  std::vector<Case> cases;
  std::ifstream f(path);
  if (!f) { error = path + ": cannot open"; return cases; }
  std::string fixtures = path.substr(0, path.rfind('/')) + "/../fixtures/";

  // Logical lines: a line that begins with white space continues the one before.
  std::vector<std::pair<int, std::string>> lines;
  std::string raw;
  for (int no = 1; std::getline(f, raw); ++no) {
    std::size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] == '#') continue;
    // Indentation is replaced by a single space when lines are joined, and the joined line keeps
    // the number of its first part for error messages. Comment and blank lines were passed over
    // above, so they may stand between the parts.
    if (first > 0 && !lines.empty()) lines.back().second += " " + raw.substr(first);
    else lines.emplace_back(no, raw);
  }

  for (auto& [no, line] : lines) {
    std::string where = path.substr(path.rfind('/') + 1) + ":" + std::to_string(no);
    std::vector<Token> t;
    std::string terr;
    if (!tokenize(line, t, terr)) { error = where + ": " + terr; return {}; }
    const std::string& d = t[0].text;
    // The count includes the directive itself: need(2) asks for one argument.
    auto need = [&](std::size_t n) {
      if (t.size() < n) error = where + ": " + d + " needs " + std::to_string(n - 1) + " arguments";
      return t.size() >= n;
    };
    if (d == "case") {
      if (!need(2)) return {};
      cases.emplace_back();
      cases.back().name = t[1].text;
      cases.back().source = where;
      continue;
    }
    if (cases.empty()) { error = where + ": directive before the first case"; return {}; }
    Case& c = cases.back();
    if (d == "run") {
      if (!need(2)) return {};
      c.program = t[1].text;
      for (std::size_t i = 2; i < t.size(); ++i) c.args.push_back(t[i].text);
    } else if (d == "file" || d == "expect") {
      if (!need(2)) return {};
      (d == "file" ? c.files : c.expect).push_back({t[1].text, joined(t, 2)});
    } else if (d == "fixture") {
      if (!need(3)) return {};
      bool ok = false;
      std::string bytes = read_file(fixtures + t[2].text, &ok);
      if (!ok) { error = where + ": no fixture " + t[2].text; return {}; }
      // The fixture's bytes are copied into the case here, so from now on it is an input file like
      // those given by `file`, including the check that the program left it unchanged.
      c.files.push_back({t[1].text, bytes});
    } else if (d == "mkdir") {
      if (!need(2)) return {};
      c.dirs.push_back(t[1].text);
    } else if (d == "symlink") {
      if (!need(3)) return {};
      c.symlinks.emplace_back(t[1].text, t[2].text);
    } else if (d == "fifo") {
      if (!need(2)) return {};
      c.fifos.push_back(t[1].text);
    } else if (d == "chmod") {
      if (!need(3)) return {};
      // The mode is read as octal, as chmod writes it: 444 means read-only for everyone.
      c.modes.emplace_back(t[1].text, std::stoi(t[2].text, nullptr, 8));
    } else if (d == "immutable") {
      if (!need(2)) return {};
      c.immutable.push_back(t[1].text);
    } else if (d == "absent") {
      if (!need(2)) return {};
      c.absent.push_back(t[1].text);
    } else if (d == "nocaps") {
      c.nocaps = true;
    } else if (d == "console-full") {
      c.console_full = true;
    } else if (d == "interrupt") {
      if (!need(2)) return {};
      c.interrupt_ms = std::stoi(t[1].text);
    } else if (d == "stdout") {
      c.out = joined(t, 1);
    } else if (d == "stderr") {
      // Only the bare word `any` accepts whatever message comes; a quoted "any" expects exactly
      // those three letters.
      if (t.size() == 2 && !t[1].quoted && t[1].text == "any") c.err_any = true;
      else c.err = joined(t, 1);
    } else if (d == "exit") {
      if (!need(2)) return {};
      c.exit_code = std::stoi(t[1].text);
    } else {
      error = where + ": unknown directive " + d;
      return {};
    }
  }
  // An empty program name is what marks a case file that could not be read, so a real case must
  // never leave here without one.
  for (const Case& c : cases)
    if (c.program.empty()) { error = c.source + ": case " + c.name + " runs no program"; return {}; }
  return cases;
}

std::vector<Case> load_all(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // The length test asks for at least one character before the suffix, and also keeps the
      // subtraction from wrapping on short names.
      if (n.size() > 6 && n.compare(n.size() - 6, 6, ".cases") == 0) names.push_back(n);
    }
    closedir(d);
  }
  // readdir promises no order; sorting keeps the cases in the same order on every run.
  std::sort(names.begin(), names.end());
  std::vector<Case> all;
  for (const std::string& n : names) {
    std::string error;
    std::vector<Case> got = parse(dir + "/" + n, error);
    if (!error.empty()) {
      // A broken case file must fail loudly, not shrink the suite.
      Case broken;
      broken.name = "unreadable_" + n;
      broken.source = error;
      all.push_back(broken);
      continue;
    }
    all.insert(all.end(), got.begin(), got.end());
  }
  return all;
}

// ---- Running ------------------------------------------------------------------------

namespace {

// Called for each entry of the tree. A result other than 0 would end the walk there.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// The command runs in a fresh empty folder, not in the caller's, so file arguments must be
// absolute paths.
int run_tool(const std::vector<std::string>& argv) { return blackbox::run_command(argv, ".").code; }

// A full path is needed because the case runner starts programs with execv, which does not search
// PATH.
const char* setpriv_path() { return "/usr/bin/setpriv"; }

std::string shown_command(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& a : argv) command += (command.empty() ? "" : " ") + ("'" + visible(a) + "'");
  return command;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kit-case-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a buffer it may change. If it fails,
  // the path stays empty and the destructor removes nothing.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path = buf.data();
}

TempDir::~TempDir() {
  // Depth first, because a folder can be removed only once it is empty. Links are not followed, so
  // what they point to outside the tree stays.
  if (!path.empty()) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Starts the command and returns without waiting; the pid must go to wait_command, which collects
// the exit code. The program gets an empty standard input, and PATH is searched for its name.
pid_t start_command(const std::vector<std::string>& argv, const std::string& dir, const std::string& out_path,
                    const std::string& err_path) {
  pid_t pid = fork();
  if (pid == 0) {
    // The folder is entered before the output files are opened, so relative output paths would be
    // taken from there. Exit code 126 means the folder could not be entered and 127 that the
    // program could not be started. _exit leaves without flushing the stdio buffers copied from
    // the parent.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
  }
  return pid;
}

// The exit code, or -1 if a signal ended the process.
int wait_command(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The captured outputs lie outside the program's working folder and are read into strings before
// the temporary folder goes away on return.
Ran run_command(const std::vector<std::string>& argv, const std::string& dir) {
  TempDir cap;
  std::string o = cap.path + "/out", e = cap.path + "/err";
  // Without a folder of its own, the program runs in a fresh empty one: what it leaves in its
  // working folder (kit's results store) is never another run's.
  const std::string here = cap.path + "/here";
  if (dir == ".") mkdir(here.c_str(), 0755);
  Ran r;
  r.code = wait_command(start_command(argv, dir == "." ? here : dir, o, e));
  r.command = shown_command(argv);
  r.out = read_file(o);
  r.err = read_file(e);
  return r;
}

Ran run_with_input(const std::string& dir, const std::string& input, std::vector<std::string> argv) {
  // Standard input is otherwise /dev/null, so a shell opens the input file. The script sees "sh"
  // as $0 and the file as $1; after the shift, "$@" is the original command. exec puts the program
  // in the shell's place, so the exit code is its own. The input path is resolved in the folder
  // where the command runs.
  argv.insert(argv.begin(), {"/bin/sh", "-c", "f=$1; shift; exec \"$@\" < \"$f\"", "sh", input});
  return run_command(argv, dir);
}

std::ostream& operator<<(std::ostream& os, const Ran& r) {
  return os << "\ncommand: " << r.command << "\nexit code: " << r.code << "\n--- stdout:\n" << visible(r.out)
            << "\n--- stderr:\n" << visible(r.err) << "\n";
}

// Finds out once whether a process without capabilities is really stopped by a read-only file, and
// remembers the answer. The probe tries to append to such a file: the answer is yes only if the
// shell ran, reported failure, and left the file as "x".
bool permissions_are_real() {
  static int real = -1;
  if (real >= 0) return real == 1;
  // Set before the tests below, so that an early return is remembered as a no.
  real = 0;
  if (access(setpriv_path(), X_OK) != 0) return false;
  TempDir t;
  std::string f = t.path + "/probe";
  write_file(f, "x");
  chmod(f.c_str(), 0444);
  int rc = run_tool({setpriv_path(), "--inh-caps=-all", "--bounding-set=-all", "--",
                     "/bin/sh", "-c", "echo y >> '" + f + "'"});
  real = rc > 0 && rc != 127 && read_file(f) == "x" ? 1 : 0;
  return real == 1;
}

Result run(const Case& c, const std::string& bin_dir) {
  Result r;
  if (c.program.empty()) {
    r.failures.push_back("case file could not be read: " + c.source);
    return r;
  }
  if (c.nocaps && !permissions_are_real()) {
    r.skipped = true;
    r.skip_reason = "permission bits cannot be made real here (no setpriv, or dropping capabilities does not stop root)";
    return r;
  }
  // Two folders, so that the captured outputs do not turn up as unexpected files of the program.
  TempDir work, capture;
  const std::string& w = work.path;
  // Folders come first so that files can be placed in them, and modes come after the files,
  // because a read-only file could no longer be filled by an ordinary user. The immutable mark
  // comes last, since nothing about the file can be changed after it.
  for (const auto& d : c.dirs) mkdir((w + "/" + d).c_str(), 0755);
  for (const auto& f : c.files) write_file(w + "/" + f.name, f.bytes);
  for (const auto& [name, target] : c.symlinks) {
    if (symlink(target.c_str(), (w + "/" + name).c_str()) != 0) r.failures.push_back("symlink " + name + " failed");
  }
  for (const auto& f : c.fifos) mkfifo((w + "/" + f).c_str(), 0644);
  for (const auto& [name, mode] : c.modes) chmod((w + "/" + name).c_str(), static_cast<mode_t>(mode));
  std::vector<std::string> made_immutable;
  for (const auto& f : c.immutable) {
    if (run_tool({"chattr", "+i", w + "/" + f}) != 0) {
      // The marks already set must be taken off, or the temporary folder could not be deleted.
      for (const auto& m : made_immutable) run_tool({"chattr", "-i", m});
      r.skipped = true;
      r.skip_reason = "chattr +i does not work here";
      return r;
    }
    made_immutable.push_back(w + "/" + f);
  }
  if (!r.failures.empty()) return r;

  std::string program = bin_dir + "/" + c.program;
  std::vector<std::string> argv;
  // Without capabilities even root is held to the permission bits. The "--" ends setpriv's own
  // options, so the program's arguments are not read as such.
  if (c.nocaps) argv = {setpriv_path(), "--inh-caps=-all", "--bounding-set=-all", "--"};
  argv.push_back(program);
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::string command = shown_command(argv);

  std::string out_path = capture.path + "/stdout", err_path = capture.path + "/stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(w.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    // Every write to /dev/full fails as if the disk were full.
    int out = open(c.console_full ? "/dev/full" : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // An ignored SIGINT would stay ignored across execv, and the interrupt sent below would then
    // do nothing.
    signal(SIGINT, SIG_DFL);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  auto start = std::chrono::steady_clock::now();
  bool interrupted = false, hung = false;
  int st = 0;
  // Polls about every millisecond instead of blocking, so that the same loop can send the
  // interrupt and enforce the time limit. A negative interrupt time means none is sent. After
  // SIGKILL the loop goes on until waitpid has collected the process.
  for (;;) {
    pid_t got = waitpid(pid, &st, WNOHANG);
    if (got == pid) break;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (c.interrupt_ms >= 0 && !interrupted && ms >= c.interrupt_ms) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    if (ms > 60000) {
      kill(pid, SIGKILL);
      hung = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Done before any comparison, and in time for the temporary folder to be deleted on return.
  for (const auto& m : made_immutable) run_tool({"chattr", "-i", m});

  auto fail = [&](const std::string& what) { r.failures.push_back(what); };
  if (hung) fail("the program did not end within 60 s");
  // An exit code exists only if the process ended by itself, so a death by signal is tested first
  // and always counts as a failure.
  if (WIFSIGNALED(st)) fail("the program was killed by signal " + std::to_string(WTERMSIG(st)));
  else if (WEXITSTATUS(st) != c.exit_code)
    fail("exit code " + std::to_string(WEXITSTATUS(st)) + ", expected " + std::to_string(c.exit_code));
  // With a full console the output went to /dev/full, so there is no captured file to compare.
  if (!c.console_full) {
    std::string out = read_file(out_path);
    if (out != c.out) fail("standard output differs\n--- expected:\n" + visible(c.out) + "\n--- actual:\n" + visible(out));
  }
  std::string err = read_file(err_path);
  if (c.err_any ? err.empty() : err != c.err)
    fail("standard error differs\n--- expected:\n" + (c.err_any ? std::string("(any message)") : visible(c.err)) +
         "\n--- actual:\n" + visible(err));
  // A message on standard error is one line.
  if (c.err_any && std::count(err.begin(), err.end(), '\n') != 1) fail("standard error is not one line: " + visible(err));

  // The names allowed to be in the folder at the end. Expected files are entered first, so a file
  // that is both an input and an expected result is compared with its expected contents and not
  // with what it held before.
  std::set<std::string> known;
  for (const auto& f : c.expect) {
    known.insert(f.name);
    bool ok = false;
    std::string got = read_file(w + "/" + f.name, &ok);
    if (!ok) fail("file " + f.name + " is missing");
    else if (got != f.bytes)
      fail("file " + f.name + " differs\n--- expected:\n" + visible(f.bytes) + "\n--- actual:\n" + visible(got));
  }
  for (const auto& f : c.files) {
    if (known.count(f.name)) continue;
    known.insert(f.name);
    bool ok = false;
    std::string got = read_file(w + "/" + f.name, &ok);
    if (!ok) fail("input file " + f.name + " is gone");
    else if (got != f.bytes)
      fail("input file " + f.name + " was changed\n--- before:\n" + visible(f.bytes) + "\n--- after:\n" + visible(got));
  }
  for (const auto& d : c.dirs) known.insert(d);
  for (const auto& s : c.symlinks) known.insert(s.first);
  for (const auto& f : c.fifos) known.insert(f);
  for (const auto& a : c.absent) {
    struct stat sb;
    // lstat looks at the name itself, so a link that points nowhere still counts as existing.
    if (lstat((w + "/" + a).c_str(), &sb) == 0) fail("file " + a + " exists but must not");
  }
  std::vector<std::string> names = kitio::entries(w);
  for (const auto& n : names)
    if (!known.count(n)) fail("unexpected file " + n + ": " + visible(read_file(w + "/" + n)));

  if (!r.failures.empty()) {
    std::string ls;
    for (const auto& n : names) ls += " " + n;
    // The heading goes in front of the failures already gathered, and only when there are some, so
    // a passing case returns an empty list.
    r.failures.insert(r.failures.begin(), "case " + c.name + " (" + c.source + ")\ncommand: " + command +
                                               "\ndirectory after the run:" + ls);
  }
  return r;
}

}  // namespace blackbox
