// kit grade judges an output as the graders do: an output with no number is wrong whatever
// the reference, empty lines after the last pair are no pair, a reference with no number is
// the kit's failure, and of two case-variants of the output the one first in byte order is
// taken, whichever was written first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"

namespace {

using fixture::Graded;

const std::string writes = WRITES;

// One prodpow test ("2 1 4") whose reference answer is `answer`.
struct OneTest : fixture::ProdpowTests {
  explicit OneTest(const std::string& answer) : ProdpowTests(1) {
    blackbox::write_file(dir.path + "/0/PRODPOW.OK", answer);
  }
};

// kit grade of a contestant that writes `files` (NAME=TEXT, escaped as writes.cc reads them).
Graded grade(const OneTest& t, const std::vector<std::string>& files) {
  std::vector<std::string> program = {writes};
  program.insert(program.end(), files.begin(), files.end());
  return fixture::grade(t, program);
}

// The record's why line of test 0; empty when there is none (null for a correct answer).
std::string why_of(const Graded& g) {
  fixture::json w = g.test(0).value("why", fixture::json());
  return w.is_string() ? w.get<std::string>() : "";
}

struct Row {
  const char* answer;
  const char* output;  // as writes.cc reads it
  const char* verdict;
  const char* why;
};

TEST(KitGradeVerdicts, AsTheGradersJudge) {
  const Row rows[] = {
      {"0\r\n", "", "incorrect", "the output has no number: it ends at line 1, column 1"},
      {"0\r\n", "\\r\\n \\t\\r\\n", "incorrect", "the output has no number: it ends at line 3, column 1"},
      {"0\r\n", "\\x1a0\\r\\n", "incorrect", "the output has no number: it ends at line 1, column 1"},
      {"0\r\n", "0\\n", "correct", ""},
      // A print loop's last line end, and blanks after the answer, are no pair.
      {"1\r\n2 1\r\n", "1\\n2 1\\n\\n", "correct", ""},
      {"1\r\n", "1\\n\\n \\n", "correct", ""},
  };
  for (const Row& r : rows) {
    OneTest t(r.answer);
    Graded g = grade(t, {std::string("prodpow.out=") + r.output});
    EXPECT_EQ(g.ran.code, 0) << r.output << g;
    EXPECT_EQ(g.verdict(0), r.verdict) << r.output << g;
    EXPECT_EQ(why_of(g), r.why) << r.output << g;
  }
}

// The tests' fault, not the contestant's: no verdict stands on it, and the kit says it failed.
// Checked first, it stops the grading before anything runs; unchecked, the test is the kit's
// failure, never a score.
TEST(KitGradeVerdicts, AReferenceWithNoNumberIsAFailureOfTheKit) {
  for (const char* answer : {"", " \r\n\r\n", "\x1a" "1\r\n"}) {
    OneTest t(answer);
    Graded checked = grade(t, {"prodpow.out=0\\r\\n"});
    EXPECT_EQ(checked.ran.code, 1) << checked;
    EXPECT_EQ(checked.ran.out, "") << checked;
    EXPECT_NE(checked.ran.err.find("/0/PRODPOW.OK:"), std::string::npos) << checked;
    EXPECT_NE(checked.ran.err.find(": the reference answer cannot be graded against: the reference has no number: it "
                                   "ends at line "),
              std::string::npos)
        << checked;

    Graded g = fixture::grade(t, {writes, "prodpow.out=0\\r\\n"}, {"--no-validate"});
    EXPECT_EQ(g.ran.code, 1) << g;
    EXPECT_EQ(g.verdict(0), "kit-failure") << g;
    EXPECT_EQ(g.test(0).value("points", -1), 0) << g;
    EXPECT_NE(why_of(g).find("the reference has no number: it ends at line "), std::string::npos) << g;
    EXPECT_NE(g.ran.out.find("Runtime error 106 at 0001:0030.\r\n"), std::string::npos) << g;
  }
}

// "Prodpow.out" sorts before "prodpow.OUT" byte by byte: it is the output, in both orders of
// writing (a folder lists its entries in an order of its own, often the newest first).
TEST(KitGradeVerdicts, OfTwoCaseVariantsTheFirstInByteOrderIsTaken) {
  const std::string right = "Prodpow.out=1\\r\\n2 1\\r\\n", wrong = "prodpow.OUT=0\\r\\n";
  for (const auto& files : {std::vector<std::string>{right, wrong}, std::vector<std::string>{wrong, right}}) {
    OneTest t("1\r\n2 1\r\n");
    Graded g = grade(t, files);
    EXPECT_EQ(g.ran.code, 0) << files[0] << g;
    EXPECT_EQ(g.verdict(0), "correct") << files[0] << g;
  }
}

}  // namespace
