#include "kitio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// The AVX2 block reader, chosen at run time: the programs stay for any x86-64.
#define KITIO_WIDE 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kitio {

bool same_name(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string find_name(const char* name) { return find_name_in(".", name); }

std::string find_name_in(const std::string& folder, const char* name) {
  struct stat st;
  if (lstat((folder + "/" + name).c_str(), &st) == 0) return name;
  // Sorted, so the first variant found is the one that sorts first.
  for (const std::string& e : entries(folder))
    if (same_name(e, name)) return e;
  return "";
}

int open_file(const char* name, Mode mode) {
  std::string found = find_name(name);
  switch (mode) {
    case Mode::read:
      if (found.empty()) { errno = ENOENT; return -1; }
      return open_path(found);
    case Mode::write:
      if (!found.empty()) return open(found.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case Mode::update:
      if (found.empty()) { errno = ENOENT; return -1; }
      return open(found.c_str(), O_RDWR | O_CLOEXEC);
    case Mode::create:
      if (!found.empty()) { errno = EEXIST; return -1; }
      return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  errno = EINVAL;
  return -1;
}

int open_path(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // Linux opens a directory for reading; the kit never takes one for a text, nor a device.
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  return fd;
}

int open_append(const char* name, bool* needs_line_end) {
  *needs_line_end = false;
  int fd = open_file(name, Mode::update);
  if (fd < 0 && errno == ENOENT) return open_file(name, Mode::create);
  if (fd < 0) return -1;
  auto fail = [fd] {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail();
  // A device (a link to /dev/full, say) has no text to keep or cut.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    off_t size = st.st_size;
    off_t start = size > 128 ? size - 128 : 0;
    unsigned char tail[128];
    std::size_t n = static_cast<std::size_t>(size - start);
    if (pread(fd, tail, n, start) != static_cast<ssize_t>(n)) return fail();
    const void* cut = std::memchr(tail, 0x1A, n);
    off_t keep = size;
    if (cut) {
      keep = start + (static_cast<const unsigned char*>(cut) - tail);
      if (ftruncate(fd, keep) != 0) return fail();
    }
    if (keep > 0) {
      unsigned char last = 0;
      if (keep > start) last = tail[keep - 1 - start];
      else if (pread(fd, &last, 1, keep - 1) != 1) return fail();
      *needs_line_end = last != '\r' && last != '\n';
    }
  }
  if (lseek(fd, 0, SEEK_END) < 0 && S_ISREG(st.st_mode)) return fail();
  return fd;
}

// ---- Bytes ------------------------------------------------------------------------

Bytes::Bytes(const void* data, std::size_t size)
    : mem_(static_cast<const unsigned char*>(data)), len_(size) {}

bool Bytes::fill() {
  if (done_ || mem_) { done_ = true; return false; }
  base_ += static_cast<long>(len_);
  pos_ = len_ = 0;
  for (;;) {
    ssize_t n = read(fd_, buf_, sizeof buf_);
    if (n > 0) { len_ = static_cast<std::size_t>(n); return true; }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err_ = errno;
    done_ = true;
    return false;
  }
}

int Bytes::refill() {
  if (!fill()) return err_ ? fail : end;
  return mem_ ? mem_[pos_] : buf_[pos_];
}

// ---- Text of the solvers ------------------------------------------------------------

namespace {

inline bool is_digit(unsigned c) { return c - unsigned{'0'} < 10; }

// The value of a digit of any base up to 36; 99 for a byte that is no digit.
inline unsigned digit_value(unsigned c) {
  return is_digit(c) ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
}

// A CR is no byte of the text: passes over any at `p`.
inline const unsigned char* pass_cr(const unsigned char* p) {
  while (*p == '\r') ++p;
  return p;
}

inline int16_t to_int16(uint16_t v, bool negative) {
  if (negative) v = static_cast<uint16_t>(0u - v);
  return static_cast<int16_t>(v);
}

// Room after a copied text for a 64-byte block and an 8-byte load at its end.
constexpr std::size_t pad = 72;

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

#if KITIO_WIDE
// The same blocks with AVX2, where the processor has it: the masks from two 32-byte loads,
// and the values of four numbers at a time. Each number's digits are moved to the top of
// its 8-byte word (zeros below), so that the word reads as an 8-digit number.
#define KITIO_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2")))
#define KITIO_WIDE_TARGET_XSAVE __attribute__((target("xsave")))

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

// Plain numbers from `at` on, whole blocks at a time, as the batch read takes them: stops at
// the first block that gives none (something not plain, or the text's end near), with `at`
// there. The number of values read. A block's words are turned into values while the next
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

// Whether the processor has AVX2, BMI1 and BMI2, and the system keeps the upper halves of
// the vector registers. Each CPUID costs a trip to the hypervisor on a virtual machine, so
// this is asked once, and only when a long text makes it worth it.
KITIO_WIDE_TARGET_XSAVE bool wide_supported() {
  unsigned a, b, c, d;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX) || (_xgetbv(0) & 6) != 6) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) && (b & bit_BMI) && (b & bit_BMI2);
}

// -1 until asked; then whether the wide reader runs (a test may turn it off).
int wide_state = -1;

// A text shorter than this gains less from the wide reader than asking for it costs.
constexpr long wide_worth = 4096;

bool wide_on(long left) {
  if (wide_state < 0 && left >= wide_worth) wide_state = wide_supported();
  return wide_state > 0;
}
#endif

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
  const unsigned char* p = p_;
  // A CR is white space as well, so the skip passes over it with the rest.
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  p = pass_cr(p);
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
  const unsigned char* p = p_;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  p = pass_cr(p);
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

// ---- Output -----------------------------------------------------------------------

Out::~Out() { flush(); }

void Out::put(const char* s, std::size_t n) {
  pend_.append(s, n);
  if (pend_.size() >= 65536) flush();
}

void Out::line(const std::string& s) {
  put(s);
  put("\r\n", 2);
}

bool Out::flush() {
  std::size_t done = 0;
  while (!err_ && done < pend_.size()) {
    ssize_t n = write(fd_, pend_.data() + done, pend_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) { err_ = n < 0 ? errno : ENOSPC; break; }
    done += static_cast<std::size_t>(n);
  }
  pend_.clear();
  return !err_;
}

bool Out::close(bool sync) {
  flush();
  if (sync && !err_) {
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd_) != 0) err_ = errno;
  }
  if (fd_ >= 0 && ::close(fd_) != 0 && !err_) err_ = errno;
  fd_ = -1;
  return !err_;
}

// ---- Reading operations of the evaluation tools ----------------------------------------

Scanner::Status Scanner::skip_blanks() {
  for (;;) {
    int c = peek();
    if (c == Bytes::fail) return io_error;
    if (c < 0 || c > 0x20) return ok;
    get();
  }
}

bool parse_number(const std::string& t, int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t v = 0;
  if (i < t.size() && t[i] == '$') {
    if (++i == t.size()) return false;
    for (; i < t.size(); ++i) {
      char c = t[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFu) return false;
    }
  } else {
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + static_cast<unsigned>(t[i] - '0');
      if (v > 2147483648u) return false;
    }
    if (v == 2147483648u && !negative) return false;
  }
  // A hexadecimal value is a 32-bit pattern; "-" negates it with the same wrap.
  uint32_t bits = static_cast<uint32_t>(v);
  if (negative) bits = 0u - bits;
  value = bits > 0x7FFFFFFFu ? -static_cast<int32_t>(~bits) - 1 : static_cast<int32_t>(bits);
  return true;
}

Scanner::Status Scanner::read_number(int32_t& value) {
  if (skip_blanks() != ok) return io_error;
  tok_line_ = line_;
  tok_off_ = b_.offset();
  // A token is a run of bytes above 0x20, cut after its 32nd byte.
  char tok[32];
  std::size_t n = 0;
  for (int c; n < sizeof tok && (c = peek()) > 0x20; ++n) tok[n] = static_cast<char>(get());
  if (peek() == Bytes::fail) return io_error;
  tok_.assign(tok, n);
  if (n == 0) {
    value = 0;
    return ok;
  }
  return parse_number(tok_, value) ? ok : bad_token;
}

Scanner::Status Scanner::skip_line() {
  for (;;) {
    int c = peek();
    if (c == Bytes::fail) return io_error;
    if (c < 0) return ok;
    get();
    if (c == '\n') return ok;
    if (c == '\r') {
      c = peek();
      if (c == Bytes::fail) return io_error;
      if (c == '\n') get();
      return ok;
    }
  }
}

Scanner::Status Scanner::at_end(bool& end) {
  int c = peek();
  if (c == Bytes::fail) return io_error;
  end = c < 0;
  return ok;
}

// ---- Errors and the command line ----------------------------------------------------------

int error_number(int e) {
  switch (e) {
    case ENOENT: return err_not_found;
    case ENOTDIR: return err_no_path;
    case EMFILE: case ENFILE: return err_too_many_files;
    case EACCES: case EPERM: case EROFS: case EISDIR: return err_access;
    case ENOSPC: case EDQUOT: case EFBIG: return err_disk_full;
    default: return e;
  }
}

std::vector<std::string> command_args(int argc, char** argv) {
  std::vector<std::string> args;
  std::string cur;
  for (int a = 1; a < argc; ++a) {
    for (const char* p = argv[a];; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      // The end of one argv entry is the blank that joins it to the next.
      if (c <= 0x20) {
        if (!cur.empty()) args.push_back(cur);
        cur.clear();
      } else {
        cur += static_cast<char>(c);
      }
      if (!c) break;
    }
  }
  return args;
}

namespace {
int interrupt_code = 255;
extern "C" void on_interrupt(int) { _exit(interrupt_code); }
}  // namespace

void exit_on_interrupt(int code) {
  interrupt_code = code;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

void complain(const char* program, const std::string& text) {
  std::string msg = std::string(program) + ": " + text + "\n";
  ssize_t n = write(2, msg.data(), msg.size());
  (void)n;
}

}  // namespace kitio
