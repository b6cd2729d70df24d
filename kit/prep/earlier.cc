#include "prep/earlier.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "judge/test_files.h"
#include "kitio_printable.h"
#include "prep/folder.h"
#include "problems/problems.h"

namespace prep {

namespace {

using kit::problem_file::Kind;

std::string counted(std::size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Whether the test folder `name` still holds exactly what kit gen wrote for `e`: the two
// files with their recorded hashes and nothing kit grade would take for a third.
bool as_made(int root, const std::string& name, const ProblemFiles& files, const Entry& e) {
  std::string why, input, answer;
  kit::Fd dir(kit::problem_file::open_dir_at(root, name, why));
  return dir && kit::stray_file(files, dir.get(), name).empty() &&
         kit::problem_file::read_at(dir.get(), files.input, Kind::input, input, why) &&
         kit::problem_file::read_at(dir.get(), files.answer, Kind::answer, answer, why) &&
         sha256_hex(input) == e.input_sha256 && sha256_hex(answer) == e.answer_sha256;
}

// The folder's manifest, or why it is none for `problem`.
bool earlier_manifest(const std::string& out, const std::string& problem, Manifest& m, std::string& why) {
  std::string text;
  if (!kit::problem_file::read_path(out + "/manifest.json", Kind::manifest, text, why) ||
      !from_json(text, m, why)) {
    why = "the folder's manifest.json is no test manifest (" + why + ")";
    return false;
  }
  if (m.problem != problem) {
    why = "the folder's manifest is for " + kitio::printable(m.problem) + ", not " + problem;
    return false;
  }
  return true;
}

const Entry* listed(const Manifest& m, int number) {
  for (const Entry& e : m.tests)
    if (e.test == number) return &e;
  return nullptr;
}

// The test number a name gives, or -1 for digits that name no test as the kit writes them
// ("03", "12", "99999999999").
int number_of(const std::string& name) { return name.size() == 1 ? name[0] - '0' : -1; }

// The numbered entries of the folder, as kit gen would remove them, in order of their numbers.
std::vector<std::string> numbered(int root) {
  std::vector<std::string> out;
  for (const std::string& name : kit::stage::entries_at(root))
    if (all_digits(name)) out.push_back(name);
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return out;
}

// What becomes of each numbered entry, and of each hand-made test, when `planned` tests of
// the manifest's problem are written.
void weigh(int root, const Manifest* m, const std::string& unusable, std::size_t planned, Earlier& earlier) {
  const int plan_end = static_cast<int>(planned);
  const std::string beyond = "made by kit gen, beyond the plan's " + counted(planned, "test");
  const std::vector<std::string> there = numbered(root);
  for (const std::string& name : there) {
    const int number = number_of(name);
    const Entry* e = m && number >= 0 ? listed(*m, number) : nullptr;
    if (!m) earlier.losses.push_back({name, false, false, unusable});
    else if (!e) earlier.losses.push_back({name, false, false, "unknown to the manifest"});
    else if (!e->generated) continue;
    else if (!as_made(root, name, *problem_files(m->problem), *e))
      earlier.losses.push_back({name, true, number < plan_end, "changed since made by kit gen"});
    else if (number >= plan_end) earlier.losses.push_back({name, true, false, beyond});
  }
  if (!m) return;
  // A hand-made test whose folder was taken away goes from the manifest too, but only as
  // what --force removes: its entry is all that is left of it.
  for (const Entry& e : m->tests) {
    const std::string name = std::to_string(e.test);
    if (e.generated) continue;
    else if (e.test < plan_end) earlier.losses.push_back({name, true, true, "made by hand"});
    else if (std::find(there.begin(), there.end(), name) == there.end())
      earlier.losses.push_back({name, true, false, "made by hand, with no folder left"});
    else earlier.kept.push_back(e);
  }
}

// "1 to 3, 5, 7 and 03": names in the order given, runs of three test numbers or more as
// ranges.
std::string numbers_text(const std::vector<std::string>& n) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < n.size();) {
    std::size_t j = i;
    while (j + 1 < n.size() && number_of(n[j]) >= 0 && number_of(n[j + 1]) == number_of(n[j]) + 1) ++j;
    if (j >= i + 2) parts.push_back(n[i] + " to " + n[j]);
    else
      for (std::size_t k = i; k <= j; ++k) parts.push_back(kitio::printable(n[k]));
    i = j + 1;
  }
  std::string s;
  for (std::size_t k = 0; k < parts.size(); ++k)
    s += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
  return s;
}

}  // namespace

bool look_before_writing(const std::string& out, const std::string& problem, std::size_t planned, Earlier& earlier,
                         std::string& error) {
  earlier = Earlier();
  if (!replaces(out, earlier.replace, error)) return false;
  if (!earlier.replace) return true;
  kit::Fd root(kit::problem_file::open_dir(out, error));
  if (!root) return error = out + ": " + error, false;
  Manifest m;
  std::string unusable;
  const bool usable = earlier_manifest(out, problem, m, unusable);
  weigh(root.get(), usable ? &m : nullptr, unusable, planned, earlier);
  return true;
}

std::vector<std::string> describe(const std::vector<Loss>& losses, bool done) {
  std::vector<std::string> lines;
  std::vector<bool> said(losses.size(), false);
  for (std::size_t i = 0; i < losses.size(); ++i) {
    if (said[i]) continue;
    std::vector<std::string> group;
    for (std::size_t j = i; j < losses.size(); ++j)
      if (!said[j] && losses[j].why == losses[i].why && losses[j].overwritten == losses[i].overwritten &&
          losses[j].test == losses[i].test) {
        group.push_back(losses[j].name);
        said[j] = true;
      }
    const std::string what = (losses[i].test ? "test" : "folder") + std::string(group.size() == 1 ? " " : "s ") +
                             numbers_text(group);
    const bool over = losses[i].overwritten;
    lines.push_back(done ? std::string(over ? "overwrote " : "removed ") + what + ": " + losses[i].why
                         : what + " would be " + (over ? "overwritten" : "removed") + ": " + losses[i].why);
  }
  return lines;
}

std::string force_would(const std::vector<Loss>& losses) {
  bool removes = false, overwrites = false, folders = false;
  for (const Loss& l : losses) {
    (l.overwritten ? overwrites : removes) = true;
    folders = folders || !l.test;
  }
  const std::string verb = removes && overwrites ? "remove or overwrite" : removes ? "remove" : "overwrite";
  const std::string noun = folders ? "test folder" : "test";
  return "--force would " + verb + (losses.size() == 1 ? " this " + noun : " these " + counted(losses.size(), noun));
}

}  // namespace prep
