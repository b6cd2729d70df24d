/*
 * Converts a package's tree of groups and tests into the form the group scoring works on, and
 * translates verdicts and scores for it. scoring_tree starts from the root rules and build walks
 * down, resolving each group's rules before its children, which inherit them. The walk stops at
 * the first group whose rules are refused.
 */
#include "judge/package_scoring.h"

#include <cmath>
#include <cstdio>

namespace kit {

namespace {

icpc::RawTestData raw_of(const std::map<std::string, std::string>& keys) {
  icpc::RawTestData raw;
  // A key that is absent leaves its optional unset, which keeps it distinct from a key given with
  // an empty value.
  auto take = [&](const char* key, std::optional<std::string>& to) {
    auto k = keys.find(key);
    if (k != keys.end()) to = k->second;
  };
  take("on_reject", raw.on_reject);
  take("accept_score", raw.accept_score);
  take("reject_score", raw.reject_score);
  take("range", raw.range);
  take("grader_flags", raw.grader_flags);
  take("input_validator_flags", raw.input_validator_flags);
  take("output_validator_flags", raw.output_validator_flags);
  return raw;
}

bool build(const problems::PackageNode& from, const icpc::GroupRules& parent, bool root, ScoringTree& tree,
           icpc::Node& to, std::string& error) {
  to.name = from.name;
  to.group = from.group;
  to.test = from.test;
  if (!from.group) {
    // A test has no rules of its own: `parent` is already the resolved set of the group holding
    // it.
    tree.test_rules[static_cast<std::size_t>(from.test)] = parent;
    return true;
  }
  const icpc::RawTestData raw = from.testdata ? raw_of(*from.testdata) : icpc::RawTestData{};
  if (!icpc::inherit(parent, raw, to.rules, error, root)) {
    // A group named secret/g1 gives data/secret/g1/testdata.yaml, and the nameless root
    // data/testdata.yaml.
    error = "data/" + from.name + (from.name.empty() ? "" : "/") + "testdata.yaml: " + error;
    return false;
  }
  for (const problems::PackageNode& child : from.children) {
    // The reference to back() holds through the recursion, which appends only to the child's own
    // children.
    to.children.emplace_back();
    if (!build(child, to.rules, false, tree, to.children.back(), error)) return false;
  }
  return true;
}

}  // namespace

bool scoring_tree(const problems::ProblemPackage& p, ScoringTree& tree, std::string& error) {
  tree = ScoringTree{};
  // Sized before the walk, since build assigns by test index and never grows the vector.
  tree.test_rules.assign(p.tests.size(), icpc::root_rules());
  return build(p.root, icpc::root_rules(), true, tree, tree.root, error);
}

icpc::Verdict icpc_verdict(grader::Verdict v) {
  switch (v) {
    case grader::Verdict::correct: return icpc::Verdict::AC;
    case grader::Verdict::incorrect:
    case grader::Verdict::missing: return icpc::Verdict::WA;
    case grader::Verdict::time_limit: return icpc::Verdict::TLE;
    case grader::Verdict::runtime_error: return icpc::Verdict::RTE;
    case grader::Verdict::memory_limit: return icpc::Verdict::MLE;
    case grader::Verdict::output_limit: return icpc::Verdict::OLE;
    default: return icpc::Verdict::JE;
  }
}

std::string score_text(double score) {
  char buf[64];
  // 12.0 prints as 12 and 2.5 as 2.5; from 1e15 up, whole numbers take the %.6g form too.
  if (score == std::floor(score) && std::fabs(score) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", score);
  else std::snprintf(buf, sizeof buf, "%.6g", score);
  return buf;
}

}  // namespace kit
