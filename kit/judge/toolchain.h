// Whether this machine has what a language needs: its compiler and its runner, found where a
// compilation looks for them, and the version the compiler names.
#pragma once

#include <string>

#include "judge/languages.h"

namespace kit {

struct Toolchain {
  std::string compiler;  // the compile command's program as found; empty when missing
  std::string version;   // the first line the version command printed; empty for none
  // Empty when everything is there; else what is missing and how to mend it: "missing:
  // install fp-compiler (no fpc in /usr/local/bin, /usr/bin or /bin)".
  std::string missing;
};

// The programs of `lang`'s compile and run commands looked for in the system folders (as a
// compilation does), and the compiler's version asked for where `with_version`.
Toolchain find_toolchain(const Language& lang, bool with_version);

}  // namespace kit
