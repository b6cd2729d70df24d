// The default output validator of ICPC problem packages, run in the kit itself: an output is
// compared with the judges' answer token by token, whitespace ignored unless asked for, numbers
// within a tolerance when one is set. Its verdict, its judge message and the byte offsets of the
// first difference are those a package's graders expect from the validator of that name.
#pragma once

#include <string>
#include <vector>

namespace kit::icpc {

// How outputs are compared. A tolerance below 0 is unset; float mode is on when either is set.
struct ValidatorFlags {
  bool case_sensitive = false, space_change_sensitive = false;
  double float_abs = -1, float_rel = -1;
};

// The words of a package's validator flags ("case_sensitive", "float_tolerance 1e-6", ...) into
// `f`, over what `f` holds. A word repeated takes its last value; a tolerance below 0 unsets it.
// False, with `usage` (the validator's usage line, ending with a newline), for an unknown word,
// or a tolerance word without a number after it or with one that is not a whole number.
bool parse_validator_flags(const std::vector<std::string>& words, ValidatorFlags& f, std::string& usage);

// One comparison. `message` is the text for judgemessage.txt (empty when accepted, else lines
// ending with a newline); `answer_byte` and `output_byte` are the offsets, in the answer and in
// the output, where the comparison failed (diffposition.txt), -1 when accepted.
struct Judgement {
  bool accepted = false;
  std::string message;
  long long answer_byte = -1, output_byte = -1;
};

// `output` compared with the judges' `answer`:
// - tokens are maximal runs of bytes other than space, \t, \n, \v, \f and \r;
// - whitespace is ignored, or, with space_change_sensitive, each whitespace byte of the answer
//   (a final newline too) must stand in the output as the same byte, and no more;
// - in float mode an answer token that reads whole as a finite number (as sscanf's %lf reads
//   it: 12, -1.5e3, 0x1p3) takes an output number within the absolute or the relative
//   tolerance; other tokens must be equal, bytes alike with case_sensitive, else ASCII letters
//   of either case alike;
// - an output that ends before the answer, or goes on after it, is wrong.
Judgement default_validate(const std::string& answer, const std::string& output, const ValidatorFlags& f);

// diffposition.txt's text for `j`: "ANSWER_BYTE OUTPUT_BYTE" and a newline.
std::string diff_position(const Judgement& j);

}  // namespace kit::icpc
