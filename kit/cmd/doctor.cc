// kit doctor: which protections of the sandbox hold on this machine, and which languages'
// compilers it has, before a contest.
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "cmd/commands.h"
#include "cmd/options.h"
#include "judge/languages.h"
#include "judge/toolchain.h"
#include "sandbox/sandbox.h"

namespace {

const char* const doctor_help =
    "usage: kit doctor [--languages FILE]\n"
    "\n"
    "Checks, by doing each once, which protections the sandbox of kit grade has on this\n"
    "machine: namespaces, the private view of the filesystem, limits over the whole run\n"
    "(cgroup v2 or v1), a user per run slot, a bounded scratch folder, and the sandbox's own\n"
    "processes out of the memory killer's reach. One line each. Then one line for each\n"
    "language of kit contest: the compiler found and the version it names, or what is\n"
    "missing and the Debian package that brings it.\n"
    "\n"
    "Options:\n"
    "  --languages FILE   the languages of kit contest --languages FILE, beside the kit's own\n"
    "  -h, --help         show this help\n"
    "\n"
    "Exit status: 0 when all the protections hold; 1 when one is missing (a missing compiler\n"
    "is said, not counted); 2 for bad use.\n";

// Each language's compiler looked for, and its version asked for, in a thread of its own:
// the compilers answer together (a JVM takes a tenth of a second to name its version). Only
// once the sandbox is checked: where the kit's control group is its own, the check finds
// the kit alone in it, with no compiler beside it.
std::vector<std::future<kit::Toolchain>> look_for(const std::vector<kit::Language>& langs) {
  std::vector<std::future<kit::Toolchain>> found;
  for (const kit::Language& l : langs) found.push_back(kit::begin_work([&l] { return kit::find_toolchain(l, true); }));
  return found;
}

// One line a language, after the sandbox's: "ok   language c: /usr/bin/gcc, gcc 14.2.0".
void print_languages(const std::vector<kit::Language>& langs, std::vector<std::future<kit::Toolchain>>& found) {
  for (std::size_t k = 0; k < langs.size(); ++k) {
    const kit::Language& l = langs[k];
    const kit::Toolchain t = found[k].get();
    if (!t.missing.empty()) {
      std::printf("NO   language %s: %s\n", l.name.c_str(), t.missing.c_str());
      continue;
    }
    std::printf("ok   language %s: %s%s%s\n", l.name.c_str(), t.compiler.c_str(), t.version.empty() ? "" : ", ",
                t.version.c_str());
  }
}

}  // namespace

int doctor_command(int argc, char** argv) {
  std::vector<kit::Language> langs = kit::default_languages();
  for (kit::CommandLine line("doctor", argc, argv); line.next();) {
    if (line.arg() == "-h" || line.arg() == "--help") {
      std::fputs(doctor_help, stdout);
      return 0;
    }
    std::string error;
    if (line.key() != "--languages") line.bad("unknown option " + line.arg());
    if (!kit::read_languages(line.value(), langs, error)) line.bad(error);
  }
  std::vector<kit::Protection> p = kit::sandbox::check(true);
  kit::sandbox::finish();
  std::vector<std::future<kit::Toolchain>> found = look_for(langs);
  for (const kit::Protection& x : p)
    std::printf("%-4s %s: %s\n", x.held ? "ok" : "NO", x.name.c_str(), x.detail.c_str());
  std::printf("%s\n", kit::sandbox::all_held(p) ? "every protection holds"
                                                  : "some protections are missing: see above");
  print_languages(langs, found);
  return kit::sandbox::all_held(p) ? 0 : 1;
}
