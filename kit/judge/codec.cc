/*
 * Turns a graded contestant's result into CBOR bytes and back, in memory or through a file. The
 * outermost level is a map with named keys, but problems, compile records and tests travel as
 * arrays whose fields are known only by position, so each writer and its reader must keep the same
 * order. A missing field, a wrong type or an enum out of range raises a JSON exception while
 * reading, which decode turns into false.
 */
#include "judge/codec.h"

#include <climits>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace kit {

namespace {

using nlohmann::json;

// An exit code of none and a signal of none: neither is a value either can have.
constexpr int no_exit_code = INT_MIN;
constexpr int no_signal = 0;

// An enum travels as its number; one out of its range is a record that is not the kit's.
template <class E>
E enum_of(const json& v, E last) {
  const int n = v.get<int>();
  // `last` has to be the enum's highest enumerator: one added after it would be written but
  // refused on reading. If `last` is 4, then 4 passes and 5 throws.
  if (n < 0 || n > static_cast<int>(last)) throw json::out_of_range::create(401, "no such value", &v);
  return static_cast<E>(n);
}

// Positions 0 to 10, read back by number in test_of. An empty exit code goes as its sentinel, so
// an exit code of 0 stays distinct from none.
json test_array(const TestRecord& t) {
  return {t.test,  static_cast<int>(t.status), t.exit_code.value_or(no_exit_code), t.signal.value_or(no_signal), t.ended,
          t.cpu_s, t.wall_s, t.peak_kib, static_cast<int>(t.verdict), t.points,
          t.why};
}

TestRecord test_of(const json& t) {
  TestRecord x;
  x.test = t.at(0);
  x.status = enum_of(t.at(1), Ended::cancelled);
  if (t.at(2) != no_exit_code) x.exit_code = t.at(2).get<int>();
  if (t.at(3) != no_signal) x.signal = t.at(3).get<int>();
  x.ended = t.at(4);
  x.cpu_s = t.at(5);
  x.wall_s = t.at(6);
  x.peak_kib = t.at(7);
  x.verdict = enum_of(t.at(8), grader::Verdict::interrupted);
  x.points = t.at(9);
  x.why = t.at(10);
  return x;
}

json problem_array(const ProblemResult& p) {
  json tests = json::array();
  for (const TestRecord& t : p.tests) tests.push_back(test_array(t));
  const CompileRecord& k = p.compile;
  // The compile record is one nested array at position 2, which puts the tests at 3 and the
  // failures at 7.
  return {p.problem, p.submitted, {k.attempted, k.ok, k.language, k.command, k.output}, tests,
          p.report,  p.total,     p.failed, p.failures};
}

ProblemResult problem_of(const json& pj) {
  ProblemResult p;
  p.problem = pj.at(0);
  p.submitted = pj.at(1);
  const json& k = pj.at(2);
  p.compile.attempted = k.at(0).get<bool>();
  p.compile.ok = k.at(1).get<bool>();
  p.compile.language = k.at(2).get<std::string>();
  p.compile.command = k.at(3).get<std::string>();
  p.compile.output = k.at(4).get<std::string>();
  for (const json& t : pj.at(3)) p.tests.push_back(test_of(t));
  p.report = pj.at(4);
  p.total = pj.at(5);
  p.failed = pj.at(6);
  p.failures = pj.at(7).get<std::vector<std::string>>();
  return p;
}

}  // namespace

std::vector<std::uint8_t> encode(const WorkerResult& w) {
  json problems = json::array();
  for (const ProblemResult& p : w.record.problems) problems.push_back(problem_array(p));
  return json::to_cbor(
      {{"problems", problems}, {"total", w.record.total}, {"text", w.text}, {"interrupted", w.interrupted}});
}

bool decode(const std::vector<std::uint8_t>& bytes, WorkerResult& w) {
  try {
    // Throws on input that is cut short and on bytes left over after the value, so an empty or
    // half-written file ends as false.
    json j = json::from_cbor(bytes);
    // Filled apart from `w`, so that a failure halfway leaves the caller's result as it was.
    WorkerResult got;
    for (const json& pj : j.at("problems")) got.record.problems.push_back(problem_of(pj));
    got.record.total = j.at("total");
    got.text = j.at("text");
    got.interrupted = j.at("interrupted");
    w = std::move(got);
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

bool save_result(const std::string& path, const WorkerResult& w) {
  std::vector<std::uint8_t> bytes = encode(w);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, and a flush that fails marks the stream; a test made
  // before it could miss a full disk.
  out.close();
  return static_cast<bool>(out);
}

bool load_result(const std::string& path, WorkerResult& w) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode(bytes, w);
}

}  // namespace kit
