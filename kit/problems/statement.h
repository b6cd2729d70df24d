// A problem's statement, written once and given to each judge in the form it shows: LaTeX
// for problemtools, HTML for DOMjudge, Markdown for the newer package format, plain text for
// a printed page. The text uses two marks of its own: $...$ around mathematics (letters,
// digits, signs and \le, \ge, \pm), `...` around literal text such as file names.
#pragma once

#include <string>
#include <vector>

namespace kit::problems {

struct Section {
  std::string heading;                  // empty for the opening paragraphs
  std::vector<std::string> paragraphs;  // each in the marked text above
};

struct Statement {
  std::string title;
  std::vector<Section> sections;
};

// The legacy package's problem.en.tex: \problemname{TITLE}, then the sections.
std::string latex(const Statement& s);
// A whole HTML page, UTF-8.
std::string html(const Statement& s);
// Markdown with $...$ mathematics; the title is the package's name, not repeated here.
std::string markdown(const Statement& s);
// Plain ASCII text, lines of at most `width` characters.
std::string plain_text(const Statement& s, std::size_t width = 80);

}  // namespace kit::problems
