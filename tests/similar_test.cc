// The similar-source check: copies that differ in comments, blanks and names are found, each
// pair with its figure, and sources written apart are not; then the same over a whole round
// of kit contest, on standard error and in the JSON record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blackbox.h"
#include "judge/similar.h"
#include "kit_fixture.h"

namespace {

using blackbox::Ran;
using fixture::json;

// Exercises the comparison at three levels: direct library calls, a whole contest round, and the
// folder command. A source goes through normalised_tokens, its tokens through fingerprint, and two
// fingerprints through similarity, which gives a percentage; similar_pairs takes a list of sources
// with a threshold, and similar_text lays out the pairs it returns. The sample programs are shared
// by the tests, so editing one can shift exact figures expected much further down. In a comment
// list, a lone mark runs to the end of its line, while an entry with a space gives an opening and
// a closing mark; "#" in this C list therefore drops the #include lines too.
const std::vector<std::string> c_comments = {"//", "/* */", "#"};

// One solution and two copies of it: names changed, comments changed or gone, the layout
// another; the second also moves a function.
const char* const original = R"(#include <stdio.h>
// Reads the numbers and adds up their prime factors.
static int count[100001];

int smallest_factor(int x) {
  for (int d = 2; d * d <= x; ++d)
    if (x % d == 0) return d;
  return x;
}

int main(void) {
  FILE* in = fopen("prodpow.in", "r");
  int m, n;
  if (fscanf(in, "%d %d", &m, &n) != 2) return 1;
  for (int i = 0; i < n; ++i) {
    int x;
    if (fscanf(in, "%d", &x) != 1) break;
    while (x > 1) {
      int d = smallest_factor(x);
      count[d]++;
      x /= d;
    }
  }
  FILE* out = fopen("prodpow.out", "w");
  int ok = 1;
  for (int p = 2; p <= 100000; ++p)
    if (count[p] % m != 0) ok = 0;
  fprintf(out, "%d\n", ok);
  return fclose(out) != 0;
}
)";

// Must stay token for token equal to the original once names are reduced: the same statements,
// braces, operators and numbers in the same order. The tests expect exactly 100 for this pair, so
// even one added pair of braces could break them.
const char* const renamed = R"(#include <stdio.h>
/* my own solution, written in the contest */
static int freq[100001];
int lowest(int value) { for (int k = 2; k * k <= value; ++k) if (value % k == 0) return k; return value; }
int main(void) {
  FILE* f = fopen("prodpow.in", "r");   // the input
  int power, total;
  if (fscanf(f, "%d %d", &power, &total) != 2) return 1;
  for (int j = 0; j < total; ++j) { int v; if (fscanf(f, "%d", &v) != 1) break;
    while (v > 1) { int q = lowest(v); freq[q]++; v /= q; } }
  FILE* g = fopen("prodpow.out", "w");
  int good = 1;
  for (int t = 2; t <= 100000; ++t) if (freq[t] % power != 0) good = 0;
  fprintf(g, "%d\n", good);
  return fclose(g) != 0;
}
)";

// Main now comes first, so the function it calls needs the prototype `int f(int);`, six tokens the
// original lacks. That and the changed order are the only differences left after normalising,
// which is why this copy scores high but below 100.
const char* const moved = R"(#include <stdio.h>

static int c[100001];

int f(int);

int main(void)
{
    FILE *a = fopen("prodpow.in", "r");
    int b, e;
    if (fscanf(a, "%d %d", &b, &e) != 2) return 1;
    for (int i = 0; i < e; ++i)
    {
        int x;
        if (fscanf(a, "%d", &x) != 1) break;
        while (x > 1)
        {
            int d = f(x);
            c[d]++;
            x /= d;
        }
    }
    FILE *o = fopen("prodpow.out", "w");
    int r = 1;
    for (int p = 2; p <= 100000; ++p)
        if (c[p] % b != 0) r = 0;
    fprintf(o, "%d\n", r);
    return fclose(o) != 0;
}

/* the least divisor */
int f(int y)
{
    for (int z = 2; z * z <= y; ++z)
        if (y % z == 0) return z;
    return y;
}
)";

// The same task solved another way, and a program of another task.
const char* const apart = R"(#include <stdio.h>
#include <stdlib.h>
int main(void) {
  FILE* in = fopen("prodpow.in", "r");
  long long m = 0, n = 0;
  if (fscanf(in, "%lld %lld", &m, &n) != 2) return 1;
  long long* values = malloc(sizeof *values * (size_t)n);
  long long k = 0;
  while (k < n && fscanf(in, "%lld", &values[k]) == 1) k++;
  int answer = 1;
  for (long long prime = 2; prime <= 100000; prime++) {
    long long exponent = 0;
    for (long long i = 0; i < k; i++)
      while (values[i] % prime == 0) { values[i] /= prime; exponent++; }
    if (exponent % m) answer = 0;
  }
  for (long long i = 0; i < k; i++)
    if (values[i] != 1) answer = 0;
  FILE* out = fopen("prodpow.out", "w");
  fputs(answer ? "1\n" : "0\n", out);
  free(values);
  return fclose(out) != 0;
}
)";

// Has no main because it is only ever tokenised here, never compiled; the tests that start a round
// or write files do not use it.
const char* const other_task = R"(#include <stdio.h>
#include <string.h>
char grid[102][102];
int dist[2][102][102];
int queue_r[10404], queue_c[10404];
void wave(int n, int m, int who, char mark) {
  memset(dist[who], -1, sizeof dist[who]);
  int head = 0, tail = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++)
      if (grid[i][j] == mark) { dist[who][i][j] = 0; queue_r[tail] = i; queue_c[tail++] = j; }
  while (head < tail) {
    int r = queue_r[head], c = queue_c[head++];
    for (int dr = -1; dr <= 1; dr++)
      for (int dc = -1; dc <= 1; dc++) {
        int i = r + dr, j = c + dc;
        if (i < 0 || j < 0 || i >= n || j >= m || grid[i][j] == 'X' || dist[who][i][j] >= 0) continue;
        dist[who][i][j] = dist[who][r][c] + 1;
        queue_r[tail] = i; queue_c[tail++] = j;
      }
  }
}
)";

// Compares whole token lists, so a lost, added or reordered token fails as surely as a wrong one.
TEST(Similar, CommentsBlanksAndNamesCountForNothing) {
  const std::vector<std::string> a = kit::normalised_tokens("int sum = 0; // the total\nsum += a[1];\n", c_comments);
  const std::vector<std::string> b =
      kit::normalised_tokens("int  s=0;/* none */\n\n  s += values [1];", c_comments);
  EXPECT_EQ(a, b);
  // Names become "I" while the keyword `int` and the numbers stay themselves, so a changed
  // constant still counts as a difference. Operators are cut into single characters: `+=` gives
  // "+" and "=", which makes 13 tokens in all.
  EXPECT_EQ(a, (std::vector<std::string>{"int", "I", "=", "0", ";", "I", "+", "=", "I", "[", "1", "]", ";"}));
  // Strings are one token whatever they hold, a comment mark inside one included.
  EXPECT_EQ(kit::normalised_tokens("puts(\"// \\\" x\"); c = '\\'';", c_comments),
            (std::vector<std::string>{"I", "(", "S", ")", ";", "I", "=", "S", ";"}));
  // Each language's own comments: Python's "#", Pascal's braces and (* *), in any case.
  EXPECT_EQ(kit::normalised_tokens("x = 1  # one\ny = '''doc\n#'''\n", {"#"}),
            (std::vector<std::string>{"I", "=", "1", "I", "=", "S"}));
  // Keywords are matched in any case and come out in lower case, so `IF` and `Else` give "if" and
  // "else". Both bracketed comment forms vanish without joining the words around them.
  EXPECT_EQ(kit::normalised_tokens("IF { a } x := 2 (* b *) Else y", {"//", "{ }", "(* *)"}),
            (std::vector<std::string>{"if", "I", ":", "=", "2", "else", "I"}));
  // A comment that never ends takes the rest of the source.
  EXPECT_EQ(kit::normalised_tokens("x; /* to the end", c_comments), (std::vector<std::string>{"I", ";"}));
}

TEST(Similar, ThreeCopiesAreFoundInEveryPairAndSourcesWrittenApartAreNot) {
  // fay's source is the very text of ana's but is entered for meetgrid, so it must pair with
  // nobody: only sources for the same problem are compared. dan gives fay a neighbour on that
  // problem with unrelated code.
  const std::vector<kit::SourceText> sources = {
      {"ana", "prodpow", original, c_comments}, {"bob", "prodpow", apart, c_comments},
      {"cid", "prodpow", renamed, c_comments},  {"dan", "meetgrid", other_task, c_comments},
      {"eve", "prodpow", moved, c_comments},    {"fay", "meetgrid", original, c_comments},
  };
  const std::vector<kit::SimilarPair> pairs = kit::similar_pairs(sources, 70);
  // The exact count does half the work: with three distinct pairs looked for below, a size of 3
  // leaves no room for one naming bob, dan or fay. It is an ASSERT, so a wrong count ends the test
  // here and prints the pairs.
  ASSERT_EQ(pairs.size(), 3u) << kit::similar_text(pairs);
  const std::pair<const char*, const char*> expected[] = {{"ana", "cid"}, {"ana", "eve"}, {"cid", "eve"}};
  for (const auto& [first, second] : expected) {
    // The checks on the problem and the figure run only when a pair matches, so without this flag
    // a missing pair would pass unnoticed.
    bool found = false;
    for (const kit::SimilarPair& p : pairs)
      if (p.first == first && p.second == second) {
        found = true;
        EXPECT_EQ(p.problem, "prodpow");
        EXPECT_GE(p.percent, 80) << first << " " << second;
      }
    EXPECT_TRUE(found) << first << " " << second << "\n" << kit::similar_text(pairs);
  }
  // Nothing written apart comes near: the figures show how far.
  for (const char* text : {apart, other_task}) {
    // similar_pairs leaves out what falls under its threshold, so the fingerprints are compared
    // directly here. Two texts against three copies make six comparisons, each required to be
    // below 30, well clear of the 70 used above.
    const kit::Fingerprint f = kit::fingerprint(kit::normalised_tokens(text, c_comments));
    for (const char* copy : {original, renamed, moved})
      EXPECT_LT(kit::similarity(f, kit::fingerprint(kit::normalised_tokens(copy, c_comments))), 30);
  }
  // Names alone changed: the same fingerprint.
  EXPECT_EQ(kit::similarity(kit::fingerprint(kit::normalised_tokens(original, c_comments)),
                            kit::fingerprint(kit::normalised_tokens(renamed, c_comments))),
            100);
}

TEST(Similar, ShortSourcesAndTheConsoleLines) {
  const kit::Fingerprint one = kit::fingerprint(kit::normalised_tokens("x;", c_comments));
  EXPECT_EQ(one.hashes.size(), 1u);
  EXPECT_EQ(kit::similarity(one, kit::fingerprint(kit::normalised_tokens("y ;", c_comments))), 100);
  EXPECT_EQ(kit::similarity(one, kit::fingerprint(kit::normalised_tokens("y +", c_comments))), 0);
  EXPECT_EQ(kit::similarity(one, kit::fingerprint({})), 0);
  EXPECT_EQ(kit::similar_text({}), "");
  // Each column is as wide as its longest entry plus two spaces, so "cristina" sets the place of
  // the third column for the other rows. The percentage is right-aligned to three digits, which
  // puts 100, 71 and 7 in line.
  EXPECT_EQ(kit::similar_text({{"prodpow", "ana", "bob", 100}, {"prodpow", "cristina", "dan", 71}, {"agrum", "e", "f", 7}}),
            "== similar sources: a hint for the jury, never a verdict\n"
            "prodpow  ana       bob  100%\n"
            "prodpow  cristina  dan   71%\n"
            "agrum    e         f      7%\n");
}

// Runs the real command on four prodpow sources, three of them copies, then repeats it on the same
// round with other options.
TEST(Similar, ARoundNamesItsCopiesOnStandardErrorAndInTheRecord) {
  fixture::Round round;
  round.source("ana", "prodpow.c", original);
  round.source("bob", "prodpow.c", apart);
  round.source("cid", "prodpow.c", renamed);
  round.source("eve", "prodpow.c", moved);
  json record;
  Ran r = round.run({"-j", "2"}, &record);
  ASSERT_EQ(r.code, 0) << r;
  // Standard error also carries progress lines that name contestants, such as those for compiling.
  // Cutting from the heading onwards keeps them out, otherwise the check that bob is absent would
  // fail on his own progress line.
  const std::size_t at = r.err.find("== similar sources: a hint for the jury, never a verdict\n");
  ASSERT_NE(at, std::string::npos) << r;
  const std::string lines = r.err.substr(at);
  for (const char* pair : {"prodpow  ana  cid  ", "prodpow  ana  eve  ", "prodpow  cid  eve  "})
    EXPECT_NE(lines.find(pair), std::string::npos) << pair << "\n" << lines;
  // bob solved the same problem but by another method, so the list must not name him.
  EXPECT_EQ(lines.find("bob"), std::string::npos) << lines;
  EXPECT_EQ(r.out.find("similar"), std::string::npos) << "standard output is the grading's alone";
  ASSERT_EQ(record["similar"].size(), 3u) << record.dump();
  EXPECT_EQ(record["similar"][0]["problem"], "prodpow");
  // Names stand in order within a pair and the pairs follow in order too, so entry 0 is ana with
  // cid, the pair that differs in names, comments and layout alone.
  EXPECT_EQ(record["similar"][0]["contestants"], json::array({"ana", "cid"}));
  EXPECT_EQ(record["similar"][0]["percent"], 100);

  // A higher figure keeps only the copy whose names alone changed; without the check, neither
  // says a word of it.
  json exact;
  // The threshold is inclusive: a pair at exactly 100 is kept with --similar 100, while eve's two
  // pairs fall out.
  ASSERT_EQ(round.run({"--similar", "100"}, &exact).code, 0);
  EXPECT_EQ(exact["similar"], json::parse(R"([{"problem": "prodpow", "contestants": ["ana", "cid"], "percent": 100}])"));
  json none;
  // With the check off, the key is absent from the record altogether, not present with an empty
  // array.
  Ran quiet = round.run({"--no-similar"}, &none);
  ASSERT_EQ(quiet.code, 0) << quiet;
  EXPECT_EQ(quiet.err.find("similar sources"), std::string::npos) << quiet;
  EXPECT_FALSE(none.contains("similar")) << none.dump();
  // 0 lies just below the accepted range. The whole of standard error is compared, so the refusal
  // must be the only thing printed.
  Ran bad = round.run({"--similar", "0"});
  EXPECT_EQ(bad.code, 2) << bad;
  EXPECT_EQ(bad.err, "kit contest: --similar takes a whole number of percent from 1 to 100\n(see kit contest --help)\n");
}

}  // namespace

namespace {

// The folder names serve as contestants and the file names give problem and language. The exact
// output also proves what is passed over: `PRODPOW.C` counts despite its capitals, while the
// backup `prodpow.c~` and `notes.txt` do not, and fay's copy belongs to another problem.
TEST(Similar, KitSimilarComparesAFolderWithoutARound) {
  blackbox::TempDir dir;
  const std::pair<const char*, const char*> files[] = {
      {"ana/prodpow.c", original}, {"bob/prodpow.c", apart},  {"cid/PRODPOW.C", renamed},
      {"eve/prodpow.c", moved},    {"eve/prodpow.c~", apart}, {"fay/meetgrid.c", original},
      {"gil/notes.txt", original}};
  for (const auto& [file, text] : files) {
    const std::string path = dir.path + "/" + file;
    // Cutting at the last slash leaves the contestant's folder, which must exist before the file
    // is written; eve's is asked for twice, as she has two files.
    blackbox::make_dirs(path.substr(0, path.rfind('/')));
    blackbox::write_file(path, text);
  }
  Ran r = blackbox::run_command({fixture::kit, "similar", dir.path});
  EXPECT_EQ(r.code, 0) << r;
  EXPECT_EQ(r.out,
            "== similar sources: a hint for the jury, never a verdict\n"
            "prodpow  ana  cid  100%\n"
            "prodpow  ana  eve   88%\n"
            "prodpow  cid  eve   88%\n")
      << r;
  // bob's folder holds a single source, so there is nothing to pair. The message also shows that
  // the threshold is 70 when none is given.
  Ran none = blackbox::run_command({fixture::kit, "similar", dir.path + "/bob"});
  EXPECT_EQ(none.out, "no two sources are 70% alike or more\n") << none;
  // The same folder was accepted above, so the exit code 2 comes from the option: 101 is just past
  // the upper limit.
  Ran bad = blackbox::run_command({fixture::kit, "similar", dir.path, "--similar", "101"});
  EXPECT_EQ(bad.code, 2) << bad;
}

}  // namespace
