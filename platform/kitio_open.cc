/*
 * Opens files by name and reads them to the end. A name is first resolved without regard to case,
 * then the mode decides whether a match is needed, reused or refused. Appending builds on the
 * update and create modes and leaves the position at the end of the kept text. Failures come back
 * as -1 with errno set, or as the errno itself from the two reading functions.
 */
#include "kitio_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kitio_fd.h"
#include "kitio_names.h"

namespace kitio {

int open_file(const char* name, Mode mode) {
  std::string found = find_name(name);
  switch (mode) {
    case Mode::read:
      if (found.empty()) { errno = ENOENT; return -1; }
      return open_path(found);
    case Mode::write:
      if (!found.empty()) return open(found.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case Mode::update:
      if (found.empty()) { errno = ENOENT; return -1; }
      return open(found.c_str(), O_RDWR | O_CLOEXEC);
    case Mode::create:
      if (!found.empty()) { errno = EEXIST; return -1; }
      // O_EXCL makes the open fail if the name has appeared since the lookup.
      return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  errno = EINVAL;
  return -1;
}

int open_path(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // Linux opens a directory for reading; the kit never takes one for a text, nor a device.
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  return fd;
}

int open_append(const char* name, bool* needs_line_end) {
  *needs_line_end = false;
  int fd = open_file(name, Mode::update);
  if (fd < 0 && errno == ENOENT) return open_file(name, Mode::create);
  if (fd < 0) return -1;
  auto fail = [fd] {
    // Saved because close() may overwrite the errno the caller is to see.
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail();
  // A device (a link to /dev/full, say) has no text to keep or cut.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    off_t size = st.st_size;
    // Only the last 128 bytes are searched for the end-of-text byte 0x1A: with 300 bytes, from
    // offset 172 on.
    off_t start = size > 128 ? size - 128 : 0;
    unsigned char tail[128];
    std::size_t n = static_cast<std::size_t>(size - start);
    if (pread(fd, tail, n, start) != static_cast<ssize_t>(n)) return fail();
    const void* cut = std::memchr(tail, 0x1A, n);
    off_t keep = size;
    if (cut) {
      keep = start + (static_cast<const unsigned char*>(cut) - tail);
      if (ftruncate(fd, keep) != 0) return fail();
    }
    if (keep > 0) {
      unsigned char last = 0;
      // When the cut falls on the first byte of the tail, the last kept byte lies before it and is
      // read separately.
      if (keep > start) last = tail[keep - 1 - start];
      else if (pread(fd, &last, 1, keep - 1) != 1) return fail();
      *needs_line_end = last != '\r' && last != '\n';
    }
  }
  // The file is not opened with O_APPEND, so this seek is what puts later writes at the end. A
  // pipe or device may refuse it.
  if (lseek(fd, 0, SEEK_END) < 0 && S_ISREG(st.st_mode)) return fail();
  return fd;
}

int read_rest(int fd, std::string& text, long long most) {
  char buf[65536];
  for (long long got = 0;;) {
    std::size_t want = sizeof buf;
    // Asks for one byte more than the limit allows: with most = 10 the first read wants 11, and an
    // eleventh byte proves the text too long.
    if (most >= 0 && most - got + 1 < static_cast<long long>(want)) want = static_cast<std::size_t>(most - got + 1);
    ssize_t n = read(fd, buf, want);
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    else if (n == 0) return 0;
    else if (errno != EINTR) return errno;
    if (n > 0) got += n;
    if (most >= 0 && got > most) return EFBIG;
  }
}

int read_whole(const std::string& path, std::string& text) {
  Fd fd(open_path(path));
  if (!fd) return errno;
  return read_rest(fd.get(), text);
}

}  // namespace kitio
