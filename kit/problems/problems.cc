/*
 * Keeps one table of the kit's problems and answers questions about it. all() builds the table at
 * its first call and returns the same one after that; find() and names() read it through all(),
 * and the predicates at the end choose the rows that names() lists. A row ties a problem to its
 * grader, to what makes and checks its tests, and to the Package it is exported from, with nullptr
 * for what the problem lacks.
 */
#include "problems/problems.h"

#include <algorithm>

#include "compare.h"
#include "problems/families.h"
#include "problems/statements.h"

namespace kit::problems {

namespace {

// The comparison and the validator are named as text, so the compiler does not notice when such a
// function is renamed. prep::validate_prodpow stands here as a string and in the table below as a
// function; the two must change together.
const Package prodpow_package{{"prodpow/prodpow.h", "prodpow/prodpow.cc", "kit/problems/prodpow_main.cc"},
                              "",
                              "examples/contest/contestants/bob/prodpow.cc",
                              prodpow_statement,
                              "f343735f-f2e6-4607-86a7-4a8c85e365e6",
                              "grader::compare_prodpow",
                              "prep::validate_prodpow"};

const Package meetgrid_package{{"meetgrid/meetgrid.h", "meetgrid/meetgrid.cc", "kit/problems/meetgrid_main.cc"},
                               "",
                               "examples/contest/contestants/bob/meetgrid.pas",
                               meetgrid_statement,
                               "e553381b-8f6c-41ae-8fa8-c73efd0e3ec5",
                               "grader::compare_meetgrid",
                               "prep::validate_meetgrid"};

// The gains must be the same IEEE doubles as agrum's: no fused multiply-add, whatever options
// the judge host compiles with.
const Package agrum_package{{"agrum/agrum.h", "agrum/agrum.cc", "kit/problems/agrum_main.cc"},
                            "#pragma GCC optimize(\"-ffp-contract=off\")\n",
                            "examples/contest/contestants/cid/agrum.cpp",
                            agrum_statement,
                            "dbf6ef8a-56c2-45cb-b864-7a149b397bd7",
                            "grader::compare_agrum",
                            "prep::validate_agrum"};

}  // namespace

// A const at namespace scope is private to its file unless it was declared extern before; the
// declaration in problems.h gives this one its outside linkage.
const char* const report_file = "meet.pct";

// The table never changes once made, so callers may keep pointers into it.
const std::vector<Problem>& all() {
  using grader::agrum_grader;
  using grader::meetgrid_grader;
  using grader::prodpow_grader;
  using grader::titra_grader;
  // Values go by position, in the order of Problem's fields. A row that stops early takes the
  // defaults: prodpow gets whole_answer true and decimal_answer false, while agrum must spell out
  // the first to reach the second.
  static const std::vector<Problem> problems = {
      {"prodpow", "prodpow.in", prodpow_grader.output, prodpow_grader.reference,
       &prodpow_grader, "prodpow-grader", 0,
       "prodpow", "prodpow.out", prep::validate_prodpow, &prep::prodpow_families,
       "example:case=0,example:case=2,power:m=3:bases=4:max=50,power:m=2:bases=6:max=1000:spoil=1,"
       "random:m=1:count=20:max=30000,signs:m=2:bases=5:max=100,bigprimes:m=2:count=8,"
       "power:m=4:bases=10:max=200,maxexp:m=3,heavy:m=1:count=32767",
       &prodpow_package, nullptr},
      {"meetgrid", "meet.in", meetgrid_grader.output, meetgrid_grader.reference,
       &meetgrid_grader, "meetgrid-grader", 2,
       "meetgrid", "meet.out", prep::validate_meetgrid, &prep::meetgrid_families,
       "example:case=0,example:case=3,example:case=5,random:n=10:m=10:blocked=20,random:n=50:m=80:blocked=35,"
       "open:n=99:m=101,checker:n=31:m=41,diagonal:n=51,random:n=101:m=101:blocked=40,winding",
       &meetgrid_package, nullptr},
      {"agrum", "AGRUM.IN", agrum_grader.output, agrum_grader.reference,
       &agrum_grader, "agrum-grader", 3,
       "agrum", "AGRUM.OUT", prep::validate_agrum, &prep::agrum_families,
       "example:case=0,example:case=1,example:case=3,example:case=4,circle:n=12:r=50,"
       "circle:n=60:r=3000:sides=20:shift_min=-50:shift_max=100,rectangle:w=20:h=10,cycle:n=31:r=500,"
       "circle:n=200:r=16000:scale=1:shift_min=-1000:shift_max=1000,circle:n=308:r=4000:sides=100",
       &agrum_package, nullptr, true, true},
      {"titra", nullptr, titra_grader.output, titra_grader.reference,
       &titra_grader, "titra-grader", 1,
       nullptr, nullptr, nullptr, nullptr, nullptr,
       nullptr, "titra has no solver in the kit, so no accepted submission", false},
  };
  return problems;
}

// The match is exact, case included: "agrum" is found, "AGRUM" is not.
const Problem* find(const std::string& name) {
  for (const Problem& p : all())
    if (name == p.name) return &p;
  return nullptr;
}

std::string names(bool (*has)(const Problem&), const char* last, Order order) {
  std::vector<const Problem*> chosen;
  for (const Problem& p : all())
    if (has(p)) chosen.push_back(&p);
  // Only the pointers are sorted, so the table keeps its order. With every problem chosen, the
  // ranks give prodpow, titra, meetgrid, agrum.
  if (order == Order::graders)
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Problem* a, const Problem* b) { return a->grader_rank < b->grader_rank; });
  std::string text;
  // names(has_validator) gives "prodpow, meetgrid or agrum". The first name is tested for before
  // the last, so a single name gets no separator; no name at all gives an empty string.
  for (std::size_t i = 0; i < chosen.size(); ++i)
    text += (i == 0 ? "" : i + 1 == chosen.size() ? last : ", ") + std::string(chosen[i]->name);
  return text;
}

// titra passes this test alone of the four, its validate, families and package being nullptr.
bool any(const Problem&) { return true; }
bool has_validator(const Problem& p) { return p.validate != nullptr; }
bool has_generator(const Problem& p) { return p.families != nullptr; }
bool has_package(const Problem& p) { return p.package != nullptr; }

}  // namespace kit::problems
