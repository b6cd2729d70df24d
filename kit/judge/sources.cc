/*
 * Chooses a contestant's source for each problem by the names in a folder. find_sources lists the
 * folder once and source_for goes through that list for each problem: backups are noted and left,
 * other names that fit are split by whether they could be compiled, and take examines a sole
 * candidate. Where the choice is not clear, `refused` is filled and no guess is made; a problem
 * with nothing named after it gets an empty path.
 */
#include "judge/sources.h"

#include <sys/stat.h>

#include <cstring>

#include "base/path.h"
#include "kitio.h"

namespace kit {

namespace {

using kitio::printable;

enum class Kind { file, link, folder, other };

// lstat looks at a link itself and not at its target, which is what lets take refuse it. An entry
// that cannot be examined counts as other, so take refuses it too.
Kind kind_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return Kind::other;
  return S_ISREG(st.st_mode) ? Kind::file : S_ISLNK(st.st_mode) ? Kind::link : S_ISDIR(st.st_mode) ? Kind::folder : Kind::other;
}

bool ends_with(const std::string& name, const char* tail) {
  const std::size_t n = std::strlen(tail);
  // Strictly longer, so a file called just ".bak" is not a backup of nothing.
  return name.size() > n && kitio::same_name(name.substr(name.size() - n), tail);
}

// The name a backup was made of: "a.cpp" of "a.cpp~", "a.cpp.bak", "#a.cpp#" and vim's
// ".a.cpp.swp".
std::string backed_up(std::string name) {
  if (name.size() > 2 && name.front() == '#' && name.back() == '#') return name.substr(1, name.size() - 2);
  while (!name.empty() && name.back() == '~') name.pop_back();
  // One pass in this order, each tail at most once: ".a.cpp.swp" becomes ".a.cpp", and the leading
  // dot goes next.
  for (const char* tail : {".bak", ".swp", ".orig"})
    if (ends_with(name, tail)) name.resize(name.size() - std::strlen(tail));
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  return name;
}

bool named_after(const std::string& name, const std::string& problem) {
  return kitio::same_name(stem_of(name), problem);
}

std::string listed(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + printable(n);
  return s;
}

// A source in a sub-folder of `dir` (not a link to one), looked for one level down only to
// say where it is; empty when there is none.
std::string in_a_sub_folder(const std::string& dir, const std::vector<std::string>& names, const std::string& problem) {
  for (const std::string& f : names) {
    if (kind_of(dir + "/" + f) != Kind::folder) continue;
    for (const std::string& g : kitio::entries(dir + "/" + f))
      if (!editor_backup(g) && named_after(g, problem)) return f + "/" + g;
  }
  return "";
}

// What one entry named after the problem is: a source, or why it is not graded.
void take(const std::string& dir, const std::string& name, const std::vector<Language>& languages, Source& s) {
  const std::string shown = printable(name);
  switch (kind_of(dir + "/" + name)) {
    case Kind::file:
      // The path is set before the language is known, so a refused file can have one: a caller
      // must look at `refused` as well.
      s.path = dir + "/" + name;
      s.language = language_of(languages, name);
      if (!s.language) s.refused = "not a language the kit compiles: " + shown;
      return;
    case Kind::link: s.refused = shown + " is a link: the kit follows no link; hand in the file itself"; return;
    case Kind::folder: s.refused = shown + " is a folder, not a source file"; return;
    case Kind::other: s.refused = shown + " is not a regular file"; return;
  }
}

Source source_for(const std::string& dir, const std::vector<std::string>& names, const std::string& problem,
                  const std::vector<Language>& languages) {
  Source s;
  std::vector<std::string> named, no_language;
  for (const std::string& f : names) {
    // Backups are sorted out first, so that "sum.cpp~" never makes a second source beside
    // "sum.cpp".
    if (editor_backup(f)) {
      if (named_after(backed_up(f), problem)) s.notes.push_back(printable(f) + " is an editor's backup: ignored");
    } else if (named_after(f, problem)) {
      // A compiled program or notes beside a source are no second source.
      bool plain = kind_of(dir + "/" + f) == Kind::file && !language_of(languages, f);
      (plain ? no_language : named).push_back(f);
    }
  }
  // With "sum.cpp" and a compiled "sum", the first is taken and the second noted. With "sum"
  // alone, the swap makes it the candidate, so take can say why it is refused, and empties
  // no_language, so no note repeats it.
  if (named.empty()) named.swap(no_language);
  for (const std::string& f : no_language) s.notes.push_back(printable(f) + " is in no language the kit compiles: ignored");

  // A link or folder named after the problem is counted here too, so it and a real source make
  // two. The path then stays empty.
  if (named.size() > 1) {
    s.refused = (named.size() == 2 ? std::string("two") : std::to_string(named.size())) + " sources: " + listed(named);
  } else if (named.size() == 1) {
    take(dir, named[0], languages, s);
  } else if (std::string deep = in_a_sub_folder(dir, names, problem); !deep.empty()) {
    s.refused = printable(deep) + " is in a sub-folder: a source must stand in the contestant's own folder";
  }
  return s;
}

}  // namespace

bool editor_backup(const std::string& name) {
  if (name.size() > 2 && name.front() == '#' && name.back() == '#') return true;
  return (name.size() > 1 && name.back() == '~') || ends_with(name, ".bak") || ends_with(name, ".swp") ||
         ends_with(name, ".orig");
}

std::vector<Source> find_sources(const std::string& dir, const std::vector<std::string>& problems,
                                 const std::vector<Language>& languages) {
  const std::vector<std::string> names = kitio::entries(dir);  // in byte order
  std::vector<Source> sources;
  for (const std::string& p : problems) sources.push_back(source_for(dir, names, p, languages));
  return sources;
}

}  // namespace kit
