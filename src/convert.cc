#include "convert.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define SEMICSV_X86_64 1
#include <immintrin.h>
#endif

namespace semicsv {
namespace {

inline char WithoutSemicolon(char c) { return c == kSeparator ? kSemicolonStandIn : c; }

// ---------------------------------------------------------------------------------------------
// The byte-by-byte kernel: the reference that every faster kernel must equal.

// Whether `delimiter` matches at `data` in the data as it reads after ";" became "_". A
// delimiter that holds ";" never matches there, which the caller handles before it gets here.
inline bool MatchesAfterStandIn(const char* data, std::string_view delimiter) {
  for (size_t j = 0; j < delimiter.size(); ++j) {
    if (WithoutSemicolon(data[j]) != delimiter[j]) return false;
  }
  return true;
}

// The byte that stands for the delimiter in a plain byte map: a delimiter that holds ";" can
// never match once every ";" is "_", and ";" itself then stands for "no delimiter".
inline char MappedDelimiter(std::string_view delimiter) {
  return delimiter.size() == 1 ? delimiter[0] : kSeparator;
}

inline bool IsByteMap(std::string_view delimiter) {
  return delimiter.size() == 1 || delimiter.find(kSeparator) != std::string_view::npos;
}

size_t ReplaceScalar(char* data, size_t size, std::string_view delimiter) {
  if (IsByteMap(delimiter)) {
    const char d = MappedDelimiter(delimiter);
    for (size_t i = 0; i < size; ++i) {
      const char c = WithoutSemicolon(data[i]);
      data[i] = c == d ? kSeparator : c;
    }
    return size;
  }
  // The result is never longer than the input, so it is built forward over the input.
  size_t w = 0, r = 0;
  while (r < size) {
    if (size - r >= delimiter.size() && MatchesAfterStandIn(data + r, delimiter)) {
      data[w++] = kSeparator;
      r += delimiter.size();
    } else {
      data[w++] = WithoutSemicolon(data[r++]);
    }
  }
  return w;
}

// Counts the characters of data[i, size) that begin before `stop`; returns where the last of
// them ends, which may lie past `stop`.
inline size_t CountCharactersUntil(const unsigned char* p, size_t size, size_t i, size_t stop,
                                   size_t* count) {
  while (i < stop) {
    i += CharacterLength(p + i, size - i);
    ++*count;
  }
  return i;
}

size_t CountScalar(const char* data, size_t size) {
  size_t count = 0;
  CountCharactersUntil(reinterpret_cast<const unsigned char*>(data), size, 0, size, &count);
  return count;
}

// Writes the characters of in[r, ...) that begin before `stop`, each followed by ";", at `out`;
// updates both positions.
inline void InterleaveUntil(const char* in, size_t size, size_t* r, size_t stop, char** out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  char* o = *out;
  size_t i = *r;
  while (i < stop) {
    const size_t length = CharacterLength(p + i, size - i);
    for (size_t j = 0; j < length; ++j) *o++ = WithoutSemicolon(in[i + j]);
    *o++ = kSeparator;
    i += length;
  }
  *r = i;
  *out = o;
}

// `in` lies characters + 1 bytes behind `out` in the same buffer. The write position stays
// behind the read position: it trails by the number of characters not yet read, so no unread
// byte is overwritten.
void InterleaveScalar(const char* in, size_t size, char* out) {
  *out++ = kSeparator;
  size_t r = 0;
  InterleaveUntil(in, size, &r, size, &out);
}

// ---------------------------------------------------------------------------------------------
// Vector kernels. Each handles whole blocks and leaves the tail, and any block with a
// multi-byte character in it, to the byte-by-byte code above.

// The operations each vector kernel provides; the dispatch around them is shared.
struct VectorOps {
  // ";" becomes "_", then `delimiter` becomes ";".
  void (*map)(char* data, size_t size, char delimiter);
  // A delimiter of two or more bytes that holds no ";".
  size_t (*replace_several)(char* data, size_t size, std::string_view delimiter);
  size_t (*count)(const char* data, size_t size);
  void (*interleave)(const char* in, size_t size, char* out);
};

// Counts the block of `width` bytes at p[i], whose bytes that are not ASCII are the set bits of
// `not_ascii`: all at once when there are none, else the ASCII bytes before the first of them
// and then that one character by itself. Returns where counting goes on.
inline size_t CountBlock(const unsigned char* p, size_t size, size_t i, unsigned not_ascii,
                         unsigned width, size_t* count) {
  if (not_ascii == 0) {
    *count += width;
    return i + width;
  }
  const unsigned ascii = static_cast<unsigned>(__builtin_ctz(not_ascii));
  *count += ascii;
  return CountCharactersUntil(p, size, i + ascii, i + ascii + 1, count);
}

inline void MapTail(char* data, size_t size, size_t i, char delimiter) {
  for (; i < size; ++i) {
    const char c = WithoutSemicolon(data[i]);
    data[i] = c == delimiter ? kSeparator : c;
  }
}

#if defined(SEMICSV_X86_64)

// SSE2 is part of x86-64, so this kernel runs everywhere the build does.
void MapSse2(char* data, size_t size, char delimiter) {
  const __m128i semicolon = _mm_set1_epi8(kSeparator);
  const __m128i stand_in = _mm_set1_epi8(kSemicolonStandIn);
  const __m128i target = _mm_set1_epi8(delimiter);
  size_t i = 0;
  for (; size - i >= 16; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i is_semicolon = _mm_cmpeq_epi8(v, semicolon);
    v = _mm_or_si128(_mm_andnot_si128(is_semicolon, v), _mm_and_si128(is_semicolon, stand_in));
    const __m128i is_delimiter = _mm_cmpeq_epi8(v, target);
    v = _mm_or_si128(_mm_andnot_si128(is_delimiter, v), _mm_and_si128(is_delimiter, semicolon));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), v);
  }
  MapTail(data, size, i, delimiter);
}

size_t CountSse2(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t count = 0, i = 0;
  while (size - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    i = CountBlock(p, size, i, static_cast<unsigned>(_mm_movemask_epi8(v)), 16, &count);
  }
  CountCharactersUntil(p, size, i, size, &count);
  return count;
}

void InterleaveSse2(const char* in, size_t size, char* out) {
  const __m128i semicolon = _mm_set1_epi8(kSeparator);
  const __m128i stand_in = _mm_set1_epi8(kSemicolonStandIn);
  *out++ = kSeparator;
  size_t r = 0;
  while (size - r >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
    // 16 ASCII characters become 32 bytes. The write may reach past the bytes just read only
    // into bytes already read: at least 16 characters are still unread, so the write position
    // trails the read position by at least 16. When only the first bytes are ASCII, the block's
    // rest is read again, so the write must then trail by 32.
    const unsigned ascii = mask == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(mask));
    const size_t stop = r + ascii + 1;  // past the first character that is not ASCII
    if (ascii == 16 || (ascii > 0 && in + r - out >= 32)) {
      const __m128i is_semicolon = _mm_cmpeq_epi8(v, semicolon);
      v = _mm_or_si128(_mm_andnot_si128(is_semicolon, v), _mm_and_si128(is_semicolon, stand_in));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, semicolon));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(v, semicolon));
      out += 2 * ascii;
      r += ascii;
    }
    if (ascii < 16) InterleaveUntil(in, size, &r, stop, &out);
  }
  InterleaveUntil(in, size, &r, size, &out);
}

#define SEMICSV_AVX2 __attribute__((target("avx2")))

SEMICSV_AVX2 void MapAvx2(char* data, size_t size, char delimiter) {
  const __m256i semicolon = _mm256_set1_epi8(kSeparator);
  const __m256i stand_in = _mm256_set1_epi8(kSemicolonStandIn);
  const __m256i target = _mm256_set1_epi8(delimiter);
  size_t i = 0;
  for (; size - i >= 32; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    v = _mm256_blendv_epi8(v, stand_in, _mm256_cmpeq_epi8(v, semicolon));
    v = _mm256_blendv_epi8(v, semicolon, _mm256_cmpeq_epi8(v, target));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), v);
  }
  MapTail(data, size, i, delimiter);
}

SEMICSV_AVX2 size_t CountAvx2(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t count = 0, i = 0;
  while (size - i >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    i = CountBlock(p, size, i, static_cast<unsigned>(_mm256_movemask_epi8(v)), 32, &count);
  }
  CountCharactersUntil(p, size, i, size, &count);
  return count;
}

SEMICSV_AVX2 void InterleaveAvx2(const char* in, size_t size, char* out) {
  const __m256i semicolon = _mm256_set1_epi8(kSeparator);
  const __m256i stand_in = _mm256_set1_epi8(kSemicolonStandIn);
  *out++ = kSeparator;
  size_t r = 0;
  while (size - r >= 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + r));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(v));
    // As in the SSE2 kernel, at twice the width: the write trails by 32 bytes for a whole
    // block, and must trail by 64 for its first ASCII bytes alone.
    const unsigned ascii = mask == 0 ? 32 : static_cast<unsigned>(__builtin_ctz(mask));
    const size_t stop = r + ascii + 1;
    if (ascii == 32 || (ascii > 0 && in + r - out >= 64)) {
      v = _mm256_blendv_epi8(v, stand_in, _mm256_cmpeq_epi8(v, semicolon));
      // The unpacks work within 128-bit lanes; the permutes put the halves back in order.
      const __m256i low = _mm256_unpacklo_epi8(v, semicolon);
      const __m256i high = _mm256_unpackhi_epi8(v, semicolon);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                          _mm256_permute2x128_si256(low, high, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                          _mm256_permute2x128_si256(low, high, 0x31));
      out += 2 * ascii;
      r += ascii;
    }
    if (ascii < 32) InterleaveUntil(in, size, &r, stop, &out);
  }
  InterleaveUntil(in, size, &r, size, &out);
}

// Copies n bytes forward from `from` to `out` (out <= from). When `out` trails `from` by at
// least 16 bytes the copy goes 16 bytes at a time and may write up to 15 bytes past out + n:
// those land before `from + n`, on bytes already consumed.
inline char* CopyForward(char* out, const char* from, size_t n) {
  if (from - out >= 16) {
    for (size_t i = 0; i < n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
  } else if (out != from) {
    std::memmove(out, from, n);
  }
  return out + n;
}

// A delimiter of several bytes that holds no ";": step 2 as a byte map over the whole buffer,
// then step 3 compacting forward, 64 bytes at a time: a bit mask of the places where the
// delimiter's first two bytes stand, and its bits visited in order. (A memchr-like search call
// for each occurrence costs more than the few bytes between two of them in a real file.)
size_t ReplaceSeveralSse2(char* data, size_t size, std::string_view delimiter) {
  MapSse2(data, size, kSeparator);
  const size_t length = delimiter.size();
  const __m128i first = _mm_set1_epi8(delimiter[0]);
  const __m128i second = _mm_set1_epi8(delimiter[1]);
  const char* in = data;
  const char* const end = data + size;
  char* out = data;
  // 64 bytes and the byte behind them are read for the mask; a copy may read 15 bytes past a
  // chunk. Whatever is nearer the end than that is left to the plain search.
  while (end - in >= 64 + 16) {
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i + 1));
      const unsigned bits = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
      mask |= static_cast<uint64_t>(bits) << (16 * i);
    }
    const char* const chunk_end = in + 64;
    const char* cursor = in;  // the bytes from here on are not yet in place
    while (mask != 0) {
      const char* candidate = in + __builtin_ctzll(mask);
      mask &= mask - 1;
      if (candidate < cursor) continue;  // inside the occurrence just taken
      if (length > 2 && (static_cast<size_t>(end - candidate) < length ||
                         std::memcmp(candidate + 2, delimiter.data() + 2, length - 2) != 0)) {
        continue;
      }
      out = CopyForward(out, cursor, static_cast<size_t>(candidate - cursor));
      *out++ = kSeparator;
      cursor = candidate + length;
    }
    if (cursor < chunk_end) {
      out = CopyForward(out, cursor, static_cast<size_t>(chunk_end - cursor));
      cursor = chunk_end;
    }
    in = cursor;
  }
  const size_t tail =
      ReplaceScalar(const_cast<char*>(in), static_cast<size_t>(end - in), delimiter);
  if (out != in) std::memmove(out, in, tail);
  return static_cast<size_t>(out + tail - data);
}

// Deletes the bytes whose bits are set in `deleted` from the 8 bytes of a half lane: for each
// mask, the indices of the bytes kept, packed to the front.
struct CompactTable {
  alignas(16) uint8_t indices[256][8];
};
constexpr CompactTable MakeCompactTable() {
  CompactTable table{};
  for (int mask = 0; mask < 256; ++mask) {
    int kept = 0;
    for (int i = 0; i < 8; ++i) {
      if ((mask & (1 << i)) == 0) table.indices[mask][kept++] = static_cast<uint8_t>(i);
    }
    for (; kept < 8; ++kept) table.indices[mask][kept] = 0x80;
  }
  return table;
}
constexpr CompactTable kCompactTable = MakeCompactTable();

#define SEMICSV_AVX2_POPCNT __attribute__((target("avx2,popcnt")))

// Byte i of the result is all ones when bit i of `bits` is set.
SEMICSV_AVX2_POPCNT inline __m128i ExpandBits(unsigned bits) {
  const __m128i spread =
      _mm_shuffle_epi8(_mm_set1_epi16(static_cast<short>(bits)),
                       _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
}

// Writes the 8 bytes of `half` less those marked in `deleted` at `out`; may write all 8.
SEMICSV_AVX2_POPCNT inline char* StoreCompacted(char* out, __m128i half, unsigned deleted) {
  const __m128i indices =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompactTable.indices[deleted]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(half, indices));
  return out + 8 - __builtin_popcount(deleted);
}

// A two-byte delimiter, the common case of several bytes, without a branch per occurrence:
// for each 64 bytes, the bit mask of the occurrences taken, then ";" in place of their first
// bytes and their second bytes squeezed out.
SEMICSV_AVX2_POPCNT size_t ReplacePairAvx2(char* data, size_t size, char first, char second) {
  const __m256i first_vector = _mm256_set1_epi8(first);
  const __m256i second_vector = _mm256_set1_epi8(second);
  const __m128i separator = _mm_set1_epi8(kSeparator);
  constexpr uint64_t kEven = 0x5555555555555555;
  const char* in = data;
  const char* const end = data + size;
  char* out = data;
  uint64_t carried = 0;  // 1 when the byte at `in` ends an occurrence taken in the last chunk
  while (end - in >= 64 + 1) {
    __m256i a[2];
    uint64_t firsts = 0, seconds = 0;  // bit i: byte i is the first byte; byte i + 1 the second
    for (int i = 0; i < 2; ++i) {
      a[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * i + 1));
      firsts |= static_cast<uint64_t>(static_cast<uint32_t>(
                    _mm256_movemask_epi8(_mm256_cmpeq_epi8(a[i], first_vector))))
                << (32 * i);
      seconds |= static_cast<uint64_t>(static_cast<uint32_t>(
                     _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, second_vector))))
                 << (32 * i);
    }
    uint64_t starts;
    if (first != second) {
      starts = firsts & seconds;  // two occurrences cannot overlap
    } else {
      // In a run of the delimiter's byte, occurrences begin at the run's even offsets, where
      // the next byte is in the run too. Adding a run's first bit clears the whole run, which
      // marks the runs that begin at an even position.
      const uint64_t run = firsts & ~carried;
      const uint64_t run_starts = run & ~(run << 1);
      const uint64_t even_runs = run & ~(run + (run_starts & kEven));
      starts = ((even_runs & kEven) | (run & ~even_runs & ~kEven)) & seconds;
    }
    const uint64_t deleted = (starts << 1) | carried;
    carried = starts >> 63;
    // Every byte of the chunk is in registers before the first store, and stores never pass
    // the input position: nothing unread is overwritten.
    for (int i = 0; i < 4; ++i) {
      __m128i lane =
          i % 2 == 0 ? _mm256_castsi256_si128(a[i / 2]) : _mm256_extracti128_si256(a[i / 2], 1);
      const unsigned lane_starts = static_cast<unsigned>(starts >> (16 * i)) & 0xFFFF;
      lane = _mm_blendv_epi8(lane, separator, ExpandBits(lane_starts));
      const unsigned lane_deleted = static_cast<unsigned>(deleted >> (16 * i)) & 0xFFFF;
      out = StoreCompacted(out, lane, lane_deleted & 0xFF);
      out = StoreCompacted(out, _mm_srli_si128(lane, 8), lane_deleted >> 8);
    }
    in += 64;
  }
  in += carried;
  const char two[2] = {first, second};
  const size_t tail =
      ReplaceScalar(const_cast<char*>(in), static_cast<size_t>(end - in), std::string_view(two, 2));
  if (out != in) std::memmove(out, in, tail);
  return static_cast<size_t>(out + tail - data);
}

SEMICSV_AVX2 size_t ReplaceSeveralAvx2(char* data, size_t size, std::string_view delimiter) {
  if (delimiter.size() != 2) return ReplaceSeveralSse2(data, size, delimiter);
  MapAvx2(data, size, kSeparator);
  return ReplacePairAvx2(data, size, delimiter[0], delimiter[1]);
}

constexpr VectorOps kSse2Ops = {MapSse2, ReplaceSeveralSse2, CountSse2, InterleaveSse2};
constexpr VectorOps kAvx2Ops = {MapAvx2, ReplaceSeveralAvx2, CountAvx2, InterleaveAvx2};

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

#else

bool HasAvx2() { return false; }

#endif  // SEMICSV_X86_64

const VectorOps* OpsOf(Kernel kernel) {
#if defined(SEMICSV_X86_64)
  if (kernel == Kernel::kSse2) return &kSse2Ops;
  if (kernel == Kernel::kAvx2) return &kAvx2Ops;
#endif
  (void)kernel;
  return nullptr;  // the byte-by-byte kernel
}

}  // namespace

size_t CharacterLength(const unsigned char* p, size_t size) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead byte: this rules out overlong forms, encoded
  // surrogates and anything above U+10FFFF (RFC 3629, section 4).
  unsigned char low = 0x80, high = 0xBF;
  size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  if (size < length || p[1] < low || p[1] > high) return 1;
  for (size_t i = 2; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;
  }
  return length;
}

std::vector<Kernel> SupportedKernels() {
  std::vector<Kernel> kernels{Kernel::kScalar};
#if defined(SEMICSV_X86_64)
  kernels.push_back(Kernel::kSse2);
  if (HasAvx2()) kernels.push_back(Kernel::kAvx2);
#endif
  return kernels;
}

Kernel BestKernel() {
  static const Kernel best = SupportedKernels().back();
  return best;
}

const char* KernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::kScalar:
      return "scalar";
    case Kernel::kSse2:
      return "sse2";
    case Kernel::kAvx2:
      return "avx2";
  }
  return "?";
}

size_t ReplaceInPlace(Kernel kernel, char* data, size_t size, std::string_view delimiter) {
  const VectorOps* ops = OpsOf(kernel);
  if (ops == nullptr) return ReplaceScalar(data, size, delimiter);
  if (IsByteMap(delimiter)) {
    ops->map(data, size, MappedDelimiter(delimiter));
    return size;
  }
  return ops->replace_several(data, size, delimiter);
}

size_t CountCharacters(Kernel kernel, const char* data, size_t size) {
  const VectorOps* ops = OpsOf(kernel);
  return ops == nullptr ? CountScalar(data, size) : ops->count(data, size);
}

void InterleaveInPlace(Kernel kernel, char* buffer, size_t size, size_t characters) {
  // Move the data to the end of the buffer and build the result forward from the start.
  char* in = buffer + characters + 1;
  std::memmove(in, buffer, size);
  const VectorOps* ops = OpsOf(kernel);
  if (ops == nullptr) {
    InterleaveScalar(in, size, buffer);
  } else {
    ops->interleave(in, size, buffer);
  }
}

size_t ReplaceInPlace(char* data, size_t size, std::string_view delimiter) {
  return ReplaceInPlace(BestKernel(), data, size, delimiter);
}

size_t CountCharacters(const char* data, size_t size) {
  return CountCharacters(BestKernel(), data, size);
}

void InterleaveInPlace(char* buffer, size_t size, size_t characters) {
  InterleaveInPlace(BestKernel(), buffer, size, characters);
}

bool NeedsByteOrderMark(const char* data, size_t size) {
  return size < kByteOrderMarkSize || std::memcmp(data, kByteOrderMark, kByteOrderMarkSize) != 0;
}

std::string_view ConvertBuffer(Kernel kernel, ByteBuffer& buffer, std::string_view delimiter) {
  static_assert(ByteBuffer::kFrontRoom >= kByteOrderMarkSize);
  size_t size = buffer.size();
  if (!delimiter.empty()) {
    size = ReplaceInPlace(kernel, buffer.data(), size, delimiter);
  } else {
    // The only case that lengthens the data: count first, so that the result is built once.
    const size_t characters = CountCharacters(kernel, buffer.data(), size);
    buffer.Reserve(size + characters + 1);
    InterleaveInPlace(kernel, buffer.data(), size, characters);
    size += characters + 1;
  }
  buffer.set_size(size);
  char* data = buffer.data();
  if (NeedsByteOrderMark(data, size)) {
    data -= kByteOrderMarkSize;
    std::memcpy(data, kByteOrderMark, kByteOrderMarkSize);
    size += kByteOrderMarkSize;
  }
  return std::string_view(data, size);
}

std::string_view ConvertBuffer(ByteBuffer& buffer, std::string_view delimiter) {
  return ConvertBuffer(BestKernel(), buffer, delimiter);
}

}  // namespace semicsv
