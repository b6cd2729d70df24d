// The score report, made in the kit with score-report's own code, as the kit grades with the
// graders' own: the same lines for the same score file. The kit hands it the whole name as
// the kit shows it, where the program, which takes its name from a command line, keeps only
// the first word of "Ana Maria".
#pragma once

#include <string>

namespace kit {

// The report of `name` (shown_name() applies) over the bytes of a score file. False with
// `error` (and the lines printed before it in `report`) when a line holds no number or
// the report cannot be made.
bool score_report(const std::string& name, const std::string& scores, std::string& report, std::string& error);

// The same over the score file `file` of the folder `dirfd` (found without regard to case);
// no such file is an empty one.
bool score_report_at(int dirfd, const std::string& file, const std::string& name, std::string& report,
                     std::string& error);

}  // namespace kit
