/*
 * Builds the statements of prodpow, meetgrid and agrum as marked text, for the functions of
 * statement.h to render. The caller's Files supplies the words for where input and output are, and
 * prep::bounds the limits that the checks in validate.cc apply. Each function returns a new
 * Statement with an opening section, Input and Output. The numbers follow the bounds by
 * themselves, but the rules around them are prose: a change to a check needs its sentence here
 * changed by hand.
 */
#include "problems/statements.h"

#include "problems/validate.h"

namespace kit::problems {

namespace {

namespace bounds = prep::bounds;

// Most calls stand between dollar signs, so that a negative bound such as -5 gets a true minus
// sign in HTML instead of a hyphen.
std::string n(long v) { return std::to_string(v); }

// The layout the validators require of a line of numbers, and of the file's line ends.
const char* const number_layout =
    "Numbers are written in decimal, without a plus sign or leading zeros, separated by one "
    "blank, with no blank at the start or the end of a line. Every line, the last too, ends with "
    "a line end, LF or CR LF, the same on every line.";

// f.input is put into the marked text as it is, so it may bring its own backquotes: "the file
// `task.in`" gives "The input comes from the file `task.in`." It has to read well after "from".
// The text added after this sentence begins with a blank, since none is written here.
std::string reads(const Files& f) { return "The input comes from " + f.input + "."; }
std::string writes(const Files& f) { return "The answer goes to " + f.output + "."; }

}  // namespace

// "Below" is meant strictly: check_prodpow refuses a prime or an exponent equal to its bound. As
// an example of the output, m = 2 with the values 12 and 3 has the product 36 and the root 6, so
// the answer is the lines "1", "2 1" and "3 1".
Statement prodpow_statement(const Files& f) {
  // The braces nest as title, sections, then heading and paragraphs; the empty first heading
  // prints none. Only a comma starts a new paragraph, as the one after number_layout does: string
  // literals with nothing between them join into one.
  return {"Product power",
          {{"",
            {"You are given an exponent $m$ and $n$ integers. Decide whether their product is a perfect "
             "$m$-th power, the $m$-th power of an integer, and if it is, give the prime factorisation "
             "of its $m$-th root."}},
           {"Input",
            {reads(f) + " The first line holds $m$ and $n$ ($1 \\le m \\le " + n(bounds::prodpow_m_max) +
                 "$, $0 \\le n \\le " + n(bounds::prodpow_n_max) +
                 "$). The $n$ integers follow on the lines after it, any number of them on a line, but "
                 "at least one: no line is empty. " +
                 number_layout,
             "Every value lies between $" + n(bounds::prodpow_value_min) + "$ and $" + n(bounds::prodpow_value_max) +
                 "$. Every prime factor of every value is below $" + n(bounds::prodpow_prime_below) +
                 "$, and the exponent of each prime in the product is below $" + n(bounds::prodpow_exponent_below) +
                 "$. A value of 1 or less adds nothing to the product."}},
           {"Output",
            {writes(f) + " If the product is a perfect $m$-th power, the line `1`, then one line for each "
                         "prime $p$ of the $m$-th root, in increasing order: $p$ and its exponent in the root, "
                         "separated by a blank. Otherwise the single line `0`."}}}};
}

// The line-end rule is written out here because number_layout does not fit a grid, where a blank
// is a free cell and may end a line. The last mark counts as the start because check_meetgrid
// overwrites the earlier ones, and its count of reachable cells includes the start itself. For the
// single row "R.J" both walkers reach column 2 in one step, so the answer is "2 1 2".
Statement meetgrid_statement(const Files& f) {
  return {"Meeting point",
          {{"",
            {"Two walkers, R and J, stand on a grid of free and blocked cells. A step takes a walker to "
             "one of the eight cells around it (across a side or a corner), never into a blocked cell "
             "and never off the grid. Find the cell that both walkers reach in the same least number of "
             "steps, that number being as small as possible; of several such cells, the first in row "
             "order (the smallest row, then the smallest column)."}},
           {"Input",
            {reads(f) + " A line with the number of rows $N$ and of columns $M$ ($1 \\le N, M \\le " +
                 n(bounds::meetgrid_size_max) + "$), separated by one blank, then the $N$ lines of the grid, $M$ "
                 "characters each and nothing after them: `X` is a blocked cell, `.` or a blank a free one, "
                 "`R` and `J` the starts of the two walkers, each at least once (where a mark stands more "
                 "than once, its last place in row order is the start). Every line ends with a line end, LF "
                 "or CR LF, the same on every line.",
             "From each start at most " + n(bounds::meetgrid_reach_max) + " cells can be reached, none of them in "
                 "more than " + n(bounds::meetgrid_steps_max) + " steps, and at least one cell is reached by both "
                 "walkers in the same number of steps."}},
           {"Output",
            {writes(f) + " One line with three numbers separated by blanks: the common number of steps "
                         "plus one, then the row and the column of the cell, both counted from 1."}}}};
}

// check_agrum asks for no order among the stake lines, and the text promises none. It also accepts
// stakes that all lie on one line. For stakes at (0, 0), (4, 0) and (0, 3), the first has
// neighbours 5 apart, so with a shift of 2 its gain is 5 * 2 / 2 = 5. The tolerance 0.001 and the
// three decimals are typed into the text, unlike the limits, and follow no constant.
Statement agrum_statement(const Files& f) {
  return {"Stakes",
          {{"",
            {"A convex plot of land is marked by stakes on its boundary, each at a point $(x, y)$ and "
             "with a shift $d$. Taken counter-clockwise along the boundary, every stake has two "
             "neighbours; the first and the last are neighbours too. The gain of a stake is the "
             "distance between its two neighbours times its shift, halved. Choose stakes, no two of "
             "them neighbours, with the largest total gain."}},
           {"Input",
            {reads(f) + " The first line holds the number of stakes $N$ ($0 \\le N \\le " +
                 n(bounds::agrum_stakes_max) + "$), then each of the next $N$ lines one stake: its $x$, $y$ and $d$. " +
                 number_layout,
             "The coordinates lie between $" + n(bounds::agrum_coordinate_min) + "$ and $" + n(bounds::agrum_coordinate_max) +
                 "$, the shifts between $" + n(bounds::agrum_shift_min) + "$ and $" + n(bounds::agrum_shift_max) +
                 "$. No two stakes stand at the same point, and every stake lies on the boundary of the "
                 "convex hull of all of them, none strictly inside it."}},
           {"Output",
            {writes(f) + " The largest total gain, with three decimals; `0.000` when there are fewer than "
                         "three stakes. An answer within $0.001$ of it is accepted."}}}};
}

}  // namespace kit::problems
