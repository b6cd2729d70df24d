// The contestants file: who each contestant's folder is. CSV (RFC 4180: fields split by
// commas, a field in double quotes may hold commas, quotes doubled and line ends; lines end
// in LF or CR LF), UTF-8, with the header line "folder,name,school" and one line a folder:
//   folder,name,school
//   stefan,Ștefan Popescu,"Colegiul Național ""Mihai Viteazul"", Ploiești"
// An empty name or school is allowed; a folder may be named once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "record/results.h"

namespace kit {

// The most a contestants file may hold: a round of thousands is a few hundred KiB.
constexpr std::size_t people_file_bytes = 4 * 1024 * 1024;

// The people of the CSV text `text`; false with `error` ("line N: why") for the first bad
// line, or the text as a whole.
bool parse_people(const std::string& text, std::vector<Person>& people, std::string& error);

// The same from the file `path`; false with `error` ("FILE: ..." or "FILE:N: why").
bool read_people(const std::string& path, std::vector<Person>& people, std::string& error);

}  // namespace kit
