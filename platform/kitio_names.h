// Names in the working directory. Contestants and organisers name files in any case, so
// every name the programs use is looked up without regard to it.
#pragma once

#include <string>
#include <vector>

namespace kitio {

// The entry of the working directory that stands for `name`, matched without regard to
// ASCII case: the exact name when it exists, else, of the case-variants that exist, the
// one that sorts first byte by byte. Empty when there is none. `name` is a plain name;
// nothing outside the working directory is ever looked at.
std::string find_name(const char* name);

// The same lookup in the folder `dir`: the entry's name, or empty.
std::string find_name_in(const std::string& dir, const char* name);

// The names in `dir` but "." and "..", sorted byte by byte; empty when it cannot be read.
std::vector<std::string> entries(const std::string& dir);

// Two names equal without regard to ASCII case.
bool same_name(const std::string& a, const std::string& b);

}  // namespace kitio
