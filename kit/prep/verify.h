// A test folder proved against its manifest: one line for each difference found.
#pragma once

#include <cstddef>
#include <string>

#include "prep/folder.h"

namespace prep {

struct Proof {
  long differences = 0;
  std::size_t tests = 0;  // the tests the manifest lists
  bool manifest = true;   // false: the manifest could not be read, which is its one difference
};

// The folder `dir` against its manifest, `manifest_text`: each test's bytes, hashes, what its
// family makes, the validator and the solver at `solver_dir`/its name; each difference as one
// line through `say`, and unlisted test folders too.
Proof verify(const std::string& dir, const std::string& manifest_text, const std::string& solver_dir,
             const Say& say);

// The first 8 hexadecimal digits of a hash, enough to tell two apart on one line; a hash as a
// manifest gives it is shown printable, since anyone may have written it.
std::string short_hash(const std::string& hex);

}  // namespace prep
