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
// Read as outside input (problem_file.h): empty when a file is refused.
std::string sha256_input(const std::string& dir, const std::string& answer);

// The hash of the reference answer `answer` (found without regard to case) of the test folder
// `dir`, read as outside input; empty when it cannot be read.
std::string sha256_answer(const std::string& dir, const std::string& answer);

// The same form as sha256_input over every regular file of a folder of the kit's own (a
// compiled program's), whatever its size.
std::string sha256_folder(const std::string& dir);

}  // namespace kit::store
