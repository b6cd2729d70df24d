// The languages kit contest compiles, as data: the kit's own table is a JSON text of the same
// form as an organiser's languages file, so that a language is added, or one of the kit's
// changed, without a change of code.
#pragma once

#include <string>
#include <vector>

namespace kit {

// A command template is split into words at blanks and run without a shell; in each word
// {src} becomes the source's path, {exe} the program's, {dir} the build folder's, {name} the
// source's name without its extension and {std} the language's standard. The compile command
// runs in the build folder, with the source's name there as {src}, its name without the
// extension as {exe}, and "." as {dir}.
struct Language {
  std::string name;                     // c, cpp, py, pas, java, or the organiser's
  std::vector<std::string> extensions;  // ".c", ... in lower case
  std::string compile;                  // builds {exe} from {src}, or checks {src}
  std::string run;                      // the contestant's program, run in the test's folder
  // Host files the compiler and the program read besides the system folders, seen at the same
  // place in the sandbox, read-only (fpc's configuration, the JVM's); those missing here are
  // left out.
  std::vector<std::string> binds;
  std::string standard;     // what {std} becomes; --cpp-std sets C++'s
  std::string source_name;  // the name the source is compiled under ("Main.java"); empty: its own
  // The files of the build folder the run needs ("*.class"); empty: the program {exe}, or the
  // source, as the run command names them.
  std::vector<std::string> keep;
  // The file of the build folder a compilation must leave to have succeeded ("{name}.class",
  // placeholders put in); empty: the program {exe} where the run names it.
  std::string program;
  std::string version;  // a command whose first line of output names the compiler's version
  std::string package;  // the Debian package that brings the compiler
  // Where the language's comments start: "//" runs to the line's end, "/* */" to its second
  // word. The similar-source check leaves them out.
  std::vector<std::string> comments;
  // The least one compilation gets, whatever the command line gives: a JVM runs many threads
  // and reserves much memory. 0: the kit's own limits for compilations.
  long compile_memory_mib = 0;
  int compile_processes = 0;
};

// The kit's own languages: c, cpp, py, pas and java with their default commands.
std::vector<Language> default_languages();

// The kit's own languages as the JSON text a languages file holds, for a person to start from.
const char* default_languages_json();

// A languages file (JSON, the form of default_languages_json) over `langs`: an entry that
// names a language of `langs` changes the fields it gives; a new name adds a language, which
// needs its extensions, compile and run commands. False, with `error` ("FILE: why"), for a
// file that cannot be read, is not that form, or claims an extension twice.
bool read_languages(const std::string& path, std::vector<Language>& langs, std::string& error);

// The same over a JSON text; `where` names it in `error`.
bool parse_languages(const std::string& text, const std::string& where, std::vector<Language>& langs,
                     std::string& error);

// "LANG=COMMAND": replaces the compile (or, with `run`, the run) command of LANG. False, with
// `error` set, for an unknown language or an empty command.
bool override_command(std::vector<Language>& langs, const std::string& given, bool run, std::string& error);

// Sets the standard of LANG (what {std} becomes) to `standard`. False, with `error` set, for
// a language the kit does not have or a standard that is not one word of letters, digits and
// "+", "-", ".", "_".
bool set_standard(std::vector<Language>& langs, const std::string& lang, const std::string& standard,
                  std::string& error);

// The names of `langs`, as a message lists them: "c, cpp, py, pas or java".
std::string language_names(const std::vector<Language>& langs);

// The language of a source file by its extension (".cpp", ".CC" alike); nullptr for none.
const Language* language_of(const std::vector<Language>& langs, const std::string& file);

// The command template's words.
std::vector<std::string> template_words(const std::string& tmpl);

}  // namespace kit
