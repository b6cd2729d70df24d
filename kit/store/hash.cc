#include "store/hash.h"

#include <sys/stat.h>

#include <sha256.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

std::string sha256_input(const std::string& dir, const std::string& answer) {
  std::vector<std::string> names = kitio::entries(dir);
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& e : names) {
    struct stat st;
    std::string path = dir + "/" + e;
    if (kitio::same_name(e, answer) || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string bytes;
    if (kitio::read_whole(path, bytes) != 0) return {};
    // Each name and file by its length first: no two folders give the same string.
    all += std::to_string(e.size()) + ":" + e + std::to_string(bytes.size()) + ":" + bytes;
  }
  return sha256_hex(all);
}

}  // namespace kit::store
