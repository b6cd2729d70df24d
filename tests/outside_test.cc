// A problem's folders are outside input: a hostile or careless setter's links, hard links,
// FIFOs, devices, sparse giants, planted outputs, raw bytes and odd limits, met by the kit as
// root. Each case plants a canary where a followed link would reach, and checks that the kit
// refuses the folder, says why, and neither reads, writes nor shows the canary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "kitio.h"

namespace {

using blackbox::Ran;
using blackbox::TempDir;
using blackbox::read_file;
using blackbox::write_file;
using fixture::kit;

const std::string canary_text = "CANARY-7f3a-host-secret\n";

// A file of the host that no setter's file may reach: root's alone, as /etc/shadow is.
std::string plant_canary(const TempDir& host) {
  const std::string path = host.path + "/canary";
  write_file(path, canary_text);
  chmod(path.c_str(), 0600);
  return path;
}

// A run the kit may not stretch: `timeout` ends a kit that hangs, which then fails its case.
Ran run_bounded(std::vector<std::string> argv, const std::string& dir = ".") {
  argv.insert(argv.begin(), {"timeout", "-s", "KILL", "60"});
  return blackbox::run_command(argv, dir);
}

// A file whose size says `bytes` with no block of it on disk.
void sparse(const std::string& path, long long bytes) {
  unlink(path.c_str());
  kitio::Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd && ftruncate(fd.get(), bytes) == 0) << path;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a setter did to test 1 of a folder of two prodpow tests, and what the kit must say.
struct Planted {
  const char* what;
  std::function<void(const std::string& test1, const std::string& canary)> plant;
  const char* said;  // in the refusal, after the file's name
};

const std::vector<Planted>& planted_cases() {
  static const std::vector<Planted> cases = {
      {"a hard-linked input",
       [](const std::string& t, const std::string& c) {
         unlink((t + "/prodpow.in").c_str());
         ASSERT_EQ(link(c.c_str(), (t + "/prodpow.in").c_str()), 0);
       },
       "/prodpow.in: has 2 hard links"},
      {"a hard-linked answer",
       [](const std::string& t, const std::string& c) {
         unlink((t + "/PRODPOW.OK").c_str());
         ASSERT_EQ(link(c.c_str(), (t + "/PRODPOW.OK").c_str()), 0);
       },
       "/PRODPOW.OK: has 2 hard links"},
      {"a linked input",
       [](const std::string& t, const std::string& c) {
         unlink((t + "/prodpow.in").c_str());
         ASSERT_EQ(symlink(c.c_str(), (t + "/prodpow.in").c_str()), 0);
       },
       "/prodpow.in: is a link"},
      {"a linked answer",
       [](const std::string& t, const std::string& c) {
         unlink((t + "/PRODPOW.OK").c_str());
         ASSERT_EQ(symlink(c.c_str(), (t + "/PRODPOW.OK").c_str()), 0);
       },
       "/PRODPOW.OK: is a link"},
      {"a FIFO input",
       [](const std::string& t, const std::string&) {
         unlink((t + "/prodpow.in").c_str());
         ASSERT_EQ(mkfifo((t + "/prodpow.in").c_str(), 0644), 0);
       },
       "/prodpow.in: is a FIFO"},
      {"a device input",
       [](const std::string& t, const std::string&) {
         unlink((t + "/prodpow.in").c_str());
         ASSERT_EQ(mknod((t + "/prodpow.in").c_str(), S_IFCHR | 0644, makedev(1, 5)), 0);  // /dev/zero
       },
       "/prodpow.in: is a device"},
      {"a sparse 3 GiB input",
       [](const std::string& t, const std::string&) { sparse(t + "/prodpow.in", 3LL << 30); },
       "/prodpow.in: is 3221225472 bytes; an input may hold at most 67108864"},
      {"two spellings of the input",
       [](const std::string& t, const std::string&) { write_file(t + "/PRODPOW.IN", "2 1\n4\n"); },
       "/PRODPOW.IN and "},
      {"an output left in the test",
       [](const std::string& t, const std::string&) { write_file(t + "/prodpow.out", "1\r\n2 1\r\n"); },
       "/prodpow.out: an output in a test folder"},
  };
  return cases;
}

// kit grade refuses each planted folder before anything runs: status 1, nothing on standard
// output, the file and the reason on standard error, and the canary's bytes nowhere.
TEST(OutsideInput, GradeRefusesAPlantedTestFolderBeforeAnythingRuns) {
  for (const Planted& c : planted_cases()) {
    TempDir host;
    const std::string canary = plant_canary(host);
    fixture::ProdpowTests tests;
    c.plant(tests.dir.path + "/1", canary);
    TempDir work;
    const auto start = std::chrono::steady_clock::now();
    Ran r = run_bounded({kit, "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--name", "ana",
                         "--store", work.path + "/r.db", "--", "/bin/true"},
                        work.path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.code, 1) << c.what << r;
    EXPECT_EQ(r.out, "") << c.what << r;
    EXPECT_TRUE(holds(r.err, tests.dir.path + "/1")) << c.what << r;
    EXPECT_TRUE(holds(r.err, c.said)) << c.what << r;
    EXPECT_TRUE(holds(r.err, "nothing was run")) << c.what << r;
    EXPECT_FALSE(holds(r.out + r.err, "CANARY")) << c.what << r;
    EXPECT_LT(seconds, 10) << c.what << r;
    EXPECT_EQ(read_file(canary), canary_text) << c.what;
  }
}

// A test folder that is a link, and the tests folder itself a link, are refused at the start,
// not half-way through the round.
TEST(OutsideInput, ALinkedTestFolderIsRefusedAtTheStart) {
  TempDir elsewhere;
  fixture::ProdpowTests real, tests;
  ASSERT_EQ(rename((tests.dir.path + "/1").c_str(), (elsewhere.path + "/1").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere.path + "/1").c_str(), (tests.dir.path + "/1").c_str()), 0);
  const std::string linked = elsewhere.path + "/tests";
  ASSERT_EQ(symlink(real.dir.path.c_str(), linked.c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {tests.dir.path, "the test folder " + tests.dir.path + "/1 is a link"},
      {linked, "no test folder " + linked + ": is a link"},
  };
  for (const auto& [dir, said] : cases) {
    TempDir work;
    Ran r = run_bounded({kit, "grade", "--problem", "prodpow", "--tests", dir, "--name", "ana", "--store",
                         work.path + "/r.db", "--", "/bin/true"},
                        work.path);
    EXPECT_NE(r.code, 0) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_TRUE(holds(r.err, said)) << r;
  }
}

// titra's input is every other file of its test folder: a TITRA.OUT the setter left there
// would be copied into the run and graded as the contestant's output.
TEST(OutsideInput, APlantedTitraOutputIsRefusedNotScored) {
  TempDir tests, work;
  blackbox::make_dirs(tests.path + "/0");
  write_file(tests.path + "/0/TITRA.OK", "5\r\n");
  write_file(tests.path + "/0/date.txt", "2 3\r\n");
  write_file(tests.path + "/0/TITRA.OUT", "5\r\n");
  Ran r = run_bounded({kit, "grade", "--problem", "titra", "--tests", tests.path, "--name", "ana", "--store",
                       work.path + "/r.db", "--", "/bin/true"},
                      work.path);
  EXPECT_EQ(r.code, 1) << r;
  EXPECT_FALSE(holds(r.out, "CORECT")) << r;
  EXPECT_TRUE(holds(r.err, tests.path + "/0/TITRA.OUT: an output in a test folder")) << r;
}

// titra's inputs are many files, bounded together as one input is; the bound is the
// organiser's to raise or lower, and kit validate takes it too.
TEST(OutsideInput, TheInputsOfATestAreBoundedTogetherAndTheBoundIsAnOption) {
  TempDir tests, work;
  blackbox::make_dirs(tests.path + "/0");
  write_file(tests.path + "/0/TITRA.OK", "5\r\n");
  sparse(tests.path + "/0/a.in", 40LL << 20);
  sparse(tests.path + "/0/b.in", 40LL << 20);
  const std::vector<std::string> grade = {kit, "grade", "--problem", "titra", "--tests", tests.path, "--name", "ana",
                                          "--store", work.path + "/r.db"};
  std::vector<std::string> argv = grade;
  argv.insert(argv.end(), {"--", "/bin/true"});
  Ran r = run_bounded(argv, work.path);
  EXPECT_EQ(r.code, 1) << r;
  EXPECT_TRUE(holds(r.err, tests.path + "/0: its inputs hold 83886080 bytes together; the inputs of a test may hold "
                               "at most 67108864 (--max-input-size raises it)"))
      << r;
  unlink((tests.path + "/0/b.in").c_str());
  argv = grade;
  argv.insert(argv.end(), {"--max-input-size", "32", "--", "/bin/true"});
  r = run_bounded(argv, work.path);
  EXPECT_EQ(r.code, 1) << r;
  EXPECT_TRUE(holds(r.err, tests.path + "/0/a.in: is 41943040 bytes; an input may hold at most 33554432")) << r;

  write_file(work.path + "/prodpow.in", std::string(3 << 20, '\n'));
  r = run_bounded({kit, "validate", "--max-input-size", "2", "prodpow", "prodpow.in"}, work.path);
  EXPECT_EQ(r.code, 2) << r;
  EXPECT_EQ(r.err, "kit validate: cannot read prodpow.in: is 3145728 bytes; an input may hold at most 2097152 "
                   "(--max-input-size raises it)\n");
  r = run_bounded({kit, "validate", "--max-input-size", "0", "prodpow", "prodpow.in"}, work.path);
  EXPECT_EQ(r.code, 2) << r;
  EXPECT_TRUE(holds(r.err, "--max-input-size takes whole MiB from 1 to 4096")) << r;
}

// kit export refuses the same folders, leaves nothing behind (no package, no hidden folder)
// and shows none of the canary's bytes, even when it is an answer the checker would quote.
TEST(OutsideInput, ExportRefusesAPlantedTestFolderAndLeavesNothing) {
  for (const Planted& c : planted_cases()) {
    TempDir host, work;
    const std::string canary = plant_canary(host);
    write_file(canary, "1\r\nCANARY-7f3a-host-secret 1\r\n");
    fixture::ProdpowTests tests(3);
    c.plant(tests.dir.path + "/1", canary);
    Ran r = run_bounded({kit, "export", "--format", "icpc", "--problem", "prodpow", "--tests", tests.dir.path,
                         "--out", "prodpow"},
                        work.path);
    EXPECT_EQ(r.code, 2) << c.what << r;
    EXPECT_TRUE(holds(r.err, c.said)) << c.what << r;
    EXPECT_FALSE(holds(r.out + r.err, "CANARY")) << c.what << r;
    EXPECT_EQ(kitio::entries(work.path), std::vector<std::string>{}) << c.what << r;
  }
}

// kit gen --out DIR with DIR/manifest.json a link to a host file: the link is replaced by the
// new manifest, the file it named is left as it was.
TEST(OutsideInput, GenReplacesALinkedManifestAndNeverWritesThroughIt) {
  TempDir host, work;
  const std::string canary = plant_canary(host);
  const std::string out = work.path + "/t";
  blackbox::make_dirs(out);
  ASSERT_EQ(symlink(canary.c_str(), (out + "/manifest.json").c_str()), 0);
  Ran r = run_bounded({kit, "gen", "prodpow", "--out", out, "--tests", "example:case=0"});
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(read_file(canary), canary_text);
  struct stat st;
  ASSERT_EQ(lstat((out + "/manifest.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(holds(read_file(out + "/manifest.json"), "\"problem\": \"prodpow\""));
  EXPECT_EQ(run_bounded({kit, "verify", out}).code, 0);
}

// A made folder whose manifest is then edited by hand.
struct Edited {
  explicit Edited(const std::function<void(nlohmann::ordered_json&)>& edit) {
    out = work.path + "/t";
    Ran g = run_bounded({kit, "gen", "prodpow", "--out", out, "--tests", "power,example:case=0"});
    EXPECT_EQ(g.code, 0) << g;
    nlohmann::ordered_json m = nlohmann::ordered_json::parse(read_file(out + "/manifest.json"));
    edit(m);
    write_file(out + "/manifest.json", m.dump());
  }
  TempDir work;
  std::string out;
};

// The bytes a manifest holds reach the terminal escaped: no screen clear, window title or
// carriage return of a setter's is printed as it is.
TEST(OutsideInput, VerifyShowsAManifestsBytesEscaped) {
  Edited e([](nlohmann::ordered_json& m) {
    m["generator"] = "\x1b[2Jkit gen 1";
    m["tests"][0]["verdict"] = "\x1b]0;owned\x07ok\rvalid";
    m["tests"][0]["family"] = "po\x1b[1Awer";
  });
  Ran r = run_bounded({kit, "verify", e.out});
  EXPECT_EQ(r.code, 1) << r;
  for (char ch : r.out + r.err)
    EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "byte " << static_cast<int>(static_cast<unsigned char>(ch))
                                                         << " in " << blackbox::visible(r.out + r.err);
  EXPECT_TRUE(holds(r.out, "made by \\x1b[2Jkit gen 1")) << r;
  EXPECT_TRUE(holds(r.out, "the manifest's verdict is '\\x1b]0;owned\\x07ok\\x0dvalid'")) << r;
  EXPECT_TRUE(holds(r.out, "po\\x1b[1Awer")) << r;
}

// A folder that kit grade would refuse is no folder "exactly as the manifest says".
TEST(OutsideInput, VerifyNamesAPlantedOutputAndASecondSpelling) {
  Edited e([](nlohmann::ordered_json&) {});
  write_file(e.out + "/0/PRODPOW.OUT", "1\r\n");
  write_file(e.out + "/1/Prodpow.ok", "1\r\n");
  Ran r = run_bounded({kit, "verify", e.out});
  EXPECT_EQ(r.code, 1) << r;
  EXPECT_TRUE(holds(r.out, e.out + "/0/PRODPOW.OUT: an output in a test folder")) << r;
  EXPECT_TRUE(holds(r.out, e.out + "/1/PRODPOW.OK and Prodpow.ok: two spellings of PRODPOW.OK; a test holds one")) << r;
  EXPECT_TRUE(holds(r.out, e.out + ": 2 differences")) << r;
}

// Numbers of a manifest are checked against their range, never wrapped or cut: 4294967305 is
// no test 9, -1 no seed 2^64 - 1, 2.5 no parameter 2.
TEST(OutsideInput, VerifyRefusesManifestNumbersOutOfRange) {
  const std::pair<std::function<void(nlohmann::ordered_json&)>, std::string> cases[] = {
      {[](nlohmann::ordered_json& m) { m["tests"][1]["test"] = 4294967305ULL; }, "test is 4294967305, not a whole"},
      {[](nlohmann::ordered_json& m) { m["tests"][1]["test"] = -1; }, "test is -1, not a whole number from 0 to 9"},
      {[](nlohmann::ordered_json& m) { m["tests"][0]["seed"] = -1; }, "seed -1 is not a whole number"},
      {[](nlohmann::ordered_json& m) { m["tests"][0]["params"]["m"] = 2.5; }, "a parameter is 2.5, not a whole"},
      {[](nlohmann::ordered_json& m) { m["tests"][0]["params"]["m"] = 18446744073709551615ULL; },
       "a parameter is 18446744073709551615, not a whole"},
  };
  for (const auto& [edit, said] : cases) {
    Edited e(edit);
    Ran r = run_bounded({kit, "verify", e.out});
    EXPECT_EQ(r.code, 1) << said << r;
    EXPECT_TRUE(holds(r.out, "/manifest.json: not a test manifest: " + said)) << r;
  }
}

// A limits file is read in the grammar of the options, and anything else is bad use before
// anything is compiled: no value that rounds to nothing, no float syntax, no NUL, no key
// twice, no size beyond a sane run, no link and no FIFO.
TEST(OutsideInput, ALimitsFileTakesOnlyWhatTheOptionsTake) {
  struct Bad {
    std::string text;
    std::string said;
  };
  const Bad cases[] = {
      {"memory 0.5\n", "limits:1: memory takes whole MiB from 1 to 65536, or 0 for no limit"},
      {"memory 1e-300\n", "limits:1: memory takes whole MiB"},
      {std::string("time 1\0 2\n", 10), "limits:1: a NUL byte"},
      {"time 0x1p0\n", "limits:1: time takes seconds from 0.01 to 3600"},
      {"# tight\ntime 1\r\ntime 2\r\n", "limits:3: time is given twice, first on line 2"},
      {"memory 1048576\n", "limits:1: memory takes whole MiB from 1 to 65536"},
      {"processes 100000\n", "limits:1: processes takes a whole number from 1 to 4096"},
      {"speed 3\n", "limits:1: no limit speed"},
  };
  for (const Bad& b : cases) {
    fixture::Round round;
    round.source("ana", "prodpow.py", "print(1)\n");
    write_file(round.problems.path + "/prodpow/limits", b.text);
    Ran r = run_bounded({kit, "contest", "--problems", round.problems.path, "--contestants", round.contestants.path,
                         "--store", round.out.dir.path + "/r.db"});
    EXPECT_EQ(r.code, 2) << blackbox::visible(b.text) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_TRUE(holds(r.err, b.said)) << blackbox::visible(b.text) << r;
  }
  for (const char* kind : {"link", "FIFO"}) {
    fixture::Round round;
    TempDir host;
    round.source("ana", "prodpow.py", "print(1)\n");
    const std::string limits = round.problems.path + "/prodpow/limits";
    write_file(host.path + "/limits", "time 0.5\n");
    if (std::string(kind) == "link") ASSERT_EQ(symlink((host.path + "/limits").c_str(), limits.c_str()), 0);
    else ASSERT_EQ(mkfifo(limits.c_str(), 0644), 0);
    Ran r = run_bounded({kit, "contest", "--problems", round.problems.path, "--contestants", round.contestants.path,
                         "--store", round.out.dir.path + "/r.db"});
    EXPECT_EQ(r.code, 2) << kind << r;
    EXPECT_TRUE(holds(r.err, limits + ": is a " + kind)) << kind << r;
  }
}

// kit validate keeps the first broken rules it finds and counts the rest: a file that breaks
// one on every line prints a bounded report, not one line per line.
TEST(OutsideInput, ValidateKeepsTheFirstBrokenRulesAndCountsTheRest) {
  TempDir dir;
  std::string text = "1 100000\n";
  for (int k = 0; k < 100000; ++k) text += "x\n";
  write_file(dir.path + "/prodpow.in", text);
  Ran r = run_bounded({kit, "validate", "prodpow", "prodpow.in"}, dir.path);
  EXPECT_EQ(r.code, 1) << r.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < r.out.size();) {
    std::size_t nl = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_EQ(lines.size(), 101u) << r.out.substr(0, 2000);
  EXPECT_EQ(lines[0], "prodpow.in:1:3: n is 100000; it must lie in 0..32767");
  EXPECT_EQ(lines[99], "prodpow.in:100:1: 'x' is not a decimal integer");
  EXPECT_TRUE(holds(lines[100], "more broken rules from here on, not shown")) << lines[100];
}

// Under an address space of 512 MiB the commands that read a problem's files finish on the
// largest files they take, and refuse larger ones by their size alone.
Ran under_512_mib(const std::vector<std::string>& argv, const std::string& dir) {
  std::vector<std::string> sh = {"sh", "-c", "ulimit -v 524288; exec \"$0\" \"$@\""};
  sh.insert(sh.end(), argv.begin(), argv.end());
  return run_bounded(sh, dir);
}

#if KIT_SANITIZED
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "a sanitizer's shadow memory does not fit in 512 MiB of address space"
#else
#define SKIP_UNDER_SANITIZER() \
  do {                          \
  } while (0)
#endif

TEST(OutsideInput, ValidateVerifyAndExportFinishIn512MiB) {
  SKIP_UNDER_SANITIZER();
  TempDir dir;
  // The largest input: every byte a line feed, each line a broken rule.
  write_file(dir.path + "/prodpow.in", std::string(64 << 20, '\n'));
  Ran v = under_512_mib({kit, "validate", "prodpow", "prodpow.in"}, dir.path);
  EXPECT_EQ(v.code, 1) << v.err;
  EXPECT_EQ(v.out, "prodpow.in:1:1: the file is 67108864 bytes; no valid input is longer than 262149\n");
  sparse(dir.path + "/prodpow.in", 2LL << 30);
  v = under_512_mib({kit, "validate", "prodpow", "prodpow.in"}, dir.path);
  EXPECT_EQ(v.code, 2) << v.err;
  EXPECT_TRUE(holds(v.err, "is 2147483648 bytes; an input may hold at most 67108864")) << v.err;

  // The largest manifest, and one past it.
  Edited e([](nlohmann::ordered_json&) {});
  write_file(e.out + "/manifest.json", std::string(1 << 20, '['));
  Ran m = under_512_mib({kit, "verify", e.out}, ".");
  EXPECT_EQ(m.code, 1) << m.err;
  EXPECT_TRUE(holds(m.out, "not a test manifest")) << m.out.substr(0, 400);
  write_file(e.out + "/manifest.json", std::string(49 << 20, '['));
  m = under_512_mib({kit, "verify", e.out}, ".");
  EXPECT_EQ(m.code, 2) << m.err;
  EXPECT_TRUE(holds(m.err, "a manifest may hold at most 1048576")) << m.err;

  // A folder whose test holds the largest input and the largest answer: every difference said.
  Edited big([](nlohmann::ordered_json&) {});
  write_file(big.out + "/0/prodpow.in", std::string(64 << 20, '\n'));
  std::string largest = "1\r\n";
  while (largest.size() + 5 <= (16u << 20)) largest += "2 1\r\n";
  write_file(big.out + "/0/PRODPOW.OK", largest);
  m = under_512_mib({kit, "verify", big.out}, ".");
  EXPECT_EQ(m.code, 1) << m.err;
  EXPECT_TRUE(holds(m.out, big.out + ": 4 differences")) << m.out.substr(0, 2000);

  // Export: the largest answer that passes as its own output, and a sparse input past the bound.
  fixture::ProdpowTests tests(2);
  write_file(tests.dir.path + "/1/PRODPOW.OK", largest);
  TempDir work;
  Ran x = under_512_mib({kit, "export", "--format", "icpc", "--problem", "prodpow", "--tests", tests.dir.path,
                         "--out", "prodpow"},
                        work.path);
  EXPECT_EQ(x.code, 0) << x;
  sparse(tests.dir.path + "/1/prodpow.in", 2LL << 30);
  TempDir work2;
  x = under_512_mib({kit, "export", "--format", "icpc", "--problem", "prodpow", "--tests", tests.dir.path, "--out",
                     "prodpow"},
                    work2.path);
  EXPECT_EQ(x.code, 2) << x;
  EXPECT_TRUE(holds(x.err, "/1/prodpow.in: is 2147483648 bytes")) << x;
}

}  // namespace
