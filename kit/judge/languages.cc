/*
 * Turns JSON text into the list of languages that sources are compiled and run by, starting from a
 * built-in table and changing it entry by entry. Text goes through parse_languages, which hands a
 * copy of the list to parse_into; that finds or appends the language an entry names, then reads
 * the entry's fields over it. Helpers report a bad value by throwing, and parse_languages turns
 * the throw into an error string. The remaining functions change one command or standard in such a
 * list, or look a language up by a file's extension.
 */
#include "judge/languages.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace kit {

namespace {

using nlohmann::json;

// The kit's own table. Java's source is compiled as Main.java whatever its own name, so that
// its class is always Main: a contestant's file is named after the problem, as in every other
// language, and no class name has to follow the problem's name or its letter case. The JVM
// is held to one processor's worth of threads and the serial collector, so that it starts
// within a run's process limit; its compiler gets more processes and memory all the same.
const char* const builtin = R"languages({
 "languages": [
  {"name": "c", "extensions": [".c"], "standard": "gnu11",
   "compile": "gcc -O2 -static -std={std} -o {exe} {src} -lm", "run": "{exe}",
   "version": "gcc --version", "package": "gcc", "comments": ["//", "/* */", "#"]},
  {"name": "cpp", "extensions": [".cpp", ".cc", ".cxx"], "standard": "gnu++17",
   "compile": "g++ -O2 -static -std={std} -o {exe} {src}", "run": "{exe}",
   "version": "g++ --version", "package": "g++", "comments": ["//", "/* */", "#"]},
  {"name": "py", "extensions": [".py"],
   "compile": "python3 -m py_compile {src}", "run": "python3 {src}",
   "version": "python3 --version", "package": "python3", "comments": ["#"]},
  {"name": "pas", "extensions": [".pas"],
   "compile": "fpc -O2 -Xs -FU{dir} -o{exe} {src}", "run": "{exe}", "binds": ["/etc/fpc.cfg"],
   "version": "fpc -iW", "package": "fp-compiler", "comments": ["//", "{ }", "(* *)"]},
  {"name": "java", "extensions": [".java"], "source_name": "Main.java", "keep": ["*.class"], "program": "{name}.class",
   "compile": "javac -J-XX:+UseSerialGC -J-XX:ActiveProcessorCount=1 -J-Xmx1024m -encoding UTF-8 -d {dir} {src}",
   "run": "java -XX:+UseSerialGC -XX:ActiveProcessorCount=1 -Xss64m -cp {dir} {name}",
   "binds": ["/etc/java-17-openjdk", "/etc/java-21-openjdk"],
   "version": "javac -version", "package": "default-jdk-headless", "comments": ["//", "/* */"],
   "compile_memory": 2048, "compile_processes": 256}
 ]
}
)languages";

// The casts to unsigned char matter: islower and isdigit are undefined for a negative char, which
// a byte of UTF-8 text can be. An empty name fails.
bool is_lower_name(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Applied to an extension both when it is stored and when a file's is looked up, so that the two
// compare without regard to case: "sum.CPP" finds ".cpp".
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A field's value of the kind it must be, or a thrown message that names it.
struct Reader {
  const json& entry;
  std::string at;  // "language 2 (java)"

  [[noreturn]] void bad(const std::string& key, const std::string& why) const {
    throw std::runtime_error(at + ": " + key + " " + why);
  }
  // An absent key leaves `to` as it was, which is how an entry for a known language changes only
  // what it names. The contains test has to come first: operator[] on a const json is undefined
  // for a missing key.
  void text(const char* key, std::string& to) const {
    if (!entry.contains(key)) return;
    if (!entry[key].is_string()) bad(key, "must be a string");
    to = entry[key].get<std::string>();
  }
  // Text of blanks alone is a string but splits into no words, so it is refused. Emptiness is
  // judged only when the key is given, since "version" may be left out.
  void command(const char* key, std::string& to) const {
    text(key, to);
    if (entry.contains(key) && template_words(to).empty()) bad(key, "must be a command");
  }
  // A given list replaces the old one whole: an entry that wants to keep the old items must repeat
  // them, and [] clears them.
  void texts(const char* key, std::vector<std::string>& to) const {
    if (!entry.contains(key)) return;
    const json& v = entry[key];
    if (!v.is_array() || !std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); }))
      bad(key, "must be a list of strings");
    to = v.get<std::vector<std::string>>();
  }
  template <typename Int>
  void whole(const char* key, Int& to, long most) const {
    if (!entry.contains(key)) return;
    const json& v = entry[key];
    // The range is tested on the long, so that a value is narrowed to Int only once it is known to
    // be at most `most`. A 2.0 is refused too, being no integer to the JSON library.
    if (!v.is_number_integer() || v.get<long>() < 1 || v.get<long>() > most)
      bad(key, "must be a whole number from 1 to " + std::to_string(most));
    to = static_cast<Int>(v.get<long>());
  }
};

// A new field needs its name here and in the message of check_fields, and a read in read_entry.
const char* const fields[] = {"name",     "extensions", "compile", "run",     "binds",   "standard",
                              "source_name", "keep",     "program", "version", "package", "comments",
                              "compile_memory", "compile_processes"};

// Refuses an unknown key rather than skipping it, so that a misspelt "compile" cannot silently
// leave the old command in force.
void check_fields(const Reader& r) {
  for (const auto& item : r.entry.items())
    if (std::find_if(std::begin(fields), std::end(fields), [&](const char* f) { return item.key() == f; }) ==
        std::end(fields))
      r.bad(item.key(), "is no field of a language (" + std::string("name, extensions, compile, run, binds, standard, "
                                                                    "source_name, keep, program, version, package, comments, "
                                                                    "compile_memory, compile_processes)"));
}

void read_extensions(const Reader& r, Language& l) {
  std::vector<std::string> given;
  r.texts("extensions", given);
  if (!r.entry.contains("extensions")) return;
  l.extensions.clear();
  for (const std::string& e : given) {
    // A second dot is refused because language_of looks from a file name's last dot on: ".tar.gz"
    // could match no file. The size test refuses "." alone.
    if (e.size() < 2 || e[0] != '.' || e.find_first_of("/. \t", 1) != std::string::npos)
      r.bad("extensions", "must each be a dot and a word, as \".java\": " + e);
    l.extensions.push_back(lower(e));
  }
  // Reached only when the key is given, so this is the case of an empty list; an absent key has
  // returned above and kept the old extensions.
  if (l.extensions.empty()) r.bad("extensions", "must name one at least");
}

// One entry of the file into `l`: the fields it gives, each checked.
void read_entry(const Reader& r, Language& l) {
  check_fields(r);
  read_extensions(r, l);
  r.command("compile", l.compile);
  r.command("run", l.run);
  r.texts("binds", l.binds);
  r.text("standard", l.standard);
  r.text("source_name", l.source_name);
  // rfind from position 0 can match only there, so it asks whether the name begins with a dot,
  // which rules out ".." too. An empty name passes.
  if (l.source_name.find('/') != std::string::npos || l.source_name.rfind('.', 0) == 0)
    r.bad("source_name", "must be a file name, as \"Main.java\"");
  r.texts("keep", l.keep);
  r.text("program", l.program);
  if (l.program.find('/') != std::string::npos) r.bad("program", "must be a file name, as \"{name}.class\"");
  r.command("version", l.version);
  r.text("package", l.package);
  r.texts("comments", l.comments);
  r.whole("compile_memory", l.compile_memory_mib, 1 << 20);
  r.whole("compile_processes", l.compile_processes, 4096);
}

// The language that entry `k` names, appended if it is new. The reference points into `langs` and
// holds only until the next append, so it must not be kept past its own entry.
Language& entry_for(const json& e, std::size_t k, std::vector<Language>& langs) {
  const std::string at = "language " + std::to_string(k + 1);
  if (!e.is_object()) throw std::runtime_error(at + " is not an object");
  if (!e.contains("name") || !e["name"].is_string() || !is_lower_name(e["name"].get<std::string>()))
    throw std::runtime_error(at + ": name must be a word of lower-case letters, digits and _");
  const std::string name = e["name"].get<std::string>();
  for (Language& l : langs)
    if (l.name == name) return l;
  // Only presence is asked here; read_entry checks the values afterwards.
  for (const char* needed : {"extensions", "compile", "run"})
    if (!e.contains(needed)) throw std::runtime_error(at + " (" + name + ") is new and needs " + needed);
  langs.push_back({});
  langs.back().name = name;
  return langs.back();
}

// Compares each pair of languages once; a repeat within one language passes.
void check_extensions_once(const std::vector<Language>& langs) {
  for (std::size_t a = 0; a < langs.size(); ++a)
    for (const std::string& e : langs[a].extensions)
      for (std::size_t b = a + 1; b < langs.size(); ++b)
        if (std::count(langs[b].extensions.begin(), langs[b].extensions.end(), e))
          throw std::runtime_error("the extension " + e + " is both " + langs[a].name + "'s and " + langs[b].name + "'s");
}

void parse_into(const std::string& text, std::vector<Language>& langs) {
  const json doc = json::parse(text);
  if (!doc.is_object() || !doc.contains("languages") || !doc["languages"].is_array() || doc.size() != 1)
    throw std::runtime_error("must be an object with a list \"languages\" alone");
  const json& list = doc["languages"];
  for (std::size_t k = 0; k < list.size(); ++k) {
    Language& l = entry_for(list[k], k, langs);
    read_entry({list[k], "language " + std::to_string(k + 1) + " (" + l.name + ")"}, l);
  }
  // Checked after the last entry, not after each, so that one file can move an extension in either
  // order: a new language may take ".cpp" before a later entry cuts cpp down to ".cc".
  check_extensions_once(langs);
}

}  // namespace

const char* default_languages_json() { return builtin; }

// The list starts empty, so each built-in entry counts as new and must give extensions, compile
// and run. The error is dropped: a table edited into something unreadable shows up as an empty
// list.
std::vector<Language> default_languages() {
  std::vector<Language> langs;
  std::string error;
  parse_languages(builtin, "the kit's languages", langs, error);
  return langs;
}

bool parse_languages(const std::string& text, const std::string& where, std::vector<Language>& langs,
                     std::string& error) {
  // Entries are applied to a copy, since a throw at the third would otherwise leave the first two
  // in force. The catch below also takes the JSON library's own exceptions, as for a syntax error.
  std::vector<Language> changed = langs;
  try {
    parse_into(text, changed);
  } catch (const std::exception& e) {
    error = where + ": " + e.what();
    return false;
  }
  // The assignment may move the elements, so pointers that language_of gave for this list before
  // do not outlive it.
  langs = changed;
  return true;
}

bool read_languages(const std::string& path, std::vector<Language>& langs, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The test is on `in`, which a failed open marks. An empty file marks only `text` as failed, so
  // it goes on to the parser, which refuses it as no JSON.
  if (!in) {
    error = "cannot read the languages file " + path;
    return false;
  }
  return parse_languages(text.str(), path, langs, error);
}

// Joins the names for a message: one gives "c", two "c or cpp", three "c, cpp or py".
std::string language_names(const std::vector<Language>& langs) {
  std::string s;
  for (std::size_t k = 0; k < langs.size(); ++k)
    s += (k == 0 ? "" : k + 1 == langs.size() ? " or " : ", ") + langs[k].name;
  return s;
}

bool override_command(std::vector<Language>& langs, const std::string& given, bool run, std::string& error) {
  // The first '=' splits, so later ones stay in the command: "cpp=g++ -std=c++20 {src}" gives
  // "cpp" and "g++ -std=c++20 {src}". Without any, the name is the whole text and the command is
  // empty, which is refused below.
  std::size_t eq = given.find('=');
  std::string name = given.substr(0, eq);
  for (Language& l : langs)
    if (l.name == name) {
      std::string command = eq == std::string::npos ? "" : given.substr(eq + 1);
      if (template_words(command).empty()) {
        error = "no command for " + name + " in " + given + " (LANG=COMMAND)";
        return false;
      }
      (run ? l.run : l.compile) = command;
      return true;
    }
  error = "no language " + name + " in " + given + " (" + language_names(langs) + ")";
  return false;
}

bool set_standard(std::vector<Language>& langs, const std::string& lang, const std::string& standard,
                  std::string& error) {
  // Blanks, slashes and braces are refused along with other signs, so that the standard stays a
  // single plain word.
  const bool word = !standard.empty() && std::all_of(standard.begin(), standard.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == '_';
  });
  if (!word) {
    error = "takes a standard as the compiler names it, as c++20 or gnu++17: " + standard;
    return false;
  }
  for (Language& l : langs)
    if (l.name == lang) {
      l.standard = standard;
      return true;
    }
  error = "no language " + lang;
  return false;
}

// The result points into `langs`, so the list must outlive it and stay unchanged while it is used;
// null when no language has the extension.
const Language* language_of(const std::vector<Language>& langs, const std::string& file) {
  const std::size_t slash = file.rfind('/'), dot = file.rfind('.');
  // A dot before the last slash belongs to a folder: "round.1/sum" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string ext = lower(file.substr(dot));
  for (const Language& l : langs)
    if (std::find(l.extensions.begin(), l.extensions.end(), ext) != l.extensions.end()) return &l;
  return nullptr;
}

// Splits at spaces and tabs, a run of them counting as one. Quotes and backslashes have no meaning
// here, so a word cannot hold a blank.
std::vector<std::string> template_words(const std::string& s) {
  std::vector<std::string> w;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

}  // namespace kit
