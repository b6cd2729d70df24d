#include "base/sysfile.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/fd.h"

namespace kit {

bool write_existing(const std::string& path, const std::string& text) {
  Fd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return false;
  bool ok = write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The kernel may refuse the value only when the file is closed.
  return fd.close() && ok;
}

std::string read_small(const std::string& path) {
  char buf[4096];
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return "";
  ssize_t n = read(fd.get(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

}  // namespace kit
