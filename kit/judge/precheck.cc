#include "judge/precheck.h"

#include <algorithm>
#include <iterator>

#include "kitio.h"

namespace kit {

namespace {

// The 1-based column of the byte at `offset`: a line begins after CR or LF.
long column_of(const std::string& bytes, long offset) {
  const std::size_t at = std::min(bytes.size(), static_cast<std::size_t>(std::max(0L, offset)));
  const std::size_t before = at == 0 ? std::string::npos : bytes.find_last_of("\r\n", at - 1);
  return static_cast<long>(before == std::string::npos ? at : at - before - 1) + 1;
}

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
    return prep::Violation{file, reference.token_line(), column_of(bytes, reference.token_offset()),
                           "the reference answer cannot be graded against: " + kitio::printable(why)};
  }
}

std::optional<prep::Violation> check_reference_file(const Problem& p, const std::string& path,
                                                    const std::string& shown) {
  std::string bytes;
  if (kitio::read_whole(path, bytes) != 0) return unreadable(shown);
  return check_reference(p, bytes, shown);
}

std::vector<prep::Violation> check_tests(const Problem& p, const std::vector<Test>& tests) {
  std::vector<prep::Violation> found;
  for (const Test& t : tests) {
    std::string bytes;
    if (p.validate && p.input) {
      const std::string input = kitio::find_name_in(t.dir, p.input);
      const std::string path = t.dir + "/" + (input.empty() ? std::string(p.input) : input);
      if (input.empty() || kitio::read_whole(path, bytes) != 0) {
        found.push_back(input.empty() ? prep::Violation{path, 1, 1, "no such input"} : unreadable(path));
      } else {
        for (prep::Violation& v : p.validate(bytes, path)) found.push_back(std::move(v));
      }
    }
    const std::string answer = t.dir + "/" + kitio::find_name_in(t.dir, p.answer);
    if (std::optional<prep::Violation> v = check_reference_file(p, answer, answer)) found.push_back(*v);
  }
  return found;
}

}  // namespace kit
