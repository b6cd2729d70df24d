#pragma once

#include <string>
#include <vector>

namespace kitio {

// The arguments as one command tail splits them: argv[1..] joined by blanks, then split at
// every run of bytes 0x00..0x20, with no quoting.
std::vector<std::string> command_args(int argc, char** argv);

// Ends the program at once with `code`, without a message, when the interrupt key is hit.
void exit_on_interrupt(int code);

// A line on standard error: "<program>: <text>". For the paths where the kit adds a
// message of its own.
void complain(const char* program, const std::string& text);

}  // namespace kitio
