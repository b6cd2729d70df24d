// SHA-256 of the things a run depends on, as lowercase hex (the hashes the test manifests use).
#pragma once

#include <string>

namespace kit::store {

std::string sha256_hex(const std::string& bytes);

// The hash of the file's bytes; empty when it cannot be read.
std::string sha256_file(const std::string& path);

// The hash of a test folder's input: every regular file of `dir` but the reference answer,
// by name (in byte order) and bytes, so that a renamed or added file changes it too.
// `answer` is the reference answer's name, found without regard to case.
std::string sha256_input(const std::string& dir, const std::string& answer);

}  // namespace kit::store
