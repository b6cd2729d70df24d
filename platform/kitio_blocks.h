// The batch read's view of the text: 64-byte blocks, the masks of their digits and white
// space, and which runs of digits in a block can be taken as whole numbers at once. Shared
// by the portable reader in kitio_text.cc and the AVX2 one in kitio_wide.cc; no program
// includes it.
#pragma once

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "kitio_text.h"

namespace kitio::blocks {

inline bool is_digit(unsigned c) { return c - unsigned{'0'} < 10; }

// The bytes of a 64-byte block that are decimal digits, white space (a CR included), CRs
// and zeros: bit i stands for byte i.
struct Masks {
  uint64_t digit = 0, space = 0, cr = 0, zero = 0;
};

inline Masks masks_of(const unsigned char* p) {
  Masks m;
#ifdef __SSE2__
  // Signed compares: a byte from 0x80 up is below every bound, so it is neither.
  const __m128i below0 = _mm_set1_epi8('0' - 1), above9 = _mm_set1_epi8('9' + 1);
  const __m128i below_tab = _mm_set1_epi8('\t' - 1), above_cr = _mm_set1_epi8('\r' + 1);
  const __m128i blank = _mm_set1_epi8(' '), cr = _mm_set1_epi8('\r'), zero = _mm_set1_epi8('0');
  for (int i = 0; i < 4; ++i) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(b, below0), _mm_cmplt_epi8(b, above9));
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(b, blank),
                                       _mm_and_si128(_mm_cmpgt_epi8(b, below_tab), _mm_cmplt_epi8(b, above_cr)));
    const int shift = 16 * i;
    m.digit |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(digit))) << shift;
    m.space |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(space))) << shift;
    m.cr |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, cr)))) << shift;
    m.zero |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero)))) << shift;
  }
#else
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    if (is_digit(p[i])) m.digit |= bit;
    if (is_space(p[i])) m.space |= bit;
    if (p[i] == '\r') m.cr |= bit;
    if (p[i] == '0') m.zero |= bit;
  }
#endif
  return m;
}

// The value of the k decimal digits (1 to 8) at the low end of w, the first in the lowest
// byte: the digits moved to the top bytes, then pairs, fours and eights of them combined,
// each step one multiplication.
inline uint16_t swar_value(uint64_t w, int k) {
  uint64_t t = (w << (64 - 8 * k)) & 0x0F0F0F0F0F0F0F0Fu;
  t = (t * (1 + (10u << 8)) >> 8) & 0x00FF00FF00FF00FFu;
  t = (t * (1 + (100u << 16)) >> 16) & 0x0000FFFF0000FFFFu;
  t = t * (1 + (uint64_t{10000} << 32)) >> 32;
  return static_cast<uint16_t>(t);
}

inline uint64_t load8(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// What a 64-byte block gives the batch read: the starts of the runs of digits taken, in
// order, and the ends of all runs, so that the i-th end taken belongs to the i-th start.
struct Block {
  uint64_t take = 0, ends = 0, starts = 0, before_other = 0;
  // Where the next block begins once the runs up to the end `c` are taken: at the next run
  // when only white space comes before it, so that it holds as many whole numbers as it can;
  // else right after the last number taken.
  int next(int c) const {
    const uint64_t later = starts & before_other & ~((uint64_t{2} << c) - 1);
    return later ? __builtin_ctzll(later) : c;
  }
};

inline Block plan(const Masks& m) {
  Block b;
  // A run of digits begins where the byte before is none (a block never begins inside a
  // run) and ends at the first byte after it that is none. It is taken here when that byte
  // surely ends the number: a blank, or a CR and a blank (CR LF), so that no CR can join more
  // digits to it.
  b.starts = m.digit & ~(m.digit << 1);
  const uint64_t stops = ~m.digit & (m.digit << 1);
  const uint64_t blank = m.space & ~m.cr;
  const uint64_t closing = blank | (m.cr & (blank >> 1));
  // The runs are taken in order up to the first that is not plain: one that ends in some
  // other way (a sign, a letter, the end of the text, a CR before digits, the block's end)
  // or that begins with a 0 and goes on (octal, or the 0 of "0x"). Its start bounds them.
  uint64_t bad = (stops & ~closing) | (b.starts & m.zero & (m.digit >> 1));
  if (m.digit >> 63) bad |= uint64_t{1} << 63;
  // A run of more than 8 digits goes a byte at a time: its ninth digit from some place on.
  const uint64_t run2 = m.digit & (m.digit >> 1), run4 = run2 & (run2 >> 2);
  bad |= run4 & (run4 >> 4) & (m.digit >> 8);
  b.take = b.starts;
  if (bad) {
    // The start of the run that holds the first bad byte: the last start up to it.
    const int first = __builtin_ctzll(bad);
    const uint64_t before = b.starts & ((uint64_t{2} << first) - 1);
    b.take = before ? b.starts & ((uint64_t{1} << (63 - __builtin_clzll(before))) - 1) : 0;
  }
  // Bytes before the first run, and between runs, are white space: anything else is bad.
  const uint64_t plain = m.digit | m.space;
  b.before_other = ~plain ? (uint64_t{1} << __builtin_ctzll(~plain)) - 1 : ~uint64_t{0};
  b.take &= b.before_other;
  b.ends = stops;
  return b;
}

}  // namespace kitio::blocks
