#include "judge/test_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "kitio.h"

namespace kit {

namespace {

using kitio::same_name;
using problem_file::Kind;

// The entries of the folder spelled as `name` in any letter case, sorted.
std::vector<std::string> variants(int dirfd, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& e : stage::entries_at(dirfd))
    if (same_name(e, name)) found.push_back(e);
  std::sort(found.begin(), found.end());
  return found;
}

// "PATH/A and PATH/B: two spellings of FILE; a test holds one" when there are two or more.
std::string one_spelling(int dirfd, const std::string& path, const char* name) {
  const std::vector<std::string> v = variants(dirfd, name);
  if (v.size() < 2) return "";
  return path + "/" + v[0] + " and " + v[1] + ": two spellings of " + name + "; a test holds one";
}

std::string refused(int dirfd, const std::string& path, const std::string& name, Kind kind) {
  std::string why;
  Fd fd(problem_file::open_at(dirfd, name, kind, why));
  return fd ? "" : path + "/" + kitio::printable(name) + ": " + why + " (as the test's " + problem_file::kind_name(kind) + ")";
}

}  // namespace

std::vector<std::string> input_names(const problems::Problem& p, int test_fd) {
  if (p.input) {
    const std::string name = stage::find_name_at(test_fd, p.input);
    return name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name};
  }
  std::vector<std::string> names;
  for (const std::string& e : stage::entries_at(test_fd))
    if (!same_name(e, p.answer) && !same_name(e, p.output)) names.push_back(e);
  std::sort(names.begin(), names.end());
  return names;
}

std::string stray_file(const problems::Problem& p, int test_fd, const std::string& path) {
  // The run's output is the contestant's: one the setter left would be graded as theirs.
  const std::vector<std::string> outputs = variants(test_fd, p.output);
  if (!outputs.empty())
    return path + "/" + outputs[0] + ": an output in a test folder, which would pass for the contestant's; " +
           "a test holds its input and its reference answer only";
  std::string fault = one_spelling(test_fd, path, p.answer);
  if (fault.empty() && p.input) fault = one_spelling(test_fd, path, p.input);
  return fault;
}

std::string test_folder_fault(const problems::Problem& p, int test_fd, const std::string& path) {
  std::string fault = stray_file(p, test_fd, path);
  if (!fault.empty()) return fault;
  const std::string answer = stage::find_name_at(test_fd, p.answer);
  if (!answer.empty()) fault = refused(test_fd, path, answer, Kind::answer);
  long long total = 0;
  for (const std::string& name : input_names(p, test_fd)) {
    if (fault.empty()) fault = refused(test_fd, path, name, Kind::input);
    struct stat st;
    if (fault.empty() && fstatat(test_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) total += st.st_size;
  }
  // Inputs of many files go into the run's box together: their bound is one input's.
  if (fault.empty() && total > problem_file::bound(Kind::input))
    fault = path + ": its inputs hold " + std::to_string(total) + " bytes together; the inputs of a test may hold at most " +
            std::to_string(problem_file::bound(Kind::input)) + " (--max-input-size raises it)";
  return fault;
}

}  // namespace kit
