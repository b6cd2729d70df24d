// The manifest of a test folder, DIR/manifest.json: what made each test, and the SHA-256 of
// its input and answer, so that the folder can be proved to be the one that was made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prep/gen.h"
#include "store/hash.h"

namespace prep {

// The generator's name and version: a manifest from another version may not regenerate.
extern const char* const generator_version;

struct Entry {
  int test = 0;
  bool generated = true;  // false: a hand-made test, checked but not regenerated
  Plan plan;
  std::uint64_t seed = 0;
  std::string input_sha256, answer_sha256;
  std::string verdict = "valid";
};

struct Manifest {
  std::string problem;
  std::string generator = generator_version;
  std::uint64_t seed = 0;
  std::vector<Entry> tests;
};

std::string to_json(const Manifest& m);

// False with `error` when the text is not a manifest.
bool from_json(const std::string& text, Manifest& m, std::string& error);

// The manifests' hashes are the results store's: lower-case hexadecimal SHA-256.
using kit::store::sha256_hex;

}  // namespace prep
