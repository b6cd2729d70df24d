// A scoring package's test tree for the group scoring of group_score.h: each group's
// testdata.yaml resolved over its ancestors', each test with the rules of its group.
#pragma once

#include <string>
#include <vector>

#include "frame.h"
#include "judge/group_score.h"
#include "problems/package.h"

namespace kit {

struct ScoringTree {
  icpc::Node root;
  std::vector<icpc::GroupRules> test_rules;  // by test index: its group's
};

// The tree of `p`; false, with `error` ("data/secret/g1/testdata.yaml: on_reject: ..."), for
// rules that cannot be read.
bool scoring_tree(const problems::ProblemPackage& p, ScoringTree& tree, std::string& error);

// The kit's verdict as a grader's: an output missing is a wrong answer, the kit's failure JE.
icpc::Verdict icpc_verdict(grader::Verdict v);

// A score as the kit prints it: a whole number without decimals, else up to 6 significant digits.
std::string score_text(double score);

}  // namespace kit
