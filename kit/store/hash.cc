#include "store/hash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <sha256.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "kitio.h"

namespace kit::store {

std::string sha256_hex(const std::string& bytes) {
  char hex[SHA256_DIGEST_STRING_LENGTH];
  SHA256Data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), hex);
  return hex;
}

std::string sha256_file(const std::string& path) {
  std::string bytes;
  return kitio::read_whole(path, bytes) == 0 ? sha256_hex(bytes) : std::string();
}

std::string sha256_folder(const std::string& dir) {
  std::vector<std::string> names = kitio::entries(dir);
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& e : names) {
    struct stat st;
    std::string path = dir + "/" + e;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string bytes;
    if (kitio::read_whole(path, bytes) != 0) return {};
    all += std::to_string(e.size()) + ":" + e + std::to_string(bytes.size()) + ":" + bytes;
  }
  return sha256_hex(all);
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
