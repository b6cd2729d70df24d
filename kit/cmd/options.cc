#include "cmd/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "record/html.h"
#include "sandbox/sandbox.h"

namespace kit {

namespace {

// The highest uid a run slot may have: far below the 32-bit ids the kernel reserves.
constexpr double max_uid = 4000000000.0;

// A number of `rule` from `value`, or false when it is not one.
bool value_of(const LimitRule& rule, const std::string& value, double& v) {
  return number(value, rule.lo, rule.hi, v) && (!rule.whole || v == static_cast<int>(v));
}

// The option's value as a whole number from `lo` to `hi`; bad use with `message` otherwise.
double whole_option(CommandLine& line, double lo, double hi, const char* message) {
  double v = 0;
  if (!number(line.value(), lo, hi, v) || v != std::floor(v)) line.bad(message);
  return v;
}

}  // namespace

bool number(const std::string& s, double lo, double hi, double& out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || errno || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

const std::vector<LimitRule>& limit_rules() {
  // Memory and output sizes are whole MiB: a fraction is dropped, as the sandbox counts them.
  static const std::vector<LimitRule> rules = {
      {"time", "seconds from 0.01 to 3600", 0.01, 3600, false, [](Limits& l, double v) { l.cpu_s = v; }},
      {"wall", "seconds from 0.01 to 36000", 0.01, 36000, false, [](Limits& l, double v) { l.wall_s = v; }},
      {"memory", "MiB from 0 (no limit) to 1048576", 0, 1 << 20, false,
       [](Limits& l, double v) { l.memory_mib = static_cast<long>(v); }},
      {"output-size", "MiB from 1 to 1048576", 1, 1 << 20, false,
       [](Limits& l, double v) { l.output_mib = static_cast<long>(v); }},
      {"processes", "a whole number", 1, 100000, true, [](Limits& l, double v) { l.processes = static_cast<int>(v); }},
  };
  return rules;
}

bool set_limit(const std::string& name, const std::string& value, Limits& l, std::string& error) {
  for (const LimitRule& rule : limit_rules()) {
    if (name != rule.name) continue;
    double v = 0;
    if (!value_of(rule, value, v)) return error = name + " takes " + rule.takes, false;
    rule.set(l, v);
    return true;
  }
  error = "no limit " + name + " (time, wall, memory, output-size, processes)";
  return false;
}

bool read_limits(const std::string& path, Limits& l, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = "cannot read " + path, false;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::size_t gap = line.find_first_of(" \t", start);
    std::string key = line.substr(start, gap == std::string::npos ? std::string::npos : gap - start);
    std::string value;
    if (gap != std::string::npos) {
      std::size_t vs = line.find_first_not_of(" \t", gap);
      std::size_t ve = line.find_last_not_of(" \t");
      if (vs != std::string::npos) value = line.substr(vs, ve - vs + 1);
    }
    std::string why;
    if (!set_limit(key, value, l, why)) return error = path + ":" + std::to_string(n) + ": " + why, false;
  }
  return true;
}

LimitsRecord limits_record(const Limits& l) {
  return {l.cpu_s, wall_time(l), l.memory_mib, l.output_mib, l.processes};
}

bool take_run_option(CommandLine& line, RunOptions& o) {
  const std::string& key = line.key();
  if (key == "--json") o.json_file = line.value();
  else if (key == "--html") o.html_file = line.value();
  else if (key == "--no-sandbox") o.no_sandbox = true;
  else if (key == "--uid-base")
    o.uid_base =
        static_cast<long>(whole_option(line, 1, max_uid, "--uid-base takes a whole number from 1 to 4000000000"));
  else if (key == "-j" || key == "--jobs")
    o.jobs = static_cast<int>(whole_option(line, 1, 256, "--jobs takes a whole number from 1 to 256"));
  else if (key.rfind("--", 0) != 0) return false;
  else {
    std::string error;
    bool known = false;
    for (const LimitRule& rule : limit_rules()) known = known || key.compare(2, std::string::npos, rule.name) == 0;
    if (!known) return false;
    if (!set_limit(key.substr(2), line.value(), o.limits, error)) line.bad("--" + error);
  }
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

void check_kit_tools(const char* command, const std::string& dir, const std::vector<const char*>& tools) {
  for (const char* tool : tools)
    if (!executable_file(dir + "/" + tool))
      usage_error(command, std::string("the kit's ") + tool + " is not beside kit");
}

void check_run_slots(const char* command, const RunOptions& o) {
  if (static_cast<double>(o.uid_base) + o.jobs - 1 > max_uid)
    usage_error(command, "--uid-base leaves no room for the -j slots");
}

bool check_sandbox(const std::string& command, bool no_sandbox, std::vector<Protection>& protections) {
  protections = sandbox::check();
  bool isolation = true;
  for (Protection& p : protections) {
    // Without these the contestant sees or reaches the host: nothing runs unless asked for.
    bool essential = p.name != "limits over the whole run" && p.name != "bounded scratch folder" &&
                     p.name != "a user of its own per run slot";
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

bool make_scratch(const std::string& command, WorkDir& work) {
  std::string error;
  if (!work.make("kit-" + command, error)) {
    std::fprintf(stderr, "kit %s: %s\n", command.c_str(), error.c_str());
    return false;
  }
  chmod(work.path().c_str(), 0711);
  return true;
}

bool remove_scratch(const std::string& command, WorkDir& work) {
  const std::string path = work.path();
  if (work.remove()) return true;
  std::fprintf(stderr, "kit %s: cannot remove %s\n", command.c_str(), path.c_str());
  return false;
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

void usage_error(const char* command, const std::string& text) { throw UsageError(command, text); }

std::string usage_text(const UsageError& e) {
  return "kit " + e.command() + ": " + e.text() + "\n(see kit " + e.command() + " --help)\n";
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
  if (i_ + 1 >= argc_) bad(key_ + " needs a value");
  return argv_[++i_];
}

std::vector<std::string> CommandLine::rest() {
  std::vector<std::string> r(argv_ + i_ + 1, argv_ + argc_);
  i_ = argc_;
  return r;
}

}  // namespace kit
