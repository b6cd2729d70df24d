// The two parts of a path, as the kit's messages and binds name them. Trailing slashes are
// not a part: "out/pkg/" is "pkg" in "out".
#pragma once

#include <string>

namespace kit {

namespace path_detail {
inline std::string trimmed(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}
}  // namespace path_detail

// The last part: "b.c" of "a/b.c", the whole of a bare name.
inline std::string name_of(const std::string& path) {
  const std::string p = path_detail::trimmed(path);
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The folder it is in: "a" of "a/b.c", "/" of "/b.c", "." of a bare name.
inline std::string folder_of(const std::string& path) {
  const std::string p = path_detail::trimmed(path);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// The last part without its extension: "b" of "a/b.c"; a name that starts with its only dot
// (".profile") is all stem.
inline std::string stem_of(const std::string& path) {
  const std::string name = name_of(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace kit
