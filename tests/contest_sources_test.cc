// kit contest over contestants' folders that hold more, or less, than one plain source for a
// problem: each such folder costs its own contestant that problem's points, with a message
// that says why, and every other contestant, and problem, is graded all the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"

namespace {

using blackbox::Ran;
using fixture::json;
using fixture::problem_of;

using fixture::c_answer;
const char* const c_wrong = "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"prodpow.out\", \"w\"); "
                            "fputs(\"0\\n\", f); return fclose(f) != 0; }\n";
const char* const meet_answer = "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"meet.out\", \"w\"); "
                                "fputs(\"2 1 2\\n\", f); return fclose(f) != 0; }\n";

struct Expected {
  const char* who;
  int points;         // on prodpow
  const char* text;   // that contestant's prodpow text up to its report
  const char* refused;  // the record's compile output, or nullptr when the source was compiled
};

TEST(KitContestSources, OneContestantsFolderNeverStopsTheOthers) {
  fixture::Round round;
  round.source("two", "prodpow.c", c_answer);
  round.source("two", "PRODPOW.cpp", c_answer);
  round.source("two", "meetgrid.c", meet_answer);
  // Editors' backups beside the source, the wrong answer in each, are left aside with a note.
  round.source("backup", "prodpow.c", c_answer);
  for (const char* b : {"prodpow.cpp~", "prodpow.c.bak", "PRODPOW.C.BAK", "#prodpow.c#", ".prodpow.c.swp", "prodpow.c.orig"})
    round.source("backup", b, c_wrong);
  // A compiled program left beside its source is no second source.
  round.source("binary", "prodpow.c", c_answer);
  round.source("binary", "prodpow", "\x7f" "ELF");
  // A link is never followed, even to a good source of someone else's.
  round.source("ana", "prodpow.c", c_answer);
  blackbox::make_dirs(round.contestants.path + "/link");
  ASSERT_EQ(symlink("../ana/prodpow.c", (round.contestants.path + "/link/prodpow.c").c_str()), 0);
  blackbox::make_dirs(round.contestants.path + "/deep/src");
  round.source("deep", "src/prodpow.c", c_answer);
  blackbox::make_dirs(round.contestants.path + "/folder/prodpow.c");
  json record;
  Ran r = round.run({"-j", "2"}, &record);
  ASSERT_EQ(r.code, 0) << r;

  const Expected expected[] = {
      {"ana", 10, "== ana: prodpow (prodpow.c)\ntest 0:", nullptr},
      {"backup", 10,
       "== backup: prodpow (prodpow.c)\nnote: #prodpow.c# is an editor's backup: ignored\n"
       "note: .prodpow.c.swp is an editor's backup: ignored\nnote: PRODPOW.C.BAK is an editor's backup: ignored\n"
       "note: prodpow.c.bak is an editor's backup: ignored\nnote: prodpow.c.orig is an editor's backup: ignored\n"
       "note: prodpow.cpp~ is an editor's backup: ignored\ntest 0:",
       nullptr},
      {"binary", 10, "== binary: prodpow (prodpow.c)\nnote: prodpow is in no language the kit compiles: ignored\ntest 0:",
       nullptr},
      {"two", 0, "== two: prodpow\ncompile error:\ntwo sources: PRODPOW.cpp, prodpow.c\nPROGRAM: two\r\n",
       "two sources: PRODPOW.cpp, prodpow.c\n"},
      {"link", 0,
       "== link: prodpow\ncompile error:\nprodpow.c is a link: the kit follows no link; hand in the file itself\n"
       "PROGRAM: link\r\n",
       "prodpow.c is a link: the kit follows no link; hand in the file itself\n"},
      {"deep", 0,
       "== deep: prodpow\ncompile error:\nsrc/prodpow.c is in a sub-folder: a source must stand in the contestant's "
       "own folder\nPROGRAM: deep\r\n",
       "src/prodpow.c is in a sub-folder: a source must stand in the contestant's own folder\n"},
      {"folder", 0, "== folder: prodpow\ncompile error:\nprodpow.c is a folder, not a source file\nPROGRAM: folder\r\n",
       "prodpow.c is a folder, not a source file\n"},
  };
  for (const Expected& e : expected) {
    const json* p = problem_of(record, e.who, "prodpow");
    ASSERT_NE(p, nullptr) << e.who;
    EXPECT_EQ((*p)["total"], e.points) << e.who << r;
    EXPECT_NE(r.out.find(e.text), std::string::npos) << e.who << r;
    if (e.refused) {
      EXPECT_EQ((*p)["submitted"], true) << e.who;
      EXPECT_EQ((*p)["compile"]["ok"], false) << e.who;
      EXPECT_EQ((*p)["compile"]["output"], e.refused) << e.who;
      EXPECT_TRUE((*p)["tests"].empty()) << e.who;
    }
  }
  // The other problem of a contestant with two sources for one is graded as ever.
  EXPECT_EQ((*problem_of(record, "two", "meetgrid"))["total"], 5) << r;
}

// Only what a contestant left is that contestant's: a lone file in no known language is a
// compile error, and nothing named after a problem is no source, as before.
TEST(KitContestSources, ALoneFileOfNoLanguageAndNothingAtAll) {
  fixture::Round round;
  round.source("ana", "prodpow.txt", "1\n2 1\n");
  round.source("ana", "prodpow.c~", c_answer);
  round.source("bob", "notes.txt", "nothing here\n");
  json record;
  Ran r = round.run({}, &record);
  ASSERT_EQ(r.code, 0) << r;
  EXPECT_NE(r.out.find("== ana: prodpow (prodpow.txt)\nnote: prodpow.c~ is an editor's backup: ignored\ncompile error:\n"
                       "not a language the kit compiles: prodpow.txt\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.out.find("== bob: prodpow\nno source: 0 points\n"), std::string::npos) << r;
  EXPECT_EQ((*problem_of(record, "bob", "prodpow"))["submitted"], false);
}

}  // namespace
