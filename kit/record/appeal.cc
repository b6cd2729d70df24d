/*
 * Turns raw bytes into text a person can compare: one function numbers the lines of a text, the
 * other finds where two texts part and quotes a little of each from there. Both work from their
 * arguments alone and keep no state. The bytes they show go through printable(), and `whole`
 * alters only the wording.
 */
#include "record/appeal.h"

#include <cstdio>

#include "record/results.h"

namespace kit {

namespace {

// A few bytes from `at` on, up to the line's end, escaped.
std::string near(const std::string& bytes, std::size_t at) {
  if (at >= bytes.size()) return "its end";
  std::size_t end = bytes.find('\n', at);
  end = end == std::string::npos ? bytes.size() : end + 1;
  // Counted before escaping, so the quoted text can be longer than 20 characters.
  if (end - at > 20) end = at + 20;
  return "\"" + printable(bytes.substr(at, end - at)) + "\"";
}

}  // namespace

std::string numbered_lines(const std::string& bytes, bool whole) {
  std::string out;
  std::size_t from = 0;
  int number = 1;
  char label[32];
  while (from < bytes.size()) {
    std::size_t end = bytes.find('\n', from);
    const bool ended = end != std::string::npos;
    if (!ended) end = bytes.size();
    std::snprintf(label, sizeof label, "%6d | ", number++);
    out += label + printable(bytes.substr(from, end - from));
    out += ended ? "\n" : whole ? "  (no line end)\n" : "\n";
    // Without an LF this steps past the size and ends the loop; after a final LF it lands on the
    // size, so "a\n" gives one line, not two.
    from = end + 1;
  }
  if (bytes.empty()) out += "       (empty)\n";
  if (!whole) out += "       (cut here: only this much is kept)\n";
  return out;
}

std::string first_difference(const std::string& reference, const std::string& output, bool whole) {
  std::size_t at = 0;
  while (at < reference.size() && at < output.size() && reference[at] == output[at]) ++at;
  if (at == reference.size() && at == output.size())
    return whole ? "the output and the reference answer are the same bytes"
                 : "the kept bytes are the same; the rest was not kept";
  if (!whole && (at == reference.size() || at == output.size()))
    return "the kept bytes are the same as far as both go; the rest was not kept";
  std::size_t line = 1, column = 1;
  for (std::size_t k = 0; k < at; ++k) {
    if (reference[k] == '\n') ++line, column = 1;
    else ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (from 1): the reference has " +
         near(reference, at) + ", the output has " + near(output, at);
}

}  // namespace kit
