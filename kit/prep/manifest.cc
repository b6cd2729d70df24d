/*
 * Turns a Manifest into JSON text and reads such text back. Writing adds the problem's file names
 * to each test; reading passes over them and works from the problem's name alone. While reading,
 * the helpers throw on a missing key, a wrong type or a number out of range, and from_json turns
 * the exception into its error text. Seeds keep their full 64 bits both ways, because verify makes
 * each generated input again from its family, parameters and seed.
 */
#include "prep/manifest.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "kitio_printable.h"

#include "problems/problems.h"

namespace prep {

const char* const generator_version = "kit gen 1";

using json = nlohmann::ordered_json;

std::string to_json(const Manifest& m) {
  json tests = json::array();
  for (const Entry& e : m.tests) {
    const ProblemFiles* f = problem_files(m.problem);
    json t;
    t["test"] = e.test;
    if (e.generated) {
      t["family"] = e.plan.family;
      json params = json::object();
      for (const auto& [k, v] : e.plan.params) params[k] = v;
      t["params"] = params;
      t["seed"] = e.seed;
    } else {
      t["family"] = nullptr;
    }
    t["input"] = f ? f->input : "";
    t["input_sha256"] = e.input_sha256;
    t["answer"] = f ? f->answer : "";
    t["answer_sha256"] = e.answer_sha256;
    t["verdict"] = e.verdict;
    tests.push_back(t);
  }
  json j;
  j["problem"] = m.problem;
  j["generator"] = m.generator;
  j["seed"] = m.seed;
  j["tests"] = tests;
  return j.dump(2) + "\n";
}

namespace {

// A whole number of the manifest's, from `lo` to `hi`; a number out of that range, or no whole
// number at all, is refused, never wrapped or cut.
long long whole(const json& j, const char* what, long long lo, long long hi) {
  bool in = j.is_number_integer();
  // Compared as unsigned first: 18446744073709551615 read as signed would be -1 and could pass a
  // range that reaches below zero. `hi` must not be negative here.
  if (in && j.is_number_unsigned()) in = j.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
  if (in) in = j.get<std::int64_t>() >= lo && j.get<std::int64_t>() <= hi;
  if (!in)
    throw std::range_error(std::string(what) + " is " + kitio::printable(j.dump()) + ", not a whole number from " +
                           std::to_string(lo) + " to " + std::to_string(hi));
  return j.get<std::int64_t>();
}

// A seed: any whole number from 0 to 2^64 - 1.
std::uint64_t seed_of(const json& j) {
  if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<std::int64_t>() >= 0))
    throw std::range_error("seed " + kitio::printable(j.dump()) + " is not a whole number from 0 to 18446744073709551615");
  return j.get<std::uint64_t>();
}

Entry entry_of(const json& t) {
  Entry e;
  e.test = static_cast<int>(whole(t.at("test"), "test", 0, 9));
  // A family that is absent or null marks a hand-made test, whose parameters and seed are then not
  // read.
  e.generated = t.contains("family") && !t["family"].is_null();
  if (e.generated) {
    e.plan.family = t["family"].get<std::string>();
    for (const auto& [k, v] : t.at("params").items())
      e.plan.params.emplace_back(k, whole(v, "a parameter", -(1LL << 62), 1LL << 62));
    e.seed = seed_of(t.at("seed"));
  }
  e.input_sha256 = t.at("input_sha256").get<std::string>();
  e.answer_sha256 = t.at("answer_sha256").get<std::string>();
  // A missing verdict becomes empty, not the struct's default "valid", so verify reports it.
  e.verdict = t.value("verdict", std::string());
  return e;
}

}  // namespace

bool from_json(const std::string& text, Manifest& m, std::string& error) {
  try {
    json j = json::parse(text);
    // Old contents go first. After a failure `m` may be half filled, so it is of use only when the
    // result is true.
    m = Manifest();
    m.problem = j.at("problem").get<std::string>();
    if (!problem_files(m.problem)) {
      error = "no problem " + kitio::printable(m.problem);
      return false;
    }
    m.generator = j.value("generator", std::string());
    if (j.contains("seed")) m.seed = seed_of(j["seed"]);
    for (const json& t : j.at("tests")) {
      Entry e = entry_of(t);
      for (const Entry& before : m.tests)
        if (before.test == e.test) {
          error = "test " + std::to_string(e.test) + " is listed twice";
          return false;
        }
      m.tests.push_back(e);
    }
  } catch (const std::exception& x) {
    // The parser's message quotes what it read: shown printable.
    error = kitio::printable(x.what());
    return false;
  }
  return true;
}

}  // namespace prep
