// kit results: a round's results rendered from its store, at any time, also while it runs.
#include <cstdio>
#include <string>

#include "cmd/commands.h"
#include "cmd/options.h"
#include "judge/contest.h"
#include "store/store.h"

namespace {

const char* const results_help =
    "usage: kit results STORE [--json FILE] [--html FILE] [--csv FILE]\n"
    "\n"
    "Renders the results that kit contest or kit grade kept in the store STORE (an SQLite\n"
    "database; see their --store), at any time: while a round runs, the contestants'\n"
    "problems graded so far, and the contestants of whom nothing is graded yet left out.\n"
    "Prints the scoreboard and how many of the round's contestants' problems are graded.\n"
    "The JSON and the page are those the round itself writes.\n"
    "\n"
    "Options:\n"
    "  --json FILE   write every result, per contestant, problem and test, to FILE\n"
    "  --html FILE   write the same results as one page that stands alone to FILE\n"
    "  --csv FILE    write them as CSV to FILE (comma-separated, CR LF line ends, a field\n"
    "                quoted when it holds a comma, a quote or a line end): two tables, an\n"
    "                empty line between them, each with its header line:\n"
    "                  rank,contestant,PROBLEM...,total   (the scoreboard; a problem not yet\n"
    "                                                     graded is empty)\n"
    "                  contestant,problem,test,verdict,points,status,exit_code,signal,cpu_s,\n"
    "                  wall_s,peak_kib,why                (one row for each test run)\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 when the results were rendered; 1 when the store cannot be read or a\n"
    "file cannot be written; 2 for bad use.\n";

struct ResultsOptions {
  std::string store, json, html, csv;
};

bool read_options(int argc, char** argv, ResultsOptions& o) {
  for (kit::CommandLine line("results", argc, argv); line.next();) {
    const std::string& a = line.arg();
    const std::string& key = line.key();
    if (a == "-h" || a == "--help") {
      std::fputs(results_help, stdout);
      return false;
    }
    if (key == "--json") o.json = line.value();
    else if (key == "--html") o.html = line.value();
    else if (key == "--csv") o.csv = line.value();
    else if (a.rfind("-", 0) == 0) line.bad("unknown option " + a);
    else if (!o.store.empty()) line.bad("one store at a time: " + o.store + " and " + a);
    else o.store = a;
  }
  if (o.store.empty()) kit::usage_error("results", "no store: give its file");
  return true;
}

}  // namespace

int results_command(int argc, char** argv) {
  ResultsOptions o;
  if (!read_options(argc, argv, o)) return 0;
  kit::store::Store db;
  kit::Results r;
  std::string error;
  if (!db.open(o.store, false, error) || !db.load(r, nullptr, error)) {
    std::fprintf(stderr, "kit results: cannot read the store %s: %s\n", o.store.c_str(), error.c_str());
    return 1;
  }
  int expected = 0;
  const int done = db.finished(&expected);
  std::string board = kit::scoreboard_text(r);
  std::fwrite(board.data(), 1, board.size(), stdout);
  std::printf("%d of %d contestants' problems graded\n", done, expected);
  int status = kit::write_results("results", r, o.json, o.html, o.csv) ? 0 : 1;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
  return status;
}
