// kit export's formats beyond the legacy ICPC package's layout: the 2023-07 package, the zip
// that DOMjudge and Kattis take, the CMS task folder, the exported checker under each
// protocol, the statements against the validators' bounds, an interrupt, and every fault of
// every test listed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kitio.h"

namespace {

using blackbox::read_file;
using blackbox::run_command;
using blackbox::run_with_input;
using blackbox::write_file;

// The build passes KIT_BIN_DIR and KIT_SOURCE_DIR as string literals. The path of kit is made from
// bin, so bin must stay defined before it: globals of one file are initialised in the order they
// are written.
const std::string bin = KIT_BIN_DIR;
const std::string source = KIT_SOURCE_DIR;
const std::string kit = bin + "/kit";

// The shell's own command -v exits 0 when it finds the program. The name is pasted into the
// shell's text unquoted, so pass a plain program name.
bool has(const std::string& program) { return run_command({"/bin/sh", "-c", "command -v " + program}).code == 0; }

std::string tests_of(const std::string& problem) { return source + "/examples/" + problem + "/tests"; }

// Every file under `dir`, as "a/b", and every folder, as "a/", in name order.
void walk(const std::string& dir, const std::string& shown, std::vector<std::string>& out) {
  // A folder is listed before its contents, and names keep the order that kitio::entries gives.
  // Paths grow from `shown`: called with "", the folder data gives "data/", and a file below it
  // "data/sample/test-0.in".
  for (const std::string& e : kitio::entries(dir)) {
    struct stat st;
    // lstat does not follow a symbolic link, so a link to a folder is listed as a file and cannot
    // lead the walk out of the tree or round in a circle.
    lstat((dir + "/" + e).c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      out.push_back(shown + e + "/");
      walk(dir + "/" + e, shown + e + "/", out);
    } else {
      out.push_back(shown + e);
    }
  }
}

// Splits at LF only. Empty lines inside are kept and so is a CR, while a final newline adds no
// empty line: "a\n\nb\n" gives "a", "" and "b". An empty text gives an empty list.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') out.push_back(line), line.clear();
    else line += c;
  }
  // What follows the last LF still counts as a line.
  if (!line.empty()) out.push_back(line);
  return out;
}

// The first half compares names and bytes of the package; the second builds its two validators and
// runs them on its own data. The second half needs g++, so on a host without it only the first is
// checked.
TEST(KitExportFormats, Icpc2023PackageWithLicenceAndSource) {
  blackbox::TempDir work;
  const std::string pkg = work.path + "/meetgrid";
  blackbox::Ran r = run_command({kit, "export", "--format", "icpc-2023-07", "--problem", "meetgrid", "--tests",
                                 tests_of("meetgrid"), "--out", pkg, "--license", "cc by-sa", "--rights-owner",
                                 "The \"kit\" organisers", "--source", "Regional contest"});
  ASSERT_EQ(r.code, 0) << r;
  // This format names its folders statement and output_validator; the legacy package read by other
  // tests here has problem_statement and output_validators.
  EXPECT_EQ(kitio::entries(pkg), (std::vector<std::string>{"data", "input_validators", "output_validator",
                                                            "problem.yaml", "statement", "submissions"}));
  // The whole file is compared, so a new, lost or reordered key shows. The quotes in the owner's
  // name must come out escaped, and the uuid is a fixed value although this run is given options
  // of its own.
  EXPECT_EQ(read_file(pkg + "/problem.yaml"),
            "problem_format_version: 2023-07-draft\n"
            "type: pass-fail\n"
            "name:\n"
            "  en: \"Meeting point\"\n"
            "uuid: e553381b-8f6c-41ae-8fa8-c73efd0e3ec5\n"
            "source: \"Regional contest\"\n"
            "license: cc by-sa\n"
            "rights_owner: \"The \\\"kit\\\" organisers\"\n"
            "limits:\n"
            "  time_limit: 1\n"
            "  memory: 256\n"
            "  output: 16\n");
  EXPECT_EQ(kitio::entries(pkg + "/statement"), (std::vector<std::string>{"problem.en.md", "problem.html"}));
  // The statement is Markdown here, so the LaTeX macro must be gone and the headings must carry
  // Markdown's marks.
  EXPECT_EQ(read_file(pkg + "/statement/problem.en.md").find("\\problemname"), std::string::npos);
  EXPECT_NE(read_file(pkg + "/statement/problem.en.md").find("\n## Input\n"), std::string::npos);
  // The checker's source lies directly in this folder, with no kit_check folder in between as in
  // the legacy package.
  EXPECT_EQ(kitio::entries(pkg + "/output_validator"), std::vector<std::string>{"kit_check.cc"});
  EXPECT_EQ(kitio::entries(pkg + "/data/sample"),
            (std::vector<std::string>{"test-0.ans", "test-0.in", "test-1.ans", "test-1.in"}));

  // Read back as a judge host reads it: the validators built, every input valid, every answer
  // accepted as a team's output.
  if (!has("g++")) GTEST_SKIP() << "no g++ to build the package's validators";
  const std::string check = work.path + "/check", valid = work.path + "/valid";
  ASSERT_EQ(run_command({"g++", "-O2", "-static", "-o", check, pkg + "/output_validator/kit_check.cc"}).code, 0);
  ASSERT_EQ(run_command({"g++", "-O2", "-static", "-o", valid, pkg + "/input_validators/kit_validate/kit_validate.cc"})
                .code,
            0);
  // The feedback folder exists before the checker runs, and is passed with its slash at the end.
  mkdir((work.path + "/fb").c_str(), 0755);
  int tests = 0;
  for (const char* group : {"sample", "secret"})
    for (const std::string& e : kitio::entries(pkg + "/data/" + group)) {
      // Skips the .ans files. The length test comes first because substr throws when its start
      // lies past the end of the name; it also demands at least one character before ".in".
      if (e.size() < 4 || e.substr(e.size() - 3) != ".in") continue;
      const std::string base = pkg + "/data/" + group + "/" + e.substr(0, e.size() - 3);
      // The input validator reads the test on its standard input, and 42 means valid.
      EXPECT_EQ(run_with_input(work.path, base + ".in", {valid}).code, 42) << base;
      // The judge's answer plays the team's output on standard input and is named as the answer
      // file as well, so the checker has to accept it with 42.
      EXPECT_EQ(run_with_input(work.path, base + ".ans", {check, base + ".in", base + ".ans", work.path + "/fb/"}).code,
                42)
          << base;
      ++tests;
    }
  // Without this count the loops would pass on data folders that hold no inputs.
  EXPECT_EQ(tests, 10);
}

// The same problem exported again, anywhere, is the same package: its uuid and its zip's bytes.
TEST(KitExportFormats, ZipHoldsThePackageAtItsRootAndIsStable) {
  // The archive is compared with the folder exported beside it, first by names and then member by
  // member; a second export from another place must then give the same bytes.
  if (!has("unzip")) GTEST_SKIP() << "no unzip here to read the archive back";
  blackbox::TempDir work;
  const std::string pkg = work.path + "/a/prodpow", zip = work.path + "/zips/prodpow.zip";
  ASSERT_EQ(run_command({kit, "export", "--format", "icpc", "--problem", "prodpow", "--tests", tests_of("prodpow"),
                         "--out", pkg, "--zip", zip})
                .code,
            0);
  // In this mode unzip prints the bare member names, one a line, in the order of the archive.
  blackbox::Ran list = run_command({"unzip", "-Z1", zip});
  ASSERT_EQ(list.code, 0) << list;
  std::vector<std::string> in_folder;
  // Walking with an empty prefix gives paths relative to the package. Equality with the archive's
  // list therefore means no enclosing folder, an entry for each folder, and the same order.
  walk(pkg, "", in_folder);
  EXPECT_EQ(lines(list.out), in_folder);
  for (const std::string& f : in_folder) {
    // Folder entries end in a slash and have no bytes to compare.
    if (f.back() == '/') continue;
    blackbox::Ran member = run_command({"unzip", "-p", zip, f});
    EXPECT_EQ(member.out, read_file(pkg + "/" + f)) << f;
  }
  // Reads each member back and checks its stored CRC.
  EXPECT_EQ(run_command({"unzip", "-tq", zip}).code, 0);

  // A zip alone leaves no folder.
  const std::string again = work.path + "/again.zip";
  // Run inside the work folder and without --out, so that a package folder left behind would
  // appear in the listing below.
  ASSERT_EQ(run_command({kit, "export", "--format", "icpc", "--problem", "prodpow", "--tests", tests_of("prodpow"),
                         "--zip", again},
                        work.path)
                .code,
            0);
  // Byte equality of two runs: nothing in the archive may depend on where it was written or on
  // whether --out was given.
  EXPECT_EQ(read_file(again), read_file(zip));
  EXPECT_EQ(kitio::entries(work.path), (std::vector<std::string>{"a", "again.zip", "zips"}));
}

TEST(KitExportFormats, UuidIsOneForEachProblem) {
  blackbox::TempDir work;
  std::vector<std::string> uuids;
  for (const char* p : {"prodpow", "meetgrid", "agrum"}) {
    const std::string pkg = work.path + "/" + p;
    ASSERT_EQ(run_command({kit, "export", "--format", "icpc", "--problem", p, "--tests", tests_of(p), "--out", pkg})
                  .code,
              0);
    std::string yaml = read_file(pkg + "/problem.yaml");
    // The newline in front ties the match to the start of a line.
    std::size_t at = yaml.find("\nuuid: ");
    // Fatal, since npos + 7 wraps round to 6 and the next line would read 36 bytes from the wrong
    // place.
    ASSERT_NE(at, std::string::npos);
    // The key with its newline, colon and space is 7 characters long; a uuid in text is 36, 32 hex
    // digits and 4 hyphens.
    uuids.push_back(yaml.substr(at + 7, 36));
  }
  // A pinned value: a change in how the uuid is derived gives known problems a new identity, and
  // fails here.
  EXPECT_EQ(uuids[0], "f343735f-f2e6-4607-86a7-4a8c85e365e6");
  EXPECT_NE(uuids[0], uuids[1]);
  EXPECT_NE(uuids[1], uuids[2]);
  EXPECT_NE(uuids[0], uuids[2]);
}

// What each statement says of the input is what the validator holds every test to.
TEST(KitExportFormats, StatementsGiveTheValidatorsBounds) {
  // `says` is looked for in the HTML form, so it is written with HTML's entities and tags. `never`
  // holds words that neither form may contain.
  const struct {
    const char* problem;
    std::vector<std::string> says, never;
  } cases[] = {
      {"prodpow",
       {"1 &le; <i>m</i> &le; 32767", "&minus;32768", "below 30000", "below 65536", "in decimal"},
       {"octal", "hexadecimal", "0x"}},
      {"meetgrid", {"1 &le; <i>N</i>, <i>M</i> &le; 101", "at most 10000 cells", "254 steps"}, {"any other character"}},
      {"agrum",
       {"0 &le; <i>N</i> &le; 308", "between &minus;16384 and 16383", "shifts between &minus;32768 and 32767"},
       {"32768 and 32767: integers"}},
  };
  blackbox::TempDir work;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const std::string pkg = work.path + "/" + c.problem;
    ASSERT_EQ(run_command({kit, "export", "--format", "icpc", "--problem", c.problem, "--tests", tests_of(c.problem),
                           "--out", pkg})
                  .code,
              0);
    const std::string html = read_file(pkg + "/problem_statement/problem.html");
    const std::string tex = read_file(pkg + "/problem_statement/problem.en.tex");
    for (const std::string& s : c.says) EXPECT_NE(html.find(s), std::string::npos) << s << "\n" << html;
    // Both searches must fail. npos is the largest size_t, so two of them add up, with
    // wrap-around, to npos - 1. If one text has the phrase at p, the sum is p - 1 instead, which
    // no real position can make equal.
    for (const std::string& s : c.never) EXPECT_EQ(html.find(s) + tex.find(s), 2 * std::string::npos) << s;
  }
  // The LaTeX form says the same in its own marks.
  EXPECT_NE(read_file(work.path + "/agrum/problem_statement/problem.en.tex").find("$-16384$ and $16383$"),
            std::string::npos);
}

// Goes through the folder in turn: names, task.yaml, the tests' bytes, the structure of the PDF,
// and last the built checker run once on a right and once on a wrong answer.
TEST(KitExportFormats, CmsTaskFolder) {
  if (!has("g++")) GTEST_SKIP() << "no g++ to build the checker";
  blackbox::TempDir work;
  const std::string task = work.path + "/cms/agrum", tests = tests_of("agrum");
  blackbox::Ran r = run_command(
      {kit, "export", "--format", "cms", "--problem", "agrum", "--tests", tests, "--out", task, "--samples", "0"});
  ASSERT_EQ(r.code, 0) << r;
  EXPECT_EQ(kitio::entries(task),
            (std::vector<std::string>{"att", "check", "input", "output", "statement", "task.yaml"}));
  // --samples 0 makes test 0 the only public one, so att holds one pair and task.yaml names "0".
  EXPECT_EQ(kitio::entries(task + "/att"), (std::vector<std::string>{"input0.txt", "output0.txt"}));
  EXPECT_EQ(read_file(task + "/att/input0.txt"), read_file(tests + "/0/AGRUM.IN"));
  // The score is 5 for each of the 10 inputs, which makes the total of 50; these three values have
  // to change together.
  EXPECT_EQ(read_file(task + "/task.yaml"),
            "name: agrum\n"
            "title: \"Stakes\"\n"
            "primary_language: en\n"
            "time_limit: 1\n"
            "memory_limit: 256\n"
            "infile: \"AGRUM.IN\"\n"
            "outfile: \"AGRUM.OUT\"\n"
            "n_input: 10\n"
            "public_testcases: \"0\"\n"
            "score_type: Sum\n"
            "score_type_parameters: 5\n"
            "total_value: 50\n"
            "token_mode: disabled\n");
  // The olympiad's bytes, CR LF and all.
  for (int t = 0; t < 10; ++t) {
    const std::string k = std::to_string(t);
    EXPECT_EQ(read_file(task + "/input/input" + k + ".txt"), read_file(tests + "/" + k + "/AGRUM.IN")) << t;
    EXPECT_EQ(read_file(task + "/output/output" + k + ".txt"), read_file(tests + "/" + k + "/AGRUM.OK")) << t;
  }
  EXPECT_EQ(kitio::entries(task + "/statement"), std::vector<std::string>{"statement.pdf"});
  const std::string pdf = read_file(task + "/statement/statement.pdf");
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
  EXPECT_NE(pdf.find("(Stakes) '"), std::string::npos);
  // Every object stands where the cross-reference table says, and each stream is as long as
  // its /Length: what a reader goes by.
  std::size_t start = pdf.rfind("startxref\n");
  // Fatal here and at the table's first line, because the numbers read next are used as positions
  // in the file.
  ASSERT_NE(start, std::string::npos);
  // "startxref\n" is 10 bytes; the number after it is the byte offset of the table. stoul stops at
  // the line's end.
  std::size_t xref = std::stoul(pdf.substr(start + 10));
  ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
  // The count after "xref\n0 " includes object 0, the head of the free list, so the objects in use
  // are one fewer.
  std::size_t objects = std::stoul(pdf.substr(xref + 7)) - 1;
  // Each row of the table is exactly 20 bytes. Stepping over the row of object 0 lands on that of
  // object 1, and the loop moves on by 20 for each object.
  std::size_t row = pdf.find("0000000000 65535 f \n", xref) + 20;
  for (std::size_t k = 1; k <= objects; ++k, row += 20) {
    // The first 10 characters of a row are the object's offset, padded with zeros; stoul reads
    // them as decimal all the same.
    std::size_t at = std::stoul(pdf.substr(row, 10));
    // " 0 obj" adds 6 characters to the digits of the number, so for object 12 the 8 bytes "12 0
    // obj" must stand at that offset.
    EXPECT_EQ(pdf.compare(at, std::to_string(k).size() + 6, std::to_string(k) + " 0 obj"), 0) << k;
    std::size_t length = pdf.find("/Length ", at), stream = pdf.find("stream\n", at);
    // Not every object need hold a stream. For one without, the search runs on into a later object
    // or gives npos, and neither lies before this object's own endobj.
    if (length < pdf.find("endobj", at)) {
      std::size_t n = std::stoul(pdf.substr(length + 8));
      // The data starts 7 bytes on, after "stream\n". With a /Length of 100, "endstream" must
      // stand exactly 107 bytes after the start of that word.
      EXPECT_EQ(pdf.compare(stream + 7 + n, 9, "endstream"), 0) << k;
    }
  }
  EXPECT_NE(pdf.find("AGRUM.IN"), std::string::npos);
  EXPECT_NE(pdf.find("-16384 and 16383"), std::string::npos);

  // The checker, static, as CMS calls it: the contestant sees CMS's words alone.
  EXPECT_EQ(kitio::entries(task + "/check"), (std::vector<std::string>{"checker", "kit_checker.cc"}));
  const std::string checker = task + "/check/checker";
  EXPECT_EQ(access(checker.c_str(), X_OK), 0);
  if (has("file")) {
    EXPECT_NE(run_command({"file", checker}).out.find("statically linked"), std::string::npos);
  }
  // The arguments are input, reference and contestant's output; the reference passed as its own
  // contestant must get the full score.
  blackbox::Ran right = run_command({checker, task + "/input/input0.txt", task + "/output/output0.txt",
                                     task + "/output/output0.txt"});
  EXPECT_EQ(right.code, 0);
  EXPECT_EQ(right.out, "1.0\n");
  EXPECT_EQ(right.err, "translate:success\n");
  write_file(work.path + "/user", "1.000\r\n");
  blackbox::Ran wrong =
      run_command({checker, task + "/input/input0.txt", task + "/output/output0.txt", work.path + "/user"});
  // A wrong answer is still a successful run of the checker: the score goes to standard output,
  // and the exit code stays 0.
  EXPECT_EQ(wrong.code, 0);
  EXPECT_EQ(wrong.out, "0.0\n");
  // The first line of standard error is for the contestant, and the reason follows on a line
  // marked for the admins.
  EXPECT_EQ(lines(wrong.err).front(), "translate:wrong");
  EXPECT_EQ(lines(wrong.err).at(1).rfind("ADMIN_MESSAGE: the numbers differ", 0), 0u) << wrong.err;
}

// The exported checker built for each protocol, with the flags of the judge hosts, and run on
// each protocol's table of cases.
struct Case {
  const char* name;
  const char* answer;
  const char* output;  // nullptr: no output file (icpc: an empty standard input)
  int icpc;            // exit status
  const char* cms;     // the score, or "" for a judge failure (exit 1)
  int testlib;         // exit status
  const char* outcome; // testlib's XML outcome
};

// The protocols part ways in some rows. ICPC gives 43 for wrong and malformed alike, where testlib
// tells 1 from 2. Tokens after a right answer are refused by both, yet CMS gives them 1.0. A bad
// reference is the judge's failure in all three: exit 1, 1 and 3.
const Case meetgrid_cases[] = {
    {"right", "3 2 2\n", "3\n2 2\n", 42, "1.0", 0, "accepted"},
    {"wrong", "3 2 2\n", "3 2 1\n", 43, "0.0", 1, "wrong-answer"},
    {"malformed", "3 2 2\n", "3 2 x\n", 43, "0.0", 2, "presentation-error"},
    {"truncated", "3 2 2\n", "3 2\n", 43, "0.0", 2, "presentation-error"},
    {"empty", "3 2 2\n", "", 43, "0.0", 2, "presentation-error"},
    {"missing", "3 2 2\n", nullptr, 43, "0.0", 2, "presentation-error"},
    {"extra tokens", "3 2 2\n", "3 2 2 garbage\n", 43, "1.0", 2, "presentation-error"},
    {"judge answer bad", "3 2\n", "3 2 2\n", 1, "", 3, "fail"},
    {"judge answer empty", "", "3 2 2\n", 1, "", 3, "fail"},
};

// The two numeric rows stand on either side of the tolerance: 2.5004 is off by 0.0004 and passes,
// 2.502 is off by 0.002 and does not.
const Case agrum_cases[] = {
    {"right", "2.500\n", "2.5004\n", 42, "1.0", 0, "accepted"},
    {"wrong", "2.500\n", "2.502\n", 43, "0.0", 1, "wrong-answer"},
    {"malformed", "2.500\n", "2,5\n", 43, "0.0", 2, "presentation-error"},
    {"extra tokens", "2.500\n", "2.500 xyz\n", 43, "1.0", 2, "presentation-error"},
    {"judge answer bad", "2.5x\n", "2.5\n", 1, "", 3, "fail"},
};

// Compiles the one source three times, once for each protocol, then puts each case to all three
// programs. The path is that of the legacy package. The programs keep their names in `work`, so a
// second problem's builds replace the first's.
void run_table(const std::string& pkg, const std::vector<Case>& cases, const std::string& work) {
  const std::string src = pkg + "/output_validators/kit_check/kit_check.cc";
  std::string built[3];
  const char* protocols[3] = {"icpc", "cms", "testlib"};
  for (int k = 0; k < 3; ++k) {
    built[k] = work + "/check-" + protocols[k];
    blackbox::Ran b = run_command({"g++", "-O2", "-static", "-DKIT_PROTOCOL=" + std::string(protocols[k]), "-o",
                                   built[k], src});
    // Ends this helper only; the test that called it goes on with its next problem.
    ASSERT_EQ(b.code, 0) << b;
    // The source must also compile without a single warning printed.
    EXPECT_EQ(b.err, "");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blackbox::TempDir dir;
    // Deliberately no valid input of either problem: the verdicts must come from the answer and
    // the output alone.
    write_file(dir.path + "/in", "not read\n");
    write_file(dir.path + "/ans", c.answer);
    // A null output leaves the file out altogether, so the CMS and testlib forms are given a name
    // that does not exist.
    if (c.output) write_file(dir.path + "/out", c.output);
    mkdir((dir.path + "/fb").c_str(), 0755);
    blackbox::Ran icpc = run_with_input(dir.path, c.output ? "out" : "/dev/null", {built[0], "in", "ans", "fb/"});
    EXPECT_EQ(icpc.code, c.icpc) << icpc;
    blackbox::Ran cms = run_command({built[1], "in", "ans", "out"}, dir.path);
    // An empty score string starts with NUL, so *c.cms is 0 exactly for the rows that expect a
    // judge failure: exit 1 and nothing on standard output.
    EXPECT_EQ(cms.code, *c.cms ? 0 : 1) << cms;
    EXPECT_EQ(cms.out, *c.cms ? std::string(c.cms) + "\n" : "") << cms;
    if (*c.cms) {
      EXPECT_EQ(lines(cms.err).front(), c.cms == std::string("1.0") ? "translate:success" : "translate:wrong");
    }
    // testlib's order is input, output, answer, where the CMS call above has the answer before the
    // output. The verdict is also written as XML into the file named result.
    blackbox::Ran testlib = run_command({built[2], "in", "out", "ans", "result", "-appes"}, dir.path);
    EXPECT_EQ(testlib.code, c.testlib) << testlib;
    std::string xml = read_file(dir.path + "/result");
    EXPECT_EQ(xml.rfind(std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?><result outcome = \"") +
                            c.outcome + "\">",
                        0),
              0u)
        << xml;
    // "</result>\n" is 10 bytes, so together with the prefix above this shows that the document
    // was opened and closed.
    EXPECT_EQ(xml.substr(xml.size() - 10), "</result>\n");
  }
}

TEST(KitExportFormats, ExportedCheckerSpeaksEachProtocol) {
  if (!has("g++")) GTEST_SKIP() << "no g++ to build the checker";
  blackbox::TempDir work;
  for (const char* p : {"meetgrid", "agrum"}) {
    SCOPED_TRACE(p);
    const std::string pkg = work.path + "/" + p;
    ASSERT_EQ(run_command({kit, "export", "--format", "icpc", "--problem", p, "--tests", tests_of(p), "--out", pkg})
                  .code,
              0);
    // The arrays are copied into vectors so that tables of different length fit one parameter. The
    // name is compared as a std::string, since == on two char pointers would compare addresses.
    run_table(pkg, p == std::string("meetgrid") ? std::vector<Case>(std::begin(meetgrid_cases), std::end(meetgrid_cases))
                                                : std::vector<Case>(std::begin(agrum_cases), std::end(agrum_cases)),
              work.path);
  }
}

// An interrupt while the package is made (here while the checker is built) leaves nothing:
// not the package, not its scratch folder, not the folders made above it.
TEST(KitExportFormats, InterruptLeavesNothingBehind) {
  blackbox::TempDir work;
  const std::string cxx = work.path + "/interrupting-cxx";
  // The script stands in for the compiler: its parent, which gets the SIGINT, is the process that
  // started it. The sleep gives the signal time to act before the script's own exit 1 could be
  // taken for a failed build.
  write_file(cxx, "#!/bin/sh\nkill -INT $PPID\nsleep 1\nexit 1\n");
  chmod(cxx.c_str(), 0755);
  // kit runs in a folder of its own, apart from the script, so the folder must be empty
  // afterwards.
  mkdir((work.path + "/run").c_str(), 0755);
  // CXX makes kit start the script as its compiler. Both output paths are relative and lie in
  // folders that do not exist yet, so any that kit makes on the way have to be removed as well.
  blackbox::Ran r = run_command({"/usr/bin/env", "CXX=" + cxx, kit, "export", "--format", "cms", "--problem", "agrum",
                                 "--tests", tests_of("agrum"), "--out", "a/b/agrum", "--zip", "z/agrum.zip"},
                                work.path + "/run");
  // 130 is 128 plus 2, the number of SIGINT, as shells report it.
  EXPECT_EQ(r.code, 130) << r;
  EXPECT_EQ(r.err, "kit export: interrupted; nothing was written\n");
  EXPECT_EQ(kitio::entries(work.path + "/run"), std::vector<std::string>{});
}

TEST(KitExportFormats, EveryFaultOfEveryTestIsListed) {
  blackbox::TempDir work;
  const std::string tests = work.path + "/tests";
  // Test 0 is sound and must not be mentioned. Test 1 has the value 4 on the first line, which
  // gives two faults, one for the extra number and one for the missing line. Test 2 has a plus
  // sign, and test 3 a reference answer with x for a number.
  const struct {
    const char* in;
    const char* ok;
  } given[] = {{"2 1\n4\n", "1\r\n2 1\r\n"}, {"2 1 4\n", "1\r\n2 1\r\n"}, {"2 1\n+4\n", "1\r\n2 1\r\n"},
               {"2 1\n4\n", "1\r\n2 x\r\n"}};
  for (int t = 0; t < 4; ++t) {
    const std::string dir = tests + "/" + std::to_string(t);
    blackbox::make_dirs(dir);
    write_file(dir + "/prodpow.in", given[t].in);
    write_file(dir + "/PRODPOW.OK", given[t].ok);
  }
  blackbox::Ran r = run_command(
      {kit, "export", "--format", "icpc", "--problem", "prodpow", "--tests", tests, "--out", "out/prodpow"},
      work.path);
  EXPECT_EQ(r.code, 1);
  // The faults come in the order of the tests, and a bad input does not stop the look at later
  // ones. Places are line:column from 1: in "2 1 4" the 4 stands at 1:5.
  EXPECT_EQ(r.err, "kit export: the input " + tests + "/1/prodpow.in is not valid:\n  " + tests +
                       "/1/prodpow.in:1:5: a number after m and n\n  " + tests +
                       "/1/prodpow.in:2:1: the file ends after 0 of the n = 1 values\n"
                       "kit export: the input " + tests + "/2/prodpow.in is not valid:\n  " + tests +
                       "/2/prodpow.in:2:1: '+4' has a plus sign; a number has none\n"
                       "kit export: the reference answer " + tests +
                       "/3/PRODPOW.OK does not pass the kit's checker: judge error: not a number in the "
                       "reference: \"x\" at line 2, column 3\n");
  // The export ran here with a relative --out, so a package begun before the faults were found
  // would show up beside tests.
  EXPECT_EQ(kitio::entries(work.path), std::vector<std::string>{"tests"});
}

}  // namespace

namespace {

// A CMS task keeps the input's bytes, so the validator judges them as they are; an ICPC
// package holds them with LF line ends, and the validator judges that.
TEST(KitExportFormats, CmsValidatesTheInputsBytesAsTheyAre) {
  blackbox::TempDir work;
  // Two tests with the same fault, so that the CMS run must name both and not stop at the first.
  const std::string tests = work.path + "/tests";
  for (int t = 0; t < 2; ++t) {
    const std::string dir = tests + "/" + std::to_string(t);
    blackbox::make_dirs(dir);
    write_file(dir + "/prodpow.in", "2 1\r\n4\n");  // CR LF, then LF alone
    write_file(dir + "/PRODPOW.OK", "1\r\n2 1\r\n");
  }
  blackbox::Ran cms =
      run_command({kit, "export", "--format", "cms", "--problem", "prodpow", "--tests", tests, "--out", "prodpow"},
                  work.path);
  EXPECT_EQ(cms.code, 1);
  EXPECT_EQ(cms.err, "kit export: the input " + tests + "/0/prodpow.in is not valid:\n  " + tests +
                         "/0/prodpow.in:2:2: this line ends with LF alone, line 1 with CR LF\n"
                         "kit export: the input " + tests + "/1/prodpow.in is not valid:\n  " + tests +
                         "/1/prodpow.in:2:2: this line ends with LF alone, line 1 with CR LF\n");
  // The same tests and the same --out again, with only the format changed, so the different result
  // comes from the line ends being made LF before the validator looks.
  blackbox::Ran icpc =
      run_command({kit, "export", "--format", "icpc", "--problem", "prodpow", "--tests", tests, "--out", "prodpow"},
                  work.path);
  EXPECT_EQ(icpc.code, 0) << icpc;
}

}  // namespace
