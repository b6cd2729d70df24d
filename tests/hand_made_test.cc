// kit gen over a folder that holds more than the new plan makes (it refuses, or with --force
// says what it removed), and kit add-test: hand-made tests in a manifest, kept by kit gen and
// checked by kit verify.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <nlohmann/json.hpp>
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
using Manifest = nlohmann::ordered_json;

Ran gen(const std::string& problem, const std::string& out, const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = {kit, "gen", problem, "--out", out, "--seed", "2026"};
  argv.insert(argv.end(), more.begin(), more.end());
  return run_command(argv);
}

Ran add(const std::vector<std::string>& args, const std::string& dir = ".") {
  std::vector<std::string> argv = {kit, "add-test"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv, dir);
}

// Every file below `dir`, as "name=bytes" lines in name order.
std::string tree(const std::string& dir) {
  std::string all;
  for (const std::string& e : kitio::entries(dir)) {
    struct stat st;
    std::string path = dir + "/" + e;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) all += e + "/\n" + tree(path);
    else all += e + "=" + read_file(path) + "\n";
  }
  return all;
}

// A fresh prodpow folder of ten tests at `dir`, in a temporary folder of its own.
struct Folder {
  Folder() { made = gen("prodpow", dir).code == 0; }
  blackbox::TempDir tmp;
  std::string dir = tmp.path + "/t";
  bool made = false;
};

// The manifests kit gen writes are those it wrote before hand-made tests could be in one,
// byte for byte: the bundled folders were made with seed 2026 and the default plans.
TEST(KitGen, WritesTheBundledManifestsByteForByte) {
  for (const char* problem : {"prodpow", "meetgrid", "agrum"}) {
    blackbox::TempDir d;
    ASSERT_EQ(gen(problem, d.path + "/t").code, 0) << problem;
    EXPECT_EQ(read_file(d.path + "/t/manifest.json"),
              read_file(std::string(KIT_SOURCE_DIR) + "/examples/" + problem + "/tests/manifest.json"))
        << problem;
  }
}

// The parser's own words about a broken manifest, as "...".
std::string masked(std::string s) {
  const std::string before = "no test manifest (";
  for (std::size_t at = s.find(before); at != std::string::npos; at = s.find(before, at)) {
    at += before.size();
    s.replace(at, s.find(")\n", at) - at, "...");
  }
  return s;
}

// A change to a fresh folder, the plan then given, what kit gen says when it refuses (each
// line after "kit gen: DIR: ", then its last line), and what it says with --force.
struct Loss {
  const char* name;
  std::function<void(const std::string& dir)> change;
  std::vector<std::string> args;
  std::vector<std::string> refused;
  std::string last;
  std::vector<std::string> forced;
};

TEST(KitGen, RefusesToRemoveOrOverwriteWhatItDoesNotMakeAgain) {
  const Loss cases[] = {
      {"a smaller plan", [](const std::string&) {}, {"--tests", "example"},
       {"tests 1 to 9 would be removed: made by kit gen, beyond the plan's 1 test"},
       "nothing is written; --force would remove these 9 tests",
       {"removed tests 1 to 9: made by kit gen, beyond the plan's 1 test"}},
      {"a test changed by hand, a planted output and an unlisted folder",
       [](const std::string& dir) {
         write_file(dir + "/3/prodpow.in", "1 1\n7\n");
         write_file(dir + "/4/PRODPOW.OUT", "1\r\n");
         blackbox::make_dirs(dir + "/12");
         blackbox::make_dirs(dir + "/03");  // no test 3's, whatever its digits say
       },
       {"--tests", "example,example,example,example,example,example"},
       {"tests 3 and 4 would be overwritten: changed since made by kit gen",
        "tests 6 to 9 would be removed: made by kit gen, beyond the plan's 6 tests",
        "folders 03 and 12 would be removed: unknown to the manifest"},
       "nothing is written; --force would remove or overwrite these 8 test folders",
       {"overwrote tests 3 and 4: changed since made by kit gen",
        "removed tests 6 to 9: made by kit gen, beyond the plan's 6 tests",
        "removed folders 03 and 12: unknown to the manifest"}},
      {"the same plan over a changed answer", [](const std::string& dir) { write_file(dir + "/0/PRODPOW.OK", "0\r\n"); },
       {}, {"test 0 would be overwritten: changed since made by kit gen"},
       "nothing is written; --force would overwrite this test",
       {"overwrote test 0: changed since made by kit gen"}},
      {"a manifest that is none", [](const std::string& dir) { write_file(dir + "/manifest.json", "{\n"); }, {},
       {"folders 0 to 9 would be removed: the folder's manifest.json is no test manifest (...)"},
       "nothing is written; --force would remove these 10 test folders",
       {"removed folders 0 to 9: the folder's manifest.json is no test manifest (...)"}},
  };
  for (const Loss& c : cases) {
    Folder f;
    ASSERT_TRUE(f.made);
    c.change(f.dir);
    const std::string before = tree(f.dir);
    std::vector<std::string> args = c.args;
    Ran refused = gen("prodpow", f.dir, args);
    EXPECT_EQ(refused.code, 2) << c.name << "\n" << refused;
    std::string want;
    for (const std::string& line : c.refused) want += "kit gen: " + f.dir + ": " + line + "\n";
    want += "kit gen: " + c.last + "\n(see kit gen --help)\n";
    EXPECT_EQ(masked(refused.err), want) << c.name;
    EXPECT_EQ(refused.out, "") << c.name;
    EXPECT_EQ(tree(f.dir), before) << c.name;

    args.push_back("--force");
    Ran forced = gen("prodpow", f.dir, args);
    EXPECT_EQ(forced.code, 0) << c.name << "\n" << forced;
    want.clear();
    for (const std::string& line : c.forced) want += "kit gen: " + f.dir + ": " + line + "\n";
    EXPECT_EQ(masked(forced.err), want) << c.name;
    EXPECT_EQ(run_command({kit, "verify", f.dir}).code, 0) << c.name;
  }
}

// An input and a folder with its own answer, as an organiser writes them by hand.
struct HandMade {
  HandMade() {
    write_file(tmp.path + "/big.in", "2 2\n6 6\n");
    blackbox::make_dirs(tmp.path + "/mine");
    write_file(tmp.path + "/mine/PRODPOW.IN", "1 1\n8\n");
    write_file(tmp.path + "/mine/prodpow.ok", "1\r\n2 3\r\n");
  }
  blackbox::TempDir tmp;
};

// Hand-made entries are added to the manifest and nothing else in it changes; kit verify takes
// them as they are; kit gen keeps them with their numbers, and refuses to overwrite one.
TEST(KitAddTest, RecordsHandMadeTestsThatGenKeepsAndVerifyChecks) {
  Folder f;
  HandMade h;
  ASSERT_TRUE(f.made);
  ASSERT_EQ(gen("prodpow", f.dir, {"--tests", "example,power", "--force"}).code, 0);
  const std::string generated = read_file(f.dir + "/manifest.json");
  Ran added = add({f.dir, "big.in", "mine"}, h.tmp.path);
  ASSERT_EQ(added.code, 0) << added;
  EXPECT_EQ(added.out,
            "2 by hand from big.in: prodpow.in 8 bytes, PRODPOW.OK 13 bytes (the kit's answer)\n"
            "3 by hand from mine: prodpow.in 6 bytes, PRODPOW.OK 8 bytes\n" +
                f.dir + ": 2 hand-made tests added; manifest.json lists 4\n");
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(tree(f.dir + "/2"), "PRODPOW.OK=1\r\n2 1\r\n3 1\r\n\nprodpow.in=2 2\n6 6\n\n");
  EXPECT_EQ(tree(f.dir + "/3"), "PRODPOW.OK=1\r\n2 3\r\n\nprodpow.in=1 1\n8\n\n");
  Manifest m = Manifest::parse(read_file(f.dir + "/manifest.json"));
  ASSERT_EQ(m["tests"].size(), 4u);
  EXPECT_EQ(m["tests"][2]["family"], nullptr);
  EXPECT_EQ(m["tests"][2]["input_sha256"], "76353565aa8486f0dd0474d30d995e580b6d2046b142fbade934b48298d6f8b5");
  EXPECT_FALSE(m["tests"][3].contains("seed"));
  m["tests"].erase(3);
  m["tests"].erase(2);
  EXPECT_EQ(m.dump(2) + "\n", generated);
  Ran proved = run_command({kit, "verify", f.dir});
  EXPECT_EQ(proved.out, f.dir + ": 4 tests, exactly as the manifest says\n") << proved;

  // kit gen keeps them, bytes and numbers, past the plan's last test.
  const std::string hand = tree(f.dir + "/2") + tree(f.dir + "/3");
  Ran again = gen("prodpow", f.dir, {"--tests", "random"});
  EXPECT_EQ(again.code, 2) << again;  // test 1 would go
  again = gen("prodpow", f.dir, {"--tests", "random,signs"});
  ASSERT_EQ(again.code, 0) << again;
  EXPECT_NE(again.out.find(f.dir + ": 2 tests and manifest.json; 2 hand-made tests kept\n"), std::string::npos)
      << again.out;
  EXPECT_EQ(tree(f.dir + "/2") + tree(f.dir + "/3"), hand);
  EXPECT_EQ(run_command({kit, "verify", f.dir}).out, f.dir + ": 4 tests, exactly as the manifest says\n");

  // A plan that reaches them is refused, and --force overwrites them, saying so.
  const std::string before = tree(f.dir);
  Ran over = gen("prodpow", f.dir, {"--tests", "random,signs,heavy"});
  EXPECT_EQ(over.code, 2);
  EXPECT_EQ(over.err, "kit gen: " + f.dir + ": test 2 would be overwritten: made by hand\n"
                      "kit gen: nothing is written; --force would overwrite this test\n(see kit gen --help)\n");
  EXPECT_EQ(tree(f.dir), before);
  over = gen("prodpow", f.dir, {"--tests", "random,signs,heavy", "--force"});
  EXPECT_EQ(over.code, 0) << over;
  EXPECT_EQ(over.err, "kit gen: " + f.dir + ": overwrote test 2: made by hand\n");
  m = Manifest::parse(read_file(f.dir + "/manifest.json"));
  EXPECT_EQ(m["tests"][2]["family"], "heavy");
  EXPECT_EQ(m["tests"][3]["family"], nullptr);

  // Its folder taken away, a hand-made test leaves its entry, which only --force removes.
  ASSERT_EQ(run_command({"rm", "-r", f.dir + "/3"}).code, 0);
  Ran gone = gen("prodpow", f.dir, {"--tests", "random,signs,heavy"});
  EXPECT_EQ(gone.code, 2);
  EXPECT_EQ(gone.err.substr(0, gone.err.find('\n') + 1),
            "kit gen: " + f.dir + ": test 3 would be removed: made by hand, with no folder left\n");
  gone = gen("prodpow", f.dir, {"--tests", "random,signs,heavy", "--force"});
  EXPECT_EQ(gone.code, 0) << gone;
  EXPECT_EQ(gone.err, "kit gen: " + f.dir + ": removed test 3: made by hand, with no folder left\n");
  EXPECT_EQ(Manifest::parse(read_file(f.dir + "/manifest.json"))["tests"].size(), 3u);
}

// A folder of hand-made tests alone, begun by kit add-test, and a number asked for.
TEST(KitAddTest, BeginsAFolderAndTakesTheNumberAskedFor) {
  HandMade h;
  Ran r = add({"new", "--problem", "prodpow", "--test", "7", "big.in"}, h.tmp.path);
  ASSERT_EQ(r.code, 0) << r;
  EXPECT_EQ(kitio::entries(h.tmp.path + "/new"), (std::vector<std::string>{"7", "manifest.json"}));
  Ran more = add({"new", "mine"}, h.tmp.path);
  ASSERT_EQ(more.code, 0) << more;
  EXPECT_EQ(more.out.substr(0, 2), "0 ");
  EXPECT_EQ(run_command({kit, "verify", "new"}, h.tmp.path).out, "new: 2 tests, exactly as the manifest says\n");
  Ran replaced = add({"new", "--test", "7", "--force", "mine"}, h.tmp.path);
  EXPECT_EQ(replaced.code, 0) << replaced;
  EXPECT_EQ(replaced.err, "kit add-test: new: replaced test 7\n");
  EXPECT_EQ(read_file(h.tmp.path + "/new/7/prodpow.in"), "1 1\n8\n");
}

// What is no test to add, and numbers that cannot be had: nothing is written.
TEST(KitAddTest, RefusesWhatIsNoValidTestAndTakenNumbers) {
  struct Refusal {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out, err;  // err: its first line
  };
  const Refusal cases[] = {
      {"an input outside the domain", {"t", "bad.in"}, 1, "bad.in:2:4: a blank at the end of the line\n",
       "kit add-test: nothing is written"},
      {"an input outside the domain in a folder", {"t", "mine", "badcase"}, 1,
       "badcase/PRODPOW.IN:2:4: a blank at the end of the line\n", "kit add-test: nothing is written"},
      {"an answer that is not the solver's", {"t", "wrong"}, 1,
       "wrong/PRODPOW.OK: not what the kit's prodpow answers, first at line 2, column 3\n",
       "kit add-test: nothing is written"},
      {"a number taken", {"t", "--test", "1", "big.in", "mine"}, 2, "",
       "kit add-test: t holds tests 1 and 2 already; nothing is written; --force replaces them"},
      {"past the last number", {"t", "--test", "9", "big.in", "mine"}, 2, "",
       "kit add-test: tests from 9 on go past 9, the last test number"},
      {"another problem", {"t", "--problem", "agrum", "big.in"}, 2, "",
       "kit add-test: t holds tests of prodpow, not of agrum"},
      {"no manifest and no problem", {"none", "big.in"}, 2, "",
       "kit add-test: none has no manifest.json yet: give --problem to start one"},
      {"no such source", {"t", "missing.in"}, 2, "", "kit add-test: cannot read missing.in: "},
      {"no source", {"t"}, 2, "", "kit add-test: no test given to add"},
  };
  for (const Refusal& c : cases) {
    HandMade h;
    ASSERT_EQ(gen("prodpow", h.tmp.path + "/t", {"--tests", "example,example,signs"}).code, 0);
    write_file(h.tmp.path + "/bad.in", "2 2\n6 6 \n");
    blackbox::make_dirs(h.tmp.path + "/badcase");
    write_file(h.tmp.path + "/badcase/PRODPOW.IN", "2 2\n6 6 \n");
    blackbox::make_dirs(h.tmp.path + "/wrong");
    write_file(h.tmp.path + "/wrong/prodpow.in", "1 1\n8\n");
    write_file(h.tmp.path + "/wrong/PRODPOW.OK", "1\r\n2 2\r\n");
    const std::string before = tree(h.tmp.path);
    Ran r = add(c.args, h.tmp.path);
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.name << "\n" << r.err;
    EXPECT_EQ(tree(h.tmp.path), before) << c.name;
  }
}

}  // namespace
