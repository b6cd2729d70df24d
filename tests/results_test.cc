// The results record: the scoreboard's ranks and the JSON that every string of which is
// printable ASCII, whatever bytes a contestant put in its name or output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record/results.h"

namespace {

// The total goes to both the contestant and its single prodpow problem, so the two agree; the JSON
// test fills in problems[0] and relies on that entry being there.
kit::ContestantRecord contestant(const std::string& name, int total) {
  kit::ContestantRecord c;
  c.name = name;
  c.total = total;
  kit::ProblemResult p;
  p.problem = "prodpow";
  p.total = total;
  c.problems.push_back(p);
  return c;
}

TEST(Results, TiesShareARankAndKeepTheirOrder) {
  kit::Results r;
  // Two contestants at 30 share rank 1, so the pair at 10 takes rank 3 and the 5 takes rank 5;
  // within a tie, input order stays.
  for (auto [n, t] : std::vector<std::pair<std::string, int>>{{"a", 10}, {"b", 30}, {"c", 10}, {"d", 30}, {"e", 5}})
    r.contestants.push_back(contestant(n, t));
  std::string ranks;
  for (const kit::Standing& s : kit::scoreboard(r)) ranks += std::to_string(s.rank) + s.contestant->name + " ";
  EXPECT_EQ(ranks, "1b 1d 3a 3c 5e ");
}

TEST(Results, PrintableEscapesEveryByteOutsideAscii) {
  // The length 9 is given because the NUL inside would otherwise end the string early. A backslash
  // is escaped too, so literal text can't pass for an escape.
  EXPECT_EQ(kit::printable(std::string("a\x9b[2J\xff\x00\\z", 9)), "a\\x9b[2J\\xff\\x00\\x5cz");
}

TEST(Results, JsonIsAsciiAndParses) {
  kit::Results r;
  r.command = "grade";
  // 0x28 is "(", no continuation byte, so the name is invalid UTF-8.
  kit::ContestantRecord c = contestant("<b>\xc3\x28", 5);
  kit::TestRecord t;
  t.why = "output has \"\x9b\" at line 1\x1a";
  t.verdict = grader::Verdict::incorrect;
  c.problems[0].tests.push_back(t);
  c.problems[0].report = "PROGRAM: x\r\nTOTAL\r\n";
  r.contestants.push_back(c);
  std::string j = kit::to_json(r);
  for (unsigned char ch : j) ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << static_cast<int>(ch);
  nlohmann::json doc = nlohmann::json::parse(j);
  // After parsing, the escape is still four plain characters.
  EXPECT_EQ(doc["contestants"][0]["contestant"], "<b>\\xc3(");
  EXPECT_EQ(doc["contestants"][0]["problems"][0]["tests"][0]["why"], "output has \"\\x9b\" at line 1\\x1a");
  EXPECT_EQ(doc["contestants"][0]["problems"][0]["report"], "PROGRAM: x\r\nTOTAL\r\n");
  EXPECT_EQ(doc["scoreboard"][0]["points"]["prodpow"], 5);
}

}  // namespace
