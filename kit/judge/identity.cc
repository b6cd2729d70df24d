#include "judge/identity.h"

#include <sys/stat.h>

#include "base/problem_file.h"
#include "judge/compile.h"
#include "judge/contest.h"
#include "kitio.h"
#include "store/hash.h"

namespace kit {

std::vector<store::TestHashes> test_hashes(const std::vector<Test>& tests, const Problem& p) {
  std::vector<store::TestHashes> hashes;
  for (const Test& t : tests) {
    // A package's test is known by its name and its two files.
    if (!t.name.empty())
      hashes.push_back({t.number, store::sha256_file(t.dir + "/data/" + t.name + ".in"),
                        store::sha256_file(t.dir + "/data/" + t.name + ".ans"), t.name});
    else hashes.push_back({t.number, store::sha256_input(t.dir, p.answer), store::sha256_answer(t.dir, p.answer)});
  }
  return hashes;
}

namespace {

// A test's file as the store keeps it for an appeal, read as outside input (problem_file.h).
store::TestFile test_file(const std::string& sha256, const std::string& dir, const std::string& name,
                          problem_file::Kind kind) {
  store::TestFile f{sha256, name, 0, ""};
  std::string bytes, why;
  if (name.empty() || !problem_file::read_path(dir + "/" + name, kind, bytes, why)) bytes.clear();
  f.size = static_cast<long long>(bytes.size());
  f.head = bytes.substr(0, store::test_file_kept_bytes);
  return f;
}

// The input file of a test folder: the problem's input, else the first file but the answer.
std::string input_name(const std::string& dir, const Problem& p) {
  if (p.input) return kitio::find_name_in(dir, p.input);
  for (const std::string& e : kitio::entries(dir))
    if (!kitio::same_name(e, p.answer) && e[0] != '.') return e;
  return "";
}

}  // namespace

std::vector<store::TestFile> test_files(const std::vector<Test>& tests, const Problem& p) {
  std::vector<store::TestFile> files;
  const std::vector<store::TestHashes> hashes = test_hashes(tests, p);
  for (std::size_t k = 0; k < tests.size(); ++k) {
    const std::string& dir = tests[k].dir;
    if (!tests[k].name.empty()) {
      const std::string base = "data/" + tests[k].name;
      files.push_back(test_file(hashes[k].input, dir, base + ".in", problem_file::Kind::input));
      files.push_back(test_file(hashes[k].answer, dir, base + ".ans", problem_file::Kind::answer));
      continue;
    }
    const std::string input = input_name(dir, p);
    if (!input.empty()) files.push_back(test_file(hashes[k].input, dir, input, problem_file::Kind::input));
    files.push_back(test_file(hashes[k].answer, dir, kitio::find_name_in(dir, p.answer), problem_file::Kind::answer));
  }
  return files;
}

namespace {

// How a run is made and judged beyond its limits: a change in any of these may change a
// verdict, so a kept result stands only for the same.
std::string run_options(const Identity& id, bool accept_exit_code) {
  return std::string("sandbox ") + (id.isolate ? "on" : "off") + "; any exit code " + (accept_exit_code ? "yes" : "no");
}

// A program of the kit by its size and time of change: a kit built anew differs. (Hashing
// the kit's own megabytes before every round would delay its start for nothing.)
std::string build_of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "none";
  return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// The kit's version and the builds of its own programs that judge the runs (the kit, the
// problem's grader, the report): a kit built anew grades everything again.
std::string kit_build(const std::string& kit_bin, const Problem& p) {
  return std::string(kit_version) + " " +
         store::sha256_hex(build_of("/proc/self/exe") + " " + build_of(p.grader_program ? kit_bin + "/" + p.grader_program : "") + " " +
                           build_of(kit_bin + "/score-report"));
}

// Each group's testdata.yaml keys, as the package was read, depth first.
void add_groups(const problems::PackageNode& n, std::string& all) {
  all += std::to_string(n.name.size()) + ":" + n.name;
  if (n.testdata)
    for (const auto& [key, value] : *n.testdata) all += std::to_string(key.size()) + ":" + key + std::to_string(value.size()) + ":" + value;
  for (const problems::PackageNode& c : n.children) add_groups(c, all);
}

// What judges a package's runs beside its tests: its problem.yaml and kit.yaml, its groups'
// rules and its validators' sources. A package whose validator or rules changed is graded
// again, as a kit built anew is.
std::string package_rules(const problems::ProblemPackage& p) {
  std::string all;
  for (const char* file : {"problem.yaml", "kit.yaml"}) all += store::sha256_file(p.dir + "/" + file) + " ";
  add_groups(p.root, all);
  for (const std::vector<problems::PackageProgram>* progs : {&p.input_validators, &p.output_validators})
    for (const problems::PackageProgram& prog : *progs)
      all += " " + prog.path + "=" +
             (prog.folder ? store::sha256_folder(p.dir + "/" + prog.path) : store::sha256_file(p.dir + "/" + prog.path));
  return store::sha256_hex(all);
}

std::string compile_options(const Source& src, const Limits& compile) {
  if (!src.language) return "not compiled: " + src.refused;
  const Language& l = *src.language;
  const Limits limits = compile_limits_of(l, compile);
  std::string how = l.name + "; compile " + l.compile + "; run " + l.run + "; compile limits " +
                    std::to_string(limits.cpu_s) + " s " + std::to_string(limits.memory_mib) + " MiB";
  how += " " + std::to_string(limits.processes) + " processes";
  if (!l.standard.empty()) how += "; standard " + l.standard;
  for (const std::string& k : l.keep) how += "; keep " + k;
  if (!l.source_name.empty()) how += "; as " + l.source_name;
  return how;
}

}  // namespace

void identify_contest(Contest& c) {
  std::vector<std::vector<store::TestHashes>> tests;
  std::vector<std::string> builds;
  for (const ContestProblem& p : c.problems) {
    tests.push_back(test_hashes(p.tests, *p.problem));
    builds.push_back(kit_build(c.kit_bin, *p.problem));
  }
  c.identities.assign(c.contestants.size(), {});
  for (std::size_t who = 0; who < c.contestants.size(); ++who)
    for (std::size_t k = 0; k < c.problems.size(); ++k) {
      const Source& src = c.sources[who][k];
      store::RunIdentity id;
      id.contestant = c.contestants[who];
      id.problem = c.problems[k].problem->name;
      id.source = src.path.empty() ? "" : store::sha256_file(src.path);
      id.how = compile_options(src, c.compile_limits) + "; " + run_options(c.identity, c.accept_exit_code);
      if (c.problems[k].package) id.how += "; package rules " + package_rules(*c.problems[k].package);
      id.limits = limits_record(c.problems[k].limits);
      id.kit_version = builds[k];
      id.tests = tests[k];
      c.identities[who].push_back(id);
    }
}

std::vector<store::Entry> contest_entries(const Contest& c) {
  std::vector<store::Entry> entries;
  for (const std::vector<store::RunIdentity>& ids : c.identities)
    for (const store::RunIdentity& id : ids) entries.push_back({id.contestant, id.problem, store::key_of(id)});
  return entries;
}

store::RunIdentity identify_program(const Contestant& c, const Options& o,
                                    const std::vector<store::TestHashes>& tests) {
  store::RunIdentity id;
  id.contestant = c.name;
  id.problem = o.problem->name;
  id.source = store::sha256_file(c.command[0]);
  id.how = "program with arguments";
  for (std::size_t k = 1; k < c.command.size(); ++k) id.how += " " + std::to_string(c.command[k].size()) + ":" + c.command[k];
  id.how += "; " + run_options(o.identity, o.accept_exit_code);
  if (o.package) id.how += "; package rules " + package_rules(*o.package);
  id.limits = limits_record(o.limits);
  id.kit_version = kit_build(o.kit_bin, *o.problem);
  id.tests = tests;
  return id;
}

std::string program_hash(const std::string& work) { return store::sha256_folder(program_folder(work)); }

}  // namespace kit
