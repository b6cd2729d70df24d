// The problems the kit knows, each entry all that the kit's commands need of one: its files,
// its grader, its solver, validator and test families, and what a problem package of it holds.
// Every command looks a problem up here, by name or over the whole list, in this order.
#pragma once

#include <string>
#include <vector>

#include "frame.h"
#include "problems/family.h"
#include "problems/statements.h"
#include "problems/validate.h"

namespace kit::problems {

// What a problem package carries of a problem beyond its tests.
struct Package {
  std::vector<std::string> solver;  // the accepted submission's own sources, in order, after the platform's
  const char* preamble;             // what the solver's file must begin with
  const char* wrong;                // a bundled wrong contestant of the classic contest, or nullptr
  Statement (*statement)(const Files& f);  // its statement, its title too, for the files named
  const char* uuid;                 // the package's, the same in every export of the problem
  const char* comparison;           // the comparison's name in the exported checker's source
  const char* validator;            // the validator's name in the exported validator's source
};

using Validator = std::vector<prep::Violation> (*)(const std::string& bytes, const std::string& file_name);

struct Problem {
  const char* name;
  // The files of a test folder and of a run.
  const char* input;   // the one input file; nullptr: every file of the test but the answer
  const char* output;  // what the contestant writes, as the grader names it
  const char* answer;  // the reference answer, as the grader names it
  // Grading.
  const grader::Grader* grader;  // the grader's files, message and comparison
  const char* grader_program;    // the grader program beside kit
  int grader_rank;               // where kit check names it: the order the graders came in
  // Making tests: all nullptr for a problem the kit has no solver for.
  const char* solver;                         // the kit's solver, beside kit
  const char* solved;                         // the file the solver writes, as it names it
  Validator validate;                         // whether an input lies in the problem's domain
  const std::vector<prep::Family>* families;  // the generator's families
  const char* default_plans;                  // the ten tests a folder gets when no plan is given
  // Exporting: nullptr when the problem cannot be a package.
  const Package* package;
  const char* not_exported;  // why not, when package is nullptr
  // Checking for a judge: text after a correct answer makes it wrong where the judge's rules
  // say so. titra's grader reads its first number alone, and so does its checker everywhere.
  bool whole_answer = true;
  bool decimal_answer = false;  // the answer's numbers are decimals ("2.500"), not whole numbers
};

// Every problem, in the kit's order.
const std::vector<Problem>& all();

// nullptr when `name` is none of them.
const Problem* find(const std::string& name);

// The names of the problems that `has`, for messages: "a, b or c", or with `last` ", " the
// plain list "a, b, c". Ordered as all() has them, or by grader_rank.
enum class Order { kit, graders };
std::string names(bool (*has)(const Problem&), const char* last = " or ", Order order = Order::kit);

bool any(const Problem&);
bool has_validator(const Problem& p);
bool has_generator(const Problem& p);
bool has_package(const Problem& p);

// The file score-report reads: the score file of a contestant, renamed.
extern const char* const report_file;

}  // namespace kit::problems
