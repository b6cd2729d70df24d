// The files of one test folder as a run and its grading take them. The folder is the setter's:
// the run gets the problem's input and nothing else of it, and a folder that holds what no test
// holds (an output, a link, a FIFO, two spellings of one file) is refused before anything runs.
#pragma once

#include <string>
#include <vector>

#include "problems/problems.h"

namespace kit {

// The inputs of the test in the open folder `test_fd`, sorted: the problem's one input (its
// name in any letter case), or, for a problem whose input is every other file, every entry
// but the answer. An output-named entry is never one.
std::vector<std::string> input_names(const problems::Problem& p, int test_fd);

// What the test folder `path`, open as `test_fd`, holds that no test holds: "PATH/NAME: why"
// for an output left in it, or two letter cases of the input or the answer. Empty when nothing.
std::string stray_file(const problems::Problem& p, int test_fd, const std::string& path);

// Why the test folder `path`, open as `test_fd`, is no test: "PATH/NAME: why" for an output
// left in it, two letter cases of the input or the answer, or an input or answer that is not
// a problem's file to read. Empty when it is a test.
std::string test_folder_fault(const problems::Problem& p, int test_fd, const std::string& path);

}  // namespace kit
