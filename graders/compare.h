// The answer comparisons of the graders.
#pragma once

#include <string>

#include "frame.h"

namespace grader {

// In every comparison an output that holds no number (empty, or only bytes 0x00..0x20 before
// its end or a 0x1A) is incorrect, and a reference that holds none is a broken test: an error
// stop like a bad token (`why` says so before the stop).

// The product-power answer: the leading numbers, then the pairs line by line; blanks and
// empty lines after the last pair are no pair. For an incorrect answer `why`, when given,
// says where the output first departs from the reference.
bool compare_prodpow(kitio::Scanner& reference, kitio::Scanner& output, std::string* why = nullptr);

// A single number: the first number of each file.
bool compare_titra(kitio::Scanner& reference, kitio::Scanner& output, std::string* why = nullptr);

// The meeting point: three numbers, the step count, the row and the column, in any layout;
// all three must be there and equal. A reference without its three numbers is a broken test,
// an error stop like a bad token (`why` says so before the stop).
bool compare_meetgrid(kitio::Scanner& reference, kitio::Scanner& output, std::string* why = nullptr);

// The best total of gains: one decimal number, correct within 0.001 of the reference,
// computed on the decimal digits as written, so the edge is exact. A missing or malformed
// output number is incorrect; a missing or malformed reference is an error stop.
bool compare_agrum(kitio::Scanner& reference, kitio::Scanner& output, std::string* why = nullptr);

}  // namespace grader

namespace grader {

// Each grader as its program runs it and as the kit grades with it: its files, its message
// for a missing output, and its comparison.
extern const Grader prodpow_grader;
extern const Grader titra_grader;
extern const Grader meetgrid_grader;
extern const Grader agrum_grader;

}  // namespace grader
