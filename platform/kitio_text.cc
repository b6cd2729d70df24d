#include "kitio_text.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kitio_blocks.h"
#include "kitio_wide.h"

namespace kitio {

namespace {

using blocks::Block;
using blocks::is_digit;
using blocks::load8;
using blocks::masks_of;
using blocks::plan;
using blocks::swar_value;
#if KITIO_WIDE
using blocks::wide_on;
using blocks::wide_read;
using blocks::wide_state;
using blocks::wide_supported;
#endif

// The value of a digit of any base up to 36; 99 for a byte that is no digit.
inline unsigned digit_value(unsigned c) {
  return is_digit(c) ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
}

// A CR is no byte of the text: passes over any at `p`.
inline const unsigned char* pass_cr(const unsigned char* p) {
  while (*p == '\r') ++p;
  return p;
}

// Where a number's digits would begin: past white space, an optional sign (into
// `negative`) and any CRs after it. A CR is white space as well, so the skip passes over it
// with the rest.
inline const unsigned char* number_start(const unsigned char* p, bool& negative) {
  while (is_space(*p)) ++p;
  negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  return pass_cr(p);
}

inline int16_t to_int16(uint16_t v, bool negative) {
  if (negative) v = static_cast<uint16_t>(0u - v);
  return static_cast<int16_t>(v);
}

// Room after a copied text for a 64-byte block and an 8-byte load at its end.
constexpr std::size_t pad = 72;

}  // namespace

bool TextIn::wide_blocks(bool on) {
#if KITIO_WIDE
  wide_state = on && wide_supported();
  return wide_state > 0;
#else
  (void)on;
  return false;
#endif
}

TextIn::TextIn(int fd) {
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const long page = sysconf(_SC_PAGESIZE);
  // A file that does not fill its last page is mapped: the rest of that page reads as 0,
  // the byte every reader stops at. Any other is read in one go.
  if (regular && st.st_size > 0 && page > 0 && st.st_size % page != 0 &&
      static_cast<unsigned long long>(st.st_size) < SIZE_MAX / 2) {
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    const std::size_t mapped = (size / static_cast<std::size_t>(page) + 1) * static_cast<std::size_t>(page);
    void* map = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      map_ = map;
      map_size_ = mapped;
      p_ = static_cast<const unsigned char*>(map);
      end_ = p_ + size;
      wide_ = p_ + mapped - 8;
      return;
    }
  }
  std::size_t used = 0;
  // Room for the whole file and one byte more, so that the read that meets its end needs none.
  copy_.resize(regular && st.st_size > 0 && st.st_size < (1 << 30) ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
  for (;;) {
    if (used == copy_.size()) copy_.resize(2 * copy_.size());
    ssize_t n = read(fd, &copy_[used], copy_.size() - used);
    if (n > 0) {
      used += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // the end, or an error, which ends the text as well
  }
  copy_.resize(used);
  take();
}

TextIn::TextIn(const void* data, std::size_t size) : copy_(static_cast<const char*>(data), size) { take(); }

void TextIn::take() {
  // Padding after the bytes; the bytes after a 0x1A stay, as they do in a mapped file.
  const std::size_t size = copy_.size();
  copy_.append(pad, '\0');
  p_ = reinterpret_cast<const unsigned char*>(copy_.data());
  end_ = p_ + size;
  wide_ = end_ + (pad - 8);
}

void TextIn::cut() {
  if (cut_) return;
  cut_ = true;
  if (const void* stop = std::memchr(p_, 0x1A, static_cast<std::size_t>(end_ - p_))) end_ = static_cast<const unsigned char*>(stop);
}

TextIn::~TextIn() {
  if (map_) munmap(map_, map_size_);
}

const unsigned char* TextIn::decimal(const unsigned char* p, uint16_t& value) const {
  if (wide_ >= p) {
    // Eight bytes at once: the digits before the first byte that is no digit. A byte is a
    // digit when its high half is 3 and adding 6 leaves it so. A carry out of a byte comes
    // only from one above 0xF9, no digit, so it never hides the first byte that is none.
    const uint64_t w = load8(p);
    const uint64_t high = 0xF0F0F0F0F0F0F0F0u, threes = 0x3030303030303030u;
    const uint64_t other = ((w & high) ^ threes) | (((w + 0x0606060606060606u) & high) ^ threes);
    if (other) {
      const int k = __builtin_ctzll(other) / 8;  // 1 to 7 digits
      const unsigned char* q = p + k;
      // A CR with more digits after it is inside the number: that case goes a byte at a time.
      if (*q != '\r' || !is_digit(*pass_cr(q))) {
        value = swar_value(w, k);
        return q;
      }
    }
  }
  // Only a byte that is no digit is looked at twice: a CR among the digits is passed over.
  uint16_t v = 0;
  for (;; ++p) {
    unsigned d = *p - unsigned{'0'};
    if (d < 10) v = static_cast<uint16_t>(v * 10u + d);
    else if (*p != '\r') break;
  }
  value = v;
  return p;
}

bool TextIn::read_int(int16_t& value) {
  if (failed_) return false;
  bool negative;
  const unsigned char* p = number_start(p_, negative);
  if (!is_digit(*p)) {
    p_ = p;
    failed_ = true;
    return false;
  }
  uint16_t v;
  p_ = decimal(p, v);
  value = to_int16(v, negative);
  return true;
}

bool TextIn::read_based(int16_t& value) {
  if (failed_) return false;
  bool negative;
  const unsigned char* p = number_start(p_, negative);
  uint16_t v = 0;
  if (*p == '0') {
    p = pass_cr(p + 1);
    unsigned base;
    if (*p == 'x' || *p == 'X') {
      base = 16;
      ++p;
    } else if (*p >= '0' && *p <= '7') {
      base = 8;
    } else {
      p_ = p;  // "0" then any other byte: the number 0, the byte left for the next read
      value = 0;
      return true;
    }
    for (;; ++p) {
      unsigned d = digit_value(*p);
      if (d < base) v = static_cast<uint16_t>(v * base + d);
      else if (*p != '\r') break;
    }
  } else if (is_digit(*p)) {
    p = decimal(p, v);
  } else {
    p_ = p;
    failed_ = true;
    return false;
  }
  p_ = p;
  value = to_int16(v, negative);
  return true;
}

std::size_t TextIn::read_based(int16_t* values, std::size_t n) {
  std::size_t got = 0;
  while (got < n && !failed_) {
#if KITIO_WIDE
    if (wide_on(end_ - p_)) {
      // The wide reader goes as far as it can; it stops before anything that is not plain,
      // which the step below then takes.
      const unsigned char* p = p_;
      got += wide_read(p, wide_, values + got, n - got);
      p_ = p;
      if (got == n) break;
    }
#endif
    const unsigned char* p = p_;
    int c = 0;  // where the block is read up to: the byte after the last number taken
    if (wide_ - p >= 63) {
      const Block b = plan(masks_of(p));
      uint64_t take = b.take, ends = b.ends;
      while (take && got < n) {
        const int s = __builtin_ctzll(take), f = __builtin_ctzll(ends);
        values[got++] = static_cast<int16_t>(swar_value(load8(p + s), f - s));
        c = f;
        take &= take - 1;
        ends &= ends - 1;
      }
      if (c > 0) c = b.next(c);
    }
    if (c > 0) {
      p_ = p + c;
    } else if (read_based(values[got])) {
      ++got;
    }
  }
  return got;
}

void TextIn::skip_line() {
  cut();
  const void* lf = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
  p_ = lf ? static_cast<const unsigned char*>(lf) + 1 : end_;
}

long TextIn::read_line(uint8_t* dest, long room) {
  cut();
  const unsigned char* p = pass_cr(p_);
  if (p == end_) {
    p_ = p;
    return -1;
  }
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end_ - p));
  const unsigned char* stop = lf ? static_cast<const unsigned char*>(lf) : end_;
  // Up to the line's first CR (in a CR LF file, its end) the bytes go over in one copy.
  const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
  const unsigned char* plain = cr ? static_cast<const unsigned char*>(cr) : stop;
  long length = plain - p;
  if (room < 0) room = 0;
  std::memcpy(dest, p, static_cast<std::size_t>(std::min(length, room)));
  for (p = plain; p < stop; ++p)
    if (*p != '\r') {
      if (length < room) dest[length] = *p;
      ++length;
    }
  p_ = lf ? stop + 1 : end_;
  return length;
}
}  // namespace kitio
