#include "judge/compile.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/path.h"
#include "base/fd.h"
#include "judge/grade.h"
#include "sandbox/sandbox.h"
#include "base/stage.h"
#include "kitio.h"

namespace kit {

namespace {

// The compiler's messages go to this file of the build folder.
const char* const log_name = "compile.log";

// Each placeholder is put in once, left to right, so that a value is never read again as one.
std::string expanded(const std::string& w, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  for (std::size_t at = 0; at < w.size();) {
    bool put = false;
    for (const auto& [key, value] : values)
      if (w.compare(at, key.size(), key) == 0) {
        out += value;
        at += key.size();
        put = true;
        break;
      }
    if (!put) out += w[at++];
  }
  return out;
}

// The template's words with the paths put in. The paths are the kit's own, never a
// contestant's text, and no shell ever sees them.
std::vector<std::string> expand(const Language& lang, const std::string& tmpl, const std::string& src,
                                const std::string& exe, const std::string& dir) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"{src}", src}, {"{exe}", exe}, {"{dir}", dir}, {"{name}", stem_of(name_of(src))}, {"{std}", lang.standard}};
  std::vector<std::string> argv;
  for (const std::string& w : template_words(tmpl)) argv.push_back(expanded(w, values));
  if (!argv.empty() && argv[0].find('/') == std::string::npos) {
    std::string found = find_tool(argv[0]);
    if (!found.empty()) argv[0] = found;
  }
  return argv;
}

std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const std::string& a : argv) s += (s.empty() ? "" : " ") + a;
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A copy of a regular file (never through a link), made exclusively with exactly `mode`,
// whatever the umask takes away: the contestants' user must be able to read it.
bool copy_plain(const std::string& from, const std::string& to, mode_t mode) {
  Fd in(stage::open_dir(folder_of(from))), out(stage::open_dir(folder_of(to)));
  return in && out && stage::copy_file_at(in.get(), name_of(from), out.get(), name_of(to), mode) &&
         fchmodat(out.get(), name_of(to).c_str(), mode, 0) == 0;
}

// The program is moved out of the build folder, never copied: a copy is written by the kit
// itself, and a run that another thread starts meanwhile inherits the open file, so that the
// exec of the program fails as busy. Then it is made the kit's, so no run can change it.
bool keep_program(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  return lchown(to.c_str(), geteuid(), getegid()) == 0 && chmod(to.c_str(), 0755) == 0;
}

std::string read_some(const std::string& path, std::size_t most) {
  std::string s;
  Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return s;
  char buf[8192];
  for (ssize_t n; s.size() < most && (n = read(fd.get(), buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// The first `most` lines, each as printable text, and how many more there were.
std::string first_lines(const std::string& text, std::size_t most) {
  std::string out;
  std::size_t count = 0, at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (count < most) out += printable(line) + "\n";
    ++count;
    at = end + 1;
  }
  if (count > most) out += "(" + std::to_string(count - most) + " more lines)\n";
  return out;
}

std::string extension_of(const std::string& file) {
  std::size_t slash = file.rfind('/'), dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return file.substr(dot);
}

std::string quoted(const std::string& w) {
  std::string q = "'";
  for (char ch : w) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// The contestant's program as grade runs it: in the sandbox its folder is seen elsewhere, so a
// compiled program is that folder's own file, and anything else (an interpreter with the
// source, a JVM with its classes) is started by a small script of the kit's in the folder,
// which names the paths as the run sees them.
std::vector<std::string> run_command(const Language& lang, const std::string& prog, const std::string& base,
                                     bool isolate, bool& ok) {
  const std::string seen = isolate ? program_view : prog;
  std::vector<std::string> argv = expand(lang, lang.run, seen + "/" + base, seen + "/" + stem_of(base), seen);
  if (template_words(lang.run) == std::vector<std::string>{"{exe}"}) return {prog + "/" + stem_of(base)};
  std::string script = "#!/bin/sh\nexec";
  for (const std::string& w : argv) script += " " + quoted(w);
  // A package's validator is such a program too, and takes its arguments through the starter.
  script += " \"$@\"\n";
  const std::string starter = prog + "/run";
  Fd fd(open(starter.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755));
  ok = fd && write(fd.get(), script.data(), script.size()) == static_cast<ssize_t>(script.size());
  ok = fd.close() && ok && chmod(starter.c_str(), 0755) == 0;
  return {starter};
}

// The files of the build folder that the language keeps ("*.class"), in byte order.
std::vector<std::string> kept_files(const Language& lang, const std::string& build) {
  std::vector<std::string> found;
  for (const std::string& e : kitio::entries(build))
    for (const std::string& pattern : lang.keep)
      if (e != log_name && fnmatch(pattern.c_str(), e.c_str(), FNM_PERIOD) == 0) {
        found.push_back(e);
        break;
      }
  return found;
}

// The file the compilation must leave in the build folder (the program, "Main.class"); empty
// for none (an interpreter's check of the source).
std::string program_file(const Language& lang, const std::string& base) {
  if (!lang.program.empty()) return expand(lang, lang.program, base, stem_of(base), ".")[0];
  return lang.run.find("{exe}") != std::string::npos ? stem_of(base) : "";
}

// The compiler left what the run needs: the program, and the files the language keeps.
bool left_a_program(const Language& lang, const std::string& build, const std::string& base) {
  if (!lang.keep.empty() && kept_files(lang, build).empty()) return false;
  struct stat st;
  const std::string file = program_file(lang, base);
  return file.empty() || (lstat((build + "/" + file).c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

// The kit could not do its own part: the contestant gets no program, and the reason is told.
void kit_failure(Compiled& c, const std::string& why) {
  c.kit_failed = true;
  c.record.ok = false;
  c.record.output += why;
}

// The build folder, made afresh, with a copy of the source that the compiler's user may read
// in a folder that it may write.
bool prepare_build(const std::string& source, const std::string& build, const std::string& src, const Identity& id) {
  bool ready = mkdir(build.c_str(), 0700) == 0 && copy_plain(source, src, 0644);
  if (ready && id.drop) ready = chown(build.c_str(), id.uid, id.gid) == 0;
  return ready;
}

// The compiler run on the build folder, its first `lines` lines of messages into `messages`.
RunResult run_compiler(const Language& lang, const std::vector<std::string>& argv, const std::string& build,
                       const Limits& limits, const Identity& id, std::size_t lines, std::string& messages) {
  // The messages are caught by a shell that only redirects: the command's words reach the
  // compiler as its arguments, never as shell text. The C locale keeps them plain ASCII.
  std::vector<std::string> shell = {"/bin/sh", "-c", std::string("LC_ALL=C exec \"$@\" >") + log_name + " 2>&1", "sh"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  sandbox::Request request = request_for(shell, build, limits, id, log_name);
  for (const std::string& b : lang.binds)
    if (access(b.c_str(), R_OK) == 0) request.binds.push_back({b, b, false});
  RunResult r = sandbox::run(request);
  messages = first_lines(read_some(build + "/" + log_name, 1 << 20), lines);
  return r;
}

// What runs is a copy that only the kit can change, so that no test's run can leave anything
// behind for the next one in its own program.
bool keep_built(const Language& lang, const std::string& build, const std::string& prog, const std::string& base) {
  bool kept = mkdir(prog.c_str(), 0711) == 0;
  for (const std::string& f : kept_files(lang, build)) kept = kept && keep_program(build + "/" + f, prog + "/" + f);
  if (kept && lang.keep.empty() && lang.run.find("{exe}") != std::string::npos)
    kept = keep_program(build + "/" + stem_of(base), prog + "/" + stem_of(base));
  if (kept && lang.run.find("{src}") != std::string::npos) kept = copy_plain(build + "/" + base, prog + "/" + base, 0644);
  return kept;
}

}  // namespace

std::string find_tool(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

Limits compile_limits() {
  Limits l;
  l.cpu_s = 30;
  l.wall_s = 60;
  l.memory_mib = 2048;
  l.output_mib = 64;
  l.processes = 64;
  return l;
}

Limits compile_limits_of(const Language& lang, const Limits& limits) {
  Limits l = limits;
  l.memory_mib = l.memory_mib > 0 ? std::max(l.memory_mib, lang.compile_memory_mib) : 0;
  l.processes = std::max(l.processes, lang.compile_processes);
  return l;
}

std::string program_folder(const std::string& work) { return work + "/prog"; }

std::string keep_copy(const std::string& program, const std::string& work) {
  const std::string dir = program_folder(work), name = name_of(program);
  if (mkdir(dir.c_str(), 0755) != 0) return "";
  Fd to(stage::open_dir(dir)), in(open(program.c_str(), O_RDONLY | O_CLOEXEC));
  return to && in && stage::copy_fd_at(in.get(), to.get(), name, 0755) ? dir + "/" + name : "";
}

namespace {

// The compilation's end: the compiler's messages, and the program kept where it succeeded.
void finish(Compiled& c, const Language& lang, const RunResult& r, const std::string& messages,
            const std::string& work, const std::string& base, bool isolate) {
  const std::string build = work + "/build", prog = program_folder(work);
  c.record.ok = r.ended == Ended::exited && r.code == 0 && left_a_program(lang, build, base);
  // A compiler that could not even start, or a sandbox that failed it, is the kit's failure,
  // though the contestant gets no program all the same.
  if (r.ended == Ended::not_started || r.ended == Ended::sandbox_error) c.kit_failed = true;
  if (!c.record.ok) {
    const std::string file = program_file(lang, base);
    const std::string none = lang.program.empty() || file.empty() ? "it wrote no program" : "it wrote no " + file;
    std::string how = r.ended == Ended::exited ? (r.code == 0 ? none : "exit " + std::to_string(r.code)) : describe(r);
    c.record.output = messages + "(the compiler ended: " + how + ")\n";
    stage::remove_tree(build);
    return;
  }
  c.record.output = messages;

  bool kept = keep_built(lang, build, prog, base);
  stage::remove_tree(build);
  if (!kept) {
    kit_failure(c, "the kit could not keep the compiled program\n");
    return;
  }
  c.command = run_command(lang, prog, base, isolate, kept);
  for (const std::string& b : lang.binds)
    if (access(b.c_str(), R_OK) == 0) c.binds.push_back(b);
  if (!kept) kit_failure(c, "the kit could not write the program's starter\n");
}

}  // namespace

Compiled compile(const std::string& source, const Language& lang, const std::string& work, const Limits& limits,
                 const Identity& id, std::size_t lines) {
  Compiled c;
  c.record.attempted = true;
  c.record.language = lang.name;
  const std::string build = work + "/build", prog = program_folder(work);
  // The extension in lower case: compilers pick the language by it, and gcc takes
  // "TASK.CC" for a linker script. A language may want its source under a name of its own.
  const std::string base = lang.source_name.empty() ? stem_of(source) + lower(extension_of(source)) : lang.source_name;

  stage::remove_tree(build);
  stage::remove_tree(prog);
  // The compiler sees a copy of the source in a folder of its own, which its user may write.
  bool ready = prepare_build(source, build, build + "/" + base, id);
  // The compiler runs in the build folder with names relative to it, so that its messages
  // name the contestant's file as handed in, not a scratch path.
  std::vector<std::string> argv = expand(lang, lang.compile, base, stem_of(base), ".");
  c.record.command = joined(argv);
  if (!ready) {
    kit_failure(c, "the kit could not prepare the build folder: " + std::string(std::strerror(errno)) + "\n");
    return c;
  }
  std::string messages;
  RunResult r = run_compiler(lang, argv, build, compile_limits_of(lang, limits), id, lines, messages);
  finish(c, lang, r, messages, work, base, id.isolate);
  return c;
}

}  // namespace kit
