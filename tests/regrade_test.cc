// A regrade after a reference answer was mended, and an appeal: the runs of one test graded
// again for everyone and the others taken from the store, exactly the contestants whose
// verdict changed listed with what they gained or lost, old and new verdicts both kept; one
// run shown with its input, reference and output escaped, and where they first differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "store_query.h"

namespace {

using blackbox::Ran;
using store_query::query;
using store_query::Rows;

const char* const c_right = "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"prodpow.out\", \"w\"); "
                            "fputs(\"1\\n2 1\\n\", f); return fclose(f) != 0; }\n";
// A program writing `answer` to prodpow.out, in Python.
std::string py_writing(const std::string& answer) {
  return "with open('prodpow.out', 'w') as f:\n    f.write('" + answer + "')\n";
}

// ana right, bob with 3 for 2, cid right with a CR in its output, dan always wrong; prodpow
// with three tests, its store beside the JSON.
struct RegradeRound : fixture::Round {
  RegradeRound() : Round(3) {
    source("ana", "prodpow.c", c_right);
    source("bob", "prodpow.py", py_writing("1\\n3 1\\n"));
    source("cid", "prodpow.py", py_writing("1\\r\\n2 1\\n"));
    source("dan", "prodpow.py", py_writing("1\\n5 1\\n"));
  }
  std::string store() const { return out.dir.path + "/r.db"; }
  Ran run(std::vector<std::string> extra = {}) const {
    extra.insert(extra.begin(), {"--store", store()});
    return Round::run(extra);
  }
};

std::string regrade_part(const std::string& out) {
  const std::size_t at = out.find("== regrade\n");
  return at == std::string::npos ? "(no regrade part)\n" + out : out.substr(at);
}

TEST(Regrade, AMendedAnswerRegradedListsExactlyWhoChangedAndKeepsBoth) {
  RegradeRound round;
  Ran first = round.run();
  ASSERT_EQ(first.code, 0) << first;
  // Test 1's reference answer mended: 3 to the first is now right there.
  blackbox::write_file(round.problems.path + "/prodpow/tests/1/PRODPOW.OK", "1\r\n3 1\r\n");
  Ran again = round.run({"--regrade", "*/prodpow/1"});
  ASSERT_EQ(again.code, 0) << again;
  EXPECT_EQ(regrade_part(again.out),
            "== regrade\n"
            "ana -5 (15 -> 10): prodpow test 1 correct -> incorrect (-5)\n"
            "bob +5 (0 -> 5): prodpow test 1 incorrect -> correct (+5)\n"
            "cid -5 (15 -> 10): prodpow test 1 correct -> incorrect (-5)\n"
            "3 contestants changed (1 gained, 2 lost), 1 unchanged; 3 runs changed\n")
      << again;
  // Only test 1 was run again; the others were taken as they were.
  for (const char* who : {"ana", "bob", "cid", "dan"}) {
    const std::string w(who);
    EXPECT_NE(again.err.find("kit: " + w + " prodpow test 0 (1 of 3): "), std::string::npos) << again;
    EXPECT_NE(again.err.find("kit: " + w + " prodpow test 1 (2 of 3): " + (w == "bob" ? "correct\n" : "wrong answer\n")),
              std::string::npos)
        << again;
    EXPECT_EQ(again.err.find("kit: " + w + " prodpow test 2 (3 of 3): wrong answer\n"), std::string::npos) << again;
    EXPECT_EQ(again.err.find("kit: " + w + " prodpow test 2 (3 of 3): correct\n"), std::string::npos) << again;
  }
  // Old and new both kept: every verdict ana's test 1 had, in order.
  EXPECT_EQ(query(round.store(), "SELECT points FROM run_history WHERE contestant = 'ana' AND problem = 'prodpow' "
                                 "AND test = 1 ORDER BY graded_at, replaced_at IS NULL"),
            (Rows{{"5"}, {"0"}}));

  // The same regrade again with nothing changed: no change listed, and the run replaced is
  // kept in the history.
  Ran same = round.run({"--regrade", "ana/prodpow/1"});
  ASSERT_EQ(same.code, 0) << same;
  EXPECT_EQ(regrade_part(same.out), "== regrade\n0 contestants changed (0 gained, 0 lost), 4 unchanged; 0 runs changed\n")
      << same;
  EXPECT_EQ(query(round.store(), "SELECT count(*) FROM history h JOIN sittings s USING (key) WHERE s.contestant = "
                                 "'ana' AND h.test = 1"),
            (Rows{{"1"}}));
}

TEST(Regrade, ABadChoiceIsBadUse) {
  RegradeRound round;
  for (const char* bad : {"ana/prodpow/10", "a/b/c/d", "*/*/*"}) {
    Ran r = round.run({"--regrade", bad});
    EXPECT_EQ(r.code, 2) << bad << "\n" << r;
    EXPECT_NE(r.err.find("kit contest: --regrade: "), std::string::npos) << r;
  }
}

TEST(Appeal, OneRunShownWithItsFilesEscapedAndWhereTheyFirstDiffer) {
  RegradeRound round;
  ASSERT_EQ(round.run().code, 0);
  Ran bob = blackbox::run_command({fixture::kit, "results", round.store(), "--show", "bob", "prodpow", "1"});
  ASSERT_EQ(bob.code, 0) << bob;
  const std::string out = bob.out;
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "== bob prodpow test 1: incorrect, 0 points\n") << out;
  EXPECT_NE(out.find("\nwhy: "), std::string::npos) << out;
  EXPECT_NE(out.find("== reference PRODPOW.OK (8 bytes, sha256 "), std::string::npos) << out;
  EXPECT_NE(out.find("     1 | 1\\x0d\n     2 | 2 1\\x0d\n== output (6 bytes, sha256 "), std::string::npos) << out;
  EXPECT_NE(out.find("     1 | 1\n     2 | 3 1\n== first difference\n"
                     "line 1, column 2 (from 1): the reference has \"\\x0d\\x0a\", the output has \"\\x0a\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("== input prodpow.in (8 bytes, sha256 "), std::string::npos) << out;
  // cid's CR comes out escaped, never raw.
  Ran cid = blackbox::run_command({fixture::kit, "results", round.store(), "--show", "cid", "prodpow", "0"});
  ASSERT_EQ(cid.code, 0) << cid;
  EXPECT_NE(cid.out.find("== output (7 bytes, sha256 "), std::string::npos) << cid;
  EXPECT_NE(cid.out.find("     1 | 1\\x0d\n     2 | 2 1\n"), std::string::npos) << cid;
  EXPECT_EQ(cid.out.find('\r'), std::string::npos) << cid;
  Ran none = blackbox::run_command({fixture::kit, "results", round.store(), "--show", "eve", "prodpow", "1"});
  EXPECT_EQ(none.code, 1) << none;
  EXPECT_EQ(none.err, "kit results: no run of eve on prodpow test 1 in this round\n") << none;
}

}  // namespace
