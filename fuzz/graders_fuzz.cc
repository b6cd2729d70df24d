// The evaluation tools' reading operations under each compare_answers. The first byte picks
// the comparison (modulo 4: prodpow, titra, meetgrid, agrum); the rest is the reference answer, then the bytes
// FF FF, then the contestant's output.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t cut = rest.find("\xff\xff");
  std::string ref = rest.substr(0, cut), out = cut == std::string::npos ? "" : rest.substr(cut + 2);
  kitio::Bytes rb(ref.data(), ref.size()), ob(out.data(), out.size());
  kitio::Scanner r(rb), o(ob);
  std::string why;
  try {
    switch (data[0] % 4) {
      case 0: grader::compare_prodpow(r, o, &why); break;
      case 1: grader::compare_titra(r, o, &why); break;
      case 2: grader::compare_meetgrid(r, o, &why); break;
      default: grader::compare_agrum(r, o, &why); break;
    }
  } catch (const grader::Stop&) {
  }
  return 0;
}
