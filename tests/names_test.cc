// Contestants by their own names: UTF-8 and blanks as they are, bytes that are no UTF-8 shown
// escaped, alike on the console, in the store, the JSON, the CSV and the page; the contestants
// file that gives full names and schools; the round's title; outputs one click away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "judge/report_text.h"
#include "record/html.h"
#include "record/people.h"

namespace {

using blackbox::Ran;
using fixture::json;
using fixture::Round;

const std::string stefan = "\xc8\x98tefan";       // Ștefan
const std::string ana = "Ana Maria";
const std::string broken = "bad\xff\xc8";          // no UTF-8: shown as bad\xff\xc8

struct NamedRound {
  NamedRound() {
    for (const std::string& who : {stefan, ana, broken}) round.source(who, "prodpow.c", fixture::c_answer);
  }
  Ran run(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--html", out.path + "/page.html", "--csv", out.path + "/r.csv", "--store",
                               out.path + "/r.db"});
    return round.run(extra, &record);
  }
  std::string page() const { return blackbox::read_file(out.path + "/page.html"); }
  std::string csv() const { return blackbox::read_file(out.path + "/r.csv"); }
  Round round;
  blackbox::TempDir out;
  json record;
};

}  // namespace

TEST(ContestantNames, Utf8AndBlanksAsTheyAreAndOtherBytesEscapedEverywhere) {
  NamedRound n;
  Ran r = n.run();
  ASSERT_EQ(r.code, 0) << r;
  // The console: each name whole, in the report too, and the columns lined up by characters.
  EXPECT_NE(r.out.find("== Ana Maria: prodpow (prodpow.c)\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("PROGRAM: Ana Maria\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("Programul Ana Maria a obtinut 10 PUNCTE\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("Programul " + stefan + " a obtinut 10 PUNCTE\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("Programul bad\\xff\\xc8 a obtinut 10 PUNCTE\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("== scoreboard\n"
                       "rank  contestant   prodpow  meetgrid  total\n"
                       "   1  Ana Maria         10         0     10\n"
                       "   1  bad\\xff\\xc8       10         0     10\n"
                       "   1  " + stefan + "            10         0     10\n"),
            std::string::npos)
      << r;
  EXPECT_EQ(r.err.find("\xff"), std::string::npos) << r;
  // The JSON and the CSV.
  ASSERT_EQ(n.record["scoreboard"].size(), 3u) << n.record;
  EXPECT_EQ(n.record["scoreboard"][0]["contestant"], ana);
  EXPECT_EQ(n.record["scoreboard"][1]["contestant"], "bad\\xff\\xc8");
  EXPECT_EQ(n.record["scoreboard"][2]["contestant"], stefan);
  EXPECT_EQ(n.record["contestants"][2]["problems"][0]["report"].get<std::string>().find("PROGRAM: " + stefan + "\r\n"), 0u);
  EXPECT_EQ(n.csv().find("rank,contestant,prodpow,meetgrid,total\r\n1,Ana Maria,10,0,10\r\n1,bad\\xff\\xc8,10,0,10\r\n1," +
                         stefan + ",10,0,10\r\n"),
            0u)
      << n.csv();
  // The page, and the same page rendered from the store afterwards.
  const std::string page = n.page();
  // A test's cell opens to the output the contestant wrote.
  EXPECT_NE(page.find("<summary><span class=\"test\">test 1</span><span class=\"mark\">OK</span>"), std::string::npos);
  EXPECT_NE(page.find("<p>output, 6 bytes:</p><pre>1\n2 1\n</pre></div></details>"), std::string::npos);
  for (const std::string& shown : std::vector<std::string>{">Ana Maria</a>", ">bad\\xff\\xc8</a>", ">" + stefan + "</a>", "<h2>" + stefan + ": 10 points</h2>"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  EXPECT_EQ(page.find("\xff"), std::string::npos);
  Ran again = blackbox::run_command({fixture::kit, "results", n.out.path + "/r.db", "--html", n.out.path + "/again.html"});
  ASSERT_EQ(again.code, 0) << again;
  EXPECT_EQ(blackbox::read_file(n.out.path + "/again.html"), page);
  // A name is asked for by its own bytes.
  Ran shown = blackbox::run_command({fixture::kit, "results", n.out.path + "/r.db", "--show", stefan, "prodpow", "0"});
  EXPECT_EQ(shown.code, 0) << shown;
  EXPECT_EQ(shown.out.find("== " + stefan + " prodpow test 0: correct, 5 points\n"), 0u) << shown;
}

// The kit's report is score-report's: for a name the program takes whole, the same bytes,
// over score files with repeats, gaps, a wrapped test number and a line that is no number.
TEST(ContestantNames, TheKitsReportIsTheProgramsForANameItTakesWhole) {
  const std::string scores[] = {
      "", "5 0\r\n5 1\r\n", "5 1\r\n5 1\r\n0 3\r\n", "3 2\n\x1a", "5 65536\r\n7 2\r\n", "5 0\r\nx 1\r\n", "5 0\r\n5",
  };
  for (const std::string& name : {std::string("ana"), stefan, std::string("a\\b")})
    for (const std::string& s : scores) {
      blackbox::TempDir dir;
      blackbox::write_file(dir.path + "/meet.pct", s);
      Ran program = blackbox::run_command({fixture::bin + "/score-report", name}, dir.path);
      std::string report, error;
      const bool ok = kit::score_report(name, s, report, error);
      EXPECT_EQ(report, program.out) << blackbox::visible(s) << " " << name;
      EXPECT_EQ(ok, program.code == 0) << blackbox::visible(s) << " " << error;
    }
  std::string report, error;
  ASSERT_TRUE(kit::score_report(ana, "5 0\r\n", report, error)) << error;
  EXPECT_EQ(report, "PROGRAM: Ana Maria\r\nTEST: 0              5 puncte\r\n===================================\r\n"
                    "Programul Ana Maria a obtinut 5 PUNCTE\r\n");
}

// The contestants file's grammar: RFC 4180's quotes, LF or CR LF, and each bad line named.
TEST(ContestantsFile, ReadsQuotedFieldsAndNamesTheBadLine) {
  struct Case {
    std::string text;
    std::string error;  // empty: read, giving `second`'s name
    std::string second;
  };
  const Case cases[] = {
      {"folder,name,school\r\nana,Ana,X\r\nbob,\"Pop, Bob \"\"B\"\"\",\"Y\"\r\n", "", "Pop, Bob \"B\""},
      // A quoted line end is RFC 4180's, but no name's: the line where the record starts.
      {"folder,name,school\nana,Ana,X\nbob,Bob,\"Y\r\nZ\"\n",
       "line 3: the school is not UTF-8 text without control characters: Y\\x0d\\x0aZ", ""},
      {"\xef\xbb\xbf" "folder,name,school\nana,Ana,X\n\nbob,Bob,\n", "", "Bob"},
      {"folder,name,school\nana,Ana,X\nbob,\"Bob,Y\n", "line 3: a quote that is never closed", ""},
      {"folder,name,school\nana,Ana,X\nbob,B\"o\"b,Y\n", "line 3: a quote inside a field that does not start with one", ""},
      {"folder,name,school\nana,\"Ana\"x,X\n", "line 2: text after a closing quote", ""},
      {"folder,name,school\nana,Ana\n", "line 2: 3 fields (folder, name, school) wanted, 2 found", ""},
      {"folder,name,school\nana,Ana,X\nana,Anna,Y\n", "line 3: the folder ana is named again", ""},
      {"folder,name,school\n,Ana,X\n", "line 2: no folder", ""},
      {"folder,name,school\nana,A\xffna,X\n", "line 2: the name is not UTF-8 text without control characters: A\\xffna", ""},
      {"folder,name,school\nana,Ana\rMaria,X\n", "line 2: the name is not UTF-8 text without control characters: Ana\\x0dMaria", ""},
      {"folder,full name,school\n", "line 1: the header line must be folder,name,school", ""},
      {"", "line 1: the header line must be folder,name,school", ""},
  };
  for (const Case& c : cases) {
    std::vector<kit::Person> people;
    std::string error;
    const bool ok = kit::parse_people(c.text, people, error);
    EXPECT_EQ(error, c.error) << blackbox::visible(c.text);
    EXPECT_EQ(ok, c.error.empty());
    if (ok) {
      ASSERT_EQ(people.size(), 2u);
      EXPECT_EQ(people[1].name, c.second);
    }
  }
}

TEST(ContestantsFile, FullNamesSchoolsAndTheTitleOnTheScoreboardThePageAndTheSheets) {
  NamedRound n;
  n.round.source("zed", "meetgrid.c", "int main(void) { return 0; }\n");
  blackbox::write_file(n.out.path + "/people.csv", "folder,name,school\r\n" + stefan + "," + stefan +
                                                       " Popescu,\"Colegiul \"\"Unirea\"\", Foc" "\xc8\x99" "ani\"\r\n"
                                                       "Ana Maria,Ana Maria Ionescu,Liceul 2\r\nghost,Nobody,\r\n");
  const std::string title = "Olimpiada jude\xc8\x9b" "ean\xc4\x83 2026";
  Ran r = n.run({"--contestants-file", n.out.path + "/people.csv", "--title", title});
  ASSERT_EQ(r.code, 0) << r;
  // Warned, not refused: a line of the file with no folder, a folder the file lacks.
  EXPECT_NE(r.err.find("kit contest: warning: the contestants file names ghost, which is no contestant's folder\n"),
            std::string::npos) << r;
  EXPECT_NE(r.err.find("kit contest: warning: zed is not in the contestants file: shown by its folder's name alone\n"),
            std::string::npos) << r;
  EXPECT_NE(r.out.find("rank  contestant   name               school                      prodpow  meetgrid  total\n"
                       "   1  Ana Maria    Ana Maria Ionescu  Liceul 2                         10         0     10\n"
                       "   1  bad\\xff\\xc8                                                      10         0     10\n"
                       "   1  " + stefan + "       " + stefan + " Popescu     Colegiul \"Unirea\", Foc\xc8\x99" "ani       10         0     10\n"
                       "   4  zed                                                               0         0      0\n"),
            std::string::npos) << r;
  EXPECT_EQ(n.record["title"], title);
  EXPECT_EQ(n.record["contestants"][3]["name"], stefan + " Popescu");
  EXPECT_EQ(n.csv().find("rank,contestant,name,school,prodpow,meetgrid,total\r\n1,Ana Maria,Ana Maria Ionescu,Liceul 2,"),
            0u) << n.csv();
  const std::string page = n.page();
  EXPECT_NE(page.find("<h1>" + title + "</h1>"), std::string::npos);
  EXPECT_NE(page.find("<title>" + title + ": Results of kit contest"), std::string::npos);
  // Each contestant's sheet starts with the title.
  EXPECT_NE(page.find("<p class=\"sheet\">" + title + "</p>\n<h2>" + stefan + " Popescu (" + stefan +
                      "), Colegiul &quot;Unirea&quot;, Foc\xc8\x99" "ani: 10 points</h2>"),
            std::string::npos);
  EXPECT_NE(page.find(">Ana Maria</a><span class=\"person\">Ana Maria Ionescu</span><span class=\"school\">Liceul 2"
                      "</span></td>"),
            std::string::npos);
  // The store keeps both: kit results renders the same page, and may give another title.
  Ran again = blackbox::run_command({fixture::kit, "results", n.out.path + "/r.db", "--html", n.out.path + "/a.html"});
  ASSERT_EQ(again.code, 0) << again;
  EXPECT_EQ(blackbox::read_file(n.out.path + "/a.html"), page);
  again = blackbox::run_command({fixture::kit, "results", n.out.path + "/r.db", "--title", "Final", "--html", n.out.path + "/a.html"});
  EXPECT_NE(blackbox::read_file(n.out.path + "/a.html").find("<h1>Final</h1>"), std::string::npos);
  // And other people: the round's own folders are what the file is checked against.
  blackbox::write_file(n.out.path + "/other.csv", "folder,name,school\nzed,Zed Zamfir,\n");
  again = blackbox::run_command({fixture::kit, "results", n.out.path + "/r.db", "--contestants-file",
                                 n.out.path + "/other.csv", "--html", n.out.path + "/a.html"});
  ASSERT_EQ(again.code, 0) << again;
  EXPECT_EQ(again.err, "kit results: warning: Ana Maria is not in the contestants file: shown by its folder's name alone\n"
                       "kit results: warning: bad\\xff\\xc8 is not in the contestants file: shown by its folder's name alone\n"
                       "kit results: warning: " + stefan + " is not in the contestants file: shown by its folder's name alone\n");
  EXPECT_NE(blackbox::read_file(n.out.path + "/a.html").find(">zed</a><span class=\"person\">Zed Zamfir</span></td>"),
            std::string::npos);
}

TEST(ContestantsFile, ABadFileOrTitleIsBadUseBeforeAnythingIsCompiled) {
  NamedRound n;
  blackbox::write_file(n.out.path + "/bad.csv", "folder,name,school\nana,Ana,X\nbob,\"Bob\n");
  blackbox::write_file(n.out.path + "/big.csv", "folder,name,school\n" + std::string(kit::people_file_bytes, 'a'));
  struct Case {
    std::vector<std::string> options;
    std::string said;
  };
  const Case cases[] = {
      {{"--contestants-file", n.out.path + "/bad.csv"},
       "kit contest: the contestants file " + n.out.path + "/bad.csv:3: a quote that is never closed\n"},
      {{"--contestants-file", n.out.path + "/big.csv"},
       "kit contest: the contestants file " + n.out.path + "/big.csv: larger than 4 MiB\n"},
      {{"--contestants-file", n.out.path + "/none.csv"},
       "kit contest: the contestants file " + n.out.path + "/none.csv: cannot read it\n"},
      {{"--title", "a\nb"}, "kit contest: --title must be UTF-8 text without control characters: a\\x0ab\n"},
      {{"--title", std::string(201, 't')}, "kit contest: --title may hold at most 200 bytes, not 201\n"},
  };
  for (const Case& c : cases) {
    Ran r = n.run(c.options);
    EXPECT_EQ(r.code, 2) << r;
    EXPECT_EQ(r.err.find(c.said), 0u) << r;
    EXPECT_EQ(r.out, "") << r;
  }
}

// Each test's cell opens, with no script, to its why line and the first bytes of its output,
// every byte a browser could take for markup or a line end shown escaped.
TEST(PageOutputs, ACellOpensToItsWhyAndItsOutput) {
  kit::Results r;
  r.command = "contest";
  r.problems.push_back({"prodpow", 2, {1, 3, 256, 16, 64}});
  kit::ContestantRecord c;
  c.name = "ana";
  kit::ProblemResult p;
  p.problem = "prodpow";
  kit::TestRecord t;
  t.verdict = grader::Verdict::incorrect;
  t.why = "the reference has 1 at line 1";
  t.output = "2\r\n\x1b[2J<b>x</b>";
  t.output_size = 70000;
  p.tests.push_back(t);
  t.test = 1;
  t.why.clear();
  t.output_size = -1;
  p.tests.push_back(t);
  c.problems.push_back(p);
  r.contestants.push_back(c);
  const std::string page = kit::to_html(r);
  EXPECT_NE(page.find("</span></summary><div class=\"run\"><p>why: the reference has 1 at line 1</p><p>output, 70000 "
                      "bytes, the first 15 shown:</p><pre>2\\x0d\n\\x1b[2J&lt;b&gt;x&lt;/b&gt;</pre></div></details>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("</span></summary><div class=\"run\"><p>No output was kept.</p></div></details>"), std::string::npos);
}

// However long the outputs, the page holds at most 8 MiB of them: past that, a cell says
// where to see its output.
TEST(PageOutputs, ThePageHoldsABoundedShareOfTheOutputs) {
  kit::Results r;
  r.command = "contest";
  kit::ContestantRecord c;
  c.name = "ana";
  kit::ProblemResult p;
  p.problem = "prodpow";
  for (int k = 0; k < 600; ++k) {
    kit::TestRecord t;
    t.test = k;
    t.output = std::string(kit::output_shown_bytes, '<');  // 16 KiB once escaped
    t.output_size = 1 << 20;
    p.tests.push_back(t);
  }
  c.problems.push_back(p);
  r.contestants.push_back(c);
  const std::string page = kit::to_html(r);
  std::size_t cut = 0;
  for (std::size_t at = page.find("Not shown here"); at != std::string::npos; at = page.find("Not shown here", at + 1)) ++cut;
  // 512 outputs of 16 KiB fill the 8 MiB.
  EXPECT_EQ(cut, 600u - 512u);
  EXPECT_LT(page.size(), 8u * 1024 * 1024 + 600u * 1024);
}

// kit grade --contestants: a program "with space" is "with space" in its report and in the
// ranking alike.
TEST(ContestantNames, AProgramWithABlankInItsNameIsWholeInItsReportAndTheRanking) {
  fixture::ProdpowTests tests(1);
  blackbox::TempDir programs, out;
  for (const char* name : {"with space", "zero"}) {
    const std::string path = programs.path + "/" + name;
    blackbox::write_file(path, std::string("#!/bin/sh\n") + (name[0] == 'w' ? "printf '1\\r\\n2 1\\r\\n' > prodpow.out\n" : ""));
    chmod(path.c_str(), 0755);
  }
  Ran r = blackbox::run_command({fixture::kit, "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--store",
                                 out.path + "/r.db", "--contestants", programs.path});
  ASSERT_EQ(r.code, 0) << r;
  EXPECT_NE(r.out.find("PROGRAM: with space\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("Programul with space a obtinut 5 PUNCTE\r\n"), std::string::npos) << r;
  EXPECT_NE(r.out.find("1. with space 5\n2. zero 0\n"), std::string::npos) << r;
}
