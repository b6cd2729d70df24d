// Contestants by their own names: UTF-8 and blanks as they are, bytes that are no UTF-8 shown
// escaped, alike on the console, in the store, the JSON, the CSV and the page; the contestants
// file that gives full names and schools; the round's title; outputs one click away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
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
