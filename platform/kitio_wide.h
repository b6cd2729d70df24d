// The batch read with AVX2, chosen at run time so that the programs still run on any
// x86-64: the masks of a block from two 32-byte loads, and the values of four numbers at a
// time. No program includes it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define KITIO_WIDE 1
// Declared with their targets as well as defined so: a declaration without them would be
// another version of the function, one that nothing defines.
#define KITIO_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2")))
#define KITIO_WIDE_TARGET_XSAVE __attribute__((target("xsave")))

namespace kitio::blocks {

// Plain numbers from `at` on, whole blocks at a time, as the batch read takes them, into
// values[0..n): stops at the first block that gives none (something not plain, or the
// text's end near), with `at` there. Eight bytes can be loaded at any place up to `wide`.
// The number of values read.
KITIO_WIDE_TARGET std::size_t wide_read(const unsigned char*& at, const unsigned char* wide, int16_t* values,
                                        std::size_t n);

// Whether the processor has AVX2, BMI1 and BMI2, and the system keeps the upper halves of
// the vector registers.
KITIO_WIDE_TARGET_XSAVE bool wide_supported();

// -1 until asked; then whether the wide reader runs (a test may turn it off).
inline int wide_state = -1;

// A text shorter than this gains less from the wide reader than asking for it costs.
constexpr long wide_worth = 4096;

// Whether the batch read goes wide, with `left` bytes of text to go.
inline bool wide_on(long left) {
  if (wide_state < 0 && left >= wide_worth) wide_state = wide_supported();
  return wide_state > 0;
}

}  // namespace kitio::blocks
#endif
