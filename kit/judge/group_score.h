// The score of a submission on a scoring problem package, over its test groups: each group's
// testdata.yaml rules (inherited key by key from the groups above it), each test's verdict and
// score, and the default grader that makes one verdict and one score of a group's children.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit::icpc {

// A test's or a group's verdict, as graders read and write them.
enum class Verdict { AC, WA, TLE, RTE, MLE, OLE, JE };

// "AC", "WA", ...
const char* verdict_name(Verdict v);

// The keys of one testdata.yaml that scoring reads, each as its YAML scalar's text; absent when
// the file does not set it.
struct RawTestData {
  std::optional<std::string> on_reject, accept_score, reject_score, range, grader_flags, input_validator_flags,
      output_validator_flags;
};

// How the default grader makes a group's verdict of its children's.
enum class VerdictRule { WorstError, FirstError, AlwaysAccept };
// How it makes the group's score of its children's.
enum class ScoreRule { Sum, Avg, Min, Max };

// The rules of one group, every key resolved: its own testdata.yaml's, else its nearest
// ancestor's, else the default.
struct GroupRules {
  bool stop_on_reject = true;  // on_reject: break (true) or continue
  double accept_score = 1, reject_score = 0;
  double range_lo, range_hi;   // range: "A B"; unbounded by default
  std::string grader_flags;    // as written, to be passed on
  VerdictRule verdict_rule = VerdictRule::WorstError;
  ScoreRule score_rule = ScoreRule::Sum;
  bool accept_if_any_accepted = false;
  // ignore_sample: the root's result is that of its last child (secret) alone. It acts at the
  // root only; inherited below, it does nothing.
  bool ignore_sample = false;
  std::string input_validator_flags, output_validator_flags;
};

// The rules of data/ where no testdata.yaml sets anything.
GroupRules root_rules();

// The rules of a group whose parent has `parent` and whose own testdata.yaml holds `own` (all
// absent without one). For the root, `parent` is root_rules() and `root` is true. False, with
// `error` ("on_reject: 'stop' is neither break nor continue", ...), for a value it cannot read:
// on_reject other than break or continue; a score that is not a finite number; a range that is
// not two numbers (or inf, -inf) in order; an unknown grader flag; ignore_sample set by a group
// below the root, or at the root with on_reject: break (a failed sample would stop the secret
// tests, leaving nothing to keep).
bool inherit(const GroupRules& parent, const RawTestData& own, GroupRules& out, std::string& error,
             bool root = false);

// A node of the test tree: a group (its children in the order they are judged) or a test (its
// index, which judge_tree hands to `run`).
struct Node {
  std::string name;  // the path below data/, for messages: "secret/group1"
  bool group = false;
  GroupRules rules;  // a group's
  std::vector<Node> children;
  int test = -1;
};

// One test's outcome: its verdict, and the score its validator wrote (score.txt), if any. A
// score counts on an accepted test only; a validator that writes one with a rejection is the
// caller's judge error to report.
struct TestOutcome {
  Verdict verdict;
  std::optional<double> score;
};

// A group's or the submission's result. `why` says what made it a judge error, when one came of
// a group's score outside its range (a child's JE leaves it empty).
struct Scored {
  Verdict verdict;
  double score;
  std::string why;
};

// `root` (data/) judged: each test run by `run` when its group reaches it, in the tree's order.
// A group stops at its first rejected child with on_reject: break; its verdict and score come
// of its judged children by its grader flags; a JE child makes the group JE (score 0) without
// the grader; a group whose score falls outside its range is JE. Groups without children score
// 0, accepted. False, with `error`, for a tree that cannot be judged: a root that is not a
// group, or a test node without a test.
bool judge_tree(const Node& root, const std::function<TestOutcome(int)>& run, Scored& out, std::string& error);

// The score of an accepted submission: the root's range's upper end, or its lower end when the
// problem's objective is min. Unbounded ranges give no such figure (nullopt).
std::optional<double> full_score(const GroupRules& root, bool objective_min = false);

}  // namespace kit::icpc
