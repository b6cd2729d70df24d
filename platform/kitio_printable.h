// Bytes shown as text. A contestant's or a test's bytes reach a terminal, a file or a message
// only as plain characters, so that none of them can move a cursor, end a line or pass for
// another's text.
#pragma once

#include <string>

namespace kitio {

// The bytes as text that is printable ASCII through and through: every byte outside 0x20..0x7e
// and the backslash become \xHH, so that what was escaped and what was typed cannot be
// confused.
std::string printable(const std::string& bytes);

// Text the kit made itself may hold line ends (a report, compiler lines): those stay as they
// are, and everything else is as printable() has it.
std::string printable_lines(const std::string& text);

}  // namespace kitio
