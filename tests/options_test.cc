// The commands' shared reading of their lines and of a problem's limits file, and the bytes a
// worker hands back to the kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "cmd/options.h"
#include "judge/codec.h"

namespace {

struct LimitCase {
  const char* name;
  // This is a std::string so that a row can hold a NUL inside its value. The four-byte "1\0 2" row
  // would end after the 1 as a C string and read as a time within range.
  std::string value;
  const char* error;  // empty: taken
};

// Each limit at and past both ends of its range, and the text that names the range: kit grade,
// kit contest and a limits file all answer with these.
TEST(Limits, EveryCommandAndLimitsFileTakeTheSameValues) {
  // Some refused rows are numbers in range written in a refused form: 0x1p0 is 1, 1e1 is 10, and
  // +1 is 1. The memory rows 0.5 and 1e-300 must be refused rather than cut to 0, since 0 is taken
  // as no limit at all.
  const LimitCase cases[] = {
      {"time", "0.01", ""},
      {"time", "3600", ""},
      {"time", "0.009", "time takes seconds from 0.01 to 3600"},
      {"time", "3600.5", "time takes seconds from 0.01 to 3600"},
      {"time", "soon", "time takes seconds from 0.01 to 3600"},
      {"time", "", "time takes seconds from 0.01 to 3600"},
      {"time", "1s", "time takes seconds from 0.01 to 3600"},
      {"wall", "36000", ""},
      {"wall", "0", "wall takes seconds from 0.01 to 36000"},
      {"time", "1e1", "time takes seconds from 0.01 to 3600"},
      {"time", "0x1p0", "time takes seconds from 0.01 to 3600"},
      {"time", "+1", "time takes seconds from 0.01 to 3600"},
      {"time", std::string("1\0 2", 4), "time takes seconds from 0.01 to 3600"},
      {"memory", "0", ""},
      {"memory", "65536", ""},
      {"memory", "65537", "memory takes whole MiB from 1 to 65536, or 0 for no limit"},
      {"memory", "0.5", "memory takes whole MiB from 1 to 65536, or 0 for no limit"},
      {"memory", "1e-300", "memory takes whole MiB from 1 to 65536, or 0 for no limit"},
      {"memory", "-1", "memory takes whole MiB from 1 to 65536, or 0 for no limit"},
      {"output-size", "1", ""},
      {"output-size", "0.5", "output-size takes whole MiB from 1 to 4096"},
      {"output-size", "4097", "output-size takes whole MiB from 1 to 4096"},
      {"processes", "1", ""},
      {"processes", "4096", ""},
      {"processes", "100000", "processes takes a whole number from 1 to 4096"},
      {"processes", "1.5", "processes takes a whole number from 1 to 4096"},
      {"processes", "0", "processes takes a whole number from 1 to 4096"},
      {"speed", "11", "no limit speed (time, wall, memory, output-size, processes)"},
  };
  for (const LimitCase& c : cases) {
    // Fresh limits and an empty error for each row, so that no text left by a refused row can pass
    // or fail the next one.
    kit::Limits l;
    std::string error;
    // The expected return is derived from the row: an empty error text means set_limit must return
    // true, any other text means false.
    EXPECT_EQ(kit::set_limit(c.name, c.value, l, error), *c.error == '\0') << c.name << " " << c.value;
    // For a taken value this also checks that set_limit wrote nothing to the error.
    EXPECT_EQ(error, c.error) << c.name << " " << c.value;
  }
}

TEST(Limits, EachNameSetsItsOwnLimitAndNoOther) {
  kit::Limits l;
  std::string error;
  ASSERT_TRUE(kit::set_limit("time", "2.5", l, error));
  ASSERT_TRUE(kit::set_limit("memory", "64", l, error));
  ASSERT_TRUE(kit::set_limit("output-size", "3", l, error));
  EXPECT_EQ(l.cpu_s, 2.5);
  // Wall time has not been set yet, and 0 is how it reads until it is. limits_record, not
  // set_limit, turns that 0 into a real figure.
  EXPECT_EQ(l.wall_s, 0);
  EXPECT_EQ(l.memory_mib, 64);
  EXPECT_EQ(l.output_mib, 3);
  EXPECT_EQ(l.processes, 64);
  // The wall time left to its default follows the CPU time.
  EXPECT_EQ(kit::limits_record(l).wall_s, 6);
  // An explicit wall time wins over the derived one: with the CPU time still 2.5, the record now
  // says 4 instead of 6.
  ASSERT_TRUE(kit::set_limit("wall", "4", l, error));
  ASSERT_TRUE(kit::set_limit("processes", "8", l, error));
  kit::LimitsRecord r = kit::limits_record(l);
  EXPECT_EQ(r.wall_s, 4);
  EXPECT_EQ(r.processes, 8);
}

TEST(Limits, ALimitsFileNamesSomeAndTheRestKeepTheirValues) {
  blackbox::TempDir dir;
  const std::string path = dir.path + "/limits";
  // This covers what the reader must skip or trim: a comment, an empty line, leading blanks, a tab
  // as separator, trailing blanks before a CR, and an indented comment. If that last one were read
  // as a setting, memory would become 1 and the check for 100 below would fail.
  blackbox::write_file(path, "# tight\n\n  time\t0.5  \r\n   # memory 1\nprocesses 3\n");
  kit::Limits l;
  l.memory_mib = 100;
  std::string error;
  ASSERT_TRUE(kit::read_limits(path, l, error)) << error;
  EXPECT_EQ(l.cpu_s, 0.5);
  EXPECT_EQ(l.processes, 3);
  EXPECT_EQ(l.memory_mib, 100);

  // A name with no value gets the same text as a bad value, after the path and the line number
  // counted from 1.
  blackbox::write_file(path, "time 1\nmemory\n");
  EXPECT_FALSE(kit::read_limits(path, l, error));
  EXPECT_EQ(error, path + ":2: memory takes whole MiB from 1 to 65536, or 0 for no limit");
  // No limits file names no limit.
  error.clear();
  // The error was filled by the failed read above, so it is cleared first. Otherwise the check for
  // an empty text would see the old one.
  EXPECT_TRUE(kit::read_limits(dir.path + "/none", l, error));
  EXPECT_EQ(error, "");
}

// A line as `kit grade` would see it, argv[0] and the command's name first.
struct Line {
  // All words are in place before the first pointer is taken, because a later insertion could move
  // the strings and leave argv dangling. For the same reason, do not add to words afterwards or
  // use a copied Line, whose argv would still point into the original's strings.
  explicit Line(std::vector<std::string> args) : words({"kit", "grade"}) {
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& w : words) argv.push_back(w.data());
  }
  // The count includes "kit" and "grade". No null pointer closes the vector, so the count alone
  // marks its end.
  kit::CommandLine line() { return kit::CommandLine("grade", static_cast<int>(argv.size()), argv.data()); }
  std::vector<std::string> words;
  std::vector<char*> argv;
};

// What reading the whole of `args` as kit grade's shared options says: the bad use as kit
// prints it, the first option that is none of them, or nothing.
std::string bad_use(const std::vector<std::string>& args) {
  Line l(args);
  kit::RunOptions o;
  try {
    // The loop has no step of its own: next() moves on to the following option, and
    // take_run_option takes the option's value along with it, as in "--wall 2".
    for (kit::CommandLine line = l.line(); line.next();)
      if (!kit::take_run_option(line, o)) return "not a run option: " + line.arg();
  } catch (const kit::UsageError& e) {
    return kit::usage_text(e);
  }
  return "";
}

TEST(CommandLine, BadUseIsThrownWithTheCommandsTextNotAnExit) {
  const std::string help = "\n(see kit grade --help)\n";
  // "-j" is reported under its long name, --jobs. "--timeout" starts with "--time" but must not be
  // taken for it. The last row mixes both ways of giving a value with options that take none, and
  // must be read to its end.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--time"}, "kit grade: --time needs a value" + help},
      {{"--output-size", "0.5"}, "kit grade: --output-size takes whole MiB from 1 to 4096" + help},
      {{"-j", "2.5"}, "kit grade: --jobs takes a whole number from 1 to 256" + help},
      {{"--jobs=257"}, "kit grade: --jobs takes a whole number from 1 to 256" + help},
      {{"--uid-base", "0"}, "kit grade: --uid-base takes a whole number from 1 to 4000000000" + help},
      {{"--timeout", "1"}, "not a run option: --timeout"},
      {{"--time=0.5", "--wall", "2", "-j", "3", "--uid-base=61000", "--no-sandbox", "--json", "r.json"}, ""},
  };
  // The first word labels a failure, so each row needs at least one word.
  for (const auto& [args, said] : cases) EXPECT_EQ(bad_use(args), said) << args[0];
}

// Only the first '=' splits "--json=a=b", so the value keeps the second one.
TEST(CommandLine, BothFormsOfAnOptionAndTheRestAfterIt) {
  Line l({"--time=0.5", "--wall", "2", "--json=a=b", "-j", "3", "--", "prog", "--time", "x"});
  kit::RunOptions o;
  kit::CommandLine line = l.line();
  while (line.next() && line.arg() != "--") ASSERT_TRUE(kit::take_run_option(line, o)) << line.arg();
  // rest() is called while the current word is "--" and gives what follows it. It also uses the
  // words up, which is why next() then returns false.
  EXPECT_EQ(line.rest(), (std::vector<std::string>{"prog", "--time", "x"}));
  EXPECT_FALSE(line.next());
  // Still 0.5: the "--time" after "--" belongs to the program and was not read as an option.
  EXPECT_EQ(o.limits.cpu_s, 0.5);
  EXPECT_EQ(o.limits.wall_s, 2);
  EXPECT_EQ(o.json_file, "a=b");
  EXPECT_EQ(o.jobs, 3);
}

// A worker's result with every kind of field, and bytes no text form would carry unchanged.
kit::WorkerResult hostile_result() {
  // The length is given because the first byte is a NUL, at which a C string would end. 0xff never
  // occurs in UTF-8, and 0xc3 followed by '(' is a broken sequence.
  const std::string bytes("\x00\xff\xc3(\x1a\r\n\\", 8);
  kit::WorkerResult w;
  kit::ProblemResult p;
  p.problem = "prodpow";
  p.submitted = false;
  p.compile = {true, false, "c", "gcc " + bytes, "error: " + bytes};
  kit::TestRecord exited;
  exited.test = 3;
  exited.status = kit::Ended::exited;
  exited.exit_code = 0;
  exited.ended = "exit 0";
  exited.cpu_s = 0.25;
  exited.wall_s = 1.5;
  exited.peak_kib = 4096;
  exited.verdict = grader::Verdict::incorrect;
  exited.why = "line 1: " + bytes;
  kit::TestRecord killed;
  killed.test = 4;
  killed.status = kit::Ended::signal;
  killed.signal = 11;
  killed.points = 5;
  p.tests = {exited, killed};
  p.report = "PROGRAM: " + bytes;
  p.total = 5;
  p.failed = true;
  // The second problem is left at its defaults, so an empty list of tests and a true submitted
  // must survive next to the first problem's false.
  w.record.problems = {p, kit::ProblemResult{}};
  w.record.total = 5;
  w.text = "== " + bytes;
  w.interrupted = true;
  return w;
}

TEST(Codec, AWorkersResultComesBackWholeAndByteForByte) {
  const kit::WorkerResult sent = hostile_result();
  kit::WorkerResult got;
  ASSERT_TRUE(kit::decode(kit::encode(sent), got));
  EXPECT_EQ(got.text, sent.text);
  EXPECT_EQ(got.interrupted, true);
  EXPECT_EQ(got.record.total, 5);
  // This has to be an ASSERT, since the lines below index into the vector.
  ASSERT_EQ(got.record.problems.size(), 2u);
  const kit::ProblemResult &p = got.record.problems[0], &q = sent.record.problems[0];
  EXPECT_EQ(p.problem, q.problem);
  EXPECT_EQ(p.submitted, false);
  EXPECT_EQ(p.compile.attempted, true);
  EXPECT_EQ(p.compile.ok, false);
  EXPECT_EQ(p.compile.command, q.compile.command);
  EXPECT_EQ(p.compile.output, q.compile.output);
  EXPECT_EQ(p.report, q.report);
  EXPECT_EQ(p.failed, true);
  ASSERT_EQ(p.tests.size(), 2u);
  // An exit code of 0 is one, and a run ended by a signal has none.
  EXPECT_EQ(p.tests[0].exit_code, std::optional<int>(0));
  EXPECT_EQ(p.tests[0].signal, std::nullopt);
  EXPECT_EQ(p.tests[1].exit_code, std::nullopt);
  EXPECT_EQ(p.tests[1].signal, std::optional<int>(11));
  EXPECT_EQ(p.tests[0].why, q.tests[0].why);
  EXPECT_EQ(p.tests[0].cpu_s, 0.25);
  EXPECT_EQ(p.tests[0].wall_s, 1.5);
  EXPECT_EQ(p.tests[0].peak_kib, 4096);
  EXPECT_EQ(p.tests[0].verdict, grader::Verdict::incorrect);
  EXPECT_EQ(p.tests[0].status, kit::Ended::exited);
  EXPECT_EQ(p.tests[1].status, kit::Ended::signal);
  EXPECT_EQ(p.tests[1].points, 5);
  EXPECT_EQ(got.record.problems[1].submitted, true);
  EXPECT_TRUE(got.record.problems[1].tests.empty());
}

TEST(Codec, ACutOrForeignResultIsLostNotHalfRead) {
  std::vector<std::uint8_t> bytes = kit::encode(hostile_result());
  // The first entry starts as a real result and stops half-way, so decode may have read good
  // fields before it fails. The last is JSON text.
  const std::vector<std::vector<std::uint8_t>> broken = {
      std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)),
      {},
      {0xa0},  // a map, but empty
      {'{', '}'},
  };
  for (const auto& b : broken) {
    kit::WorkerResult w;
    // A marker set beforehand shows that a failed decode leaves the caller's result untouched,
    // with neither text nor problems filled in.
    w.text = "kept";
    EXPECT_FALSE(kit::decode(b, w)) << b.size();
    EXPECT_EQ(w.text, "kept");
    EXPECT_TRUE(w.record.problems.empty());
  }

  blackbox::TempDir dir;
  kit::WorkerResult w;
  ASSERT_TRUE(kit::save_result(dir.path + "/result", hostile_result()));
  ASSERT_TRUE(kit::load_result(dir.path + "/result", w));
  // hostile_result() builds the same value on each call, so a new one can stand for what was
  // saved.
  EXPECT_EQ(w.text, hostile_result().text);
  // Unlike a missing limits file, which counts as success, a missing result is a failure.
  EXPECT_FALSE(kit::load_result(dir.path + "/none", w));
}

}  // namespace
