// Each problem of the kit exported as an ICPC package (legacy; agrum in 2023-07 too), with a
// kit.yaml naming its files, and graded back as a package: every bundled contestant gets the
// same verdict on every test as the kit's own problem gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "kit_fixture.h"
#include "problems/package.h"

namespace {

using fixture::json;

struct Exported {
  const char* problem;
  const char* input;
  const char* output;
  const char* format;
};

// A round of the bundled contestants on the problems of `problems`, its record. The time
// limit is the kit's 1 s for both: the exported submissions read standard input, so they are
// no measure of a package that kit.yaml gives named files.
json round(const std::string& problems, const std::string& where, blackbox::Ran& ran) {
  const std::string record = where + "/record.json";
  ran = blackbox::run_command({fixture::kit, "contest", "--problems", problems, "--contestants",
                               std::string(KIT_SOURCE_DIR) + "/examples/contest/contestants", "--store",
                               where + "/store.db", "--json", record, "--time", "1"},
                              where);
  return json::parse(blackbox::read_file(record), nullptr, false);
}

class RoundTrip : public ::testing::TestWithParam<Exported> {};

TEST_P(RoundTrip, EveryContestantTheSameVerdictOnEveryTest) {
  NEED_SANDBOX();
  const Exported e = GetParam();
  const std::string tests = std::string(KIT_SOURCE_DIR) + "/examples/" + e.problem + "/tests";
  blackbox::TempDir classic, package, work;
  blackbox::Ran ran = blackbox::run_command({"cp", "-r", std::string(KIT_SOURCE_DIR) + "/examples/" + e.problem, classic.path});
  ASSERT_EQ(ran.code, 0) << ran;
  const std::string pkg = package.path + "/" + e.problem;
  ran = blackbox::run_command({fixture::kit, "export", "--format", e.format, "--problem", e.problem, "--tests", tests, "--out", pkg});
  ASSERT_EQ(ran.code, 0) << ran;
  blackbox::write_file(pkg + "/kit.yaml", std::string("input: ") + e.input + "\noutput: " + e.output + "\n");
  kit::problems::ProblemPackage read;
  std::string error;
  ASSERT_TRUE(kit::problems::read_package(pkg, read, error)) << error;

  blackbox::TempDir w1, w2;
  const json want = round(classic.path, w1.path, ran);
  ASSERT_EQ(ran.code, 0) << ran;
  const json got = round(package.path, w2.path, ran);
  ASSERT_EQ(ran.code, 0) << ran;
  int compared = 0;
  for (const char* who : {"ana", "bob", "cid"}) {
    const json* a = fixture::problem_of(want, who, e.problem);
    const json* b = fixture::problem_of(got, who, e.problem);
    ASSERT_TRUE(a && b) << who;
    ASSERT_EQ((*a)["tests"].size(), (*b)["tests"].size()) << who;
    // The package's test k (from 1, in its run order) is "sample/test-N" or "secret/test-N".
    for (const json& t : (*b)["tests"]) {
      const std::string& name = read.tests[t["test"].get<std::size_t>() - 1].name;
      const int n = std::stoi(name.substr(name.rfind('-') + 1));
      const json* classic_test = nullptr;
      for (const json& c : (*a)["tests"])
        if (c["test"] == n) classic_test = &c;
      ASSERT_NE(classic_test, nullptr) << who << " " << name;
      EXPECT_EQ((*classic_test)["verdict"], t["verdict"]) << who << " " << name << "\n" << ran.out;
      ++compared;
    }
  }
  EXPECT_GE(compared, 20);
}

INSTANTIATE_TEST_SUITE_P(Problems, RoundTrip,
                         ::testing::Values(Exported{"prodpow", "prodpow.in", "PRODPOW.OUT", "icpc"},
                                           Exported{"meetgrid", "meet.in", "MEET.OUT", "icpc"},
                                           Exported{"agrum", "AGRUM.IN", "AGRUM.OUT", "icpc"},
                                           Exported{"agrum", "AGRUM.IN", "AGRUM.OUT", "icpc-2023-07"}),
                         [](const auto& p) {
                           std::string name = std::string(p.param.problem) + "_" + p.param.format;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
