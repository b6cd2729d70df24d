#include "judge/toolchain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/tool.h"
#include "judge/compile.h"

namespace kit {

namespace {

// The program a command template starts, as a compilation finds it; empty when it is missing.
// A template that starts with a placeholder ({exe}) needs nothing of the machine: "-".
std::string program_of(const std::string& tmpl) {
  const std::vector<std::string> words = template_words(tmpl);
  if (words.empty() || words[0].find('{') != std::string::npos) return "-";
  const std::string& tool = words[0];
  if (tool.find('/') == std::string::npos) return find_tool(tool);
  struct stat st;
  return stat(tool.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(tool.c_str(), X_OK) == 0 ? tool : "";
}

// The first line that is not blank of what `tmpl` prints, on either output.
std::string first_line_of(const std::string& tmpl) {
  std::vector<std::string> argv = template_words(tmpl);
  const std::string program = program_of(tmpl);
  if (argv.empty() || program.empty() || program == "-") return "";
  argv[0] = program;
  argv.insert(argv.begin(), {"/bin/sh", "-c", "LC_ALL=C exec \"$@\" 2>&1", "sh"});
  const std::string out = run_tool(argv, "/").out;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) return printable(line);
    at = end + 1;
  }
  return "";
}

std::string first_word(const std::string& tmpl) {
  const std::vector<std::string> words = template_words(tmpl);
  return words.empty() ? "" : words[0];
}

}  // namespace

Toolchain find_toolchain(const Language& lang, bool with_version) {
  Toolchain t;
  t.compiler = program_of(lang.compile);
  std::string lacking;
  if (t.compiler.empty()) lacking = first_word(lang.compile);
  const std::string runner = program_of(lang.run);
  if (runner.empty() && first_word(lang.run) != first_word(lang.compile))
    lacking += (lacking.empty() ? "" : " and ") + first_word(lang.run);
  if (!lacking.empty())
    t.missing = "missing: " + (lang.package.empty() ? "" : "install " + lang.package + " ") + "(no " + lacking +
                " in /usr/local/bin, /usr/bin or /bin)";
  if (with_version && t.missing.empty() && !lang.version.empty()) t.version = first_line_of(lang.version);
  return t;
}

}  // namespace kit
