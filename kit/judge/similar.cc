#include "judge/similar.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "record/names.h"

namespace kit {

namespace {

// Words that say what a program does, not what its writer called things: they stay as
// themselves, so that two unrelated programs do not look alike merely for being made of names.
// Only words that C, C++ and Java reserve and that are rarely a name in Python or Pascal: a
// word a language reserves is a name in another ("in", "end"), and a copy that renamed it
// there would look another program.
const char* const keywords[] = {"if",   "else",   "for",   "while", "do",    "return", "break", "continue",
                                "switch", "case", "int",   "long",  "char",  "double", "float", "bool",
                                "void", "struct", "class", "const", "static", "new",   "true",  "false"};

// The keyword `word` is, in lower case (Pascal's in any case are one), or empty for a name.
std::string keyword(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(keywords), std::end(keywords), [&](const char* k) { return word == k; }) ? word : "";
}

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Where the comment that starts at `at` ends, or `at` when none starts there.
std::size_t past_comment(const std::string& text, std::size_t at, const std::vector<std::string>& comments) {
  for (const std::string& c : comments) {
    const std::size_t blank = c.find(' ');
    const std::string open = c.substr(0, blank);
    if (open.empty() || text.compare(at, open.size(), open) != 0) continue;
    const std::string close = blank == std::string::npos ? "\n" : c.substr(blank + 1);
    const std::size_t end = text.find(close, at + open.size());
    return end == std::string::npos ? text.size() : end + close.size();
  }
  return at;
}

// Where the string literal that starts at `at` ends: at its closing quote (three for Python's
// long strings), a backslash escaping the next byte; an unclosed one ends with its line.
std::size_t past_string(const std::string& text, std::size_t at) {
  const char quote = text[at];
  if (text.compare(at, 3, std::string(3, quote)) == 0) {
    const std::size_t end = text.find(std::string(3, quote), at + 3);
    return end == std::string::npos ? text.size() : end + 3;
  }
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == quote || text[i] == '\n') return i + 1;
  }
  return text.size();
}

std::uint64_t fnv(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Where the name, keyword or number that starts at `at` ends; a number takes its dots.
std::size_t past_word(const std::string& text, std::size_t at) {
  const bool number = std::isdigit(static_cast<unsigned char>(text[at]));
  std::size_t end = at;
  while (end < text.size() && (name_char(text[end]) || (number && text[end] == '.'))) ++end;
  return end;
}

// The token that starts at `at` into `tokens`, none for a blank or a comment; where it ends.
std::size_t take_token(const std::string& text, std::size_t at, const std::vector<std::string>& comments,
                       std::vector<std::string>& tokens) {
  const char c = text[at];
  if (std::isspace(static_cast<unsigned char>(c))) return at + 1;
  if (std::size_t end = past_comment(text, at, comments); end != at) return end;
  if (c == '"' || c == '\'') {
    tokens.push_back("S");
    return past_string(text, at);
  }
  if (!name_char(c)) {
    tokens.emplace_back(1, c);
    return at + 1;
  }
  const std::size_t end = past_word(text, at);
  const std::string word = text.substr(at, end - at), reserved = keyword(word);
  tokens.push_back(std::isdigit(static_cast<unsigned char>(c)) ? word : reserved.empty() ? "I" : reserved);
  return end;
}

}  // namespace

std::vector<std::string> normalised_tokens(const std::string& text, const std::vector<std::string>& comments) {
  std::vector<std::string> tokens;
  for (std::size_t at = 0; at < text.size();) at = take_token(text, at, comments, tokens);
  return tokens;
}

Fingerprint fingerprint(const std::vector<std::string>& tokens, std::size_t k, std::size_t window) {
  Fingerprint f;
  f.tokens = tokens.size();
  if (tokens.empty()) return f;
  std::vector<std::uint64_t> token_hashes, grams;
  for (const std::string& t : tokens) token_hashes.push_back(fnv(t));
  const std::size_t n = std::min(k, tokens.size());
  for (std::size_t i = 0; i + n <= tokens.size(); ++i) {
    std::uint64_t h = 0;
    for (std::size_t j = i; j < i + n; ++j) h = h * 1000003ull + token_hashes[j];
    grams.push_back(h);
  }
  // Winnowing: of each window of runs in a row the least hash is kept.
  const std::size_t w = std::min(window, grams.size());
  for (std::size_t i = 0; i + w <= grams.size(); ++i) f.hashes.insert(*std::min_element(grams.begin() + i, grams.begin() + i + w));
  return f;
}

int similarity(const Fingerprint& a, const Fingerprint& b) {
  if (a.hashes.empty() || b.hashes.empty()) return 0;
  std::size_t shared = 0;
  for (std::uint64_t h : a.hashes) shared += b.hashes.count(h);
  const std::size_t either = a.hashes.size() + b.hashes.size() - shared;
  return static_cast<int>((200 * shared + either) / (2 * either));  // rounded to the nearest
}

std::vector<SimilarPair> similar_pairs(const std::vector<SourceText>& sources, int least) {
  std::vector<Fingerprint> prints;
  std::vector<std::string> problems;  // in the order of first appearance
  for (const SourceText& s : sources) {
    prints.push_back(fingerprint(normalised_tokens(s.text, s.comments)));
    if (std::find(problems.begin(), problems.end(), s.problem) == problems.end()) problems.push_back(s.problem);
  }
  std::vector<SimilarPair> pairs;
  for (const std::string& problem : problems) {
    std::vector<SimilarPair> found;
    for (std::size_t a = 0; a < sources.size(); ++a)
      for (std::size_t b = a + 1; b < sources.size(); ++b) {
        if (sources[a].problem != problem || sources[b].problem != problem) continue;
        const int percent = similarity(prints[a], prints[b]);
        if (percent >= least) found.push_back({problem, sources[a].contestant, sources[b].contestant, percent});
      }
    std::stable_sort(found.begin(), found.end(),
                     [](const SimilarPair& x, const SimilarPair& y) { return x.percent > y.percent; });
    pairs.insert(pairs.end(), found.begin(), found.end());
  }
  return pairs;
}

std::string similar_text(const std::vector<SimilarPair>& pairs) {
  if (pairs.empty()) return "";
  // The names as the kit shows them, lined up by their characters.
  std::size_t problem = 0, first = 0, second = 0;
  for (const SimilarPair& p : pairs) {
    problem = std::max(problem, p.problem.size());
    first = std::max(first, shown_width(shown_name(p.first)));
    second = std::max(second, shown_width(shown_name(p.second)));
  }
  std::string out = "== similar sources: a hint for the jury, never a verdict\n";
  for (const SimilarPair& p : pairs) {
    const std::string figure = std::to_string(p.percent) + "%";
    const std::string a = shown_name(p.first), b = shown_name(p.second);
    out += p.problem + std::string(problem - p.problem.size() + 2, ' ') + a + std::string(first - shown_width(a) + 2, ' ') +
           b + std::string(second - shown_width(b) + 2, ' ') + std::string(4 - figure.size(), ' ') + figure + "\n";
  }
  return out;
}

}  // namespace kit
