// kit results: a round's results rendered from its store, at any time, also while it runs.
#include <cstdio>
#include <string>
#include <vector>

#include "cmd/commands.h"
#include "cmd/options.h"
#include "judge/contest.h"
#include "record/appeal.h"
#include "store/store.h"

namespace {

const char* const results_help =
    "usage: kit results STORE [--json FILE] [--html FILE] [--csv FILE] [--title TEXT]\n"
    "                         [--contestants-file FILE]\n"
    "       kit results STORE --show CONTESTANT PROBLEM TEST\n"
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
    "  --title TEXT  the round's title on the page, in place of the one the round was given\n"
    "  --contestants-file FILE\n"
    "                the contestants' full names and schools, in place of those the round\n"
    "                was given (the form of kit contest --contestants-file)\n"
    "  --show CONTESTANT PROBLEM TEST\n"
    "                one run of the round, for an appeal: its verdict and why, the test's\n"
    "                input and reference answer and the program's output as numbered lines\n"
    "                (every byte outside printable ASCII as \\xHH, a CR as \\x0d), and the\n"
    "                line and column (from 1) where output and reference first differ.\n"
    "                The store keeps the first 64 KiB of each output, input and reference\n"
    "                answer, with its whole size and SHA-256\n"
    "  -h, --help    show this help\n"
    "\n"
    "Exit status: 0 when the results were rendered; 1 when the store cannot be read or a\n"
    "file cannot be written; 2 for bad use.\n";

// An empty path means that this output was not asked for. After read_options, show is either empty
// or holds exactly three words, which show_run indexes without a further test.
struct ResultsOptions {
  std::string store, json, html, csv, people_file;
  std::string title;
  bool title_given = false;
  std::vector<std::string> show;  // contestant, problem, test
};

// False means that the help was asked for and printed, so the caller ends with status 0. Bad use
// leaves through line.bad or usage_error instead, and the code behind those calls counts on their
// not returning.
bool read_options(int argc, char** argv, ResultsOptions& o) {
  for (kit::CommandLine line("results", argc, argv); line.next();) {
    const std::string& a = line.arg();
    const std::string& key = line.key();
    if (a == "-h" || a == "--help") {
      std::fputs(results_help, stdout);
      return false;
    }
    if (a == "--show") {
      // The inner line.next() moves the same cursor as the outer loop, so the three words are used
      // up here and never looked at as options or as the store. "--show ana agrum 3" leaves show =
      // {ana, agrum, 3}. When the command line ends early, fewer than three are pushed and the
      // size test below refuses them, as it refuses the six words of a second --show.
      for (int k = 0; k < 3; ++k)
        if (line.next()) o.show.push_back(line.arg());
      if (o.show.size() != 3) line.bad("--show takes a contestant, a problem and a test");
      continue;
    }
    // The named options have to come before the test for a leading dash, which would refuse them
    // as unknown. What is left without a dash is the store, and there can be only one.
    if (key == "--json") o.json = line.value();
    else if (key == "--html") o.html = line.value();
    else if (key == "--csv") o.csv = line.value();
    else if (key == "--title") o.title = kit::title_value(line), o.title_given = true;
    else if (key == "--contestants-file") o.people_file = line.value();
    else if (a.rfind("-", 0) == 0) line.bad("unknown option " + a);
    else if (!o.store.empty()) line.bad("one store at a time: " + o.store + " and " + a);
    else o.store = a;
  }
  if (o.store.empty()) kit::usage_error("results", "no store: give its file");
  return true;
}

// One line of the run: how it ended, its times and memory.
std::string run_line(const kit::TestRecord& t) {
  // Only the numbers go through the fixed buffer, and snprintf cuts at its size. The text of
  // t.ended, whose length is not bounded here, is joined as a string. A peak of 2560 KiB is shown
  // as 2.5 MiB.
  char buf[160];
  std::snprintf(buf, sizeof buf, " (CPU %.2f s, wall %.2f s, %.1f MiB)", t.cpu_s, t.wall_s,
                static_cast<double>(t.peak_kib) / 1024);
  return "run: " + kit::printable(t.ended) + buf + "\n";
}

// The heading of a kept file and its numbered lines. A negative size marks a file the store does
// not have; it is tested first, so the conversion to size_t below never sees a negative number.
std::string file_head(const char* what, const kit::store::TestFile& f) {
  if (f.size < 0) return std::string("== ") + what + ": not in the store (sha256 " + f.sha256 + ")\n";
  // The size is that of the whole file, while head may be just its beginning. With a size of 70000
  // and a head of 65536 bytes the flag is false, which tells numbered_lines that the text was cut.
  return std::string("== ") + what + " " + kit::printable(f.name) + " (" + std::to_string(f.size) + " bytes, sha256 " +
         f.sha256 + ")\n" + kit::numbered_lines(f.head, static_cast<std::size_t>(f.size) == f.head.size());
}

// One run for an appeal, to standard output; 1 when the store has no such run.
int show_run(kit::store::Store& db, const ResultsOptions& o) {
  const std::string& t = o.show[2];
  // The length is tested first, so an empty word, "12" and "-1" are all refused before a digit is
  // taken. That leaves t[0] - '0' in the range 0 to 9 for find_run.
  if (t.size() != 1 || t[0] < '0' || t[0] > '9') kit::usage_error("results", "a test is a number from 0 to 9: " + t);
  kit::store::Run r;
  kit::store::TestFile input, answer;
  std::string error;
  if (!db.find_run(o.show[0], o.show[1], t[0] - '0', r, input, answer, error)) {
    std::fprintf(stderr, "kit results: %s\n", kit::printable(error).c_str());
    return 1;
  }
  // The names and the reason go through printable or shown_name before they reach the terminal.
  // The report is gathered in one string and written at the end.
  std::string out = "== " + kit::shown_name(o.show[0]) + " " + kit::printable(o.show[1]) + " test " + t + ": " +
                    kit::verdict_word(r.record.verdict) + ", " + std::to_string(r.record.points) + " points\n";
  out += run_line(r.record);
  if (!r.record.why.empty()) out += "why: " + kit::printable(r.record.why) + "\n";
  out += file_head("input", input) + file_head("reference", answer);
  // Compared as signed numbers, so that a size of -1, for no output, cannot equal the length of an
  // empty string.
  const bool whole = r.output_size == static_cast<long long>(r.output.size());
  // No output and an empty output are different cases: a size of 0 goes to the other branch and is
  // still compared with the reference answer.
  if (r.output_size < 0) {
    out += "== output: none was taken\n";
  } else {
    out += "== output (" + std::to_string(r.output_size) + " bytes, sha256 " + r.output_sha256 + ")\n" +
           kit::numbered_lines(r.output, whole);
    // For a missing answer the negative size turns into a huge unsigned number, so this is false,
    // and the choice below does not call first_difference at all. Otherwise that function is told
    // whether both texts are complete; one cut text is enough to make the flag false.
    const bool answer_whole = static_cast<std::size_t>(answer.size) == answer.head.size();
    out += "== first difference\n" + (answer.size < 0 ? std::string("the reference answer is not in the store")
                                                     : kit::first_difference(answer.head, r.output, whole && answer_whole)) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The text may sit in the stream's buffer until now, so a full disk or a closed pipe can first
  // show in the flush.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// Options are read first, then the store is opened and loaded into r. From there either one run is
// shown, or the scoreboard is printed and the files asked for are written from the same r.
int results_command(int argc, char** argv) {
  ResultsOptions o;
  if (!read_options(argc, argv, o)) return 0;
  kit::store::Store db;
  kit::Results r;
  std::string error;
  // The store is loaded only if it could be opened, and whichever step fails leaves its reason in
  // error.
  if (!db.open(o.store, false, error) || !db.load(r, nullptr, error)) {
    std::fprintf(stderr, "kit results: cannot read the store %s: %s\n", o.store.c_str(), error.c_str());
    return 1;
  }
  // Showing one run is a command of its own: it returns before the title, the contestants' file
  // and the output files are looked at.
  if (!o.show.empty()) return show_run(db, o);
  // The title and the people replace what was loaded, so this has to happen before write_results.
  // A flag, not an empty title, tells whether one was given.
  if (o.title_given) r.title = o.title;
  // The round's contestants, those not graded yet among them.
  if (!o.people_file.empty()) r.people = kit::people_of_file("results", o.people_file, db.contestants());
  int expected = 0;
  // One call gives both figures: the number graded is returned and the number expected is put into
  // the variable passed.
  const int done = db.finished(&expected);
  std::string board = kit::scoreboard_text(r);
  std::fwrite(board.data(), 1, board.size(), stdout);
  std::printf("%d of %d contestants' problems graded\n", done, expected);
  // The scoreboard is printed before the files are written, so it has been sent to standard output
  // even when a file fails. Files not asked for are passed as empty names.
  int status = kit::write_results("results", r, o.json, o.html, o.csv) ? 0 : 1;
  // The flush alone is not enough: a write that failed earlier leaves the stream's error flag set,
  // though the last flush may succeed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = 1;
  return status;
}
