// The output validator of a problem package: the kit's checker with the problem's comparison,
// KIT_COMPARE, under the protocol of DOMjudge and Kattis,
//   VALIDATOR INPUT JUDGE_ANSWER FEEDBACK_DIR/ [FLAGS...] < TEAM_OUTPUT
// exit 42 accepted, 43 wrong answer, 1 judge error; the reason in FEEDBACK_DIR/judgemessage.txt.
#include <string>
#include <vector>

#include "check.h"
#include "compare.h"

int main(int argc, char** argv) {
  return kit::run_check(kit::Protocol::icpc, KIT_COMPARE, argv[0], std::vector<std::string>(argv + 1, argv + argc));
}
