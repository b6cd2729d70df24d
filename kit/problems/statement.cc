/*
 * Turns a Statement into LaTeX, HTML, Markdown or plain text. Each of the four public functions
 * walks the sections in order, writes the heading if there is one, and hands every paragraph to
 * the paragraph function of its form. That function has pieces() cut the marked text into plain,
 * mathematical and literal runs, then writes each run by the form's own rules. Plain text takes
 * two more steps, squeezing blanks and then breaking lines. Titles and headings skip pieces(), so
 * the marks mean nothing in them.
 */
#include "problems/statement.h"

#include <cctype>

namespace kit::problems {

namespace {

// The marked text in its pieces: plain text, mathematics and literal text.
enum class Kind { text, math, code };
struct Piece {
  Kind kind;
  std::string text;
};

// A mark opens its kind and only the same mark closes it, so a dollar sign between backquotes is
// literal text. "prime $p$ of" gives text "prime ", math "p", text " of". The marks themselves are
// dropped, and so are empty runs; a mark left open makes the rest of the paragraph a piece of its
// kind.
std::vector<Piece> pieces(const std::string& marked) {
  std::vector<Piece> out;
  Kind kind = Kind::text;
  std::string run;
  for (char c : marked) {
    Kind mark = c == '$' ? Kind::math : c == '`' ? Kind::code : Kind::text;
    if (mark == Kind::text || (kind != Kind::text && kind != mark)) {
      run += c;
      continue;
    }
    if (!run.empty()) out.push_back({kind, run});
    run.clear();
    kind = kind == Kind::text ? mark : Kind::text;
  }
  if (!run.empty()) out.push_back({kind, run});
  return out;
}

// The words of the mathematics that are not letters, and how each form writes them.
struct Symbol {
  const char* latex;
  const char* html;
  const char* plain;
};
// math_with takes the first name that fits, without looking at the letter after it, so a name that
// begins with another, as \leq does with \le, must stand before it.
const Symbol symbols[] = {{"\\le", "&le;", "<="}, {"\\ge", "&ge;", ">="}, {"\\pm", "&plusmn;", "+-"}};

// Word is called with a Symbol or with a single character and returns the text for it. "1 \le m"
// becomes "1 <= m" with PlainWord and "1 &le; <i>m</i>" with HtmlWord.
template <typename Word>
std::string math_with(const std::string& m, Word word) {
  std::string out;
  for (std::size_t i = 0; i < m.size();) {
    bool done = false;
    for (const Symbol& s : symbols) {
      std::string name = s.latex;
      if (m.compare(i, name.size(), name) == 0) {
        out += word(s);
        i += name.size();
        while (i < m.size() && m[i] == ' ') ++i;
        // The blanks after the name only end the LaTeX command; they are skipped, and one is
        // written whether there were some or none.
        out += ' ';
        done = true;
        break;
      }
    }
    if (!done) out += word(m[i++]);
  }
  return out;
}

// Works one character at a time, so the & of an entity just written is not escaped again. Quotes
// stay as they are: the result is for text between tags, not for attribute values.
std::string html_escaped(const std::string& t) {
  std::string out;
  for (char c : t) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

// Unescaped, a % would start a LaTeX comment and swallow the rest of the line.
std::string latex_escaped(const std::string& t) {
  std::string out;
  for (char c : t) {
    if (c == '%' || c == '&' || c == '#' || c == '_' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  return out;
}

struct HtmlWord {
  std::string operator()(const Symbol& s) const { return s.html; }
  std::string operator()(char c) const {
    // isalpha is undefined for a negative char, hence the cast.
    if (std::isalpha(static_cast<unsigned char>(c))) return std::string("<i>") + c + "</i>";
    return c == '-' ? "&minus;" : html_escaped(std::string(1, c));
  }
};
struct PlainWord {
  std::string operator()(const Symbol& s) const { return s.plain; }
  std::string operator()(char c) const { return std::string(1, c); }
};

// Mathematics goes out unescaped because it is LaTeX already; only its dollar signs are put back.
std::string latex_paragraph(const std::string& marked) {
  std::string out;
  for (const Piece& p : pieces(marked))
    out += p.kind == Kind::math ? "$" + p.text + "$"
           : p.kind == Kind::code ? "\\texttt{" + latex_escaped(p.text) + "}"
                                  : latex_escaped(p.text);
  return out;
}

std::string html_paragraph(const std::string& marked) {
  std::string out;
  for (const Piece& p : pieces(marked))
    out += p.kind == Kind::math ? math_with(p.text, HtmlWord())
           : p.kind == Kind::code ? "<code>" + html_escaped(p.text) + "</code>"
                                  : html_escaped(p.text);
  return out;
}

std::string markdown_paragraph(const std::string& marked) {
  std::string out;
  for (const Piece& p : pieces(marked))
    out += p.kind == Kind::math ? "$" + p.text + "$" : p.kind == Kind::code ? "`" + p.text + "`" : p.text;
  return out;
}

std::string plain_paragraph(const std::string& marked) {
  std::string out;
  for (const Piece& p : pieces(marked)) out += p.kind == Kind::math ? math_with(p.text, PlainWord()) : p.text;
  // A symbol's blank after it stays one blank.
  std::string squeezed;
  // Needed where a piece ends in a symbol: "$\pm$ 5" first gives "+-" and two blanks. Runs of
  // blanks in literal text shrink too.
  for (char c : out)
    if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
  return squeezed;
}

// `text` broken into lines of at most `width` characters at blanks.
std::string wrapped(const std::string& text, std::size_t width) {
  std::string out, line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t blank = text.find(' ', at);
    std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    at = blank == std::string::npos ? text.size() : blank + 1;
    // The 1 is the blank before the word. At width 10, "one two" and "three" would need 7 + 1 + 5
    // = 13, so "three" starts a new line. A word longer than the width is not split and gets a
    // line to itself.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line + "\n";
}

}  // namespace

std::string latex(const Statement& s) {
  std::string out = "\\problemname{" + latex_escaped(s.title) + "}\n";
  for (const Section& sec : s.sections) {
    if (!sec.heading.empty()) out += "\n\\section*{" + latex_escaped(sec.heading) + "}\n";
    // The newline in front leaves an empty line, which is what ends a paragraph in LaTeX.
    for (const std::string& p : sec.paragraphs) out += "\n" + latex_paragraph(p) + "\n";
  }
  return out;
}

std::string html(const Statement& s) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                    html_escaped(s.title) + "</title>\n</head>\n<body>\n<h1>" + html_escaped(s.title) + "</h1>\n";
  for (const Section& sec : s.sections) {
    if (!sec.heading.empty()) out += "<h2>" + html_escaped(sec.heading) + "</h2>\n";
    for (const std::string& p : sec.paragraphs) out += "<p>" + html_paragraph(p) + "</p>\n";
  }
  return out + "</body>\n</html>\n";
}

std::string markdown(const Statement& s) {
  std::string out;
  for (const Section& sec : s.sections) {
    // The blank line goes before each block but the first, so the output does not open with one.
    // Without std::string the sum would be of two char pointers, which does not compile.
    if (!sec.heading.empty()) out += (out.empty() ? "" : "\n") + std::string("## ") + sec.heading + "\n";
    for (const std::string& p : sec.paragraphs) out += (out.empty() ? "" : "\n") + markdown_paragraph(p) + "\n";
  }
  return out;
}

std::string plain_text(const Statement& s, std::size_t width) {
  // The underline has one sign for each byte of the title, which matches its width as long as the
  // title is ASCII.
  std::string out = s.title + "\n" + std::string(s.title.size(), '=') + "\n";
  for (const Section& sec : s.sections) {
    if (!sec.heading.empty()) out += "\n" + sec.heading + "\n" + std::string(sec.heading.size(), '-') + "\n";
    for (const std::string& p : sec.paragraphs) out += "\n" + wrapped(plain_paragraph(p), width);
  }
  return out;
}

}  // namespace kit::problems
