// kit verify DIR: a test folder proved to be what its manifest says.
#include <cstdio>
#include <string>

#include "base/problem_file.h"
#include "base/stage.h"
#include "cmd/commands.h"
#include "cmd/options.h"
#include "prep/verify.h"

namespace {

const char* const verify_help =
    "usage: kit verify [--max-input-size MIB] [--max-answer-size MIB] DIR\n"
    "\n"
    "Proves that the test folder DIR is what its manifest.json says: for each test it\n"
    "regenerates the input, compares input and answer byte for byte, checks their sha256,\n"
    "validates the input and solves it again with the kit's solver. A hand-made test (no\n"
    "family, as kit add-test makes them) is validated, solved and its hashes are checked,\n"
    "never made again. Prints every difference, one line each (\"test 3: INPUT differs from\n"
    "what its plan makes, first at line 1, column 3 (sha256 edb2ac94 now, 1af8dc6b\n"
    "recorded)\"), then their count.\n"
    "Every file is read as a problem's: an input or answer that is a link, a FIFO, a device,\n"
    "a hard link, or over --max-input-size (default 64 MiB) or --max-answer-size (default\n"
    "16 MiB), is a difference; a manifest.json so, or over 1 MiB, is bad use.\n"
    "\n"
    "Exit status: 0 when the folder is exactly what the manifest says; 1 when something\n"
    "differs; 2 for bad use (no such folder, no manifest.json).\n";

}  // namespace

// The checks run from the outside in: one folder named, the folder there, its manifest readable.
// Each failure is bad use, and only then does prep::verify start comparing.
int verify_command(int argc, char** argv) {
  std::string dir;
  for (kit::CommandLine line("verify", argc, argv); line.next();) {
    const std::string& a = line.arg();
    if (a == "-h" || a == "--help") {
      std::fputs(verify_help, stdout);
      return 0;
    }
    // The size options are taken before the test for a leading dash, which would refuse them. They
    // have to be read before the manifest and the tests are.
    if (kit::take_bound_option(line)) continue;
    // An empty argument is no trouble for a[0], which is then the terminating zero. It leaves dir
    // empty and ends at "no folder given".
    if (a[0] == '-' || !dir.empty()) kit::usage_error("verify", "unexpected argument " + a);
    dir = a;
  }
  if (dir.empty()) kit::usage_error("verify", "no folder given");
  if (!kit::stage::is_dir(dir)) kit::usage_error("verify", "no folder " + dir);
  std::string text, error;
  if (!kit::problem_file::read_path(dir + "/manifest.json", kit::problem_file::Kind::manifest, text, error))
    kit::usage_error("verify", "no manifest.json in " + dir + ": " + error);

  // The callback prints each line as prep::verify passes it on, so the differences come out ahead
  // of the count below.
  const prep::Proof proof =
      prep::verify(dir, text, kit::kit_bin_dir(), [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  const long differences = proof.differences;
  if (differences == 0)
    std::printf("%s: %zu test%s, exactly as the manifest says\n", dir.c_str(), proof.tests, proof.tests == 1 ? "" : "s");
  else std::printf("%s: %ld difference%s\n", dir.c_str(), differences, differences == 1 ? "" : "s");
  // A manifest that is not one is a difference of the folder, not a failure to print.
  if (!proof.manifest) return 1;
  // A failed flush gives 2 even when differences were counted, since the report may not have
  // reached its reader.
  if (std::fflush(stdout) != 0) return 2;
  // The count itself must not be the status: a POSIX exit status keeps the low eight bits, so 256
  // differences would look like success.
  return differences ? 1 : 0;
}
