// kit gen and kit verify end to end: folders made twice from one seed, every family inside
// its problem's domain, and each way a folder can stop being what its manifest says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "blackbox.h"
#include "kitio.h"

namespace {

const std::string kit = std::string(KIT_BIN_DIR) + "/kit";

using blackbox::Ran;
using blackbox::read_file;
using blackbox::run_command;
using blackbox::write_file;
// A manifest keeps its members' order when a test edits it, so that it reads as the kit wrote it.
using Manifest = nlohmann::ordered_json;

Ran gen(const std::string& problem, const std::string& out, const std::string& seed, const std::string& plan = "") {
  std::vector<std::string> argv = {kit, "gen", problem, "--out", out, "--seed", seed};
  if (!plan.empty()) argv.insert(argv.end(), {"--tests", plan});
  return run_command(argv);
}

Ran verify(const std::string& dir) { return run_command({kit, "verify", dir}); }

// Every file below `dir`, as "name=bytes" lines in name order.
std::string tree(const std::string& dir) {
  // A folder adds a "name/" line before its contents, so even an empty one shows, and a `dir`
  // without entries gives "". Names carry no leading path, which lets trees at different places
  // compare equal.
  std::string all;
  for (const std::string& e : kitio::entries(dir)) {
    struct stat st;
    std::string path = dir + "/" + e;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) all += e + "/\n" + tree(path);
    else all += e + "=" + read_file(path) + "\n";
  }
  return all;
}

// The newline put in front lets the first line match like the others, and the one after `line`
// asks for a whole line: in "ab\nc\n", "ab" and "c" are found but "a" is not.
bool has_line(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

bool has_line_starting(const std::string& out, const std::string& start) {
  return ("\n" + out).find("\n" + start) != std::string::npos;
}

const char* const problems[] = {"prodpow", "meetgrid", "agrum"};

TEST(KitGen, SameSeedSameBytesAnotherSeedOtherInputs) {
  for (const char* p : problems) {
    blackbox::TempDir a, b, c;
    ASSERT_EQ(gen(p, a.path + "/t", "77").code, 0) << p;
    ASSERT_EQ(gen(p, b.path + "/t", "77").code, 0) << p;
    ASSERT_EQ(gen(p, c.path + "/t", "78").code, 0) << p;
    // The folders lie at different paths, so their equal trees also show that no output path gets
    // into the files. The search for manifest.json keeps two empty trees from passing as equal.
    std::string first = tree(a.path + "/t");
    EXPECT_NE(first.find("manifest.json="), std::string::npos);
    EXPECT_EQ(first, tree(b.path + "/t")) << p;
    // Test 4 of every problem's default set is drawn at random.
    std::string in = std::string(p) == "prodpow" ? "prodpow.in" : std::string(p) == "meetgrid" ? "meet.in" : "AGRUM.IN";
    EXPECT_NE(read_file(a.path + "/t/4/" + in), read_file(c.path + "/t/4/" + in)) << p;
  }
}

struct FamilySet {
  const char* problem;
  const char* input;
  const char* plan;
};

TEST(KitGen, EveryFamilyMakesValidInputs) {
  const FamilySet sets[] = {
      {"prodpow", "prodpow.in",
       "example:case=6,power,power:m=32767:bases=1:max=2,random:min=-32768:max=32767:count=500,signs,bigprimes,"
       "maxexp:m=1,maxexp:m=32767,heavy,heavy:value=29989"},
      {"prodpow", "prodpow.in", "example:case=3,power:spoil=1,random:m=7:count=0,signs:m=3:bases=0"},
      {"meetgrid", "meet.in",
       "example:case=1,random,random:n=101:m=101:blocked=60,random:n=1:m=3:blocked=0,open,open:n=3:m=1,checker,"
       "diagonal:n=101,diagonal:n=3,winding"},
      {"meetgrid", "meet.in", "example:case=4,checker:n=101:m=101,open:n=1:m=3"},
      {"agrum", "AGRUM.IN",
       "example:case=2,example:case=5,example:case=6,circle,circle:n=308:r=16383:sides=154,circle:n=3:r=1:scale=1,"
       "circle:n=0,rectangle,rectangle:w=76:h=78,cycle"},
      {"agrum", "AGRUM.IN", "circle:n=3:r=5:sides=1,rectangle:w=1:h=1:shift_min=-5:shift_max=-1,cycle:n=308:r=16000"},
  };
  // The largest seed is 2^64 - 1, the top of an unsigned 64-bit number. A folder must pass twice:
  // validate judges the inputs by the problem's rules, verify compares the folder with its
  // manifest.
  for (const FamilySet& s : sets)
    for (const char* seed : {"1", "2", "18446744073709551615"}) {
      blackbox::TempDir d;
      Ran r = gen(s.problem, d.path + "/t", seed, s.plan);
      ASSERT_EQ(r.code, 0) << s.plan << " seed " << seed << "\n" << r.err;
      std::vector<std::string> argv = {kit, "validate", s.problem};
      for (const std::string& e : kitio::entries(d.path + "/t"))
        if (e != "manifest.json") argv.push_back(d.path + "/t/" + e + "/" + s.input);
      Ran v = run_command(argv);
      EXPECT_EQ(v.code, 0) << s.plan << " seed " << seed << "\n" << v.out << v.err;
      EXPECT_EQ(verify(d.path + "/t").code, 0) << s.plan << " seed " << seed;
    }
}

// The extremes stand at the very edge of the domain: one cell or one factor more is outside.
TEST(KitGen, ExtremesStandAtTheEdgeOfTheDomain) {
  blackbox::TempDir d;
  ASSERT_EQ(gen("meetgrid", d.path + "/g", "1", "winding").code, 0);
  ASSERT_EQ(gen("prodpow", d.path + "/p", "1", "maxexp:m=1").code, 0);
  std::string grid = read_file(d.path + "/g/0/meet.in");
  std::size_t row89 = 8 + 88 * 102, row101 = 8 + 100 * 102;  // "101 101\n", then 102 bytes a row
  // Offsets use row and column counted from 0: row 101, column 77 is 8 + 100 * 102 + 76 = 10284.
  // These asserts pin down the surroundings first, so that a changed layout fails here and not in
  // the messages below.
  ASSERT_EQ(grid.substr(row101 + 76, 2), ".X");
  ASSERT_EQ(grid.substr(row89 + 32, 3), "...");
  std::string more = grid, longer = grid, power = read_file(d.path + "/p/0/prodpow.in");
  more[row101 + 77] = '.';    // one more reachable cell
  longer[row89 + 33] = 'X';  // the first wall one row longer: a longer way round
  ASSERT_EQ(power.substr(0, 7), "1 4682\n");
  // The count and the extra factor change together; with the count alone the file would end one
  // value short. The exponent of 2 goes from 65535 to 65536, the first value outside.
  power.replace(0, 7, "1 4683\n");
  power += "2\n";  // 2 to the 65535, times 2
  write_file(d.path + "/more.in", more);
  write_file(d.path + "/longer.in", longer);
  write_file(d.path + "/power.in", power);
  // R and J both reach the opened cell, hence two messages for one edit in more.in.
  Ran g = run_command({kit, "validate", "meetgrid", "more.in", "longer.in"}, d.path);
  EXPECT_EQ(g.out,
            "more.in:2:1: 10001 cells are reachable from R; at most 10000 may be\n"
            "more.in:2:101: 10001 cells are reachable from J; at most 10000 may be\n"
            "longer.in:101:69: this cell is 255 steps from R; a step count must stay at most 254\n");
  std::size_t lines = 0;
  for (char ch : power) lines += ch == '\n';
  Ran p = run_command({kit, "validate", "prodpow", "power.in"}, d.path);
  EXPECT_EQ(p.out, "power.in:" + std::to_string(lines) +
                       ":1: the exponent of 2 in the product reaches 65536 here; it must stay below 65536\n");
}

TEST(KitGen, RefusesWhatItCannotMakeAndWritesNothing) {
  struct Refusal {
    const char* problem;
    const char* plan;
    // 1 where the plan is well formed but a family cannot be made with those settings, 2 where the
    // plan itself is not accepted.
    int code;
  };
  // In the first row winding alone can be made, yet the failing diagonal after it must leave no
  // trace of either.
  const Refusal refusals[] = {
      {"meetgrid", "winding,diagonal:n=4", 1},   // no meeting cell on an even diagonal
      {"agrum", "circle:n=308:r=100", 1},        // too few corners on a small disc
      {"prodpow", "power:m=1:spoil=1", 1},       // every product is a first power
      {"prodpow", "power:m=40000", 2},           // outside the parameter's range
      {"prodpow", "nosuch", 2},
      {"prodpow", "power:x=1", 2},
      {"prodpow", "power:m", 2},
      {"agrum", "example,example,example,example,example,example,example,example,example,example,example", 2},
  };
  for (const Refusal& r : refusals) {
    blackbox::TempDir d;
    Ran ran = gen(r.problem, d.path + "/t", "1", r.plan);
    EXPECT_EQ(ran.code, r.code) << r.plan << "\n" << ran.out << ran.err;
    EXPECT_FALSE(ran.err.empty()) << r.plan;
    // The parent is listed, not t: an empty t left behind would read "t/\n" and fail.
    EXPECT_EQ(tree(d.path), "") << r.plan;
  }
}

// The counts agree with their word, and a family that is not there is named in quotes, so that
// a name with a blank reads as one.
TEST(KitGen, SaysOneTestAndQuotesAnUnknownFamily) {
  blackbox::TempDir d;
  Ran one = gen("prodpow", d.path + "/t", "1", "example:case=0");
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_NE(one.out.find(d.path + "/t: 1 test and manifest.json\n"), std::string::npos) << one.out;
  EXPECT_EQ(verify(d.path + "/t").out, d.path + "/t: 1 test, exactly as the manifest says\n");
  Ran odd = gen("prodpow", d.path + "/u", "1", "no such");
  EXPECT_EQ(odd.code, 2) << odd.err;
  EXPECT_NE(odd.err.find("no family \"no such\" for prodpow"), std::string::npos) << odd.err;
}

TEST(KitGen, ReplacesAnEarlierFolderButNoOtherFolder) {
  blackbox::TempDir d;
  std::string t = d.path + "/t";
  ASSERT_EQ(gen("agrum", t, "5", "example,cycle").code, 0);
  ASSERT_EQ(gen("agrum", t, "6").code, 0);  // a larger plan loses nothing
  // Shrinking back to two tests drops folders, and this call passes --force, which gen() cannot.
  // The list of entries shows that none of the larger set's surplus folders stays behind.
  ASSERT_EQ(run_command({kit, "gen", "agrum", "--out", t, "--seed", "5", "--tests", "example,cycle", "--force"}).code, 0);
  EXPECT_EQ(kitio::entries(t), (std::vector<std::string>{"0", "1", "manifest.json"}));
  EXPECT_EQ(verify(t).code, 0);

  std::string other = d.path + "/other";
  mkdir(other.c_str(), 0755);
  write_file(other + "/notes.txt", "mine");
  Ran r = gen("agrum", other, "5");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(tree(other), "notes.txt=mine\n");
}

// A folder made by kit gen, then changed by `change` before kit verify runs.
struct Changed {
  // A constructor cannot use gtest's ASSERT macros, so the outcome is kept in `made`, and a test
  // asserts it before it touches the folder. No plan is given, so this is the default set.
  Changed() {
    dir = tmp.path + "/t";
    made = gen("prodpow", dir, "2026").code == 0;
  }
  // With exceptions off, broken JSON comes back as a discarded value instead of throwing. Each
  // call parses the file anew, so an edit stays in the caller's copy until write() puts it back.
  Manifest manifest() const { return Manifest::parse(read_file(dir + "/manifest.json"), nullptr, false); }
  void write(const Manifest& m) const { write_file(dir + "/manifest.json", m.dump(2) + "\n"); }
  blackbox::TempDir tmp;
  std::string dir;
  bool made = false;
};

TEST(KitVerify, AFreshFolderIsExactlyItsManifest) {
  Changed c;
  ASSERT_TRUE(c.made);
  Ran r = verify(c.dir);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, c.dir + ": 10 tests, exactly as the manifest says\n");
}

// A change to a fresh folder, and the lines kit verify must print for it, whole and in any
// order (DIR stands for the folder, HASH for the 8 hexadecimal digits of a short hash).
struct Difference {
  const char* name;
  // A plain function pointer, so the lambdas in the table capture nothing and work through c. A
  // failed ASSERT inside one returns from the lambda, not from the test.
  void (*change)(Changed& c);
  std::vector<std::string> lines;
};

// Whether `out` holds the line `want`, with a leading DIR and every HASH filled in.
bool has_difference(const std::string& out, const std::string& dir, std::string want) {
  // DIR goes in before the escaping, since a path may hold characters that mean something to a
  // regular expression, such as the dot.
  if (want.compare(0, 3, "DIR") == 0) want.replace(0, 3, dir);
  std::string pattern;
  for (std::size_t k = 0; k < want.size(); ++k) {
    // HASH becomes eight hexadecimal digits; k moves 3 here and 1 in the loop header, past all
    // four letters. The rest is matched literally, with a backslash before special characters such
    // as the parentheses around the hashes.
    if (want.compare(k, 4, "HASH") == 0) {
      pattern += "[0-9a-f]{8}";
      k += 3;
    } else {
      if (std::string("\\^$.|?*+()[]{}").find(want[k]) != std::string::npos) pattern += '\\';
      pattern += want[k];
    }
  }
  return std::regex_search(out, std::regex("(^|\n)" + pattern + "\n"));
}

const std::string zeros(64, '0');

TEST(KitVerify, CatchesEveryDifferenceInOneLine) {
  const Difference cases[] = {
      {"a changed input byte",
       [](Changed& c) {
         std::string in = read_file(c.dir + "/3/prodpow.in");
         ASSERT_EQ(in.substr(0, 4), "2 13");
         in[2] = '2';  // "2 23": also no longer a valid input
         write_file(c.dir + "/3/prodpow.in", in);
       },
       {"test 3: prodpow.in differs from what its plan makes, first at line 1, column 3 (sha256 HASH now, HASH "
        "recorded)",
        "DIR/3/prodpow.in:3:1: the file ends after 13 of the n = 23 values", "DIR: 2 differences"}},
      {"a changed answer", [](Changed& c) { write_file(c.dir + "/0/PRODPOW.OK", "1\r\n2 2\r\n3 2\r\n"); },
       {"test 0: PRODPOW.OK differs from what the kit's prodpow answers, first at line 3, column 3 (sha256 HASH "
        "now, HASH recorded)",
        "DIR: 1 difference"}},
      {"a missing test and an unlisted one",
       [](Changed& c) { ASSERT_EQ(std::rename((c.dir + "/7").c_str(), (c.dir + "/12").c_str()), 0); },
       {"test 7: missing, though the manifest lists it", "DIR/12: a test folder that the manifest does not list",
        "DIR: 2 differences"}},
      {"entries that no longer regenerate",
       [](Changed& c) {
         Manifest m = c.manifest();
         // References into m, so the edits below reach the copy that write() saves. The files stay
         // as they were, so for test 2 the report blames the plan: what it makes now no longer
         // matches the recorded hash.
         Manifest& two = m["tests"][2];
         Manifest& eight = m["tests"][8];
         ASSERT_EQ(two["test"], 2) << m.dump(1);
         ASSERT_EQ(two["params"]["bases"], 4) << two.dump(1);
         ASSERT_EQ(eight["test"], 8) << m.dump(1);
         ASSERT_EQ(eight["family"], "maxexp") << eight.dump(1);
         two["params"]["bases"] = 5;
         eight["family"] = "gone";
         c.write(m);
       },
       {"test 2: power:m=3:bases=5:max=50:spoil=0 with seed 2026 no longer makes prodpow.in, first at line 1, "
        "column 4 (sha256 HASH made, HASH recorded)",
        "test 8: its manifest entry makes no test: no family \"gone\" for prodpow", "DIR: 2 differences"}},
      {"hashes the manifest holds wrong",
       [](Changed& c) {
         Manifest m = c.manifest();
         // Here the files are right and the manifest is wrong. The report shows the first 8
         // characters of what is recorded, even when that is no hash: "not a hash" becomes "not a
         // ha".
         m["tests"][5]["input_sha256"] = zeros;
         m["tests"][6]["answer_sha256"] = "not a hash";
         c.write(m);
       },
       {"test 5: prodpow.in is what its plan makes, but not what the manifest records (sha256 HASH now, 00000000 "
        "recorded)",
        "test 6: PRODPOW.OK is what the kit's prodpow answers, but not what the manifest records (sha256 HASH now, "
        "not a ha recorded)",
        "DIR: 2 differences"}},
      {"an input that agrees with neither its plan nor its manifest",
       [](Changed& c) {
         Manifest m = c.manifest();
         // A new seed changes what the plan makes and the write below changes the file, so three
         // different hashes meet in one line. PRODPOW.OK is untouched and still answers the old
         // input, which gives the second line.
         m["tests"][4]["seed"] = 1;
         c.write(m);
         write_file(c.dir + "/4/prodpow.in", "1 1\n5\n");
       },
       {"test 4: prodpow.in differs from what its plan makes, first at line 1, column 3, and from what the "
        "manifest records (sha256 HASH now, HASH made, HASH recorded)",
        "test 4: PRODPOW.OK is not what the kit's prodpow answers, first at line 2, column 1",
        "DIR: 2 differences"}},
  };
  for (const Difference& d : cases) {
    Changed c;
    ASSERT_TRUE(c.made);
    d.change(c);
    Ran r = verify(c.dir);
    EXPECT_EQ(r.code, 1) << d.name;
    std::size_t lines = 0;
    for (char ch : r.out) lines += ch == '\n';
    // Equal counts and a match for each wanted line together rule out an unexpected extra line.
    EXPECT_EQ(lines, d.lines.size()) << d.name << "\n" << r.out;
    for (const std::string& want : d.lines)
      EXPECT_TRUE(has_difference(r.out, c.dir, want)) << d.name << ": " << want << "\n" << r.out;
  }
}

TEST(KitVerify, AHandMadeTestIsValidatedSolvedAndHashed) {
  Changed c;
  ASSERT_TRUE(c.made);
  Manifest m = c.manifest();
  // Test 1 becomes hand-made: no family, its own bytes and hashes.
  std::string in = "2 2\n6 6\n", ok = "1\r\n2 1\r\n3 1\r\n";
  write_file(c.dir + "/1/prodpow.in", in);
  write_file(c.dir + "/1/PRODPOW.OK", ok);
  Manifest& one = m["tests"][1];
  ASSERT_EQ(one["test"], 1) << m.dump(1);
  // A null family marks the entry as hand-made: there is no plan to regenerate from, so the input
  // is judged by its hash, by the problem's rules and by the solver's answer.
  one["family"] = nullptr;
  one.erase("params");
  one.erase("seed");
  one["input_sha256"] = "ee6d9a2ce9cb1a8d40a3ec1e0bab05fcb2e3f7b0fc41a0c3ea3e1cfb0e4df2a3";
  c.write(m);
  Ran wrong_hash = verify(c.dir);
  EXPECT_EQ(wrong_hash.code, 1);
  EXPECT_TRUE(has_difference(wrong_hash.out, c.dir,
                             "test 1: prodpow.in differs from what the manifest records (sha256 HASH now, ee6d9a2c "
                             "recorded)"))
      << wrong_hash.out;

  // With the true hashes it passes; with an input outside the domain it does not.
  Ran sha = run_command({"sha256sum", c.dir + "/1/prodpow.in", c.dir + "/1/PRODPOW.OK"});
  if (sha.code != 0) GTEST_SKIP() << "no sha256sum here to make the hand-made entry";
  // sha256sum prints one line per file in the order given, each starting with 64 digits: the first
  // hash opens the output, the second follows the first newline.
  one["input_sha256"] = sha.out.substr(0, 64);
  one["answer_sha256"] = sha.out.substr(sha.out.find('\n') + 1, 64);
  c.write(m);
  Ran right = verify(c.dir);
  EXPECT_EQ(right.code, 0) << right.out;

  write_file(c.dir + "/1/prodpow.in", "2 2\n6 6 \n");
  Ran invalid = verify(c.dir);
  EXPECT_EQ(invalid.code, 1);
  EXPECT_TRUE(has_line(invalid.out, c.dir + "/1/prodpow.in:2:4: a blank at the end of the line")) << invalid.out;
}

TEST(KitVerify, BadUse) {
  blackbox::TempDir d;
  // Exit 2 means there was no manifest to verify against, 1 that one was found and is wrong. The
  // entry {"test": 12} is valid JSON but not an entry the kit accepts; the start of that message
  // is compared, not its detail.
  EXPECT_EQ(verify(d.path + "/none").code, 2);
  EXPECT_EQ(verify(d.path).code, 2);  // no manifest.json
  write_file(d.path + "/manifest.json", "{\"problem\": \"prodpow\", \"tests\": [{\"test\": 12}]}");
  Ran r = verify(d.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(has_line_starting(r.out, d.path + "/manifest.json: not a test manifest: ")) << r.out;
}

}  // namespace
