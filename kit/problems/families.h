// The test families of the problems that have a generator.
#pragma once

#include <vector>

#include "problems/family.h"

namespace prep {

extern const std::vector<Family> prodpow_families;
extern const std::vector<Family> meetgrid_families;
extern const std::vector<Family> agrum_families;

}  // namespace prep
