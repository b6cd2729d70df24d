/*
 * Turns a judge program's source into a command, and later runs that command in the sandbox.
 * build_program settles on one source file, picks the language from its name, compiles it into
 * `work` and fills a JudgeProgram. run_program needs that struct filled, because it takes the
 * folder to bind from command[0]. A failed build comes back as false with a text, while the end of
 * a run is left in JudgeRun for the caller to interpret.
 */
#include "judge/package_programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/path.h"
#include "base/stage.h"
#include "judge/compile.h"
#include "judge/languages.h"
#include "kitio.h"

namespace kit {

namespace {

// The one source of a program folder that a language of the kit's reads.
bool source_of(const std::string& folder, const std::vector<Language>& langs, std::string& source, std::string& error) {
  std::vector<std::string> found;
  for (const std::string& e : kitio::entries(folder))
    if (language_of(langs, e)) found.push_back(e);
  if (found.size() != 1)
    return error = folder + ": the kit builds a program of one source file, and this folder holds " +
                   std::to_string(found.size()),
           false;
  source = folder + "/" + found[0];
  return true;
}

}  // namespace

bool build_program(const problems::ProblemPackage& p, const problems::PackageProgram& prog, const std::string& work,
                   const Identity& id, JudgeProgram& out, std::string& error) {
  const std::vector<Language> langs = default_languages();
  std::string source = p.dir + "/" + prog.path;
  // `source` goes in as the folder and comes back as the file: source_of must finish reading the
  // folder before it assigns the result.
  if (prog.folder && !source_of(source, langs, source, error)) return false;
  const Language* lang = language_of(langs, source);
  if (!lang) return error = prog.path + ": no language of the kit's has this extension", false;
  if (mkdir(work.c_str(), 0711) != 0 && errno != EEXIST) return error = work + ": " + std::strerror(errno), false;
  Compiled c = compile(source, *lang, work, compile_limits(), id);
  if (c.kit_failed || !c.record.ok)
    return error = prog.path + " could not be built (" + c.record.command + "):\n" + c.record.output, false;
  out.path = prog.path;
  out.command = c.command;
  out.binds = c.binds;
  return true;
}

Limits validator_limits(const problems::ProblemPackage& p) {
  Limits l;
  l.cpu_s = p.limits.validation_time_s.value_or(60);
  // Leaves room for waiting: the default 60 s of CPU gives 121 s of wall time.
  l.wall_s = 2 * l.cpu_s + 1;
  l.memory_mib = p.limits.validation_memory_mib.value_or(1024);
  l.output_mib = 8;
  return l;
}

JudgeRun run_program(const JudgeProgram& prog, const std::vector<std::string>& args, const std::string& box,
                     int stdin_fd, const Limits& limits, const Identity& id, const std::string& scratch) {
  JudgeRun r;
  std::vector<std::string> argv = prog.command;
  argv.insert(argv.end(), args.begin(), args.end());
  sandbox::Request q = request_for(argv, box, limits, id, "");
  if (q.isolate) {
    // Under isolation the host path of the program is replaced by its place in the view, so
    // argv[0] must change along with the bind.
    q.binds.push_back({folder_of(prog.command[0]), program_view, false});
    q.argv[0] = program_view + ("/" + name_of(prog.command[0]));
    for (const std::string& b : prog.binds) q.binds.push_back({b, b, false});
  }
  const std::string said = scratch + "/said";
  Fd out(open(said.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  q.stdin_fd = stdin_fd;
  q.stdout_fd = q.stderr_fd = out ? out.get() : -1;
  r.run = sandbox::run(q);
  // The run's writes moved the offset this descriptor shares, so reading starts with a rewind; if
  // the file could not be opened, `said` stays empty.
  if (out && lseek(out.get(), 0, SEEK_SET) == 0) kitio::read_rest(out.get(), r.said, 4096);
  if (r.said.size() > 4096) r.said.resize(4096);
  return r;
}

}  // namespace kit
