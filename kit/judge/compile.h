// Contestants handed in as source: the languages the kit compiles, their commands (which an
// organiser may override), and one compilation under limits, whose outcome is a verdict of
// its own.
#pragma once

#include <string>
#include <vector>

#include "record/results.h"
#include "judge/run.h"

namespace kit {

// A command template is split into words at blanks and run without a shell; in each word
// {src} becomes the source's path, {exe} the program's and {dir} the build folder's. The
// compile command runs in the build folder, with the source's own name as {src}, its name
// without the extension as {exe}, and "." as {dir}.
struct Language {
  std::string name;                     // c, cpp, py, pas
  std::vector<std::string> extensions;  // ".c", ...
  std::string compile;                  // builds {exe} from {src}, or checks {src}
  std::string run;                      // the contestant's program, run in the test's folder
  // Host files the compiler reads besides the system folders, seen at the same place in the
  // sandbox, read-only (fpc's configuration); those missing here are left out.
  std::vector<std::string> binds;
};

// c, cpp, py and pas with their default commands.
std::vector<Language> default_languages();

// "LANG=COMMAND": replaces the compile (or, with `run`, the run) command of LANG. False, with
// `error` set, for an unknown language or an empty command.
bool override_command(std::vector<Language>& langs, const std::string& given, bool run, std::string& error);

// The language of a source file by its extension (".cpp", ".CC" alike); nullptr for none.
const Language* language_of(const std::vector<Language>& langs, const std::string& file);

// A command's program as found in the system folders only (/usr/local/bin, /usr/bin, /bin):
// never in a folder of the organiser's own PATH that the contestant's user cannot reach.
// Empty when it is in none of them.
std::string find_tool(const std::string& name);

// The limits of one compilation: the compiler may take far more than a contestant's run.
Limits compile_limits();

// A contestant's program is kept in the folder "prog" of its work folder, whichever way it
// came, and a sandboxed run sees that folder, read-only, at program_view. Nothing else names
// either place.
inline constexpr const char* program_view = "/prog";
std::string program_folder(const std::string& work);

// A contestant handed in as a program: a private copy in the program folder of `work`, which
// the run slot's user can run and nobody can change meanwhile. The copy's path; empty when it
// cannot be made.
std::string keep_copy(const std::string& program, const std::string& work);

struct Compiled {
  CompileRecord record;
  std::vector<std::string> command;  // the contestant's program, when the compilation succeeded
  bool kit_failed = false;           // the kit could not do its own part (copy, folders)
};

// Compiles `source` in a build folder under `work`, as `id`, under `limits`: in the sandbox when
// `id.isolate`, where the compiler sees the system folders, the build folder (its working
// folder, the only one it may write) and the language's binds, and nothing else. On success
// the program (or, for an interpreted language, the checked source) is put into the program
// folder and made the kit's, so that only the kit can change it, and the build folder is
// removed: nothing a contestant's run can reach survives from the compilation. At most
// `lines` lines of the compiler's messages are kept, as printable text.
Compiled compile(const std::string& source, const Language& lang, const std::string& work, const Limits& limits,
                 const Identity& id, std::size_t lines = 20);

}  // namespace kit
