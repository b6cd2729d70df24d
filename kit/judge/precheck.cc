#include "judge/precheck.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <system_error>
#include <thread>

#include "base/fd.h"
#include "base/problem_file.h"
#include "base/stage.h"
#include "judge/check.h"
#include "kitio.h"

namespace kit {

namespace {

prep::Violation unreadable(const std::string& path) { return {path, 1, 1, "cannot be read"}; }

}  // namespace

std::optional<prep::Violation> check_reference(const Problem& p, const std::string& bytes, const std::string& file) {
  kitio::Bytes as_reference(bytes.data(), bytes.size()), as_output(bytes.data(), bytes.size());
  kitio::Scanner reference(as_reference), output(as_output);
  std::string why;
  try {
    p.grader->compare_answers(reference, output, &why);
    return std::nullopt;
  } catch (const grader::Stop& s) {
    // The comparison names what it missed; a token that is not a number it leaves to the
    // caller, as the graders' frame does.
    if (why.empty())
      why = grader::stopped_at(reference) ? "not a number: \"" + reference.token() + "\""
                                          : "the grader stops with error " + std::to_string(s.error);
    return prep::Violation{file, reference.token_line(), reference.token_column(),
                           "the reference answer cannot be graded against: " + kitio::printable(why)};
  }
}

std::optional<prep::Violation> check_reference_file(const Problem& p, const std::string& path,
                                                    const std::string& shown) {
  std::string bytes;
  if (kitio::read_whole(path, bytes) != 0) return unreadable(shown);
  return check_reference(p, bytes, shown);
}

namespace {

// The test's input against the problem's validator, read as a problem's file.
void check_input(const Problem& p, const Test& t, int test_fd, std::vector<prep::Violation>& found) {
  const std::string input = stage::find_name_at(test_fd, p.input);
  const std::string path = t.dir + "/" + (input.empty() ? std::string(p.input) : kitio::printable(input));
  std::string bytes, why;
  if (input.empty()) found.push_back({path, 1, 1, "no such input"});
  else if (!problem_file::read_at(test_fd, input, problem_file::Kind::input, bytes, why))
    found.push_back({path, 1, 1, "cannot be read: " + why});
  else
    for (prep::Violation& v : p.validate(bytes, path)) found.push_back(std::move(v));
}

void check_answer(const Problem& p, const Test& t, int test_fd, std::vector<prep::Violation>& found) {
  const std::string answer = stage::find_name_at(test_fd, p.answer);
  const std::string path = t.dir + "/" + kitio::printable(answer);
  std::string bytes, why;
  if (!problem_file::read_at(test_fd, answer, problem_file::Kind::answer, bytes, why))
    found.push_back({path, 1, 1, "cannot be read: " + why});
  else if (std::optional<prep::Violation> v = check_reference(p, bytes, path))
    found.push_back(*v);
}

}  // namespace

namespace {

std::vector<prep::Violation> check_test(const Problem& p, const Test& t) {
  std::vector<prep::Violation> found;
  std::string why;
  Fd dir(problem_file::open_dir(t.dir, why));
  if (!dir) {
    found.push_back({t.dir, 1, 1, "cannot be read: " + why});
    return found;
  }
  if (p.validate && p.input) check_input(p, t, dir.get(), found);
  check_answer(p, t, dir.get(), found);
  return found;
}

}  // namespace

std::vector<prep::Violation> check_tests(const Problem& p, const std::vector<Test>& tests) {
  // The tests are checked side by side, a few threads taking the next test each; what they
  // find is told in the tests' order. Where no thread can be had, the caller's checks the rest.
  std::vector<std::vector<prep::Violation>> each(tests.size());
  // The last tests are taken first: a problem's largest tests come last as a rule, and the
  // check ends no sooner than its largest test's.
  std::atomic<std::size_t> taken{0};
  auto work = [&] {
    for (std::size_t n; (n = taken++) < tests.size();) {
      const std::size_t k = tests.size() - 1 - n;
      each[k] = check_test(p, tests[k]);
    }
  };
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (std::size_t n = 1; n < std::min({tests.size(), cores, std::size_t{8}}); ++n) try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  work();
  for (std::thread& t : threads) t.join();
  std::vector<prep::Violation> found;
  for (std::vector<prep::Violation>& v : each) std::move(v.begin(), v.end(), std::back_inserter(found));
  return found;
}

}  // namespace kit
