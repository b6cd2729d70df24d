// The why lines of the meetgrid and agrum comparisons: what an organiser reads next to a wrong
// answer, and the broken references that stop the run.
#include <gtest/gtest.h>

#include <string>

#include "compare.h"

namespace {

// Both tests share this row. When a reference is expected to stop the run, `why` holds the message
// of that stop and `correct` is never read.
struct Row {
  const char* problem;
  const char* reference;
  const char* output;
  bool correct;
  const char* why;  // for an incorrect answer
};

// Any problem name but "meetgrid" goes to the agrum comparison. `why` is filled through a pointer,
// so its text outlasts a throw.
bool judge(const Row& r, std::string& why) {
  // Named strings keep the bytes alive until the comparison returns.
  std::string ref = r.reference, out = r.output;
  kitio::Bytes rb(ref.data(), ref.size()), ob(out.data(), out.size());
  kitio::Scanner rs(rb), os(ob);
  return std::string(r.problem) == "meetgrid" ? grader::compare_meetgrid(rs, os, &why)
                                              : grader::compare_agrum(rs, os, &why);
}

TEST(Compare, WhyAnAnswerIsWrong) {
  const Row rows[] = {
      {"meetgrid", "5 2 3\r\n", "5\r\n2\r\n3\r\n", true, ""},
      {"meetgrid", "5 2 3\r\n", "6 2 3\r\n", false,
       "the step counts differ: the reference has 5 (line 1, column 1), the output has 6 (line 1, column 1)"},
      {"meetgrid", "5 2 3\r\n", "5\n2\n4\n", false,
       "the columns differ: the reference has 3 (line 1, column 5), the output has 4 (line 3, column 1)"},
      {"meetgrid", "256 0 0\r\n", "256 0\r\n", false, "the output has no column: it ends at line 2, column 1"},
      {"agrum", "12.500\r\n", "12.5\r\n", true, ""},
      {"agrum", "2.001\r\n", "2.003\r\n", false,
       "the numbers differ by 0.002, more than 0.001: the reference has \"2.001\" (line 1, column 1), the output has "
       "\"2.003\" (line 1, column 1)"},
      {"agrum", "0.000\r\n", "\r\n-0.0011", false,
       "the numbers differ by 0.0011, more than 0.001: the reference has \"0.000\" (line 1, column 1), the output has "
       "\"-0.0011\" (line 2, column 1)"},
      {"agrum", "1.000\r\n", "  ", false, "the output has no number: it ends at line 1, column 3"},
      {"agrum", "1.000\r\n", "1,0\xe9\r\n", false, "not a decimal number in the output: \"1,0\\xe9\" at line 1, column 1"},
  };
  for (const Row& r : rows) {
    // A new string for each row, so no message carries over from the row before.
    std::string why;
    EXPECT_EQ(judge(r, why), r.correct) << r.problem << " " << r.output;
    // A correct answer must leave `why` empty.
    EXPECT_EQ(why, r.correct ? "" : r.why) << r.problem << " " << r.output;
  }
}

TEST(Compare, BrokenReferenceStopsTheRun) {
  // "5 2" is three characters long, so it ends at column 4.
  const Row rows[] = {
      {"meetgrid", "5 2", "5 2 3", false, "the reference has no column: it ends at line 1, column 4"},
      {"agrum", "", "1.000", false, "the reference has no number: it ends at line 1, column 1"},
      {"agrum", "1e3\r\n", "1.000", false, "not a decimal number in the reference: \"1e3\" at line 1, column 1"},
  };
  for (const Row& r : rows) {
    std::string why;
    try {
      judge(r, why);
      // Reached only when judge returns instead of throwing; the failure is not fatal, so the
      // remaining rows still run.
      ADD_FAILURE() << r.problem << " " << r.reference << ": no stop";
    } catch (const grader::Stop& s) {
      // The error number and location are the same for both problems.
      EXPECT_EQ(s.error, 106);
      EXPECT_EQ(std::string(grader::location(s.step)), "0001:0030");
    }
    // Checked after the catch: the message must have been written before the throw.
    EXPECT_EQ(why, r.why);
  }
}

}  // namespace
