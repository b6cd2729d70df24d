#include "base/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/path.h"

namespace kit::own_file {

namespace {

// A name of the folder's that nothing holds yet, made exclusively: "NAME.kit-PID-K".
int temporary(int dirfd, const std::string& name, mode_t mode, std::string& temp) {
  for (int k = 0; k < 1000; ++k) {
    temp = "." + name + ".kit-" + std::to_string(getpid()) + "-" + std::to_string(k);
    const int fd = openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return errno = EEXIST, -1;
}

bool write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool write_replace(int dirfd, const std::string& name, const std::string& bytes, mode_t mode, std::string& why) {
  std::string temp;
  Fd fd(temporary(dirfd, name, mode, temp));
  if (!fd) return why = std::strerror(errno), false;
  // Synced before the rename, so that the name holds the old text or the new, never an empty file.
  const bool ok = fchmod(fd.get(), mode) == 0 && write_all(fd.get(), bytes) && fsync(fd.get()) == 0 && fd.close() &&
                  renameat(dirfd, temp.c_str(), dirfd, name.c_str()) == 0;
  if (ok) return true;
  const int e = errno;
  why = std::strerror(e);
  unlinkat(dirfd, temp.c_str(), 0);
  errno = e;
  return false;
}

bool write_replace_path(const std::string& path, const std::string& bytes, mode_t mode, std::string& why) {
  Fd dir(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return why = std::strerror(errno), false;
  return write_replace(dir.get(), name_of(path), bytes, mode, why);
}

namespace {

// Writes `bytes` into the file `path` opens with `flags`, from its start.
bool write_in_place(const std::string& path, int flags, const std::string& bytes, std::string& why) {
  Fd fd(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags));
  if (fd && write_all(fd.get(), bytes) && fd.close()) return true;
  return why = std::strerror(errno), false;
}

}  // namespace

bool write_output(const std::string& path, const std::string& bytes, std::string& why) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
    return write_in_place(path, 0, bytes, why);
  if (write_replace_path(path, bytes, 0644, why)) return true;
  // A file the user may write in a folder they may not: written where it stands, as long as
  // it is a regular file itself, never through a link.
  const int e = errno;
  if ((e == EACCES || e == EPERM) && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return write_in_place(path, O_TRUNC | O_NOFOLLOW, bytes, why);
  return false;
}

}  // namespace kit::own_file
