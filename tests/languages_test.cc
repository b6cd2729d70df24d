// The languages as data: the kit's own table, an organiser's languages file over it, Java, the
// C++ standard by option, a compiler the machine lacks refused before the round, and what kit
// doctor and kit --version say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "judge/compile.h"
#include "judge/languages.h"
#include "judge/toolchain.h"
#include "kit_fixture.h"

namespace {

using blackbox::Ran;
using fixture::json;
using fixture::problem_of;

using fixture::c_answer;

// find_tool gives an empty path for a tool it cannot find; tests use this to skip or to choose
// what to expect.
bool installed(const char* tool) { return !kit::find_tool(tool).empty(); }

// Gives a pointer into langs itself, or null when no language has that name. The vector must
// outlive the pointer and must not grow while it is in use.
const kit::Language* named(const std::vector<kit::Language>& langs, const std::string& name) {
  for (const kit::Language& l : langs)
    if (l.name == name) return &l;
  return nullptr;
}

TEST(Languages, TheKitsOwnTableIsTheFiveWithTheirCommands) {
  const std::vector<kit::Language> langs = kit::default_languages();
  std::vector<std::string> names;
  for (const kit::Language& l : langs) names.push_back(l.name);
  // The order is part of the check: a later test takes cpp as element 1 of this table.
  EXPECT_EQ(names, (std::vector<std::string>{"c", "cpp", "py", "pas", "java"}));
  EXPECT_EQ(named(langs, "cpp")->standard, "gnu++17");
  EXPECT_EQ(named(langs, "java")->source_name, "Main.java");
  EXPECT_EQ(named(langs, "java")->package, "default-jdk-headless");
  // Addresses are compared, so language_of must return an element of the list it was given, not a
  // copy. The extension is matched whatever its case, and .CC belongs to cpp as .cpp does.
  EXPECT_EQ(kit::language_of(langs, "x/PRODPOW.CC"), named(langs, "cpp"));
  EXPECT_EQ(kit::language_of(langs, "prodpow.Java"), named(langs, "java"));
  EXPECT_EQ(kit::language_of(langs, "prodpow.txt"), nullptr);
  // The dot is in the directory's name, so the file itself has no extension and no language.
  EXPECT_EQ(kit::language_of(langs, "a.cpp/prodpow"), nullptr);
  // The JVM's compiler gets the processes and memory it needs, never fewer than given.
  kit::Limits given = kit::compile_limits();
  // The limit is the larger of what is given and what the language needs: 512 MiB is raised to
  // Java's 2048, while 4096 below stays 4096. C asks for no more processes, so it keeps 64.
  given.memory_mib = 512;
  const kit::Limits java = kit::compile_limits_of(*named(langs, "java"), given);
  EXPECT_EQ(java.memory_mib, 2048);
  EXPECT_EQ(java.processes, 256);
  given.memory_mib = 4096;
  EXPECT_EQ(kit::compile_limits_of(*named(langs, "java"), given).memory_mib, 4096);
  EXPECT_EQ(kit::compile_limits_of(*named(langs, "c"), given).processes, 64);
}

TEST(Languages, AFileAddsALanguageAndChangesOnlyTheFieldsItGives) {
  std::vector<kit::Language> langs = kit::default_languages();
  std::string error;
  // Entries are merged by name. cpp is known, so its one field is replaced and the others stay; sh
  // is new, so it has to bring its extensions and commands itself.
  ASSERT_TRUE(kit::parse_languages(R"({"languages": [
      {"name": "cpp", "compile_processes": 128},
      {"name": "sh", "extensions": [".SH"], "compile": "sh -n {src}", "run": "sh {src}", "package": "dash"}]})",
                                   "f.json", langs, error))
      << error;
  // Five and sh: the cpp entry changed the existing language and did not add a second one.
  ASSERT_EQ(langs.size(), 6u);
  EXPECT_EQ(named(langs, "cpp")->compile_processes, 128);
  EXPECT_EQ(named(langs, "cpp")->compile, kit::default_languages()[1].compile);
  // Extensions are stored in lower case, which lets .SH in the file match agrum.sh.
  EXPECT_EQ(named(langs, "sh")->extensions, std::vector<std::string>{".sh"});
  EXPECT_EQ(kit::language_of(langs, "agrum.sh"), named(langs, "sh"));
}

TEST(Languages, ABadFileIsRefusedWithWhereAndWhy) {
  const struct {
    const char* text;
    // Only the start of the message, so that the JSON library's own wording after its error name
    // is left open.
    const char* error;
  } cases[] = {
      {"[", "f.json: [json.exception.parse_error."},
      {R"({"langs": []})", "f.json: must be an object with a list \"languages\" alone"},
      {R"({"languages": [{"name": "Go"}]})", "f.json: language 1: name must be a word of lower-case letters"},
      {R"({"languages": [{"name": "go", "extensions": [".go"], "run": "{exe}"}]})",
       "f.json: language 1 (go) is new and needs compile"},
      {R"({"languages": [{"name": "c", "compile": "  "}]})", "f.json: language 1 (c): compile must be a command"},
      {R"({"languages": [{"name": "c", "extensions": ["go"]}]})",
       "f.json: language 1 (c): extensions must each be a dot and a word"},
      {R"({"languages": [{"name": "c", "extensions": [".cpp"]}]})",
       "f.json: the extension .cpp is both c's and cpp's"},
      {R"({"languages": [{"name": "c", "compile_memory": 0}]})",
       "f.json: language 1 (c): compile_memory must be a whole number from 1"},
      {R"({"languages": [{"name": "c", "memory": 512}]})", "f.json: language 1 (c): memory is no field of a language"},
      {R"({"languages": [{"name": "java", "source_name": "../Main.java"}]})",
       "f.json: language 1 (java): source_name must be a file name"},
  };
  for (const auto& c : cases) {
    // Each case starts from a new default table, so one refusal cannot influence the next.
    std::vector<kit::Language> langs = kit::default_languages();
    std::string error;
    EXPECT_FALSE(kit::parse_languages(c.text, "f.json", langs, error)) << c.text;
    // rfind with position 0 matches only at the start, which makes this a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n" << error;
    // The new language go, refused for want of a compile command, would make six if it were added
    // before its fields were checked.
    EXPECT_EQ(langs.size(), 5u) << "a refused file changes nothing: " << c.text;
  }
}

TEST(Languages, TheStandardIsOneWordOfALanguageTheKitHas) {
  std::vector<kit::Language> langs = kit::default_languages();
  std::string error;
  EXPECT_TRUE(kit::set_standard(langs, "cpp", "c++20", error));
  EXPECT_EQ(named(langs, "cpp")->standard, "c++20");
  // The standard is put in place of {std} in the compile command, so a blank in it would bring in
  // a further option. An empty word and a language the table lacks are refused as well.
  EXPECT_FALSE(kit::set_standard(langs, "cpp", "c++20 -fno-rtti", error));
  EXPECT_FALSE(kit::set_standard(langs, "cpp", "", error));
  EXPECT_FALSE(kit::set_standard(langs, "cobol", "85", error));
}

// A round of one problem, prodpow, and `files` as contestant/file -> text.
struct LangRound {
  fixture::Round round;
  // Filled by run, so it is to be read only after that.
  json record;
  Ran run(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& extra) {
    // The name is cut at its first slash: "jan/PRODPOW.java" becomes contestant jan and file
    // PRODPOW.java.
    for (const auto& [file, text] : files) round.source(file.substr(0, file.find('/')), file.substr(file.find('/') + 1), text);
    return round.run(extra, &record);
  }
};

TEST(Languages, AJavaSourceHoldsTheClassMainWhateverItsName) {
  if (!installed("javac") || !installed("java")) GTEST_SKIP() << "no javac and java here (default-jdk-headless)";
  // Both contestants share this body and differ only in the class header, so the class name alone
  // decides between full points and a compile error.
  const std::string body = " { public static void main(String[] a) throws Exception {\n"
                           "  try (java.io.PrintWriter w = new java.io.PrintWriter(\"prodpow.out\")) {"
                           " w.print(\"1\\n2 1\\n\"); } } }\n";
  LangRound r;
  // javac wants a public class in a file of the same name, so jan's PRODPOW.java compiles only
  // because the table's source_name is Main.java. Ion's class is not public, so javac accepts it
  // under any file name and writes prodpow.class; it is the absent Main.class that has to fail the
  // compile.
  Ran ran = r.run({{"jan/PRODPOW.java", "public class Main" + body}, {"ion/prodpow.java", "class prodpow" + body}}, {});
  // One contestant's compile error does not fail the round: the exit code is still 0.
  ASSERT_EQ(ran.code, 0) << ran;
  const json& jan = *problem_of(r.record, "jan", "prodpow");
  EXPECT_EQ(jan["compile"]["language"], "java");
  EXPECT_EQ(jan["total"], 10) << jan.dump();
  EXPECT_NE(ran.out.find("Programul jan a obtinut 10 PUNCTE\r\n"), std::string::npos) << ran;
  // A class named after the file is no Main: a compile error that says so, not a run that fails.
  const json& ion = *problem_of(r.record, "ion", "prodpow");
  EXPECT_EQ(ion["compile"]["ok"], false) << ion.dump();
  EXPECT_EQ(ion["compile"]["output"], "(the compiler ended: it wrote no Main.class)\n") << ion.dump();
  EXPECT_TRUE(ion["tests"].empty()) << ion.dump();
}

TEST(Languages, TheCppStandardIsTheOptions) {
  // Designated initialisers are C++20: g++ refuses them under -pedantic-errors before it.
  const std::string source = "#include <fstream>\nstruct P { int a, b; };\nint main() { P p{.a = 2, .b = 1};\n"
                             "  std::ofstream(\"prodpow.out\") << \"1\\n\" << p.a << ' ' << p.b << \"\\n\"; }\n";
  // This replaces cpp's compile command for the round. -pedantic-errors turns what g++ would
  // otherwise accept as an extension into an error, so the outcome depends on {std}.
  const std::string strict = "cpp=g++ -O2 -std={std} -pedantic-errors -o {exe} {src}";
  // The empty string stands for a round without --cpp-std, which falls back on gnu++17 and must
  // fail to compile; c++20 must succeed with the same source.
  for (const char* standard : {"", "c++20"}) {
    LangRound r;
    std::vector<std::string> extra = {"--compile", strict};
    if (*standard) extra.insert(extra.end(), {"--cpp-std", standard});
    Ran ran = r.run({{"ana/prodpow.cpp", source}}, extra);
    ASSERT_EQ(ran.code, 0) << ran;
    const json& k = (*problem_of(r.record, "ana", "prodpow"))["compile"];
    // The record holds the command as it was filled in: g++ as the full path find_tool gives,
    // {exe} and {src} as bare file names.
    EXPECT_EQ(k["command"], kit::find_tool("g++") + " -O2 -std=" + (*standard ? standard : "gnu++17") +
                                " -pedantic-errors -o prodpow prodpow.cpp")
        << k.dump();
    EXPECT_EQ(k["ok"], *standard != '\0') << k.dump();
  }
  LangRound bad;
  // A standard that is not a plain word is bad use, with exit code 2 and a message that quotes the
  // value, instead of a compile error against the contestant.
  Ran ran = bad.run({{"ana/prodpow.cpp", source}}, {"--cpp-std", "c++20;rm"});
  EXPECT_EQ(ran.code, 2) << ran;
  EXPECT_EQ(ran.err, "kit contest: --cpp-std takes a standard as the compiler names it, as c++20 or gnu++17: "
                     "c++20;rm\n(see kit contest --help)\n");
}

TEST(Languages, ALanguageOfTheOrganisersFileIsGradedWithoutAChangeOfCode) {
  LangRound r;
  // sh -n only parses the script, so it serves as the compile step: bob's "if then" fails there,
  // while ana's script writes its answer only when it is run. No executable is made, which is why
  // run names {src} and not {exe}.
  blackbox::write_file(r.round.problems.path + "/langs.json",
                       R"({"languages": [{"name": "sh", "extensions": [".sh"], "compile": "/bin/sh -n {src}",
                           "run": "/bin/sh {src}", "comments": ["#"]}]})");
  Ran ran = r.run({{"ana/prodpow.sh", "printf '1\\n2 1\\n' > prodpow.out\n"}, {"bob/prodpow.sh", "if then\n"}},
                  {"--languages", r.round.problems.path + "/langs.json"});
  ASSERT_EQ(ran.code, 0) << ran;
  EXPECT_EQ((*problem_of(r.record, "ana", "prodpow"))["total"], 10) << ran;
  EXPECT_EQ((*problem_of(r.record, "ana", "prodpow"))["compile"]["language"], "sh");
  EXPECT_EQ((*problem_of(r.record, "bob", "prodpow"))["compile"]["ok"], false);
  // A broken languages file is bad use: nothing runs.
  blackbox::write_file(r.round.problems.path + "/bad.json", R"({"languages": [{"name": "sh"}]})");
  // Calling the inner round directly adds no sources and leaves the record alone; the sources
  // written above are still there, so the empty output shows that none of them was graded.
  Ran bad = r.round.run({"--languages", r.round.problems.path + "/bad.json"});
  EXPECT_EQ(bad.code, 2) << bad;
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("bad.json: language 1 (sh) is new and needs extensions\n"), std::string::npos) << bad;
}

TEST(Languages, AMissingCompilerRefusesTheRoundAndNamesItsPackage) {
  LangRound r;
  blackbox::write_file(r.round.problems.path + "/langs.json",
                       R"({"languages": [{"name": "cob", "extensions": [".cob"], "compile": "no-such-cobc -x {src}",
                           "run": "{exe}", "package": "gnucobol"}]})");
  // Bob's C source needs nothing from the missing compiler, yet the whole round is refused, so the
  // check has to come before any grading.
  Ran ran = r.run({{"ana/prodpow.cob", "IDENTIFICATION DIVISION.\n"}, {"bob/prodpow.c", c_answer}},
                  {"--languages", r.round.problems.path + "/langs.json"});
  EXPECT_EQ(ran.code, 2) << ran;
  EXPECT_EQ(ran.out, "");
  const std::string dir = r.round.contestants.path;
  // The message names the language, the package to install, the directories searched and a source
  // that needs the compiler, so an organiser can act on it without looking further.
  EXPECT_EQ(ran.err, "kit contest: cob missing: install gnucobol (no no-such-cobc in /usr/local/bin, /usr/bin or "
                     "/bin), needed for " + dir + "/ana/prodpow.cob\n(see kit contest --help)\n");
}

TEST(Languages, DoctorListsEachLanguageAfterTheProtections) {
  blackbox::TempDir dir;
  blackbox::write_file(dir.path + "/langs.json",
                       R"({"languages": [{"name": "cob", "extensions": [".cob"], "compile": "no-such-cobc {src}",
                           "run": "{exe}", "package": "gnucobol"}]})");
  Ran r = blackbox::run_command({fixture::kit, "doctor", "--languages", dir.path + "/langs.json"});
  // Which summary appears depends on the machine, so either is accepted; the test needs only its
  // position, since the languages are listed after it.
  const std::size_t summary = r.out.find("every protection holds\n") != std::string::npos
                                  ? r.out.find("every protection holds\n")
                                  : r.out.find("some protections are missing: see above\n");
  ASSERT_NE(summary, std::string::npos) << r;
  // Start after the summary's line end, so that the next check can ask for c as the very first
  // line.
  const std::string after = r.out.substr(r.out.find('\n', summary) + 1);
  EXPECT_EQ(after.rfind("ok   language c: " + kit::find_tool("gcc") + ", gcc ", 0), 0u) << after;
  // Only the part after the status word is looked for, because these tools may be present (ok) or
  // missing (NO) on the machine that runs the test.
  for (const char* lang : {"cpp", "py", "pas", "java"})
    EXPECT_NE(after.find(std::string(" language ") + lang + ": "), std::string::npos) << lang << "\n" << after;
  // Without fpc the line for pas has to say which package brings it; where fpc is installed there
  // is no such line to expect.
  if (!installed("fpc")) {
    EXPECT_NE(after.find("NO   language pas: missing: install fp-compiler (no fpc in"), std::string::npos) << after;
  }
  EXPECT_NE(after.find("NO   language cob: missing: install gnucobol (no no-such-cobc in /usr/local/bin, /usr/bin or "
                       "/bin)\n"),
            std::string::npos)
      << after;
}

TEST(Languages, VersionAndThePrintedTableThatAFileStartsFrom) {
  for (const char* how : {"--version", "version"}) {
    Ran r = blackbox::run_command({fixture::kit, how});
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_EQ(r.out, std::string("kit ") + kit::kit_version + "\n") << how;
  }
  // A further word after --version is bad use, not ignored.
  EXPECT_EQ(blackbox::run_command({fixture::kit, "--version", "now"}).code, 2);
  Ran table = blackbox::run_command({fixture::kit, "contest", "--print-languages"});
  EXPECT_EQ(table.code, 0) << table;
  // Parsing starts from an empty table, so each printed language counts as new and must carry all
  // the fields a new one needs. Starting from the defaults would hide a field that the printout
  // left out.
  std::vector<kit::Language> langs;
  std::string error;
  EXPECT_TRUE(kit::parse_languages(table.out, "printed", langs, error)) << error;
  EXPECT_EQ(langs.size(), 5u);
}

}  // namespace
