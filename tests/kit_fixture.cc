/*
 * Sets up problem tests and contestants in temporary folders, runs the kit on them as a child
 * process and hands back its exit code, output and JSON record for tests to check. ProdpowTests
 * and Script supply the folders and programs that grade() puts on a kit grade command line, while
 * Round holds a whole contest and starts it itself. Both read the record through RecordFile once
 * the child has ended. Lookups in a record yield an empty object or nullptr when an entry is
 * absent, so a failed run shows up as a failed expectation.
 */
#include "kit_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "kitio.h"

namespace fixture {

const std::string bin = KIT_BIN_DIR;
// Built from `bin`, so it must stay below it: constants in one file are initialized in the order
// they are written.
const std::string kit = bin + "/kit";
const std::string behave = BEHAVE;

// The answer is the same whatever the input says, so a test that needs another answer overwrites
// PRODPOW.OK afterwards.
void write_prodpow_tests(const std::string& dir, const std::vector<std::string>& inputs) {
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    std::string d = dir + "/" + std::to_string(t);
    blackbox::make_dirs(d);
    blackbox::write_file(d + "/prodpow.in", inputs[t]);
    blackbox::write_file(d + "/PRODPOW.OK", "1\r\n2 1\r\n");
  }
}

std::vector<std::string> two_to_the_first(int count) {
  std::vector<std::string> inputs;
  // Both inputs multiply to 4, whose square root is 2, hence the shared answer. A count of 3 gives
  // the single 4, then 2 and 2, then the single 4 again.
  for (int t = 0; t < count; ++t) inputs.push_back(t % 2 == 0 ? "2 1\n4\n" : "2 2\n2 2\n");
  return inputs;
}

const char* const c_answer = "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"prodpow.out\", \"w\"); "
                             "fputs(\"1\\n2 1\\n\", f); return fclose(f) != 0; }\n";

Script::Script(const std::string& body) : path(dir.path + "/sol") {
  blackbox::write_file(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
}

void ProdpowTests::open_to_everyone() const {
  chmod(dir.path.c_str(), 0755);
  for (const std::string& t : kitio::entries(dir.path)) {
    chmod((dir.path + "/" + t).c_str(), 0755);
    chmod((dir.path + "/" + t + "/PRODPOW.OK").c_str(), 0644);
  }
}

RecordFile::RecordFile(mode_t mode) : path(dir.path + "/r.json") { chmod(dir.path.c_str(), mode); }

json RecordFile::read() const {
  // With exceptions turned off, bad or empty text parses to a discarded value, which is swapped
  // for an empty object so that value() and at() behave predictably on it.
  json doc = json::parse(blackbox::read_file(path), nullptr, false);
  return doc.is_discarded() ? json::object() : doc;
}

const json& Graded::problem() const {
  // Static, so the reference returned for an absent entry stays valid after the call. Otherwise
  // the reference points into `doc` and lives only as long as this Graded.
  static const json none = json::object();
  try {
    return doc.at("contestants").at(0).at("problems").at(0);
  } catch (const json::exception&) {
    return none;
  }
}

// A missing problem, a missing "tests" array and an index past its end all throw inside the try
// and give the empty object.
const json& Graded::test(int k) const {
  static const json none = json::object();
  try {
    return problem().at("tests").at(static_cast<std::size_t>(k));
  } catch (const json::exception&) {
    return none;
  }
}

std::ostream& operator<<(std::ostream& os, const Graded& g) {
  return os << g.ran << "--- record:\n" << (g.raw.empty() ? "(none)" : g.raw) << "\n";
}

// The prefix comes first so that a command such as env can wrap the kit, and the extra options
// must precede "--", after which everything is the contestant's program.
Graded grade(const ProdpowTests& tests, const std::vector<std::string>& program, const std::vector<std::string>& extra,
             const std::vector<std::string>& prefix) {
  RecordFile record;
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {kit, "grade", "--problem", "prodpow", "--tests", tests.dir.path, "--name", "ana", "--json",
                           record.path});
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("--");
  argv.insert(argv.end(), program.begin(), program.end());
  Graded g;
  auto t0 = std::chrono::steady_clock::now();
  g.ran = blackbox::run_command(argv);
  g.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  g.raw = blackbox::read_file(record.path);
  g.doc = record.read();
  return g;
}

Round::Round(int prodpow_tests) {
  write_prodpow_tests(problems.path + "/prodpow/tests", two_to_the_first(prodpow_tests));
  std::string d = problems.path + "/meetgrid/tests/0";
  blackbox::make_dirs(d);
  blackbox::write_file(d + "/meet.in", "1 3\nR.J\n");
  blackbox::write_file(d + "/MEET.OK", "2 1 2\r\n");
}

void Round::source(const std::string& who, const std::string& file, const std::string& text) const {
  blackbox::make_dirs(contestants.path + "/" + who);
  blackbox::write_file(contestants.path + "/" + who + "/" + file, text);
}

// Every run of a Round names the same record file, so the record is read before another run can
// replace it.
blackbox::Ran Round::run(const std::vector<std::string>& extra, json* record) const {
  std::vector<std::string> argv = {kit, "contest", "--problems", problems.path, "--contestants", contestants.path,
                                   "--json", out.path};
  argv.insert(argv.end(), extra.begin(), extra.end());
  blackbox::Ran r = blackbox::run_command(argv);
  if (record) *record = out.read();
  return r;
}

// The pointer refers into `record`, which must outlive it unchanged. Each contestant and problem
// entry must have the keys read here, since a const lookup by [] does not tolerate a missing one.
const json* problem_of(const json& record, const std::string& who, const std::string& problem) {
  if (!record.contains("contestants")) return nullptr;
  for (const json& c : record["contestants"])
    if (c["contestant"] == who)
      for (const json& p : c["problems"])
        if (p["problem"] == problem) return &p;
  return nullptr;
}

void copy_behave(const std::string& dir, const std::vector<std::string>& names) {
  std::string bytes = blackbox::read_file(behave);
  for (const std::string& name : names) {
    blackbox::write_file(dir + "/" + name, bytes);
    chmod((dir + "/" + name).c_str(), 0755);
  }
}

bool sandbox_broken_by_kit() {
  static const bool broken = [] {
    const std::string why = sandbox_unavailable();
    bool own = false;
    // The leading newline ties each match to the start of a line; doctor's first line qualifies
    // too, because the reason puts a heading line before it.
    for (const char* line :
         {"\nNO   mount, PID, IPC and UTS namespaces", "\nNO   network namespace", "\nNO   private filesystem view"})
      own = own || why.find(line) != std::string::npos;
    // The host is probed last, and only if doctor reported one of those lines: unshare must create
    // all the namespaces at once and run true in them.
    return own && geteuid() == 0 && access("/usr/bin/unshare", X_OK) == 0 &&
           blackbox::run_command({"/usr/bin/unshare", "--mount", "--pid", "--ipc", "--uts", "--net", "--fork", "true"})
                   .code == 0;
  }();
  return broken;
}

std::string sandbox_unavailable() {
  // Worked out once per process, so doctor runs at most once however many tests ask.
  static std::string why = [] {
    if (geteuid() != 0) return std::string("the sandbox needs the kit to run as root");
    blackbox::Ran r = blackbox::run_command({kit, "doctor"});
    return r.code == 0 ? std::string() : "kit doctor finds protections missing:\n" + r.out;
  }();
  return why;
}

}  // namespace fixture
