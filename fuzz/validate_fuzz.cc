// The test validators over any bytes: the first byte picks the validator, the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "problems/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using Validator = std::vector<prep::Violation> (*)(const std::string&, const std::string&);
  static const Validator validators[] = {prep::validate_prodpow, prep::validate_meetgrid, prep::validate_agrum};
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const prep::Violation& v : validators[data[0] % 3](bytes, "in"))
    if (v.line < 1 || v.column < 1 || prep::format(v).empty()) __builtin_trap();
  return 0;
}
