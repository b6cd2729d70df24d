// What a problem's test families are written in: a family makes an input from its parameters
// and a seeded generator of its own, the same bytes on any machine.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "problems/rng.h"

namespace prep {

using Params = std::map<std::string, long long>;

// A family that cannot make a valid test from its parameters says why with this.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ParamDef {
  const char* name;
  long long def, lo, hi;
};

// One way of making a problem's inputs.
struct Family {
  const char* name;
  const char* what;
  std::vector<ParamDef> params;
  // A family drawn at random may be drawn again until the validator takes it.
  bool redraw;
  std::string (*make)(const Params& p, Rng& rng);
};

}  // namespace prep
