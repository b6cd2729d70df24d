/*
 * Resolves a name by trying its exact spelling first and scanning the sorted folder only when that
 * fails.
 */
#include "kitio_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace kitio {

bool same_name(const std::string& a, const std::string& b) {
  // Only A to Z are folded; bytes from 0x80 up must match exactly, whatever the locale.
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
  // lstat does not follow links, so a link whose target is gone still counts as an existing name.
  if (lstat((folder + "/" + name).c_str(), &st) == 0) return name;
  // Sorted, so the first variant found is the one that sorts first.
  for (const std::string& e : entries(folder))
    if (same_name(e, name)) return e;
  return "";
}

}  // namespace kitio
