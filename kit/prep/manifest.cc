#include "prep/manifest.h"

#include <nlohmann/json.hpp>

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

bool from_json(const std::string& text, Manifest& m, std::string& error) {
  try {
    json j = json::parse(text);
    m = Manifest();
    m.problem = j.at("problem").get<std::string>();
    if (!problem_files(m.problem)) {
      error = "no problem " + m.problem;
      return false;
    }
    m.generator = j.value("generator", std::string());
    m.seed = j.value("seed", std::uint64_t{0});
    for (const json& t : j.at("tests")) {
      Entry e;
      e.test = t.at("test").get<int>();
      if (e.test < 0 || e.test > 9) {
        error = "test " + std::to_string(e.test) + " is not a test number from 0 to 9";
        return false;
      }
      e.generated = t.contains("family") && !t["family"].is_null();
      if (e.generated) {
        e.plan.family = t["family"].get<std::string>();
        for (const auto& [k, v] : t.at("params").items()) e.plan.params.emplace_back(k, v.get<long long>());
        e.seed = t.at("seed").get<std::uint64_t>();
      }
      e.input_sha256 = t.at("input_sha256").get<std::string>();
      e.answer_sha256 = t.at("answer_sha256").get<std::string>();
      e.verdict = t.value("verdict", std::string());
      for (const Entry& before : m.tests)
        if (before.test == e.test) {
          error = "test " + std::to_string(e.test) + " is listed twice";
          return false;
        }
      m.tests.push_back(e);
    }
  } catch (const json::exception& x) {
    error = x.what();
    return false;
  }
  return true;
}

}  // namespace prep
