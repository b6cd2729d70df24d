// problem.yaml and kit.yaml into a ProblemPackage: their keys, each checked against the ones the
// package's format version knows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "base/yaml.h"
#include "problems/package.h"
#include "problems/package_parts.h"

namespace kit::problems {

namespace {

using yaml::Node;

// Keys listed here that have no branch in entry(), such as uuid or license, are accepted and
// ignored; a key outside the version's set stops the read. grading and validator_flags are legacy
// only.
const std::set<std::string> legacy_keys = {"problem_format_version", "type", "name", "uuid", "author", "source",
                                           "source_url", "license", "rights_owner", "limits", "validation",
                                           "validator_flags", "grading", "keywords", "languages"};
// The 2023-07 drafts before December 2023 still had `validation`; it is taken as they had it.
const std::set<std::string> modern_keys = {"problem_format_version", "type", "name", "uuid", "version", "credits",
                                           "source", "license", "rights_owner", "embargo_until", "limits",
                                           "keywords", "languages", "allow_file_writing", "constants", "validation"};
// limit() goes by the key alone, so these two sets are what keep time_limit out of a legacy
// package and time_multiplier out of a 2023-07 one.
const std::set<std::string> legacy_limits = {"time_multiplier", "time_safety_margin", "memory", "output", "code",
                                             "compilation_time", "compilation_memory", "validation_time",
                                             "validation_memory", "validation_output"};
const std::set<std::string> modern_limits = {"time_multipliers", "time_limit", "time_resolution", "memory", "output",
                                             "code", "compilation_time", "compilation_memory", "validation_time",
                                             "validation_memory", "validation_output", "validation_passes"};

std::string at(const Node& n) { return "line " + std::to_string(n.line) + ": "; }

// `end` stays null when the node is not a scalar or has no text, and *end catches leftovers: "2s"
// stops at 's' and "abc" at its first letter. Infinity, NaN, zero and negative numbers are refused
// too. `v` may have been overwritten even when this returns false.
bool number(const Node& n, const std::string& key, double& v, std::string& error) {
  char* end = nullptr;
  if (n.scalar() && !n.text.empty()) v = std::strtod(n.text.c_str(), &end);
  if (!end || *end || !std::isfinite(v) || v <= 0) return error = at(n) + key + " is not a positive number", false;
  return true;
}

// Goes through double, so "256.0" and "1e3" pass as 256 and 1000 while "1.5" does not. With
// number() refusing zero and below, the result lies from 1 to 1e9, which fits an int where callers
// narrow it.
bool whole(const Node& n, const std::string& key, long& v, std::string& error) {
  double d = 0;
  if (!number(n, key, d, error)) return false;
  if (d != std::floor(d) || d > 1e9) return error = at(n) + key + " is not a whole number", false;
  v = static_cast<long>(d);
  return true;
}

bool known_keys(const Node& map, const std::set<std::string>& keys, const std::string& where, std::string& error) {
  if (map.kind != Node::Kind::map) return error = at(map) + where + " is not a mapping", false;
  for (const auto& [k, v] : map.entries)
    if (!keys.count(k)) return error = at(v) + "unknown key " + k + (where.empty() ? "" : " in " + where), false;
  return true;
}

// A multiplier that is left out is not touched, so 2.0 and 1.5 from PackageLimits stay in force.
bool time_multipliers(const Node& n, PackageLimits& l, std::string& error) {
  if (!known_keys(n, {"ac_to_time_limit", "time_limit_to_tle"}, "time_multipliers", error)) return false;
  if (const Node* v = n.find("ac_to_time_limit"); v && !number(*v, "ac_to_time_limit", l.ac_to_time_limit, error))
    return false;
  if (const Node* v = n.find("time_limit_to_tle"); v && !number(*v, "time_limit_to_tle", l.time_limit_to_tle, error))
    return false;
  return true;
}

// Expects a key that known_keys has let through. The optional fields are read into a local first
// and assigned only after the number is accepted, so a refused value leaves them unset; the comma
// in (field = d, true) turns the assignment into success.
bool limit(const std::string& k, const Node& v, PackageLimits& l, std::string& error) {
  double d = 0;
  long w = 0;
  // The plural key holds a mapping, the singular one below it a plain number.
  if (k == "time_multipliers") return time_multipliers(v, l, error);
  if (k == "time_multiplier") return number(v, k, l.time_multiplier, error);
  if (k == "time_safety_margin") return number(v, k, l.time_safety_margin, error);
  if (k == "time_resolution") return number(v, k, l.time_resolution, error);
  if (k == "time_limit") return number(v, k, d, error) && (l.time_limit_s = d, true);
  if (k == "validation_time") return number(v, k, d, error) && (l.validation_time_s = d, true);
  if (k == "memory") return whole(v, k, w, error) && (l.memory_mib = w, true);
  if (k == "output") return whole(v, k, w, error) && (l.output_mib = w, true);
  if (k == "validation_memory") return whole(v, k, w, error) && (l.validation_memory_mib = w, true);
  // The cast loses nothing, as whole() stops at 1e9.
  if (k == "validation_passes") return whole(v, k, w, error) && (l.validation_passes = static_cast<int>(w), true);
  // The rest (code size, compilation, validation output) are checked as numbers and not used.
  return number(v, k, d, error);
}

// Chooses its key set by p.version, so version() must have run before.
bool limits(const Node& n, ProblemPackage& p, std::string& error) {
  const bool legacy = p.version == PackageVersion::legacy;
  if (!known_keys(n, legacy ? legacy_limits : modern_limits, "limits", error)) return false;
  for (const auto& [k, v] : n.entries)
    if (!limit(k, v, p.limits, error)) return false;
  return true;
}

// Splits at any run of whitespace, so extra spaces make no empty words and blank text gives an
// empty list.
std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Legacy: pass-fail or scoring. 2023-07: a word or a list of pass-fail, scoring, multi-pass,
// interactive, submit-answer.
bool type(const Node& n, ProblemPackage& p, std::string& error) {
  std::vector<std::string> words;
  // A scalar is split into words, while a list item is kept whole: "scoring interactive" as a text
  // and the same two words as a list give the same result, but a single item "scoring interactive"
  // is an unknown type.
  if (n.scalar()) words = words_of(n.text);
  for (const Node& i : n.items)
    if (i.scalar()) words.push_back(i.text);
    else return error = at(i) + "type is not a list of words", false;
  const bool legacy = p.version == PackageVersion::legacy;
  if (legacy && words.size() != 1) return error = at(n) + "type is one word, pass-fail or scoring", false;
  // pass-fail sets nothing in the package, being what is left when scoring is false; it is
  // remembered only for the conflict check.
  bool pass_fail = false;
  for (const std::string& w : words) {
    if (w == "pass-fail") pass_fail = true;
    else if (w == "scoring") p.scoring = true;
    else if (!legacy && w == "interactive") p.interactive = true;
    else if (!legacy && w == "multi-pass") p.multi_pass = true;
    else if (!legacy && w == "submit-answer") return error = at(n) + "submit-answer problems are not graded by the kit", false;
    else return error = at(n) + "unknown type " + w, false;
  }
  // Checked after the loop, so the order of the two words does not matter.
  if (pass_fail && p.scoring) return error = at(n) + "type cannot be both pass-fail and scoring", false;
  return true;
}

// "default", or "custom" with "interactive", "score" and (2023 drafts) "multipass" after it.
bool validation(const Node& n, ProblemPackage& p, std::string& error) {
  // A list or mapping gives no words and gets the same message as an empty text.
  const std::vector<std::string> words = n.scalar() ? words_of(n.text) : std::vector<std::string>{};
  if (words.empty()) return error = at(n) + "validation is not default or custom", false;
  // "default score" does not match here and is refused on the next line, because extra words are
  // allowed only after custom.
  if (words[0] == "default" && words.size() == 1) return true;
  if (words[0] != "custom") return error = at(n) + "validation is not default or custom", false;
  p.custom_output = true;
  // Starts at 1, past "custom". Flags are only switched on, so type and validation may both set
  // interactive, in whichever order the keys come. "custom interactive score" sets custom_output,
  // interactive and custom_score.
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (words[k] == "interactive") p.interactive = true;
    else if (words[k] == "score") p.custom_score = true;
    else if (words[k] == "multipass" || words[k] == "multi-pass") p.multi_pass = true;
    else return error = at(n) + "unknown validation word " + words[k], false;
  }
  return true;
}

// A name, or names by language: English first, else the first given.
bool name(const Node& n, ProblemPackage& p, std::string& error) {
  // An empty text is accepted; read_package then puts the short name in its place.
  if (n.scalar()) return p.name = n.text, true;
  if (n.kind != Node::Kind::map || n.entries.empty()) return error = at(n) + "name is not a text", false;
  const Node* en = n.find("en");
  const Node& chosen = en ? *en : n.entries.front().second;
  if (!chosen.scalar()) return error = at(chosen) + "name is not a text", false;
  p.name = chosen.text;
  return true;
}

// show_test_data_groups is accepted but not used. Without an objective, minimise keeps its
// default, so higher is better.
bool grading(const Node& n, ProblemPackage& p, std::string& error) {
  if (!known_keys(n, {"objective", "show_test_data_groups"}, "grading", error)) return false;
  const Node* o = n.find("objective");
  if (!o) return true;
  if (!o->scalar() || (o->text != "max" && o->text != "min")) return error = at(*o) + "objective is not max or min", false;
  p.minimise = o->text == "min";
  return true;
}

// A missing key means legacy, which is already the default in ProblemPackage, so nothing is
// assigned. The draft spelling is treated exactly as 2023-07.
bool version(const Node& root, ProblemPackage& p, std::string& error) {
  const Node* v = root.find("problem_format_version");
  if (!v || (v->scalar() && v->text == "legacy")) return true;
  if (v->scalar() && (v->text == "2023-07" || v->text == "2023-07-draft")) {
    p.version = PackageVersion::v2023_07;
    return true;
  }
  return error = at(*v) + "unknown problem_format_version " + v->text + " (legacy or 2023-07)", false;
}

// Sends one top-level key to its reader. A key without a branch counts as success, which is right
// only because known_keys has already turned away unknown ones.
bool entry(const std::string& k, const Node& v, ProblemPackage& p, std::string& error) {
  if (k == "type") return type(v, p, error);
  if (k == "validation") return validation(v, p, error);
  if (k == "name") return name(v, p, error);
  if (k == "limits") return limits(v, p, error);
  if (k == "grading") return grading(v, p, error);
  if (k == "validator_flags") {
    // An empty node is let through, so the key may stand without a value.
    if (!v.scalar() && v.kind != Node::Kind::empty) return error = at(v) + "validator_flags is not a text", false;
    p.validator_flags = v.text;
  }
  return true;
}

}  // namespace

// The version has to be settled before the entries are read, whatever its place in the file,
// because the allowed keys, the limits and the types all depend on it.
bool read_problem_yaml(const std::string& bytes, ProblemPackage& p, std::string& error) {
  Node root;
  if (!yaml::parse(bytes, root, error)) return false;
  // A file with no content leaves every default standing: a legacy package, with its name later
  // taken from the folder.
  if (root.kind == Node::Kind::empty) return true;
  if (!version(root, p, error)) return false;
  const bool legacy = p.version == PackageVersion::legacy;
  if (!known_keys(root, legacy ? legacy_keys : modern_keys, "", error)) return false;
  for (const auto& [k, v] : root.entries)
    if (!entry(k, v, p, error)) return false;
  // Only the key's presence is checked. The message has no line number because it concerns the
  // whole file.
  if (!legacy && !root.find("name")) return error = "no name (a 2023-07 package names its problem)", false;
  return true;
}

// Reads the kit's own keys over the defaults, so a key that is left out keeps standard input and
// output, 100 points or the ICPC protocol.
bool read_kit_yaml(const std::string& bytes, ProblemPackage& p, std::string& error) {
  Node root;
  if (!yaml::parse(bytes, root, error)) return false;
  if (root.kind == Node::Kind::empty) return true;
  if (!known_keys(root, {"input", "output", "points", "checker"}, "", error)) return false;
  for (const auto& [k, v] : root.entries) {
    // One gate for all four values: a file name cannot contain '/' or begin with '.', and points
    // of "-5" already fail here because of the leading '-'.
    if (!v.scalar() || v.text.empty() || !plain_name(v.text)) return error = at(v) + k + " is not a file name or number", false;
    if (k == "input") p.input_file = v.text;
    if (k == "output") p.output_file = v.text;
    long points = 0;
    // whole() accepts 1 to 1e9, so a package cannot be worth 0 points.
    if (k == "points" && !whole(v, k, points, error)) return false;
    if (k == "points") p.points = static_cast<int>(points);
    if (k == "checker" && v.text != "testlib" && v.text != "icpc")
      return error = at(v) + "checker is testlib or icpc, not " + v.text, false;
    if (k == "checker") p.testlib_checker = v.text == "testlib";
  }
  // Waits until both keys are read, as either may come first. Two empty names are equal too, but
  // they mean standard input and output and are allowed.
  if (!p.input_file.empty() && p.input_file == p.output_file)
    return error = "input and output name the same file", false;
  return true;
}

// Knows no list of allowed keys: each one is kept as text for whoever uses it. The map is not
// cleared first, so both callers in package.cc pass a new one.
bool read_testdata_yaml(const std::string& bytes, std::map<std::string, std::string>& keys, std::string& error) {
  Node root;
  if (!yaml::parse(bytes, root, error)) return false;
  if (root.kind == Node::Kind::empty) return true;
  if (root.kind != Node::Kind::map) return error = "not a mapping", false;
  for (const auto& [k, v] : root.entries) {
    // A scalar's text is taken as it is; a list's items are joined onto it, so [a, b] becomes "a
    // b" with no space in front.
    std::string text = v.text;
    for (const Node& i : v.items) {
      if (!i.scalar()) return error = at(i) + k + " is not a list of words", false;
      text += (text.empty() ? "" : " ") + i.text;
    }
    // Refused because nested keys could not be kept as one line of words.
    if (v.kind == Node::Kind::map) return error = at(v) + k + " is a mapping; the kit reads words here", false;
    keys[k] = text;
  }
  return true;
}

}  // namespace kit::problems
