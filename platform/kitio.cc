#include "kitio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kitio {

bool same_name(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string find_name(const char* name) { return find_name_in(".", name); }

std::string find_name_in(const std::string& folder, const char* name) {
  struct stat st;
  if (lstat((folder + "/" + name).c_str(), &st) == 0) return name;
  // Sorted, so the first variant found is the one that sorts first.
  for (const std::string& e : entries(folder))
    if (same_name(e, name)) return e;
  return "";
}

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
      if (keep > start) last = tail[keep - 1 - start];
      else if (pread(fd, &last, 1, keep - 1) != 1) return fail();
      *needs_line_end = last != '\r' && last != '\n';
    }
  }
  if (lseek(fd, 0, SEEK_END) < 0 && S_ISREG(st.st_mode)) return fail();
  return fd;
}

// ---- Bytes ------------------------------------------------------------------------

Bytes::Bytes(const void* data, std::size_t size)
    : mem_(static_cast<const unsigned char*>(data)), len_(size) {}

bool Bytes::fill() {
  if (done_ || mem_) { done_ = true; return false; }
  base_ += static_cast<long>(len_);
  pos_ = len_ = 0;
  for (;;) {
    ssize_t n = read(fd_, buf_, sizeof buf_);
    if (n > 0) { len_ = static_cast<std::size_t>(n); return true; }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err_ = errno;
    done_ = true;
    return false;
  }
}

int Bytes::refill() {
  if (!fill()) return err_ ? fail : end;
  return mem_ ? mem_[pos_] : buf_[pos_];
}

void Bytes::take_all(std::string& out) {
  struct stat st;
  if (!mem_ && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 30))
    out.reserve(out.size() + static_cast<std::size_t>(st.st_size));
  while (peek() >= 0) {
    const unsigned char* from = (mem_ ? mem_ : buf_) + pos_;
    out.append(reinterpret_cast<const char*>(from), len_ - pos_);
    pos_ = len_;
  }
}

// ---- Text of the solvers ------------------------------------------------------------

int TextIn::slow_peek() {
  for (;;) {
    int c = b_.peek();
    if (c == '\r') { b_.get(); continue; }
    if (c < 0 || c == 0x1A) return end;
    return c;
  }
}

bool TextIn::read_int(int16_t& value) {
  if (failed_) return false;
  while (is_space(peek())) get();
  bool negative = false;
  if (peek() == '+' || peek() == '-') negative = get() == '-';
  if (!(peek() >= '0' && peek() <= '9')) { failed_ = true; return false; }
  uint16_t v = 0;
  while (peek() >= '0' && peek() <= '9') v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(get() - '0'));
  if (negative) v = static_cast<uint16_t>(0u - v);
  value = static_cast<int16_t>(v);
  return true;
}

std::string TextIn::rest() {
  std::string text;
  // Nothing past an 0x1A already met is read again.
  if (peek() == end) return text;
  b_.take_all(text);
  std::size_t stop = text.find('\x1a');
  if (stop != std::string::npos) text.resize(stop);
  std::size_t cr = text.find('\r');
  if (cr != std::string::npos) text.erase(std::remove(text.begin() + static_cast<long>(cr), text.end(), '\r'), text.end());
  return text;
}

void TextIn::skip_line() {
  for (int c = get(); c != end && c != '\n'; c = get()) {}
}

// ---- Output -----------------------------------------------------------------------

Out::~Out() { flush(); }

void Out::put(const char* s, std::size_t n) {
  pend_.append(s, n);
  if (pend_.size() >= 65536) flush();
}

void Out::line(const std::string& s) {
  put(s);
  put("\r\n", 2);
}

bool Out::flush() {
  std::size_t done = 0;
  while (!err_ && done < pend_.size()) {
    ssize_t n = write(fd_, pend_.data() + done, pend_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) { err_ = n < 0 ? errno : ENOSPC; break; }
    done += static_cast<std::size_t>(n);
  }
  pend_.clear();
  return !err_;
}

bool Out::close(bool sync) {
  flush();
  if (sync && !err_) {
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd_) != 0) err_ = errno;
  }
  if (fd_ >= 0 && ::close(fd_) != 0 && !err_) err_ = errno;
  fd_ = -1;
  return !err_;
}

// ---- Reading operations of the evaluation tools ----------------------------------------

Scanner::Status Scanner::skip_blanks() {
  for (;;) {
    int c = peek();
    if (c == Bytes::fail) return io_error;
    if (c < 0 || c > 0x20) return ok;
    get();
  }
}

bool parse_number(const std::string& t, int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t v = 0;
  if (i < t.size() && t[i] == '$') {
    if (++i == t.size()) return false;
    for (; i < t.size(); ++i) {
      char c = t[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFu) return false;
    }
  } else {
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + static_cast<unsigned>(t[i] - '0');
      if (v > 2147483648u) return false;
    }
    if (v == 2147483648u && !negative) return false;
  }
  // A hexadecimal value is a 32-bit pattern; "-" negates it with the same wrap.
  uint32_t bits = static_cast<uint32_t>(v);
  if (negative) bits = 0u - bits;
  value = bits > 0x7FFFFFFFu ? -static_cast<int32_t>(~bits) - 1 : static_cast<int32_t>(bits);
  return true;
}

Scanner::Status Scanner::read_number(int32_t& value) {
  if (skip_blanks() != ok) return io_error;
  tok_line_ = line_;
  tok_off_ = b_.offset();
  // A token is a run of bytes above 0x20, cut after its 32nd byte.
  char tok[32];
  std::size_t n = 0;
  for (int c; n < sizeof tok && (c = peek()) > 0x20; ++n) tok[n] = static_cast<char>(get());
  if (peek() == Bytes::fail) return io_error;
  tok_.assign(tok, n);
  if (n == 0) {
    value = 0;
    return ok;
  }
  return parse_number(tok_, value) ? ok : bad_token;
}

Scanner::Status Scanner::skip_line() {
  for (;;) {
    int c = peek();
    if (c == Bytes::fail) return io_error;
    if (c < 0) return ok;
    get();
    if (c == '\n') return ok;
    if (c == '\r') {
      c = peek();
      if (c == Bytes::fail) return io_error;
      if (c == '\n') get();
      return ok;
    }
  }
}

Scanner::Status Scanner::at_end(bool& end) {
  int c = peek();
  if (c == Bytes::fail) return io_error;
  end = c < 0;
  return ok;
}

// ---- Errors and the command line ----------------------------------------------------------

int error_number(int e) {
  switch (e) {
    case ENOENT: return err_not_found;
    case ENOTDIR: return err_no_path;
    case EMFILE: case ENFILE: return err_too_many_files;
    case EACCES: case EPERM: case EROFS: case EISDIR: return err_access;
    case ENOSPC: case EDQUOT: case EFBIG: return err_disk_full;
    default: return e;
  }
}

std::vector<std::string> command_args(int argc, char** argv) {
  std::vector<std::string> args;
  std::string cur;
  for (int a = 1; a < argc; ++a) {
    for (const char* p = argv[a];; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      // The end of one argv entry is the blank that joins it to the next.
      if (c <= 0x20) {
        if (!cur.empty()) args.push_back(cur);
        cur.clear();
      } else {
        cur += static_cast<char>(c);
      }
      if (!c) break;
    }
  }
  return args;
}

namespace {
int interrupt_code = 255;
extern "C" void on_interrupt(int) { _exit(interrupt_code); }
}  // namespace

void exit_on_interrupt(int code) {
  interrupt_code = code;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

void complain(const char* program, const std::string& text) {
  std::string msg = std::string(program) + ": " + text + "\n";
  ssize_t n = write(2, msg.data(), msg.size());
  (void)n;
}

}  // namespace kitio
