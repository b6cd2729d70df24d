// kit similar DIR: the similar-source check of kit contest over a folder of contestants'
// sources, without grading anything.
#include <cstdio>
#include <string>
#include <vector>

#include "cmd/commands.h"
#include "cmd/options.h"
#include "judge/languages.h"
#include "judge/similar_round.h"

namespace {

const char* const similar_help =
    "usage: kit similar DIR [--similar PERCENT] [--languages FILE]\n"
    "\n"
    "Compares, for each problem, every two contestants' sources in DIR, as kit contest does\n"
    "after a round: each sub-folder of DIR is a contestant, and each of its files in a\n"
    "language of kit contest a source for the problem its name says (PROBLEM.cpp, ...). Each\n"
    "source is reduced to its tokens, without comments and blanks and with every name made\n"
    "one, and the winnowed hashes of its runs of tokens are its fingerprint; two sources are\n"
    "as alike as the share of their fingerprints' hashes that both have. Prints a line for\n"
    "each pair at least PERCENT alike: a hint for the jury, never a verdict.\n"
    "\n"
    "Options:\n"
    "  --similar PERCENT   the least figure of a pair shown (1 to 100, default 70)\n"
    "  --languages FILE    the languages of kit contest --languages FILE, beside the kit's own\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: 0 when the sources were compared (whether or not a pair was found); 2 for bad\n"
    "use.\n";

}  // namespace

// The whole command line is read before the folder is, so options may stand before or after DIR.
// The sources found are then compared in one call, and the pairs that reach the least figure
// become the text.
int similar_command(int argc, char** argv) {
  // The list starts with the kit's own languages and is handed to read_languages to be extended.
  // It must be complete before folder_sources, which uses it to tell which files are sources.
  std::vector<kit::Language> langs = kit::default_languages();
  std::string dir, error;
  int least = 70;
  for (kit::CommandLine line("similar", argc, argv); line.next();) {
    const std::string& a = line.arg();
    // The comma operator prints the help and then gives 0 as the value returned.
    if (a == "-h" || a == "--help") return std::fputs(similar_help, stdout), 0;
    if (line.key() == "--languages") {
      if (!kit::read_languages(line.value(), langs, error)) line.bad(error);
    } else if (line.key() == "--similar") {
      // Without this option least stays at 70. The same number goes to similar_pairs and into the
      // message for an empty result.
      least = kit::similar_percent(line);
    } else if (a.rfind("-", 0) == 0 || !dir.empty()) {
      line.bad("unknown option " + a);
    } else {
      dir = a;
    }
  }
  if (dir.empty()) kit::usage_error("similar", "DIR is missing");
  std::vector<kit::SourceText> sources;
  if (!kit::folder_sources(dir, langs, sources, error)) kit::usage_error("similar", error);
  const std::vector<kit::SimilarPair> pairs = kit::similar_pairs(sources, least);
  // An empty result still prints a line, such as "no two sources are 70% alike or more", so that
  // silence is not mistaken for a check that did not run.
  const std::string text = pairs.empty() ? "no two sources are " + std::to_string(least) + "% alike or more\n"
                                         : kit::similar_text(pairs);
  std::fputs(text.c_str(), stdout);
  // Pairs found do not change the status; at this point only a failure to write the text gives 1.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
