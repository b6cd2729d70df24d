// Writes the fuzzers' seed corpora from the black-box cases: every input file a case gives to
// a reader becomes a seed of that reader's fuzzer.
//   seeds CASES_DIR CORPUS_DIR
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "blackbox.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const std::string* file_of(const blackbox::Case& c, const std::string& name) {
  for (const auto& f : c.files)
    if (lower(f.name) == name) return &f.bytes;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: seeds CASES_DIR CORPUS_DIR\n");
    return 2;
  }
  const std::string corpus = argv[2];
  int written = 0;
  auto seed = [&](const std::string& target, const std::string& name, const std::string& bytes) {
    mkdir((corpus + "/" + target).c_str(), 0755);
    blackbox::write_file(corpus + "/" + target + "/" + name, bytes);
    ++written;
  };
  for (const blackbox::Case& c : blackbox::load_all(argv[1])) {
    std::string name = c.program + "-" + c.name;
    // The validators' fuzzer takes the problem's number as its first byte; the text readers'
    // fuzzer a byte that picks the reads, the ones its solver makes.
    const char* const solvers[][2] = {{"prodpow", "prodpow.in"}, {"meetgrid", "meet.in"}, {"agrum", "agrum.in"}};
    const char reads[] = {1, 2, 0};
    for (char k = 0; k < 3; ++k)
      if (const std::string* in = file_of(c, solvers[int(k)][1])) {
        seed(solvers[int(k)][0], name, *in);
        seed("validate", name, k + *in);
        seed("solver_text", name, reads[int(k)] + *in);
      }
    if (const std::string* in = file_of(c, "meet.pct")) seed("report", name, *in);
    if (const std::string* in = file_of(c, "punctaj.txt")) seed("report", name + "-punctaj", *in);
    // The first byte picks the comparison, in the fuzzer's order.
    const char* const problems[] = {"prodpow", "titra", "meet", "agrum"};
    for (char k = 0; k < 4; ++k) {
      const std::string* ok = file_of(c, std::string(problems[int(k)]) + ".ok");
      const std::string* out = file_of(c, std::string(problems[int(k)]) + ".out");
      if (ok && out) seed("graders", name, std::string(1, k) + *ok + "\xff\xff" + *out);
    }
  }
  std::printf("%d seeds\n", written);
  return 0;
}
