// The default output validator: each flag, each message, and where a difference is found.
#include "judge/default_validator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kit::icpc::default_validate;
using kit::icpc::Judgement;
using kit::icpc::parse_validator_flags;
using kit::icpc::ValidatorFlags;

// CR, LF and other control bytes written as \r, \n, \xNN, so that a failure shows them.
std::string visible(const std::string& s) {
  std::string out;
  // The bytes are taken as unsigned char because a plain char may be signed: 0xC3 would then be
  // -61, pass the test for control bytes, and print sign-extended instead of as \xC3.
  for (unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      // The longest form is a backslash, x, two hex digits and the closing NUL, five bytes in all;
      // a tab, 0x09, comes out as \x09.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One row of the table. An accepted row has an empty message and -1 for both bytes; a rejected row
// gives the place in each text. The two line numbers come last and default to 1, so a row names
// them only when the difference lies further down.
struct Case {
  const char* name;
  std::vector<std::string> flags;
  std::string answer, output;
  bool accepted;
  std::string message;  // after the "Wrong answer on line..." line, without the final newline
  // Offsets from 0 of the token or whitespace that differs, or the text's length where it ran out.
  // In mismatch_line_and_bytes the c of "a\nb\nc\n" is byte 4, and the d of "a b\n\n\nd\n" is byte
  // 6.
  long long answer_byte, output_byte;
  long out_line = 1, ans_line = 1;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Case. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// 40 letters, 26 small and 14 capital. The length matters: it exceeds the 30 bytes a cut token
// keeps, and its first 35 and 36 bytes fall on either side of the limit for trailing output. A
// change here changes the expected messages below.
const std::string kLong40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";

// The rows pin the limits from both sides. A shared prefix of 20 bytes is shown whole, while one
// of 21 is cut to its first 15 bytes, "...", and the rest from the difference on. In
// mismatch_shared_prefix_long only 20 bytes agree exactly but 23 agree with case folded, so the
// cut there shows that the prefix is measured the way the tokens are compared.
const std::vector<Case>& cases() {
  // Built on the first call and kept for the whole run, so the reference handed out stays valid.
  static const std::vector<Case> table = {
      // Whitespace ignored by default, case too.
      {"equal", {}, "1 2\n", "1 2\n", true, "", -1, -1},
      {"whitespace_ignored", {}, "1 2\n", " 1\r\n\t2\v\f", true, "", -1, -1},
      {"no_final_newline", {}, "1 2\n", "1 2", true, "", -1, -1},
      {"case_blind", {}, "Yes\n", "yES\n", true, "", -1, -1},
      {"case_blind_ascii_only", {}, "\xC3\x89\n", "\xC3\xA9\n", false,
       "String tokens mismatch\nJudge: \"\xC3\x89\"\nUser: \"\xC3\xA9\"", 0, 0},
      {"case_sensitive", {"case_sensitive"}, "Yes\n", "yes\n", false,
       "String tokens mismatch\nJudge: \"Yes\"\nUser: \"yes\"", 0, 0},
      {"mismatch_line_and_bytes", {}, "a\nb\nc\n", "a b\n\n\nd\n", false,
       "String tokens mismatch\nJudge: \"c\"\nUser: \"d\"", 4, 6, 4, 3},
      {"mismatch_shared_prefix_long", {}, "0123456789abcdefghijKLMx\n", "0123456789abcdefghijklmY\n", false,
       "String tokens mismatch\nJudge: \"0123456789abcde...x\"\nUser: \"0123456789abcde...Y\"", 0, 0},
      {"mismatch_shared_prefix_20_whole", {}, "01234567890123456789x\n", "01234567890123456789y\n", false,
       "String tokens mismatch\nJudge: \"01234567890123456789x\"\nUser: \"01234567890123456789y\"", 0, 0},
      {"mismatch_shared_prefix_21_cut", {}, "012345678901234567890x\n", "012345678901234567890y\n", false,
       "String tokens mismatch\nJudge: \"012345678901234...x\"\nUser: \"012345678901234...y\"", 0, 0},
      {"mismatch_shared_prefix_short", {"case_sensitive"}, "abcX\n", "abcY\n", false,
       "String tokens mismatch\nJudge: \"abcX\"\nUser: \"abcY\"", 0, 0},
      {"mismatch_long_tails", {}, "1" + kLong40 + "\n", "2" + kLong40 + "\n", false,
       "String tokens mismatch\nJudge: \"1abcdefghijklmnopqrstuvwxyzABC...\"\n"
       "User: \"2abcdefghijklmnopqrstuvwxyzABC...\"",
       0, 0},
      {"user_eof_empty", {}, "5\n", "", false,
       "User EOF while judge had more output; user output was empty.\n(Next judge token: 5)", 0, 0},
      {"user_eof_whitespace", {}, "5\n", " \n", false,
       "User EOF while judge had more output; user output contained only whitespace.\n(Next judge token: 5)", 0, 2,
       2, 1},
      {"user_eof_later", {}, "1 2\n", "1\n", false, "User EOF while judge had more output\n(Next judge token: 2)", 2,
       2, 2, 1},
      {"user_eof_long_token", {}, "x " + kLong40 + "\n", "x", false,
       "User EOF while judge had more output\n(Next judge token: abcdefghijklmnopqrstuvwxyzABCD...)", 2, 1},
      {"trailing_35_bytes_whole", {}, "1\n", "1 " + kLong40.substr(0, 35), false,
       "Trailing output:\n" + kLong40.substr(0, 35), 2, 2, 1, 2},
      {"trailing_36_bytes_cut", {}, "1\n", "1 " + kLong40.substr(0, 36), false,
       "Trailing output:\n" + kLong40.substr(0, 30) + "...", 2, 2, 1, 2},
      {"trailing", {}, "1\n", "1\n2 3\n", false, "Trailing output:\n2", 2, 2, 2, 2},
      // Float mode.
      {"float_abs_in", {"float_absolute_tolerance", "0.01"}, "1.000\n", "1.009\n", true, "", -1, -1},
      {"float_abs_out", {"float_absolute_tolerance", "0.01"}, "1.000\n", "1.02\n", false,
       "Too large difference.\n Judge: 1.000\n User:  1.02\n Absolute error: 2.000000e-02 (abs tolerance "
       "1.000000e-02)\n Relative error: 2.000000e-02 (rel tolerance -1.000000e+00)",
       0, 0},
      {"float_rel_in", {"float_relative_tolerance", "1e-3"}, "1000\n", "1000.9\n", true, "", -1, -1},
      {"float_rel_out_judge_zero", {"float_relative_tolerance", "1e-3"}, "0\n", "0.0001\n", false,
       "Too large difference.\n Judge: 0\n User:  0.0001\n Absolute error: 1.000000e-04 (abs tolerance "
       "-1.000000e+00)\n Relative error: undefined, judge value is 0 (rel tolerance 1.000000e-03)",
       0, 0},
      {"float_tolerance_sets_relative", {"float_tolerance", "0.5"}, "100\n", "140\n", true, "", -1, -1},
      {"float_tolerance_sets_absolute", {"float_tolerance", "0.5"}, "0\n", "-0.4\n", true, "", -1, -1},
      {"float_hex_and_exponent", {"float_tolerance", "0"}, "8 1500\n", "0x1p3 1.5e3\n", true, "", -1, -1},
      {"float_glibc_bare_exponent", {"float_tolerance", "0"}, "1\n", "1e\n", true, "", -1, -1},
      {"float_expected", {"float_tolerance", "1e-6"}, "2.5\n", "2,5\n", false, "Expected float, got: 2,5", 0, 0},
      {"float_user_inf", {"float_tolerance", "1e-6"}, "2.5\n", "inf\n", false, "Expected float, got: inf", 0, 0},
      {"float_judge_nan_is_string", {"float_tolerance", "1"}, "nan\n", "NaN\n", true, "", -1, -1},
      {"float_judge_huge_is_string", {"float_tolerance", "1"}, "1e400\n", "1e401\n", false,
       "String tokens mismatch\nJudge: \"1e400\"\nUser: \"1e401\"", 0, 0},
      {"float_off_numbers_are_strings", {}, "1.0\n", "1\n", false,
       "String tokens mismatch\nJudge: \"1.0\"\nUser: \"1\"", 0, 0},
      {"float_negative_unsets", {"float_tolerance", "1", "float_tolerance", "-2"}, "1.0\n", "1.5\n", false,
       "String tokens mismatch\nJudge: \"1.0\"\nUser: \"1.5\"", 0, 0},
      {"float_last_wins", {"float_absolute_tolerance", "0", "float_absolute_tolerance", "1"}, "1\n", "1.5\n", true, "",
       -1, -1},
      // Whitespace byte for byte.
      {"space_equal", {"space_change_sensitive"}, "1 2\n", "1 2\n", true, "", -1, -1},
      {"space_missing_final_newline", {"space_change_sensitive"}, "1 2\n", "1 2", false,
       "Space change error: got -1 expected 10", 3, 3},
      {"space_tab_for_space", {"space_change_sensitive"}, "1 2\n", "1\t2\n", false,
       "Space change error: got 9 expected 32", 1, 1},
      {"space_cr", {"space_change_sensitive"}, "1\n2\n", "1\r\n2\n", false, "Space change error: got 13 expected 10",
       1, 1},
      {"space_extra_inside", {"space_change_sensitive"}, "1 2\n", "1  2\n", false,
       "Space change error: judge out of space, got 32 from user", 2, 2},
      {"space_extra_at_end", {"space_change_sensitive"}, "1\n", "1\n\n", false,
       "Space change error: judge out of space, got 10 from user", 2, 2, 2, 2},
      {"space_token_where_space", {"space_change_sensitive"}, "1 2\n", "12\n", false,
       "String tokens mismatch\nJudge: \"1\"\nUser: \"12\"", 0, 0},
  };
  return table;
}

class DefaultValidator : public testing::TestWithParam<Case> {};

// Runs once for each row: the flags are parsed as words, the two texts are judged, and then
// verdict, message and both offsets are compared. These last checks are EXPECTs, so one failing
// row reports each of them that differs.
TEST_P(DefaultValidator, Judges) {
  const Case& c = GetParam();
  ValidatorFlags f;
  std::string usage;
  // A fatal check: with flags that did not parse, the judgement below would be made under settings
  // the row did not ask for.
  ASSERT_TRUE(parse_validator_flags(c.flags, f, usage)) << usage;
  const Judgement j = default_validate(c.answer, c.output, f);
  EXPECT_EQ(j.accepted, c.accepted);
  const std::string want =
      c.accepted ? "" : "Wrong answer on line " + std::to_string(c.out_line) + " of output (corresponding to line " +
                            std::to_string(c.ans_line) + " in answer file)\n" + c.message + "\n";
  EXPECT_EQ(visible(j.message), visible(want));
  // The message names lines only, so the offsets need checks of their own.
  EXPECT_EQ(j.answer_byte, c.answer_byte);
  EXPECT_EQ(j.output_byte, c.output_byte);
}

// The row's name becomes the end of the test's name, as in Table/DefaultValidator.Judges/equal.
// GoogleTest wants such names unique and made of letters, digits and underscores, which a new row
// must keep to.
INSTANTIATE_TEST_SUITE_P(Table, DefaultValidator, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(DefaultValidatorFlags, RefusesUnknownWordsAndBadNumbers) {
  // Among these are an unknown word, a tolerance with no value after it, values that are no number
  // or have more after the number, and nan, which does parse as a float. The last list starts with
  // a good word, so one valid flag must not hide the fault that follows.
  const std::vector<std::vector<std::string>> bad = {
      {"case_insensitive"}, {"float_tolerance"}, {"float_tolerance", "x"}, {"float_absolute_tolerance", "1e-6x"},
      {"float_relative_tolerance", ""}, {"float_tolerance", "nan"}, {"case_sensitive", "float_tolerance"},
  };
  for (const auto& words : bad) {
    // Fresh for each list, so a usage text left by one round cannot satisfy the checks of the
    // next.
    ValidatorFlags f;
    std::string usage;
    EXPECT_FALSE(parse_validator_flags(words, f, usage)) << words.back();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the result is 0 or npos.
    EXPECT_EQ(usage.rfind("Usage: default_validator ", 0), 0u) << usage;
    EXPECT_EQ(usage.back(), '\n');
  }
}

TEST(DefaultValidatorFlags, ReadsEachWord) {
  ValidatorFlags f;
  std::string usage;
  // The words come in mixed order, and each tolerance takes the word right after it as its value.
  ASSERT_TRUE(parse_validator_flags({"space_change_sensitive", "float_relative_tolerance", "1e-4", "case_sensitive",
                                     "float_absolute_tolerance", "0.5"},
                                    f, usage));
  EXPECT_TRUE(f.case_sensitive);
  EXPECT_TRUE(f.space_change_sensitive);
  EXPECT_DOUBLE_EQ(f.float_abs, 0.5);
  EXPECT_DOUBLE_EQ(f.float_rel, 1e-4);
  // The flags still hold 0.5 and 1e-4 when this call starts. Both must end at -1, the value that
  // stands for no tolerance, and not at the -3 that was given.
  ASSERT_TRUE(parse_validator_flags({"float_tolerance", "-3"}, f, usage));
  EXPECT_EQ(f.float_abs, -1);
  EXPECT_EQ(f.float_rel, -1);
  // The two offsets as text, with one space between them and a newline at the end; a and b differ
  // at byte 0 of each file.
  EXPECT_EQ(kit::icpc::diff_position(default_validate("a\n", "b\n", f)), "0 0\n");
}

}  // namespace
