// Every case of tests/cases/*.cases, one test each.
#include <gtest/gtest.h>

#include <cctype>

#include "blackbox.h"

namespace {

const std::vector<blackbox::Case>& all_cases() {
  static const std::vector<blackbox::Case> cases = blackbox::load_all(KIT_CASES_DIR);
  return cases;
}

}  // namespace

namespace blackbox {
// gtest shows a case by where it stands, not as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }
}  // namespace blackbox

namespace {

class Cases : public testing::TestWithParam<blackbox::Case> {};

TEST_P(Cases, Run) {
  blackbox::Result r = blackbox::run(GetParam(), KIT_BIN_DIR);
  if (r.skipped) GTEST_SKIP() << r.skip_reason;
  for (const auto& f : r.failures) ADD_FAILURE() << f;
}

std::string case_name(const testing::TestParamInfo<blackbox::Case>& info) {
  std::string n = info.param.program + "_" + info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Kit, Cases, testing::ValuesIn(all_cases()), case_name);

TEST(CaseFiles, AreFound) { EXPECT_GT(all_cases().size(), 0u); }

}  // namespace
