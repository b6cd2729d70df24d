// The parts of reading a package that package.cc puts together.
#pragma once

#include <map>
#include <string>

#include "problems/package.h"

namespace kit::problems {

// A name the package format allows for a file or folder: a letter, digit or '_', then up to
// 254 letters, digits, '_', '.' or '-'.
bool plain_name(const std::string& name);

// problem.yaml's text into `p`; false with `error` ("line 3: unknown key foo").
bool read_problem_yaml(const std::string& bytes, ProblemPackage& p, std::string& error);
// kit.yaml's: input, output, points.
bool read_kit_yaml(const std::string& bytes, ProblemPackage& p, std::string& error);
// A testdata.yaml's keys as written, a list's words joined by one space.
bool read_testdata_yaml(const std::string& bytes, std::map<std::string, std::string>& keys, std::string& error);

}  // namespace kit::problems
