#include "base/workdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/stage.h"

namespace kit {

std::string temp_parent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

WorkDir::~WorkDir() { remove(); }

WorkDir::WorkDir(WorkDir&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}

WorkDir& WorkDir::operator=(WorkDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, std::string());
  }
  return *this;
}

bool WorkDir::make(const std::string& prefix, std::string& error, const std::string& parent) {
  remove();
  std::string tmpl = (parent.empty() ? temp_parent() : parent) + "/" + prefix + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    error = std::string("cannot make a scratch folder: ") + std::strerror(errno);
    return false;
  }
  path_ = buf.data();
  return true;
}

bool WorkDir::remove() {
  if (path_.empty()) return true;
  const bool ok = stage::remove_tree(path_);
  path_.clear();
  return ok;
}

}  // namespace kit
