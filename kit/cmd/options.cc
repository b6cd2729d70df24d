#include "cmd/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "record/html.h"
#include "sandbox/sandbox.h"

namespace kit {

bool number(const std::string& s, double lo, double hi, double& out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || errno || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

bool executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string kit_bin_dir() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  std::string s = self;
  return s.substr(0, s.rfind('/'));
}

bool check_sandbox(const std::string& command, bool no_sandbox, std::vector<Protection>& protections) {
  protections = sandbox::check();
  bool isolation = true;
  for (Protection& p : protections) {
    // Without these the contestant sees or reaches the host: nothing runs unless asked for.
    bool essential = p.id != Protection::limits && p.id != Protection::scratch && p.id != Protection::user;
    if (no_sandbox) {
      p.held = false;
      p.detail = "turned off by --no-sandbox";
    }
    if (!p.held) {
      std::fprintf(stderr, "kit %s: no %s: %s\n", command.c_str(), p.name.c_str(), p.detail.c_str());
      if (essential) isolation = false;
    }
  }
  if (!isolation && !no_sandbox) {
    std::fprintf(stderr,
                 "kit %s: the sandbox cannot be set up here (run the kit as root, or allow user\n"
                 "namespaces), so nothing is run;\n"
                 "--no-sandbox runs the contestants without it, where they can harm this machine\n",
                 command.c_str());
    return false;
  }
  return true;
}

bool write_results(const std::string& command, const Results& r, const std::string& json, const std::string& html) {
  const std::pair<const std::string&, std::string (*)(const Results&)> outputs[] = {{json, to_json}, {html, to_html}};
  bool ok = true;
  for (const auto& [file, render] : outputs) {
    if (file.empty()) continue;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << render(r);
    out.close();
    if (!out) {
      std::fprintf(stderr, "kit %s: cannot write %s\n", command.c_str(), file.c_str());
      ok = false;
    }
  }
  return ok;
}

void usage_error(const char* command, const std::string& text) {
  std::fprintf(stderr, "kit %s: %s\n(see kit %s --help)\n", command, text.c_str(), command);
  std::exit(2);
}

bool CommandLine::next() {
  if (++i_ >= argc_) return false;
  arg_ = argv_[i_];
  std::size_t eq = arg_.find('=');
  key_ = arg_.rfind("--", 0) == 0 && eq != std::string::npos ? arg_.substr(0, eq) : arg_;
  return true;
}

std::string CommandLine::value() {
  if (key_ != arg_) return arg_.substr(key_.size() + 1);
  if (i_ + 1 >= argc_) usage_error(command_, key_ + " needs a value");
  return argv_[++i_];
}

std::vector<std::string> CommandLine::rest() {
  std::vector<std::string> r(argv_ + i_ + 1, argv_ + argc_);
  i_ = argc_;
  return r;
}

}  // namespace kit
