// The results page: a mark and a colour for every way a test can end, escaping of everything
// a contestant chose, a page that a strict parser accepts, and the page of a real grading as a
// real browser renders it.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blackbox.h"
#include "kit_fixture.h"
#include "record/html.h"

namespace {

const std::string bin = KIT_BIN_DIR;

using blackbox::Ran;

// CI unset, empty or exactly "false" means no; any other text means yes, even "0".
bool on_ci() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string(ci) != "false";
}

// The tool's full path, or "" when this machine has none.
std::string find_tool(const char* setting, const char* name) {
  // The setting wins over PATH and is returned as it stands, without a look at the file. A wrong
  // path there shows up as a failed run of the tool, not as a skipped test.
  const char* set = std::getenv(setting);
  if (set && *set) return set;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The test is <= so that an empty last entry is looked at too. With "/a:/b" the entries start at
  // 0 and 3; after the second, `at` is 6, past the size of 5, and the loop ends.
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string full = dirs.substr(at, end - at) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    at = end + 1;
  }
  return "";
}

// On CI a missing tool is a failure: the test command installs it there.
#define NEED_TOOL(var, setting, name)                                                            \
  const std::string var = find_tool(setting, name);                                              \
  if (var.empty()) {                                                                             \
    if (on_ci()) FAIL() << name << " is missing on CI, where the test command installs it";      \
    GTEST_SKIP() << "no " << name << " on this machine (set " << setting << " or install it)";   \
  }

// Well-formed as XML: every element closed, every text escaped.
void expect_strict_parse(const std::string& page) {
  // The macro returns from this function only. Where xmllint is missing the test is marked as
  // skipped, but the caller goes on with its remaining checks.
  NEED_TOOL(xmllint, "KIT_XMLLINT", "xmllint");
  blackbox::TempDir dir;
  blackbox::write_file(dir.path + "/page.html", page);
  // --nonet keeps the parser from fetching anything over the network, and --noout drops the copy
  // of the document it would print.
  Ran r = blackbox::run_command({xmllint, "--noout", "--nonet", dir.path + "/page.html"});
  EXPECT_EQ(r.code, 0) << r;
  // xmllint can warn and still exit with 0, so anything on its error stream fails the page as
  // well.
  EXPECT_EQ(r.err, "");
}

// `ended` gets the status word as its text; a test that needs other words there sets them
// afterwards. Points are passed in and not worked out from the verdict, so a correct test is worth
// 0 unless the caller says otherwise.
kit::TestRecord test(int n, kit::Ended status, grader::Verdict verdict, int points = 0) {
  kit::TestRecord t;
  t.test = n;
  t.status = status;
  t.verdict = verdict;
  t.points = points;
  t.ended = kit::status_word(status);
  return t;
}

// Results of one contestant on one problem, with totals added up from the tests' points. Callers
// that add problems or change a total afterwards must keep the rest in step themselves, as nothing
// here is worked out again.
kit::Results one(const std::string& name, std::vector<kit::TestRecord> tests) {
  kit::Results r;
  r.command = "grade";
  r.kit_version = kit::kit_version;
  r.started = "2026-12-22T17:05:03Z";
  r.problems.push_back({"prodpow", static_cast<int>(tests.size()), {1, 3, 256, 16, 64}});
  kit::ContestantRecord c;
  c.name = name;
  kit::ProblemResult p;
  p.problem = "prodpow";
  p.tests = tests;
  for (const kit::TestRecord& t : tests) p.total += t.points;
  c.total = p.total;
  c.problems.push_back(p);
  r.contestants.push_back(c);
  return r;
}

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  // The search goes on one character after each match's start, so overlapping matches count too:
  // "aa" is found twice in "aaa".
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(HtmlPage, EachWayATestEndsHasItsMarkAndColour) {
  struct Case {
    kit::Ended status;
    grader::Verdict verdict;
    int signal;
    const char* cell;  // the cell's class and mark, as the page has them
  };
  using E = kit::Ended;
  using V = grader::Verdict;
  // The verdict tells the rows apart only where the program exited by itself; in the other rows it
  // is `missing` and the mark comes from the status. Each text ends with the "<" after the mark,
  // so a longer mark that merely begins with the same letters does not match.
  const Case cases[] = {
      {E::exited, V::correct, 0, "ok\" title=\"correct\"><summary><span class=\"test\">test 3</span><span class=\"mark\">OK<"},
      {E::exited, V::incorrect, 0, "wa\" title=\"wrong answer\"><summary><span class=\"test\">test 3</span><span class=\"mark\">WA<"},
      {E::exited, V::missing, 0, "no\" title=\"no output\"><summary><span class=\"test\">test 3</span><span class=\"mark\">NO<"},
      {E::exited, V::judge_error, 0, "err\" title=\"grading stopped\"><summary><span class=\"test\">test 3</span><span class=\"mark\">ERR<"},
      {E::cpu_limit, V::missing, 0, "tle\" title=\"CPU time limit\"><summary><span class=\"test\">test 3</span><span class=\"mark\">TLE<"},
      {E::wall_limit, V::missing, 0, "tle\" title=\"wall time limit\"><summary><span class=\"test\">test 3</span><span class=\"mark\">TLE<"},
      {E::memory_limit, V::missing, 0, "mle\" title=\"memory limit\"><summary><span class=\"test\">test 3</span><span class=\"mark\">MLE<"},
      {E::output_limit, V::missing, 0, "ole\" title=\"output limit\"><summary><span class=\"test\">test 3</span><span class=\"mark\">OLE<"},
      {E::signal, V::missing, 11, "re\" title=\"crash\"><summary><span class=\"test\">test 3</span><span class=\"mark\">RE 11<"},
      {E::not_started, V::missing, 0, "ns\" title=\"could not start\"><summary><span class=\"test\">test 3</span><span class=\"mark\">NS<"},
      {E::sandbox_error, V::missing, 0, "err\" title=\"the sandbox failed\"><summary><span class=\"test\">test 3</span><span class=\"mark\">KIT<"},
      {E::cancelled, V::missing, 0, "no\" title=\"interrupted\"><summary><span class=\"test\">test 3</span><span class=\"mark\">INT<"},
  };
  for (const Case& c : cases) {
    kit::TestRecord t = test(3, c.status, c.verdict);
    // Left unset in the rows without a signal. In the signal row the number becomes part of the
    // mark, "RE 11".
    if (c.signal) t.signal = c.signal;
    // Chosen to show the rounding: 0.126 s is printed as 0.13 s, and 3072 KiB / 1024 as 3.0 MiB.
    t.cpu_s = 0.126;
    t.peak_kib = 3072;
    // Replaces the status word that test() put there, so that the page is seen to print this text
    // and not one made from the status.
    t.ended = "the end";
    std::string page = kit::to_html(one("ana", {t}));
    EXPECT_NE(page.find(std::string("<details class=\"cell ") + c.cell), std::string::npos)
        << kit::status_word(c.status) << " " << kit::verdict_word(c.verdict);
    EXPECT_NE(page.find("<span class=\"end\">0 pt</span><span class=\"end\">0.13 s</span><span class=\"end\">3.0 MiB"
                        "</span><span class=\"end\">the end</span>"),
              std::string::npos)
        << kit::status_word(c.status);
  }
}

TEST(HtmlPage, WhyLinesCompileErrorsAndMissingSources) {
  kit::TestRecord wrong = test(1, kit::Ended::exited, grader::Verdict::incorrect);
  wrong.why = "pair 1 differs";
  kit::Results r = one("ana", {test(0, kit::Ended::exited, grader::Verdict::correct, 5), wrong});
  kit::ProblemResult ce;
  ce.problem = "meetgrid";
  // The compiler's text holds a closing pre tag, which would end the block early if it were not
  // escaped, and single quotes, which must come out as &#39;.
  ce.compile = {true, false, "c", "gcc -O2 -o x x.c", "x.c:1:1: error: expected ';'\nx.c:2:1: error: </pre>\n"};
  kit::ProblemResult none;
  none.problem = "agrum";
  none.submitted = false;
  // These two problems are added to the contestant but not to r.problems, which lists prodpow
  // alone; the page must show them from the contestant's own record.
  r.contestants[0].problems.push_back(ce);
  r.contestants[0].problems.push_back(none);
  std::string page = kit::to_html(r);
  EXPECT_NE(page.find("<li>test 1 WA: pair 1 differs</li>"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"cell ce\"><span class=\"test\">compile</span><span class=\"mark\">CE</span>"), std::string::npos);
  EXPECT_NE(page.find("<pre class=\"compiler\">x.c:1:1: error: expected &#39;;&#39;\n"
                      "x.c:2:1: error: &lt;/pre&gt;\n</pre>"),
            std::string::npos);
  EXPECT_NE(page.find("No source was handed in"), std::string::npos);
  expect_strict_parse(page);
}

TEST(HtmlPage, TiesAreShownAsTies) {
  kit::Results r = one("a", {test(0, kit::Ended::exited, grader::Verdict::correct, 5)});
  // A copy, not a reference: push_back may move the vector's elements, and a reference to the
  // first one would then dangle.
  kit::ContestantRecord copy = r.contestants[0];
  for (const char* n : {"b", "c"}) {
    copy.name = n;
    r.contestants.push_back(copy);
  }
  // Only the total changes, so the ranks must follow the totals: 5, 5 and 0 give 1, 1 and 3. Rank
  // 2 is not used, as two contestants stand before the third.
  r.contestants[2].total = 0;
  std::string page = kit::to_html(r);
  EXPECT_EQ(count(page, "<td class=\"num rank\">1 <span class=\"tie\">(tie)</span></td>"), 2u);
  EXPECT_EQ(count(page, "<td class=\"num rank\">3</td>"), 1u);
}

TEST(HtmlPage, NothingAContestantChoseBecomesMarkup) {
  // It holds a tag, both kinds of quote, an ampersand, a byte that is not valid UTF-8 by itself
  // and a line break: each would do harm in a different place, in text, in an attribute or in the
  // encoding.
  const std::string hostile = "<script>alert('x')</script> & \"q\" \x9b\n";
  kit::TestRecord t = test(0, kit::Ended::exited, grader::Verdict::incorrect);
  t.why = "the output has \"" + hostile + "\"";
  t.ended = hostile;
  kit::Results r = one(hostile, {t});
  // The same text goes into the name, the why line, the ending, the compile record, the sandbox
  // record and the start time, so one field written without escaping is enough to fail the test.
  r.contestants[0].problems[0].compile = {true, false, hostile, hostile, hostile};
  r.sandbox.push_back({kit::Protection::view, hostile, false, hostile});
  r.started = hostile;
  std::string page = kit::to_html(r);
  // This also means that the page can have no script of its own; adding one would break this
  // check.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("alert('x')"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot; \\x9b\\x0a"),
            std::string::npos);
  // The byte is read as unsigned, since a plain char may be negative from 0x80 up. The bytes
  // allowed are printable ASCII and the line break, so 0x9b has to be spelled out, as \x9b.
  for (unsigned char ch : page) ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << static_cast<int>(ch);
  expect_strict_parse(page);
}

// Tests 0 to 3 have one answer; a script hands in the right one on test 0, a wrong one on
// test 1, crashes on test 2 and loops on test 3.
struct Grading {
  Grading() {
    // The script tells the tests apart by their input with line breaks turned into blanks: "2
    // 1\n4\n" becomes "2 1 4 ", with a blank at the end that the patterns need. The inputs here
    // and the patterns below must change together.
    fixture::write_prodpow_tests(tests.path, {"2 1\n4\n", "2 2\n2 2\n", "2 1\n16\n", "2 1\n64\n"});
    // The shell alone: the sandbox shows the contestant nothing of the build folder.
    blackbox::write_file(program.path + "/sol", "#!/bin/sh\ncase \"$(tr '\\n' ' ' < prodpow.in)\" in\n"
                                                "'2 1 4 ') printf '1\\r\\n2 1\\r\\n' > prodpow.out;;\n"
                                                "'2 2 2 2 ') printf '1\\r\\n2 2\\r\\n' > prodpow.out;;\n"
                                                "'2 1 16 ') kill -SEGV $$;;\n"
                                                "*) while :; do :; done;;\nesac\n");
    // The kit starts this file as a program, so it needs the execute permission.
    chmod((program.path + "/sol").c_str(), 0755);
  }
  Ran grade(const std::string& html, const std::string& json = "/dev/null") {
    // The loop on test 3 ends only at the time limit, so 0.3 seconds keeps the whole grading
    // short.
    return blackbox::run_command({bin + "/kit", "grade", "--problem", "prodpow", "--tests", tests.path, "--time", "0.3",
                                  "--name", name, "--html", html, "--json", json, "--", program.path + "/sol"});
  }
  // The name has markup, an ampersand and quotes, so that a real run carries them from the command
  // line to the page.
  const std::string name = "<b>ana</b> & 'co'";
  // The folders are members, made before the constructor's body fills them and kept as long as the
  // Grading, so the tests and the program are still there when grade runs.
  blackbox::TempDir tests, program;
};

TEST(KitGradeHtml, ThePageOfARealGradingInABrowser) {
  Grading g;
  blackbox::TempDir out;
  const std::string page_file = out.path + "/results.html";
  Ran r = g.grade(page_file, out.path + "/results.json");
  ASSERT_EQ(r.code, 0) << r;
  std::string page = blackbox::read_file(page_file);
  expect_strict_parse(page);
  // The JSON of the same run holds the same record: its start and its total.
  nlohmann::json doc = nlohmann::json::parse(blackbox::read_file(out.path + "/results.json"));
  EXPECT_NE(page.find("<td>" + doc["started"].get<std::string>() + "</td>"), std::string::npos);
  // Only test 0 is answered correctly, and it is worth 5; the wrong answer, the crash and the loop
  // add nothing.
  EXPECT_EQ(doc["scoreboard"][0]["total"], 5);

  // Asked for only here, so that on a machine without a browser the checks above have already been
  // made.
  NEED_TOOL(chromium, "KIT_CHROMIUM", "chromium");
  // A home of its own, so that the browser leaves nothing behind in the real one.
  std::vector<std::string> argv = {"env", "HOME=" + out.path, "XDG_CONFIG_HOME=" + out.path + "/config",
                                   "XDG_CACHE_HOME=" + out.path + "/cache", "timeout", "120", chromium,
                                   "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + out.path + "/profile", "--window-size=1000,1200"};
  if (geteuid() == 0) argv.push_back("--no-sandbox");  // the browser's own sandbox refuses root
  // Both runs share the flags and the profile folder and differ only in what they ask for: the DOM
  // as text, or a picture.
  std::vector<std::string> dump = argv, shot = argv;
  dump.insert(dump.end(), {"--dump-dom", "file://" + page_file});
  shot.insert(shot.end(), {"--screenshot=" + out.path + "/shot.png", "file://" + page_file});

  Ran dom = blackbox::run_command(dump, out.path);
  ASSERT_EQ(dom.code, 0) << dom.err;
  // The DOM as the browser built it: the total, each mark, a why line, and the name as text.
  EXPECT_NE(dom.out.find("<td class=\"num total\">5</td>"), std::string::npos) << dom.out;
  EXPECT_NE(dom.out.find("<h3>prodpow: 5 points</h3>"), std::string::npos);
  // Signal 11 is SIGSEGV on Linux, which the script sends to itself on test 2; the other three
  // marks are those of tests 0, 1 and 3.
  for (const char* mark : {">OK<", ">WA<", ">RE 11<", ">TLE<"})
    EXPECT_NE(dom.out.find(std::string("<span class=\"mark\"") + mark), std::string::npos) << mark;
  EXPECT_NE(dom.out.find("<li>test 1 WA: pair 1 differs: the reference has (2, 1) at line 2, column 1; the output "
                         "has (2, 2) at line 2, column 1</li>"),
            std::string::npos);
  // The file spells the single quotes as &#39;, but they come back plain here: a browser that
  // writes out its DOM escapes only the ampersand and the angle brackets in such text.
  EXPECT_NE(dom.out.find("&lt;b&gt;ana&lt;/b&gt; &amp; 'co'"), std::string::npos);
  EXPECT_EQ(dom.out.find("<b>ana"), std::string::npos);

  Ran taken = blackbox::run_command(shot, out.path);
  ASSERT_EQ(taken.code, 0) << taken.err;
  png_image image{};
  // libpng's simplified reader wants a zeroed struct with the version set before the file is
  // opened. The format is chosen after that and before the size is asked for, because
  // PNG_IMAGE_SIZE depends on it.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (out.path + "/shot.png").c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  std::set<unsigned> colours;
  // Three bytes make a pixel, packed as 0xRRGGBB: bf, e8, bf become 0xbfe8bf. The bound i + 2
  // keeps all three reads inside the buffer.
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
    colours.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
  // A page that was never painted would be one flat colour.
  EXPECT_GT(colours.size(), 1u);
  // The cells' own colours, as painted: correct and wrong.
  EXPECT_EQ(colours.count(0xbfe8bf), 1u);
  // Exact values: a change to these colours in the page's style has to be made here too.
  EXPECT_EQ(colours.count(0xf4b0b0), 1u);
}

TEST(KitContestHtml, ACompileErrorAndAMissingSourceOnTheContestsPage) {
  fixture::Round round(1);
  blackbox::TempDir out;
  // The undeclared name makes the compile fail, and it is looked for in the compiler's block
  // below. ana hands in nothing for meetgrid and bob nothing for prodpow, so both have a problem
  // without a source.
  round.source("ana", "prodpow.c", "int main(void) { return undeclared; }\n");
  round.source("bob", "meetgrid.c",
               "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"meet.out\", \"w\"); "
               "fputs(\"2 1 2\\n\", f); return fclose(f) != 0; }\n");
  Ran r = blackbox::run_command({bin + "/kit", "contest", "--problems", round.problems.path, "--contestants",
                                 round.contestants.path, "--html", out.path + "/contest.html"});
  // A contestant's compile error is a result like any other, so the kit itself still ends with 0.
  ASSERT_EQ(r.code, 0) << r;
  std::string page = blackbox::read_file(out.path + "/contest.html");
  expect_strict_parse(page);
  EXPECT_NE(page.find("<h1>Results of kit contest</h1>"), std::string::npos);
  EXPECT_NE(page.find("<th class=\"num\">prodpow</th><th class=\"num\">meetgrid</th>"), std::string::npos);
  // bob first with meetgrid's 5; ana after, with 0 on both.
  EXPECT_NE(page.find("bob</a></td><td class=\"num\">0</td><td class=\"num\">5</td><td class=\"num total\">5</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<div class=\"cell ce\"><span class=\"test\">compile</span><span class=\"mark\">CE</span>"), std::string::npos);
  // The search for the name starts from this block, so that it is found in or after the compiler's
  // text and not somewhere earlier on the page.
  std::size_t compiler = page.find("<pre class=\"compiler\">");
  ASSERT_NE(compiler, std::string::npos);
  EXPECT_NE(page.find("undeclared", compiler), std::string::npos);
  EXPECT_NE(page.find("No source was handed in"), std::string::npos);
}

TEST(KitGradeHtml, APageThatCannotBeWrittenStopsTheKitBeforeItRuns) {
  Grading g;
  Ran r = g.grade("/nonexistent/folder/results.html");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("kit grade: cannot write /nonexistent/folder/results.html: No such file or directory"),
            std::string::npos) << r;
  // Nothing on standard output shows that the kit stopped before it had a result to report.
  EXPECT_EQ(r.out, "") << r;
}

}  // namespace

namespace {

// A round of four problems of ten tests each, with long names and a wrong answer that
// repeats: a phone's width is what it must fit.
kit::Results wide_round() {
  kit::Results r;
  r.command = "contest";
  r.kit_version = kit::kit_version;
  r.started = "2026-12-25T09:00:00Z";
  // Filled before the contestants, since the loop below goes over this list to give each of them
  // every problem.
  for (const char* name : {"prodpow", "meetgrid", "agrum", "titra"}) r.problems.push_back({name, 10, {1, 3, 256, 16, 64}});
  // The third name is UTF-8 (9 bytes): "\xc8\x98tefania", Ștefania.
  for (const char* who : {"ana", "a-contestant-with-a-very-long-folder-name", "\xc8\x98tefania"}) {
    kit::ContestantRecord c;
    c.name = who;
    for (const kit::ProblemInfo& info : r.problems) {
      kit::ProblemResult p;
      p.problem = info.name;
      for (int t = 0; t < 10; ++t) {
        // The length in bytes shifts which tests are wrong. Lengths 3 and 9 miss tests 0, 3, 6 and
        // 9; length 41 misses 1, 4 and 7. Test 1 is thus solved by two of the three, and test 0 by
        // one.
        const bool right = (t + c.name.size()) % 3 != 0;
        kit::TestRecord tr = test(t, kit::Ended::exited, right ? grader::Verdict::correct : grader::Verdict::incorrect,
                                  right ? 5 : 0);
        // The same words for each wrong test, so that the page can put a contestant's repeated
        // reasons on one line.
        if (!right) tr.why = "the reference has 1 at line 1, byte 0; the output has 2 at line 1, byte 0";
        tr.cpu_s = 0.004;
        tr.peak_kib = 1024;
        p.tests.push_back(tr);
        p.total += tr.points;
      }
      c.total += p.total;
      c.problems.push_back(p);
    }
    r.contestants.push_back(c);
  }
  // Full names and schools from a contestants file, in two more columns.
  r.people = {{"ana", "Ana Maria Ionescu-Popovici", "Colegiul Na\xc8\x9bional de Informatic\xc4\x83"},
              {"\xc8\x98tefania", "\xc8\x98tefania Dumitrescu", "Liceul Teoretic nr. 2"}};
  // Two of the three contestants have an entry in r.people above; the long name has none, so the
  // page must also cope with a contestant who is known by the folder's name alone.
  r.title = "Olimpiada Na\xc8\x9bional\xc4\x83 de Informatic\xc4\x83, ziua 1";
  return r;
}

}  // namespace

TEST(HtmlPage, MaximaFiguresAndEachWhyLineOnce) {
  kit::Results r = wide_round();
  std::string page = kit::to_html(r);
  // Each problem is worth 50, the round 200.
  EXPECT_NE(page.find("<tr class=\"max\"><td></td><td>maximum</td><td class=\"num\">50</td><td class=\"num\">50</td>"
                      "<td class=\"num\">50</td><td class=\"num\">50</td><td class=\"num\">200</td></tr>"),
            std::string::npos);
  // ana (3 letters) is wrong on tests 0, 3, 6 and 9 of each problem: one line for the four.
  EXPECT_NE(page.find("<li>tests 0, 3, 6, 9 WA: the reference has 1"), std::string::npos);
  // A line for test 3 alone would mean that equal reasons were not put together.
  EXPECT_EQ(page.find("<li>test 3 WA"), std::string::npos);
  // Test 0: ana wrong, the long name (41 bytes) right, Ștefania (9 bytes) wrong: 1 of 3.
  EXPECT_NE(page.find("<span class=\"solved\">test 0: 1</span><span class=\"solved\">test 1: 2</span>"),
            std::string::npos);
  expect_strict_parse(page);
}

// The page of a wide round in a real browser, as wide as a phone and as a desktop: the page
// never scrolls sideways, and the whole scoreboard is in view.
TEST(HtmlPage, AWideRoundReadsOnAPhoneAndOnADesktop) {
  NEED_TOOL(chromium, "KIT_CHROMIUM", "chromium");
  blackbox::TempDir out;
  blackbox::write_file(out.path + "/page.html", kit::to_html(wide_round()));
  for (int width : {390, 1280}) {
    // The page as it is, in a frame as wide as the screen (a headless window is never
    // narrower than 500 pixels), measured by a host page of the test's own.
    const std::string w = std::to_string(width);
    blackbox::write_file(out.path + "/host.html",
                         "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" src=\"page.html\" style=\"width:" +
                             w + "px;height:900px;border:0\"></iframe><script>"
                             "document.getElementById('f').addEventListener('load', function () {"
                             " var doc = this.contentDocument, d = doc.documentElement;"
                             " var b = doc.querySelector('table.scoreboard').getBoundingClientRect();"
                             " var p = document.createElement('p'); p.id = 'measured';"
                             " p.textContent = 'scroll ' + d.scrollWidth + ' client ' + d.clientWidth + ' board ' +"
                             " Math.ceil(b.right) + ' name ' + (doc.querySelector('table.scoreboard').textContent"
                             ".indexOf('\\u0218tefania') >= 0 ? 'shown' : 'missing');"
                             " document.body.appendChild(p); });</script></body></html>");
    // Chromium treats two file pages as different origins, and without --disable-web-security the
    // host could not read the frame's document. The virtual time budget gives the load and the
    // script time to finish before the DOM is dumped. Hidden scrollbars take no width from the
    // page. At 390 the window is 500 wide and only the frame is narrow.
    std::vector<std::string> argv = {"env", "HOME=" + out.path, "XDG_CONFIG_HOME=" + out.path + "/config",
                                     "XDG_CACHE_HOME=" + out.path + "/cache", "timeout", "120", chromium, "--headless",
                                     "--disable-gpu", "--hide-scrollbars", "--no-first-run", "--disable-sync",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--user-data-dir=" + out.path + "/profile",
                                     "--window-size=" + std::to_string(std::max(width, 500)) + ",900",
                                     "--disable-web-security", "--virtual-time-budget=5000"};
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), {"--dump-dom", "file://" + out.path + "/host.html"});
    Ran dom = blackbox::run_command(argv, out.path);
    ASSERT_EQ(dom.code, 0) << dom.err;
    // The script's source never contains this tag as written, so a match means that the script ran
    // to its end and added the paragraph.
    const std::size_t at = dom.out.find("<p id=\"measured\">");
    ASSERT_NE(at, std::string::npos) << dom.out.substr(0, 400);
    int scroll = 0, client = 0, board = 0;
    char name[16] = "";
    // All four values must be read. %15[a-z] leaves room for the closing zero in name[16] and
    // stops at the "<" after the word.
    ASSERT_EQ(std::sscanf(dom.out.c_str() + at, "<p id=\"measured\">scroll %d client %d board %d name %15[a-z]", &scroll,
                          &client, &board, name),
              4);
    // The UTF-8 name reads as itself, in the browser's own text of the scoreboard.
    EXPECT_STREQ(name, "shown") << width << " px";
    // scrollWidth is the width of the content and clientWidth that of the view, so a larger first
    // value means that something sticks out to the side.
    EXPECT_LE(scroll, client) << width << " px: the page scrolls sideways";
    // The board's right edge was rounded up, so even a part of a pixel beyond the view counts as
    // cut.
    EXPECT_LE(board, client) << width << " px: the scoreboard is cut";
    // A frame of no width would pass both checks above with zeros; the view must be wider than 195
    // pixels at 390, and than 640 at 1280.
    EXPECT_GT(client, width / 2) << width;
  }
}
