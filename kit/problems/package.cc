/*
 * Reads a problem package from its folder into a ProblemPackage. read_package takes problem.yaml
 * first, then kit.yaml, data/, the validators and the submissions; the validator step depends on
 * the version and flags the two yaml files have set. Entries are opened relative to the descriptor
 * of the folder that holds them, and paths are built beside that for names and messages. A Reader
 * passed through the steps carries the package being filled and the message of the first failure,
 * which ends the read. Tests go into one flat list, and the tree of groups refers to them by
 * index.
 */
#include "problems/package.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "base/fd.h"
#include "base/path.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "problems/package_parts.h"

namespace kit::problems {

const char* const package_file = "problem.yaml";
const char* const kit_file = "kit.yaml";

// The ranges are spelled out, so the answer does not change with the locale. A first '.' or '-' is
// refused, which rules out "..", hidden files and names that look like options; '/' is refused
// anywhere, so a name that passes is a single path component.
bool plain_name(const std::string& name) {
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  if (name.empty() || name.size() > 255 || !word(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return word(c) || c == '.' || c == '-'; });
}

namespace {

// The tail alone does not count: ".in" gives false, so what stands before the tail is not empty
// when this is true.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

enum class Entry { file, folder };

// What the entry `name` of the open folder is: a regular file or a folder, nothing else.
bool entry_of(int dirfd, const std::string& name, const std::string& path, Entry& e, std::string& error) {
  struct stat st;
  // The comma stores the message and yields false in one return; the whole reader reports failures
  // this way. AT_SYMLINK_NOFOLLOW makes the stat describe a link itself, without which the link
  // test below could not match.
  if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return error = path + ": " + std::strerror(errno), false;
  if (S_ISLNK(st.st_mode)) return error = path + " is a link; the kit reads a package without links", false;
  if (S_ISDIR(st.st_mode)) return e = Entry::folder, true;
  if (S_ISREG(st.st_mode)) return e = Entry::file, true;
  return error = path + " is neither a file nor a folder", false;
}

// The sorted entries of a folder, each a name the format allows.
bool entries(int dirfd, const std::string& path, std::vector<std::string>& names, std::string& error) {
  names = stage::entries_at(dirfd);
  // Test indices follow from this sort, so the order in which the folder lists its entries has no
  // effect. '-' (0x2d) sorts before '.' (0x2e), hence "a-b.in" before "a.in".
  std::sort(names.begin(), names.end());
  for (const std::string& n : names)
    if (!plain_name(n)) return error = path + "/" + n + ": not a name a package may use", false;
  return true;
}

// Holds the caller's package by reference. The error is written without the package's folder,
// which read_package puts in front at the end.
struct Reader {
  ProblemPackage& p;
  std::string error;
};

// A test file is opened as its run will open it: of one link, regular, within its bound.
bool test_file(Reader& r, int dirfd, const std::string& name, const std::string& path, problem_file::Kind kind) {
  std::string why;
  // Opening is the whole check, nothing is read from the descriptor: a bad test file stops the
  // package here instead of in a later run.
  Fd fd(problem_file::open_at(dirfd, name, kind, why));
  if (!fd) r.error = path + " " + why;
  return static_cast<bool>(fd);
}

// Declared ahead because group_entry and read_group call each other, one round for each level of
// folders.
bool read_group(Reader& r, int dirfd, const std::string& name, PackageNode& node, bool sample);

// Takes one entry of a group: a yaml file fills the node's testdata, a folder becomes a child
// group, and an .in file with its .ans becomes a leaf. `all` is the folder's full listing, so the
// pairs are matched without asking the disk again.
bool group_entry(Reader& r, int dirfd, const std::string& name, const std::string& e, const std::set<std::string>& all,
                 PackageNode& node, bool sample) {
  const std::string below = name + "/" + e, path = "data/" + below;
  Entry kind;
  if (!entry_of(dirfd, e, path, kind, r.error)) return false;
  // Both names are taken in either format version. If a folder has both, testdata.yaml sorts
  // second ('_' is 0x5f, 'd' is 0x64) and its keys replace the other's as a whole.
  if (e == "testdata.yaml" || e == "test_group.yaml") {
    std::string bytes, why;
    std::map<std::string, std::string> keys;
    if (!problem_file::read_at(dirfd, e, problem_file::Kind::yaml, bytes, why)) return r.error = path + " " + why, false;
    if (!read_testdata_yaml(bytes, keys, why)) return r.error = path + ": " + why, false;
    node.testdata = keys;
    return true;
  }
  if (kind == Entry::folder) {
    if (ends_with(e, ".files")) return true;  // a test's extra files
    std::string why;
    Fd sub(problem_file::open_dir_at(dirfd, e, why));
    if (!sub) return r.error = path + " " + why, false;
    // The child is put in the tree before it is filled. The reference to it stays valid because
    // the recursion grows the child's own list, not node.children.
    node.children.emplace_back();
    return read_group(r, sub.get(), below, node.children.back(), sample);
  }
  // The pair is checked from both sides: here "01.ans" needs "01.in", and further down "01.in"
  // needs "01.ans".
  if (ends_with(e, ".ans") && !all.count(e.substr(0, e.size() - 4) + ".in"))
    return r.error = path + " has no input beside it", false;
  if (!ends_with(e, ".in")) return true;  // .ans with its input, .hint, .desc, images ...
  const std::string base = e.substr(0, e.size() - 3);
  if (!all.count(base + ".ans")) return r.error = path + " has no answer (" + base + ".ans) beside it", false;
  if (!test_file(r, dirfd, e, path, problem_file::Kind::input)) return false;
  if (!test_file(r, dirfd, base + ".ans", "data/" + name + "/" + base + ".ans", problem_file::Kind::answer)) return false;
  PackageNode t;
  t.name = name + "/" + base;
  // Must come before the push_back: the size now is the index this test is about to get, 3 when
  // three tests are already read.
  t.test = static_cast<int>(r.p.tests.size());
  r.p.tests.push_back({t.name, "data/" + t.name + ".in", "data/" + t.name + ".ans", sample});
  node.children.push_back(t);
  return true;
}

// Visits the entries in sorted order and goes into a folder where it meets it, so the indices in
// ProblemPackage::tests rise in the same order as the leaves of the tree.
bool read_group(Reader& r, int dirfd, const std::string& name, PackageNode& node, bool sample) {
  node.name = name;
  node.group = true;
  std::vector<std::string> names;
  if (!entries(dirfd, "data/" + name, names, r.error)) return false;
  const std::set<std::string> all(names.begin(), names.end());
  for (const std::string& e : names)
    if (!group_entry(r, dirfd, name, e, all, node, sample)) return false;
  return true;
}

// data/: sample and secret, and its own testdata.yaml; the folders of later drafts for
// testing validators are passed over.
bool read_data(Reader& r, int pkg) {
  std::string why;
  Fd data(problem_file::open_dir_at(pkg, "data", why));
  if (!data) return r.error = "data " + why, false;
  r.p.root.group = true;
  std::vector<std::string> names;
  if (!entries(data.get(), "data", names, r.error)) return false;
  // Passed over only as folders; a file with one of these names falls through to the refusal at
  // the end of the chain.
  const std::set<std::string> skipped = {"invalid_input", "invalid_output", "valid_output", "invalid_answer"};
  // "sample" sorts before "secret", which gives the sample tests the lowest indices.
  for (const std::string& e : names) {
    Entry kind;
    if (!entry_of(data.get(), e, "data/" + e, kind, r.error)) return false;
    if (e == "testdata.yaml") {
      std::string bytes;
      std::map<std::string, std::string> keys;
      if (!problem_file::read_at(data.get(), e, problem_file::Kind::yaml, bytes, why)) return r.error = "data/" + e + " " + why, false;
      if (!read_testdata_yaml(bytes, keys, why)) return r.error = "data/" + e + ": " + why, false;
      r.p.root.testdata = keys;
    } else if (skipped.count(e) && kind == Entry::folder) {
      continue;
    } else if ((e == "sample" || e == "secret") && kind == Entry::folder) {
      Fd sub(problem_file::open_dir_at(data.get(), e, why));
      if (!sub) return r.error = "data/" + e + " " + why, false;
      r.p.root.children.emplace_back();
      if (!read_group(r, sub.get(), e, r.p.root.children.back(), e == "sample")) return false;
    } else {
      return r.error = "data/" + e + ": data holds only sample and secret", false;
    }
  }
  // Covers a missing secret folder, an empty one and a package with samples only, since none_of is
  // also true for an empty list.
  if (std::none_of(r.p.tests.begin(), r.p.tests.end(), [](const PackageTest& t) { return !t.sample; }))
    return r.error = "data/secret holds no test", false;
  return true;
}

// Each entry of the folder `name` as a program; none when there is no such folder.
bool programs(Reader& r, int pkg, const std::string& name, const std::string& category,
              std::vector<PackageProgram>& out) {
  std::string why;
  struct stat st;
  // A failed stat adds nothing and is no error; read_validators looks for itself whether a
  // validator it needs is missing.
  if (fstatat(pkg, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  Fd dir(problem_file::open_dir_at(pkg, name, why));
  if (!dir) return r.error = name + " " + why, false;
  std::vector<std::string> names;
  if (!entries(dir.get(), name, names, r.error)) return false;
  for (const std::string& e : names) {
    Entry kind;
    if (!entry_of(dir.get(), e, name + "/" + e, kind, r.error)) return false;
    out.push_back({name + "/" + e, kind == Entry::folder, category});
  }
  return true;
}

// Uses programs() twice: first the entries of submissions/ are listed as if they were programs,
// then each folder among them is listed in turn. "submissions/accepted" thus yields
// "submissions/accepted/a.cc" with category accepted, and a file directly in submissions/ is
// passed over.
bool read_submissions(Reader& r, int pkg) {
  std::vector<PackageProgram> categories;
  if (!programs(r, pkg, "submissions", "", categories)) return false;
  for (const PackageProgram& c : categories)
    if (c.folder && !programs(r, pkg, c.path, name_of(c.path), r.p.submissions)) return false;
  return true;
}

// The output validator: legacy output_validators/ (each entry one), used with validation:
// custom; 2023-07 output_validator/, itself the program, custom whenever it is there.
bool read_validators(Reader& r, int pkg) {
  ProblemPackage& p = r.p;
  struct stat st;
  // Only one of the two folders is read, input_validators when both exist.
  const std::string inputs = fstatat(pkg, "input_validators", &st, AT_SYMLINK_NOFOLLOW) == 0 ? "input_validators"
                                                                                             : "input_format_validators";
  if (!programs(r, pkg, inputs, "", p.input_validators)) return false;
  // Without this folder a 2023-07 package goes on to the next branch, so its validation: custom
  // still finds output_validators/.
  if (p.version == PackageVersion::v2023_07 && fstatat(pkg, "output_validator", &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISDIR(st.st_mode)) return r.error = "output_validator is not a folder", false;
    p.output_validators.push_back({"output_validator", true, ""});
    p.custom_output = true;
  } else if (p.custom_output || p.interactive) {
    if (!programs(r, pkg, "output_validators", "", p.output_validators)) return false;
    // Makes an interactive problem count as custom even when only its type said so.
    p.custom_output = true;
  }
  if ((p.custom_output || p.interactive) && p.output_validators.empty())
    return r.error = std::string(p.interactive ? "an interactive problem" : "validation: custom") +
                     " needs an output validator, and the package has none",
           false;
  // Has to follow the branches above, which settle custom_output.
  if (p.testlib_checker && (!p.custom_output || p.interactive))
    return r.error = "kit.yaml: checker: testlib names the package's own output validator, and the package has " +
                     std::string(p.interactive ? "an interactive one" : "none (validation: custom)"),
           false;
  return true;
}

bool read_yaml_file(Reader& r, int pkg, const char* name, bool needed,
                    bool (*read)(const std::string&, ProblemPackage&, std::string&)) {
  std::string bytes, why;
  struct stat st;
  // Only ENOENT lets an optional file be absent; after any other stat failure the read is still
  // tried.
  if (!needed && fstatat(pkg, name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return true;
  if (!problem_file::read_at(pkg, name, problem_file::Kind::yaml, bytes, why)) return r.error = std::string(name) + " " + why, false;
  if (!read(bytes, r.p, why)) return r.error = std::string(name) + ": " + why, false;
  return true;
}

}  // namespace

// lstat does not follow a link, so even a dangling problem.yaml link counts here, and read_package
// is left to report it.
bool is_package(const std::string& dir) {
  struct stat st;
  return lstat((dir + "/" + package_file).c_str(), &st) == 0;
}

bool read_package(const std::string& dir, ProblemPackage& p, std::string& error) {
  p = ProblemPackage{};
  p.dir = dir;
  // Trailing slashes go before the last component is taken: "probs/sum//" becomes "probs/sum". A
  // lone "/" stays, and p.dir keeps the text as given.
  std::string trimmed = dir;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  p.short_name = name_of(trimmed);
  if (!plain_name(p.short_name)) return error = dir + ": not a name a package may have", false;
  std::string why;
  Fd pkg(problem_file::open_dir(dir, why));
  if (!pkg) return error = dir + " " + why, false;
  Reader r{p, ""};
  // && stops at the first failure, so r.error holds one message. kit.yaml must come before
  // read_validators, which checks its checker key against the validators found.
  const bool ok = read_yaml_file(r, pkg.get(), package_file, true, read_problem_yaml) &&
                  read_yaml_file(r, pkg.get(), kit_file, false, read_kit_yaml) && read_data(r, pkg.get()) &&
                  read_validators(r, pkg.get()) && read_submissions(r, pkg.get());
  // Also runs after a failure, when p holds whatever was read up to that point.
  if (p.name.empty()) p.name = p.short_name;
  if (!ok) error = dir + "/" + r.error;
  return ok;
}

}  // namespace kit::problems
