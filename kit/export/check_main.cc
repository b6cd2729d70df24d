// The output validator of a problem package: the kit's checker for KIT_PROBLEM under the
// protocol of DOMjudge and Kattis,
//   VALIDATOR INPUT JUDGE_ANSWER FEEDBACK_DIR/ [FLAGS...] < TEAM_OUTPUT
// exit 42 accepted, 43 wrong answer, 1 judge error; the reason in FEEDBACK_DIR/judgemessage.txt.
#include <string>
#include <vector>

#include "check.h"

int main(int argc, char** argv) {
  kit::Comparison compare = kit::find_comparison(KIT_PROBLEM);
  if (!compare) return 1;
  return kit::run_check(kit::Protocol::icpc, compare, argv[0], std::vector<std::string>(argv + 1, argv + argc));
}
