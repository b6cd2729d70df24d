/*
 * Turns the outcomes of a grading into its results record, and carries an outcome between
 * processes as CBOR. results_of builds the record from the options and the outcomes, through
 * problem_result and test_record, while protections_of looks over the runs of all of them. pack
 * and unpack mirror each other: they share key names and the numeric values of Ended, so a new
 * field that has to survive the trip needs a line in each.
 */
#include "collect.h"

#include <nlohmann/json.hpp>

namespace kit {

namespace {

using nlohmann::json;

// The network flag and the grader's line and exit code are left out; protections_of reads the flag
// from the outcomes itself.
TestRecord test_record(const TestResult& t) {
  TestRecord r;
  r.test = t.test;
  r.status = status_word(t.run.ended);
  // Other endings leave the field at its default, so that their code is not taken for a real exit.
  if (t.run.ended == Ended::exited) r.exit_code = t.run.code;
  if (t.run.signal != 0) r.signal = t.run.signal;
  r.ended = describe(t.run);
  r.cpu_s = t.run.cpu_s;
  r.wall_s = t.run.wall_s;
  r.peak_kib = t.run.peak_kib;
  r.verdict = t.verdict;
  r.points = t.points;
  r.why = t.why;
  return r;
}

}  // namespace

ProblemResult problem_result(const Outcome& o, const Problem& p) {
  ProblemResult r;
  r.problem = p.name;
  for (const TestResult& t : o.tests) r.tests.push_back(test_record(t));
  r.report = o.report;
  r.total = o.total;
  r.failed = o.failed;
  return r;
}

std::vector<Protection> protections_of(const std::vector<Outcome>& outcomes, const Options& o) {
  // `isolated` starts true and one run without isolation turns it false for good; `runs` marks the
  // case of no run at all, where it would stay true. Two isolated runs and one that was not give
  // false and "some run had the network".
  bool runs = false, isolated = true;
  for (const Outcome& c : outcomes)
    for (const TestResult& t : c.tests)
      if (t.run.ended != Ended::not_started) {
        runs = true;
        isolated = isolated && t.run.network_isolated;
      }
  // This one comes from the options alone, so it reads the same even when no run started.
  Protection user{"separate user", o.identity.drop,
                  o.identity.drop ? "the contestant runs as uid " + std::to_string(o.identity.uid) + ", gid " +
                                        std::to_string(o.identity.gid)
                                  : "the kit does not run as root, so the contestant runs as its user"};
  Protection net{"network namespace", runs && isolated,
                 !runs ? "no run started" : isolated ? "every run had no network" : "some run had the network"};
  return {user, net};
}

Results results_of(const std::vector<Outcome>& outcomes, const Options& o, const std::string& started) {
  Results r;
  r.command = "grade";
  r.kit_version = kit_version;
  r.started = started;
  r.sandbox = protections_of(outcomes, o);
  ProblemInfo info;
  info.name = o.problem->name;
  info.tests = static_cast<int>(o.tests.size());
  info.limits.cpu_s = o.limits.cpu_s;
  // Without a wall limit the record shows a derived one: 2 s of CPU gives 2 * 2 + 1 = 5 s.
  info.limits.wall_s = o.limits.wall_s > 0 ? o.limits.wall_s : 2 * o.limits.cpu_s + 1;
  info.limits.memory_mib = o.limits.memory_mib;
  info.limits.output_mib = o.limits.output_mib;
  info.limits.processes = o.limits.processes;
  r.problems.push_back(info);
  for (const Outcome& c : outcomes) {
    ContestantRecord cr;
    cr.name = c.name;
    cr.problems.push_back(problem_result(c, *o.problem));
    cr.total = c.total;
    r.contestants.push_back(cr);
  }
  return r;
}

// CBOR keeps a string's bytes as they are, where JSON text would need valid UTF-8.
std::string pack(const Outcome& o) {
  json j;
  j["name"] = o.name;
  j["report"] = o.report;
  j["total"] = o.total;
  j["failed"] = o.failed;
  j["text"] = o.text;
  j["tests"] = json::array();
  for (const TestResult& t : o.tests) {
    const RunResult& run = t.run;
    j["tests"].push_back({{"test", t.test},
                          {"ended", static_cast<int>(run.ended)},
                          {"code", run.code},
                          {"signal", run.signal},
                          {"cpu_s", run.cpu_s},
                          {"wall_s", run.wall_s},
                          {"peak_kib", run.peak_kib},
                          {"network_isolated", run.network_isolated},
                          {"detail", run.detail},
                          {"grader_line", t.grader_line},
                          {"grader_exit", t.grader_exit},
                          {"verdict", t.verdict},
                          {"points", t.points},
                          {"why", t.why}});
  }
  std::vector<std::uint8_t> bytes = json::to_cbor(j);
  return std::string(bytes.begin(), bytes.end());
}

bool unpack(const std::string& bytes, Outcome& o) {
  // Strict, so bytes left over after the value fail too; without exceptions, so a cut-off input
  // gives a discarded value and not a throw.
  json j = json::from_cbor(bytes, true, false);
  if (j.is_discarded() || !j.is_object()) return false;
  try {
    // Filled aside and copied to `o` only at the end, so a failure half way leaves the caller's
    // outcome as it was.
    Outcome r;
    r.name = j.at("name").get<std::string>();
    r.report = j.at("report").get<std::string>();
    r.total = j.at("total").get<int>();
    r.failed = j.at("failed").get<bool>();
    r.text = j.at("text").get<std::string>();
    for (const json& t : j.at("tests")) {
      TestResult tr;
      tr.test = t.at("test").get<int>();
      int ended = t.at("ended").get<int>();
      // Checked before the cast, so a number out of range is not made an Ended; not_started is the
      // upper bound, and a value added after it would be refused.
      if (ended < 0 || ended > static_cast<int>(Ended::not_started)) return false;
      tr.run.ended = static_cast<Ended>(ended);
      tr.run.code = t.at("code").get<int>();
      tr.run.signal = t.at("signal").get<int>();
      tr.run.cpu_s = t.at("cpu_s").get<double>();
      tr.run.wall_s = t.at("wall_s").get<double>();
      tr.run.peak_kib = t.at("peak_kib").get<long>();
      tr.run.network_isolated = t.at("network_isolated").get<bool>();
      tr.run.detail = t.at("detail").get<std::string>();
      tr.grader_line = t.at("grader_line").get<std::string>();
      tr.grader_exit = t.at("grader_exit").get<int>();
      tr.verdict = t.at("verdict").get<std::string>();
      tr.points = t.at("points").get<int>();
      tr.why = t.at("why").get<std::string>();
      r.tests.push_back(tr);
    }
    o = r;
    return true;
  } catch (const json::exception&) {
    // A missing key makes at throw, and a value of the wrong type makes get throw; both mean the
    // bytes are no outcome.
    return false;
  }
}

}  // namespace kit
