#include "kitio_wide.h"

#if KITIO_WIDE
#include <cpuid.h>
#include <immintrin.h>

#include "kitio_blocks.h"

namespace kitio::blocks {

namespace {

KITIO_WIDE_TARGET inline Masks wide_masks(const unsigned char* p) {
  Masks m;
  for (int i = 0; i < 2; ++i) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    // A byte b is a digit when b - '0' is at most 9 unsigned, white space when it is a blank
    // or b - TAB is at most 4.
    const __m256i d = _mm256_sub_epi8(b, _mm256_set1_epi8('0'));
    const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
    const __m256i t = _mm256_sub_epi8(b, _mm256_set1_epi8('\t'));
    const __m256i space = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(4)), t),
                                          _mm256_cmpeq_epi8(b, _mm256_set1_epi8(' ')));
    const int shift = 32 * i;
    m.digit |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(digit))} << shift;
    m.space |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(space))} << shift;
    m.cr |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\r'))))} << shift;
    m.zero |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('0'))))} << shift;
  }
  return m;
}

// The values of the four 8-digit words at `w` (digits as ASCII or 0, the first in the lowest
// byte): pairs, fours and eights of digits combined by multiply-adds; the low 16 bits of each.
KITIO_WIDE_TARGET inline __m128i wide_values(const uint64_t* w) {
  __m256i x = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)), _mm256_set1_epi8(0x0F));
  x = _mm256_maddubs_epi16(x, _mm256_set1_epi16(0x010A));  // 10 * first + second of each pair
  x = _mm256_madd_epi16(x, _mm256_set1_epi32(0x00010064));  // 100 * first + second
  x = _mm256_add_epi64(_mm256_mul_epu32(x, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(x, 32));
  // The low 16 bits of each 64-bit value, the four side by side.
  x = _mm256_shuffle_epi8(x, _mm256_setr_epi8(0, 1, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                              0, 1, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1)));
}

// The values of the k words at `w` into `dest`, four at a time; the last four may fill
// slots after the k up to `limit`, which later values overwrite.
KITIO_WIDE_TARGET inline void wide_store(const uint64_t* w, std::size_t k, int16_t* dest, const int16_t* limit) {
  std::size_t j = 0;
  for (; j < k && dest + j + 4 <= limit; j += 4) _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + j), wide_values(w + j));
  if (j < k) {
    const __m128i v = wide_values(w + j);
    dest[j] = static_cast<int16_t>(_mm_extract_epi16(v, 0));
    if (j + 1 < k) dest[j + 1] = static_cast<int16_t>(_mm_extract_epi16(v, 1));
    if (j + 2 < k) dest[j + 2] = static_cast<int16_t>(_mm_extract_epi16(v, 2));
  }
}

}  // namespace

// Each number's digits are moved to the top of its 8-byte word (zeros below), so that the
// word reads as an 8-digit number. A block's words are turned into values while the next
// block is read, once their stores are done: a vector load of words stored just before it
// would wait for them.
KITIO_WIDE_TARGET std::size_t wide_read(const unsigned char*& at, const unsigned char* wide, int16_t* values, std::size_t n) {
  uint64_t words[2][36] = {};
  // The words of the block before, for values[got - pending, got).
  const uint64_t* before = nullptr;
  std::size_t got = 0, pending = 0;
  const unsigned char* p = at;
  for (int half = 0; got < n && wide - p >= 63; half ^= 1) {
    const Block b = plan(wide_masks(p));
    uint64_t take = b.take;
    if (!take) break;
    // At the batch's end only the first runs are wanted.
    const std::size_t room = n - got;
    if (static_cast<std::size_t>(__builtin_popcountll(take)) > room) take = _pdep_u64((uint64_t{1} << room) - 1, take);
    // The next block's place comes from the masks alone, so that it does not wait for the
    // numbers to be taken out: the next run not taken when only white space comes before it,
    // else the end of the last run taken.
    const uint64_t later = b.starts & b.before_other & ~take;
    const int next = later ? __builtin_ctzll(later) : __builtin_ctzll(b.ends & (~uint64_t{0} << (63 - __builtin_clzll(take))));
    uint64_t* w = words[half];
    std::size_t k = 0;
    for (uint64_t ends = b.ends; take; ++k) {
      const int s = __builtin_ctzll(take), f = __builtin_ctzll(ends);
      w[k] = load8(p + s) << ((8 * (s - f)) & 63);
      take &= take - 1;
      ends &= ends - 1;
    }
    if (pending) wide_store(before, pending, values + got - pending, values + n);
    before = w;
    got += k;
    pending = k;
    p += next;
  }
  if (pending) wide_store(before, pending, values + got - pending, values + n);
  at = p;
  return got;
}

// Each CPUID costs a trip to the hypervisor on a virtual machine, so this is asked once, and
// only when a long text makes it worth it.
KITIO_WIDE_TARGET_XSAVE bool wide_supported() {
  unsigned a, b, c, d;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX) || (_xgetbv(0) & 6) != 6) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) && (b & bit_BMI) && (b & bit_BMI2);
}

}  // namespace kitio::blocks
#endif
