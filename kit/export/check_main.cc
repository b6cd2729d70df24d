// The checker of a problem package: the kit's checker with the problem's comparison,
// KIT_COMPARE, under the protocol KIT_PROTOCOL (icpc when it is not set), chosen when it is
// built, e.g. g++ -DKIT_PROTOCOL=testlib:
//   icpc     VALIDATOR INPUT JUDGE_ANSWER FEEDBACK_DIR/ [FLAGS...] < TEAM_OUTPUT
//            exit 42 accepted, 43 wrong answer, 1 judge error; the reason in
//            FEEDBACK_DIR/judgemessage.txt (DOMjudge, Kattis)
//   cms      CHECKER INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT
//            the score on standard output, CMS's message on standard error; exit 0
//   testlib  CHECKER INPUT OUTPUT ANSWER [RESULT_FILE [-appes]]
//            exit 0 accepted, 1 wrong answer, 2 presentation error, 3 judge failure
// KIT_WHOLE_ANSWER (1 or 0) says whether text after the answer makes it wrong, and
// KIT_DECIMAL_ANSWER (1 or 0) whether the answer's numbers are decimals.
#include <string>
#include <vector>

#include "check.h"
#include "compare.h"

#ifndef KIT_PROTOCOL
#define KIT_PROTOCOL icpc
#endif
#ifndef KIT_WHOLE_ANSWER
#define KIT_WHOLE_ANSWER 1
#endif
#ifndef KIT_DECIMAL_ANSWER
#define KIT_DECIMAL_ANSWER 0
#endif

int main(int argc, char** argv) {
  const kit::Checker checker{KIT_COMPARE, KIT_WHOLE_ANSWER != 0, KIT_DECIMAL_ANSWER != 0};
  return kit::run_check(kit::Protocol::KIT_PROTOCOL, checker, argv[0], std::vector<std::string>(argv + 1, argv + argc));
}
