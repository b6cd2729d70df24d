// Contestants handed in as source: one compilation under limits, whose outcome is a verdict
// of its own, and the program it leaves.
#pragma once

#include <string>
#include <vector>

#include "judge/languages.h"
#include "judge/run.h"
#include "record/results.h"

namespace kit {

// A command's program as found in the system folders only (/usr/local/bin, /usr/bin, /bin):
// never in a folder of the organiser's own PATH that the contestant's user cannot reach.
// Empty when it is in none of them.
std::string find_tool(const std::string& name);

// The limits of one compilation: the compiler may take far more than a contestant's run.
Limits compile_limits();

// The limits of one compilation in `lang`: `limits`, with the memory and processes raised to
// what the language's compiler needs where it needs more.
Limits compile_limits_of(const Language& lang, const Limits& limits);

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
  std::vector<std::string> binds;    // the language's host files the program's runs see
  bool kit_failed = false;           // the kit could not do its own part (copy, folders)
};

// Compiles `source` in a build folder under `work`, as `id`, under compile_limits_of(lang,
// limits): in the sandbox when
// `id.isolate`, where the compiler sees the system folders, the build folder (its working
// folder, the only one it may write) and the language's binds, and nothing else. On success
// the program (or, for an interpreted language, the checked source) is put into the program
// folder and made the kit's, so that only the kit can change it, and the build folder is
// removed: nothing a contestant's run can reach survives from the compilation. At most
// `lines` lines of the compiler's messages are kept, as printable text.
Compiled compile(const std::string& source, const Language& lang, const std::string& work, const Limits& limits,
                 const Identity& id, std::size_t lines = 20);

}  // namespace kit
