#include "store/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// OpenSSL's SHA-256 by its plain interface (the one of version 1.1, still kept): it uses the
// processor's SHA instructions where there are any (a program of a megabyte in well under a
// millisecond, where a plain C SHA-256 takes several), and needs none of the library's
// configuration or providers.
#define OPENSSL_API_COMPAT 0x10100000L
#include <openssl/sha.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "kitio.h"

namespace kit::store {

namespace {

// A hash fed piece by piece.
class Sha256 {
 public:
  Sha256() { SHA256_Init(&context_); }
  void add(const void* bytes, std::size_t n) { SHA256_Update(&context_, bytes, n); }
  void add(const std::string& bytes) { add(bytes.data(), bytes.size()); }
  std::string hex() {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Final(digest, &context_);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) out += {digits[b >> 4], digits[b & 15]};
    return out;
  }

 private:
  SHA256_CTX context_;
};

// The file's bytes into the hash through one buffer (a program of megabytes is never held
// whole); false when it cannot be read, or its size is not `size` (-1: any).
bool add_file(Sha256& h, const std::string& path, long long size) {
  Fd fd(kitio::open_path(path));
  if (!fd) return false;
  static thread_local char buf[1 << 16];
  long long got = 0;
  for (ssize_t n; (n = read(fd.get(), buf, sizeof buf)) != 0; got += n) {
    if (n < 0 && errno == EINTR) n = 0;
    else if (n < 0) return false;
    h.add(buf, static_cast<std::size_t>(n));
  }
  return size < 0 || got == size;
}

}  // namespace

std::string sha256_hex(const std::string& bytes) {
  Sha256 h;
  h.add(bytes);
  return h.hex();
}

std::string sha256_file(const std::string& path) {
  Sha256 h;
  return add_file(h, path, -1) ? h.hex() : std::string();
}

std::string sha256_folder(const std::string& dir) {
  std::vector<std::string> names = kitio::entries(dir);
  std::sort(names.begin(), names.end());
  Sha256 h;
  for (const std::string& e : names) {
    struct stat st;
    std::string path = dir + "/" + e;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    h.add(std::to_string(e.size()) + ":" + e + std::to_string(st.st_size) + ":");
    if (!add_file(h, path, st.st_size)) return {};
  }
  return h.hex();
}

std::string sha256_input(const std::string& dir, const std::string& answer) {
  // A test folder is outside input: read below its open folder, never through a link, each
  // file within the input's bound (problem_file.h).
  std::string why;
  Fd folder(problem_file::open_dir(dir, why));
  if (!folder) return {};
  std::vector<std::string> names = stage::entries_at(folder.get());
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& e : names) {
    struct stat st;
    if (kitio::same_name(e, answer) || fstatat(folder.get(), e.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    std::string bytes;
    if (!problem_file::read_at(folder.get(), e, problem_file::Kind::input, bytes, why)) return {};
    // Each name and file by its length first: no two folders give the same string.
    all += std::to_string(e.size()) + ":" + e + std::to_string(bytes.size()) + ":" + bytes;
  }
  return sha256_hex(all);
}

std::string sha256_answer(const std::string& dir, const std::string& answer) {
  std::string why, bytes;
  Fd folder(problem_file::open_dir(dir, why));
  const std::string name = folder ? stage::find_name_at(folder.get(), answer) : "";
  if (name.empty() || !problem_file::read_at(folder.get(), name, problem_file::Kind::answer, bytes, why)) return {};
  return sha256_hex(bytes);
}

}  // namespace kit::store
