#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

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

bool lookup_user(const std::string& user, uid_t& uid, gid_t& gid) {
  char* end = nullptr;
  unsigned long u = std::strtoul(user.c_str(), &end, 10);
  if (!user.empty() && end != user.c_str() && (*end == '\0' || *end == ':')) {
    uid = static_cast<uid_t>(u);
    gid = *end == ':' ? static_cast<gid_t>(std::strtoul(end + 1, nullptr, 10)) : static_cast<gid_t>(u);
    return true;
  }
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, ':');) f.push_back(x);
    if (f.size() >= 4 && f[0] == user) {
      uid = static_cast<uid_t>(std::strtoul(f[2].c_str(), nullptr, 10));
      gid = static_cast<gid_t>(std::strtoul(f[3].c_str(), nullptr, 10));
      return true;
    }
  }
  return false;
}

std::string kit_bin_dir() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  std::string s = self;
  return s.substr(0, s.rfind('/'));
}

}  // namespace kit
