/*
 * Reads bounded numbers, tests whether a path can be run, and finds the running program's folder
 * through /proc/self/exe.
 */
#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kit {

bool number(const std::string& s, double lo, double hi, double& out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // Asking for "not inside the range" also refuses "nan", which strtod accepts and which fails
  // every comparison.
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
  // readlink adds no terminating zero, so one byte is kept back for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  std::string s = self;
  return s.substr(0, s.rfind('/'));
}

}  // namespace kit
