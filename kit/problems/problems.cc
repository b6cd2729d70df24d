#include "problems/problems.h"

#include <algorithm>

#include "compare.h"
#include "problems/families.h"

namespace kit::problems {

namespace {

const char* const prodpow_statement = R"(\problemname{Product power}

You are given an exponent $m$ and $n$ integers. Decide whether their product is a perfect
$m$-th power, the $m$-th power of an integer, and if it is, give the prime factorisation of
its $m$-th root.

\section*{Input}

The integers $m$ and $n$, then $n$ integers, separated by blanks and line breaks in any
layout. A number is written in decimal, in octal after a leading \texttt{0} (\texttt{010} is
8), or in hexadecimal after \texttt{0x} (\texttt{0x1f} is 31). Every number lies between
$-32768$ and $32767$, and $m \ge 1$. Every prime factor of every value is below $30000$, and
the exponent of each prime in the product is below $65536$. A value of 1 or less adds nothing
to the product.

\section*{Output}

If the product is a perfect $m$-th power, the line \texttt{1}, then one line for each prime
$p$ of the $m$-th root, in increasing order: $p$ and its exponent in the root, separated by a
blank. Otherwise the single line \texttt{0}.
)";

const char* const meetgrid_statement = R"(\problemname{Meeting point}

Two walkers, R and J, stand on a grid of free and blocked cells. A step takes a walker to one
of the eight cells around it (across a side or a corner), never into a blocked cell and never
off the grid. Find the cell that both walkers reach in the same least number of steps, that
number being as small as possible; of several such cells, the first in row order (the
smallest row, then the smallest column).

\section*{Input}

A line with the number of rows $N$ and of columns $M$ ($1 \le N, M \le 101$), then the $N$
lines of the grid, $M$ characters each: \texttt{X} is a blocked cell, any other character (a
blank too) a free one; \texttt{R} and \texttt{J} mark the two starts. No walker needs more
than 254 steps to reach a cell.

\section*{Output}

One line with three numbers: the common number of steps plus one, then the row and the
column of the cell, both counted from 1. When no cell is reached in the same number of steps
by both walkers, the line \texttt{256 0 0}.
)";

const char* const agrum_statement = R"(\problemname{Stakes}

A convex plot of land is marked by stakes on its boundary, each at a point $(x, y)$ and with
a shift $d$. Taken counter-clockwise along the boundary, every stake has two neighbours; the
first and the last are neighbours too. The gain of a stake is the distance between its two
neighbours times its shift, halved. Choose stakes, no two of them neighbours, with the
largest total gain.

\section*{Input}

The number of stakes, then for each stake its $x$, $y$ and $d$: integers between $-32768$
and $32767$.

\section*{Output}

The largest total gain, with three decimals; \texttt{0.000} when there are fewer than three
stakes. An answer within $0.001$ of it is accepted.
)";

const Package prodpow_package{"Product power",
                              {"prodpow/prodpow.h", "prodpow/prodpow.cc",
                                             "kit/problems/prodpow_main.cc"},
                              "",
                              "examples/contest/contestants/bob/prodpow.cc",
                              prodpow_statement,
                              "grader::compare_prodpow",
                              "prep::validate_prodpow"};

const Package meetgrid_package{"Meeting point",
                               {"meetgrid/meetgrid.h", "meetgrid/meetgrid.cc",
                                              "kit/problems/meetgrid_main.cc"},
                               "",
                               "examples/contest/contestants/bob/meetgrid.pas",
                               meetgrid_statement,
                               "grader::compare_meetgrid",
                               "prep::validate_meetgrid"};

// The gains must be the same IEEE doubles as agrum's: no fused multiply-add, whatever options
// the judge host compiles with.
const Package agrum_package{"Stakes",
                            {"agrum/agrum.h", "agrum/agrum.cc", "kit/problems/agrum_main.cc"},
                            "#pragma GCC optimize(\"-ffp-contract=off\")\n",
                            "examples/contest/contestants/cid/agrum.cpp",
                            agrum_statement,
                            "grader::compare_agrum",
                            "prep::validate_agrum"};

}  // namespace

const char* const report_file = "meet.pct";

const std::vector<Problem>& all() {
  using grader::agrum_grader;
  using grader::meetgrid_grader;
  using grader::prodpow_grader;
  using grader::titra_grader;
  static const std::vector<Problem> problems = {
      {"prodpow", "prodpow.in", prodpow_grader.output, prodpow_grader.reference,
       &prodpow_grader, "prodpow-grader", 0,
       "prodpow", "prodpow.out", prep::validate_prodpow, &prep::prodpow_families,
       "example:case=0,example:case=2,power:m=3:bases=4:max=50,power:m=2:bases=6:max=1000:spoil=1,"
       "random:m=1:count=20:max=30000,signs:m=2:bases=5:max=100,bigprimes:m=2:count=8,"
       "power:m=4:bases=10:max=200,maxexp:m=3,heavy:m=1:count=32767",
       &prodpow_package, nullptr},
      {"meetgrid", "meet.in", meetgrid_grader.output, meetgrid_grader.reference,
       &meetgrid_grader, "meetgrid-grader", 2,
       "meetgrid", "meet.out", prep::validate_meetgrid, &prep::meetgrid_families,
       "example:case=0,example:case=3,example:case=5,random:n=10:m=10:blocked=20,random:n=50:m=80:blocked=35,"
       "open:n=99:m=101,checker:n=31:m=41,diagonal:n=51,random:n=101:m=101:blocked=40,winding",
       &meetgrid_package, nullptr},
      {"agrum", "AGRUM.IN", agrum_grader.output, agrum_grader.reference,
       &agrum_grader, "agrum-grader", 3,
       "agrum", "AGRUM.OUT", prep::validate_agrum, &prep::agrum_families,
       "example:case=0,example:case=1,example:case=3,example:case=4,circle:n=12:r=50,"
       "circle:n=60:r=3000:sides=20:shift_min=-50:shift_max=100,rectangle:w=20:h=10,cycle:n=31:r=500,"
       "circle:n=200:r=16000:scale=1:shift_min=-1000:shift_max=1000,circle:n=308:r=4000:sides=100",
       &agrum_package, nullptr, true, true},
      {"titra", nullptr, titra_grader.output, titra_grader.reference,
       &titra_grader, "titra-grader", 1,
       nullptr, nullptr, nullptr, nullptr, nullptr,
       nullptr, "titra has no solver in the kit, so no accepted submission", false},
  };
  return problems;
}

const Problem* find(const std::string& name) {
  for (const Problem& p : all())
    if (name == p.name) return &p;
  return nullptr;
}

std::string names(bool (*has)(const Problem&), const char* last, Order order) {
  std::vector<const Problem*> chosen;
  for (const Problem& p : all())
    if (has(p)) chosen.push_back(&p);
  if (order == Order::graders)
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Problem* a, const Problem* b) { return a->grader_rank < b->grader_rank; });
  std::string text;
  for (std::size_t i = 0; i < chosen.size(); ++i)
    text += (i == 0 ? "" : i + 1 == chosen.size() ? last : ", ") + std::string(chosen[i]->name);
  return text;
}

bool any(const Problem&) { return true; }
bool has_validator(const Problem& p) { return p.validate != nullptr; }
bool has_generator(const Problem& p) { return p.families != nullptr; }
bool has_package(const Problem& p) { return p.package != nullptr; }

}  // namespace kit::problems
