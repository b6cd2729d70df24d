// Scoring over test groups: the rules a group inherits, and the verdict and score of a tree of
// groups judged with given test outcomes; then the time limit of a package from its timings.
#include "judge/group_score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "judge/package_time_limit.h"

namespace {

using namespace kit::icpc;

// A group or a test as a case writes it: a group's own testdata.yaml keys and its children.
struct Shape {
  std::string name;
  RawTestData raw;
  std::vector<Shape> kids;
  // A negative index is what marks a group: resolve sets Node::group from test < 0 alone. T(0) is
  // therefore a test, and a shape that leaves this field at -1 is judged as a group even when it
  // has no kids.
  int test = -1;
};

Shape T(int test) { return Shape{"t" + std::to_string(test), {}, {}, test}; }
// `raw` holds just the keys this group writes itself; what it leaves unset comes from the group
// above when resolve walks the tree. G("g2", {}, ...) under a root of on("continue") therefore
// continues after a reject too.
Shape G(const std::string& name, RawTestData raw, std::vector<Shape> kids) {
  return Shape{name, std::move(raw), std::move(kids), -1};
}

// A null pointer leaves the key unset, so that it is inherited, which differs from setting it to
// some text. on(nullptr, "max") replaces the inherited flags but keeps the inherited on_reject.
RawTestData on(const char* on_reject, const char* flags = nullptr) {
  RawTestData r;
  if (on_reject) r.on_reject = on_reject;
  if (flags) r.grader_flags = flags;
  return r;
}

// `s` as a node, its rules inherited from `parent`; a fault in them fails the test.
Node resolve(const Shape& s, const GroupRules& parent, bool root) {
  Node n;
  n.name = s.name;
  n.test = s.test;
  n.group = s.test < 0;
  // A test carries no rules of its own: it returns before inherit runs, its raw keys are not read,
  // and its rules stay as Node first made them.
  if (!n.group) return n;
  std::string error;
  // EXPECT rather than ASSERT, because googletest's fatal checks return without a value and cannot
  // stand in a function that returns a Node. The walk goes on after a fault, and the message names
  // the group.
  EXPECT_TRUE(inherit(parent, s.raw, n.rules, error, root)) << s.name << ": " << error;
  // The children take n.rules, so the inherit above has to come first. They are never the root,
  // whatever this node is, and that decides whether ignore_sample is allowed in their flags.
  for (const Shape& k : s.kids) n.children.push_back(resolve(k, n.rules, false));
  return n;
}

struct Case {
  const char* name;
  Shape data;                          // data/, its children sample and secret or groups of its own
  std::vector<TestOutcome> outcomes;  // by test index
  Verdict verdict;
  double score;
  std::vector<int> run;  // the tests run, in order
  // Compared in every case, so a case that leaves it empty also claims that judging gave no
  // reason.
  std::string why = "";
};

// googletest finds this overload by the argument's type and prints the case's name for the
// parameter in its messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// No score of their own: an accepted test then counts the group's accept_score, or 1 where none is
// set. Two AC under accept_score 60 make 120; two under the default rules make 2.
const TestOutcome AC{Verdict::AC, std::nullopt}, WA{Verdict::WA, std::nullopt}, TLE{Verdict::TLE, std::nullopt},
    RTE{Verdict::RTE, std::nullopt}, JE{Verdict::JE, std::nullopt};
TestOutcome scored(double s) { return {Verdict::AC, s}; }

// `accept` goes straight into the key and must not be null; the other two may be null and then
// stay unset.
RawTestData scores(const char* accept, const char* flags, const char* range = nullptr) {
  RawTestData r;
  r.accept_score = accept;
  if (flags) r.grader_flags = flags;
  if (range) r.range = range;
  return r;
}

const std::vector<Case>& cases() {
  // Some rows worked out. avg: 10, 5, a reject at 0 and an accept at 1 make 16 over 4 tests, so 4.
  // min_groups_with_accept_score: g1 is min(10, 10) = 10, g2 is min(20, 0) = 0, and secret sums
  // them to 10. nested_break_in_group_only: g1 stops at test 0, so test 1 is never run, while g2
  // still continues through 2 and 3. own_flags_replace_inherited: "max" replaces the whole
  // inherited flag text, so accept_if_any_accepted is gone and the verdict is WA.
  static const std::vector<Case> table = {
      {"sum_break_stops_at_first_reject", G("", {}, {G("secret", {}, {T(0), T(1), T(2)})}), {AC, WA, AC},
       Verdict::WA, 1, {0, 1}},
      {"sum_continue_judges_all", G("", on("continue"), {G("secret", {}, {T(0), T(1), T(2)})}), {AC, WA, AC},
       Verdict::WA, 2, {0, 1, 2}},
      {"all_accepted", G("", {}, {G("sample", {}, {T(0)}), G("secret", {}, {T(1), T(2)})}), {AC, AC, AC},
       Verdict::AC, 3, {0, 1, 2}},
      {"failed_sample_skips_secret", G("", {}, {G("sample", {}, {T(0)}), G("secret", {}, {T(1)})}), {WA, AC},
       Verdict::WA, 0, {0}},
      {"min_groups_with_accept_score",
       G("", on("continue"),
         {G("secret", {}, {G("g1", scores("10", "min"), {T(0), T(1)}), G("g2", scores("20", "min"), {T(2), T(3)})})}),
       {AC, AC, AC, WA}, Verdict::WA, 10, {0, 1, 2, 3}},
      {"min_group_with_a_reject_scores_zero",
       G("", on("continue"),
         {G("secret", {}, {G("g1", scores("5", "min"), {T(0), T(1), T(2)}), G("g2", scores("7", "min"), {T(3)})})}),
       {WA, AC, AC, AC}, Verdict::WA, 7, {0, 1, 2, 3}},
      {"nested_break_in_group_only",
       G("", on("continue"), {G("secret", {}, {G("g1", on("break"), {T(0), T(1)}), G("g2", {}, {T(2), T(3)})})}),
       {WA, AC, AC, WA}, Verdict::WA, 1, {0, 2, 3}},
      {"worst_error_order", G("", on("continue"), {G("secret", {}, {T(0), T(1), T(2)})}), {WA, RTE, TLE},
       Verdict::RTE, 0, {0, 1, 2}},
      {"first_error", G("", on("continue", "first_error"), {G("secret", {}, {T(0), T(1), T(2)})}), {AC, WA, RTE},
       Verdict::WA, 1, {0, 1, 2}},
      {"always_accept", G("", on("continue", "always_accept"), {G("secret", {}, {T(0), T(1)})}), {WA, TLE},
       Verdict::AC, 0, {0, 1}},
      {"accept_if_any_accepted", G("", on("continue"), {G("secret", on(nullptr, "accept_if_any_accepted max"),
                                                          {T(0), T(1)})}),
       {WA, scored(4)}, Verdict::AC, 4, {0, 1}},
      {"avg", G("", on("continue"), {G("secret", on(nullptr, "avg"), {T(0), T(1), T(2), T(3)})}),
       {scored(10), scored(5), WA, AC}, Verdict::WA, 4, {0, 1, 2, 3}},
      {"score_txt_counts_on_accepted_only", G("", on("continue"), {G("secret", {}, {T(0), T(1)})}),
       {scored(7.5), {Verdict::WA, 3.0}}, Verdict::WA, 7.5, {0, 1}},
      {"reject_score", G("", on("continue"), {G("secret", [] { RawTestData r; r.reject_score = "-1"; return r; }(),
                                                {T(0), T(1)})}),
       {WA, AC}, Verdict::WA, 0, {0, 1}},
      {"own_flags_replace_inherited",
       G("", on("continue", "min accept_if_any_accepted"), {G("secret", on(nullptr, "max"), {T(0), T(1)})}),
       {WA, scored(3)}, Verdict::WA, 3, {0, 1}},
      {"flags_inherited_by_key", G("", on("continue", "min"), {G("secret", scores("2", nullptr), {T(0), T(1)})}),
       {AC, scored(9)}, Verdict::AC, 2, {0, 1}},
      {"ignore_sample_keeps_secret", G("", on("continue", "ignore_sample"),
                                       {G("sample", {}, {T(0)}), G("secret", on(nullptr, "sum"), {T(1), T(2)})}),
       {WA, AC, AC}, Verdict::AC, 2, {0, 1, 2}},
      {"ignore_sample_inherited_does_nothing_below",
       G("", on("continue", "ignore_sample"), {G("secret", {}, {T(0), T(1)})}), {WA, AC}, Verdict::WA, 1, {0, 1}},
      {"je_child_makes_group_je",
       G("", on("continue"), {G("secret", on(nullptr, "always_accept"), {G("g", {}, {T(0), T(1)}), T(2)})}),
       {AC, JE, AC}, Verdict::JE, 0, {0, 1, 2}},
      {"je_stops_group_on_break", G("", {}, {G("secret", {}, {T(0), T(1)})}), {JE, AC}, Verdict::JE, 0, {0}},
      {"range_exceeded_is_je", G("", on("continue"), {G("secret", scores("60", nullptr, "0 100"), {T(0), T(1)})}),
       {AC, AC}, Verdict::JE, 0, {0, 1}, "group secret scored 120, outside its range 0 100"},
      {"range_inf", G("", on("continue"), {G("secret", scores("60", nullptr, "-inf inf"), {T(0), T(1)})}), {AC, AC},
       Verdict::AC, 120, {0, 1}},
      {"empty_group", G("", {}, {G("secret", {}, {})}), {}, Verdict::AC, 0, {}},
  };
  return table;
}

class GroupScore : public testing::TestWithParam<Case> {};

TEST_P(GroupScore, Judges) {
  const Case& c = GetParam();
  // The data folder is resolved as the root, which allows ignore_sample on it; its missing keys
  // come from root_rules().
  const Node root = resolve(c.data, root_rules(), true);
  std::vector<int> ran;
  // No case expects -100, so a judge_tree that returned true without setting the score would fail
  // the comparison below.
  Scored out{Verdict::AC, -100, ""};
  std::string error;
  // The callback stands in for running a test: it notes the index, then hands back the outcome the
  // case lists. `at` throws on an index the case has no outcome for, where [] would read past the
  // end.
  ASSERT_TRUE(judge_tree(
      root, [&](int t) { ran.push_back(t); return c.outcomes.at(static_cast<std::size_t>(t)); }, out, error))
      << error;
  // Compared as names, so that a failure prints the two verdicts as words.
  EXPECT_STREQ(verdict_name(out.verdict), verdict_name(c.verdict));
  EXPECT_DOUBLE_EQ(out.score, c.score);
  // The order counts as well as the set. For failed_sample_skips_secret the list must be {0}: test
  // 1 has an outcome ready but must not be asked for.
  EXPECT_EQ(ran, c.run);
  EXPECT_EQ(out.why, c.why);
}

// The case names become part of the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, GroupScore, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(GroupRules, RefusesWhatItCannotRead) {
  struct Bad {
    RawTestData raw;
    bool root;
    std::string error;
  };
  // Makes raw data with just the keys `set` touches, so that each row has one fault and the error
  // can be matched to it.
  auto raw = [](auto set) { RawTestData r; set(r); return r; };
  // The two ignore_sample rows are refused for different reasons. The first has on_reject:
  // continue but is not the root. The second is the root but sets no on_reject, so it inherits
  // break from root_rules() and is refused for that.
  const std::vector<Bad> bad = {
      {raw([](RawTestData& r) { r.on_reject = "stop"; }), false, "on_reject: 'stop' is neither break nor continue"},
      {raw([](RawTestData& r) { r.accept_score = "ten"; }), false, "accept_score: 'ten' is not a number"},
      {raw([](RawTestData& r) { r.reject_score = "nan"; }), false, "reject_score: 'nan' is not a number"},
      {raw([](RawTestData& r) { r.range = "5 1"; }), false, "range: '5 1' is not two numbers, the lower first"},
      {raw([](RawTestData& r) { r.range = "0"; }), false, "range: '0' is not two numbers, the lower first"},
      {raw([](RawTestData& r) { r.grader_flags = "sum median"; }), false,
       "grader_flags: 'median' is not a flag of the default grader"},
      {raw([](RawTestData& r) { r.grader_flags = "ignore_sample"; r.on_reject = "continue"; }), false,
       "grader_flags: ignore_sample is for data/ alone, not a group below it"},
      {raw([](RawTestData& r) { r.grader_flags = "ignore_sample"; }), true,
       "grader_flags: ignore_sample needs on_reject: continue (with break a failed sample stops the rest)"},
  };
  for (const Bad& b : bad) {
    GroupRules out;
    std::string error;
    EXPECT_FALSE(inherit(root_rules(), b.raw, out, error, b.root));
    // The whole text is compared, so a change to the wording of an error in inherit has to be made
    // in the table too.
    EXPECT_EQ(error, b.error);
  }
}

TEST(GroupRules, InheritsEachKeyAndTheFullScore) {
  GroupRules top, mid;
  std::string error;
  RawTestData a;
  a.range = "0 100";
  a.output_validator_flags = "float_tolerance 1e-6";
  a.input_validator_flags = "--small";
  ASSERT_TRUE(inherit(root_rules(), a, top, error, true)) << error;
  RawTestData b;
  b.output_validator_flags = "case_sensitive";
  ASSERT_TRUE(inherit(top, b, mid, error)) << error;
  // Each key is inherited by itself: `b` sets only the output flags, so those are replaced while
  // the input flags and the range still come from `top`.
  EXPECT_EQ(mid.output_validator_flags, "case_sensitive");
  EXPECT_EQ(mid.input_validator_flags, "--small");
  // The range was set one level up, on `top`; the two values asked for here, 100 and 0, are its
  // two ends.
  EXPECT_EQ(full_score(mid), 100);
  EXPECT_EQ(full_score(mid, true), 0);
  // Without a range there is no full score to give, and the answer is nullopt rather than 0.
  EXPECT_EQ(full_score(root_rules()), std::nullopt);
}

TEST(GroupTree, RefusesATestWithoutIndex) {
  Node root;
  root.group = true;
  root.rules = root_rules();
  // Built by hand, because resolve cannot make this node: there an index of -1 turns the node into
  // a group, while here group is false and the index is still -1.
  root.children.push_back(Node{"secret/x", false, root_rules(), {}, -1});
  Scored out{Verdict::AC, 0, ""};
  std::string error;
  EXPECT_FALSE(judge_tree(root, [](int) { return AC; }, out, error));
  EXPECT_EQ(error, "test secret/x has no test to run");
}

TEST(PackageTimeLimit, ByVersion) {
  struct Row {
    const char* name;
    TimeLimitInputs in;
    double seconds;  // -1: refused
  };
  auto legacy = [](double ac, double m = 5) {
    TimeLimitInputs i;
    i.slowest_accepted = ac;
    i.time_multiplier = m;
    return i;
  };
  auto v2023 = [](double ac, double res, std::optional<double> tle = std::nullopt) {
    TimeLimitInputs i;
    i.v2023 = true;
    i.slowest_accepted = ac;
    i.time_resolution = res;
    i.fastest_too_slow = tle;
    return i;
  };
  // By the 2023 rule a slowest accepted time of 3 would give 3 * 2 = 6. The limit of 1.5 that is
  // given wins, though it is shorter than that accepted run.
  TimeLimitInputs given = v2023(3, 1);
  given.time_limit = 1.5;
  TimeLimitInputs legacy_ignores_tle = legacy(0.3);
  // 0.3 * 5 = 1.5 rounds up to 2 seconds. A too-slow time of 0.1 lies far below that, so the row
  // would be refused if the legacy rule looked at it.
  legacy_ignores_tle.fastest_too_slow = 0.1;
  // Legacy limits are the slowest accepted time times the multiplier, rounded up to whole seconds
  // and at least 1: 0.21 * 5 = 1.05 gives 2, while 0.2 * 5 = 1 stays 1. The 2023 limits are twice
  // that time, rounded up to the resolution: 0.6 gives 0.75 in steps of 0.25. With steps of 0.5 it
  // gives 1, which a too-slow time of 0.9 refuses.
  const std::vector<Row> rows = {
      {"legacy_step_exact", legacy(0.2), 1},
      {"v2023_step_exact", v2023(1.05, 0.3), 2.1},  // 1.05 * 2 / 0.3 is a hair above 7 in binary
      {"legacy_round_up", legacy(0.21), 2},
      {"legacy_multiplier", legacy(0.4, 3), 2},
      {"legacy_at_least_one", legacy(0), 1},
      {"legacy_ignores_tle", legacy_ignores_tle, 2},
      {"v2023_resolution", v2023(0.3, 0.25), 0.75},
      {"v2023_whole_seconds", v2023(0.3, 1), 1},
      {"v2023_tle_bound_fits", v2023(0.3, 0.5, 1.5), 1},
      {"v2023_tle_bound_refuses", v2023(0.3, 0.5, 0.9), -1},
      {"v2023_given_wins", given, 1.5},
      {"v2023_bad_resolution", v2023(0.3, 0), -1},
      {"legacy_bad_multiplier", legacy(0.3, 0), -1},
  };
  for (const Row& r : rows) {
    double s = 0;
    std::string error;
    const bool ok = package_time_limit(r.in, s, error);
    EXPECT_EQ(ok, r.seconds >= 0) << r.name << ": " << error;
    // The value is compared only where success was both expected and given, so a wrong refusal is
    // reported once, by the check above, and not again as a wrong number.
    if (ok && r.seconds >= 0) {
      EXPECT_DOUBLE_EQ(s, r.seconds) << r.name;
    }
    if (!ok) {
      EXPECT_FALSE(error.empty()) << r.name;
    }
  }
}

}  // namespace
