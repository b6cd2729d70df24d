// One run shown for an appeal: the test's input and reference answer beside the program's
// output, every byte that is not printable escaped, and where output and reference first
// differ.
#pragma once

#include <string>

namespace kit {

// `bytes` as numbered lines ("   1 | text"), each line's LF ending it and every other byte
// outside 0x20..0x7e escaped as \xHH (a CR as \x0d); a last line without its LF says so.
// `whole` false: the bytes are the first part only, and the last line says that too.
std::string numbered_lines(const std::string& bytes, bool whole);

// Where `output` first differs from `reference`, byte by byte: "line L, column C (from 1):
// the reference has ..., the output has ...", or that they are the same bytes. `whole` false
// when either is its first part only.
std::string first_difference(const std::string& reference, const std::string& output, bool whole);

}  // namespace kit
