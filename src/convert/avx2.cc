// The AVX2 kernel: 32 bytes at a time; bytes that must move go eight at a time through pshufb.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "convert/chunk.h"
#include "convert/kernel.h"
#include "convert/pshufb.h"
#include "convert/sse2.h"
#include "convert/utf8_tables.h"

namespace semicsv::convert {
namespace {

#define SEMICSV_AVX2 __attribute__((target("avx2,popcnt")))

SEMICSV_AVX2 inline __m256i Load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
SEMICSV_AVX2 inline void Store(char* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
SEMICSV_AVX2 inline __m256i Bytes(int byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
SEMICSV_AVX2 inline uint64_t Bits(__m256i mask) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(mask));
}
SEMICSV_AVX2 inline __m256i WithoutSemicolons(__m256i v) {
  return _mm256_blendv_epi8(v, Bytes(kSemicolonStandIn), _mm256_cmpeq_epi8(v, Bytes(kSeparator)));
}

SEMICSV_AVX2 inline __m256i InRange(__m256i v, __m256i low, __m256i high) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(v, low), v),
                          _mm256_cmpeq_epi8(_mm256_min_epu8(v, high), v));
}

SEMICSV_AVX2 inline bool IsAscii(const char* p) {
  return _mm256_movemask_epi8(_mm256_or_si256(Load(p), Load(p + 32))) == 0;
}

// As the SSE2 kernel's, 32 bytes at a time; reads p[0, 67).
SEMICSV_AVX2 inline SequenceMasks Sequences(const char* p) {
  SequenceMasks s;
  const __m256i continuation = Bytes(0x80), top = Bytes(0xC0);
  for (int half = 0; half < 2; ++half) {
    const char* q = p + 32 * half;
    const __m256i lead = Load(q), second = Load(q + 1);
    const __m256i third_ok = _mm256_cmpeq_epi8(_mm256_and_si256(Load(q + 2), top), continuation);
    const __m256i fourth_ok = _mm256_cmpeq_epi8(_mm256_and_si256(Load(q + 3), top), continuation);
    const __m256i low = _mm256_add_epi8(
        continuation,
        _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(lead, Bytes(0xE0)), Bytes(0x20)),
                        _mm256_and_si256(_mm256_cmpeq_epi8(lead, Bytes(0xF0)), Bytes(0x10))));
    const __m256i high = _mm256_sub_epi8(
        Bytes(0xBF),
        _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(lead, Bytes(0xED)), Bytes(0x20)),
                        _mm256_and_si256(_mm256_cmpeq_epi8(lead, Bytes(0xF4)), Bytes(0x30))));
    const __m256i second_ok = InRange(second, low, high);
    const __m256i three_ok = _mm256_and_si256(second_ok, third_ok);
    const int shift = 32 * half;
    s.two |= Bits(_mm256_and_si256(InRange(lead, Bytes(0xC2), Bytes(0xDF)), second_ok)) << shift;
    s.three |= Bits(_mm256_and_si256(InRange(lead, Bytes(0xE0), Bytes(0xEF)), three_ok)) << shift;
    s.four |= Bits(_mm256_and_si256(
                  _mm256_and_si256(InRange(lead, Bytes(0xF0), Bytes(0xF4)), three_ok), fourth_ok))
              << shift;
  }
  return s;
}

SEMICSV_AVX2 bool Map(char* data, size_t size, char delimiter) {
  const __m256i separator = Bytes(kSeparator);
  const __m256i target = Bytes(delimiter);
  __m256i seen = _mm256_setzero_si256();
  size_t i = 0;
  for (; size - i >= 32; i += 32) {
    const __m256i raw = Load(data + i);
    seen = _mm256_or_si256(seen, raw);
    const __m256i v = WithoutSemicolons(raw);
    Store(data + i, _mm256_blendv_epi8(v, separator, _mm256_cmpeq_epi8(v, target)));
  }
  return MapFrom(data, size, i, delimiter) || _mm256_movemask_epi8(seen) != 0;
}

SEMICSV_AVX2 size_t Replace(char* data, size_t size, std::string_view delimiter) {
  const __m256i first = Bytes(delimiter[0]), second = Bytes(delimiter[1]);
  OccurrenceFinder finder(delimiter);
  const char* in = data;
  const char* const end = data + size;
  char* out = data;
  while (end - in > static_cast<ptrdiff_t>(kChunk)) {
    PrefetchAhead(in);
    __m256i v[2];
    uint64_t firsts = 0, seconds = 0;
    for (int i = 0; i < 2; ++i) {
      v[i] = WithoutSemicolons(Load(in + 32 * i));
      firsts |= Bits(_mm256_cmpeq_epi8(v[i], first)) << (32 * i);
      seconds |= Bits(_mm256_cmpeq_epi8(v[i], second)) << (32 * i);
    }
    uint64_t deleted;
    const uint64_t starts = finder.Take(firsts, seconds, in, end, &deleted);
    // Every byte of the chunk is in registers before the first store, and no store passes the
    // chunk's end: nothing unread is overwritten.
    if ((starts | deleted) == 0) {
      Store(out, v[0]);
      Store(out + 32, v[1]);
      out += kChunk;
    } else {
      for (int i = 0; i < 4; ++i) {
        const __m128i lane =
            i % 2 == 0 ? _mm256_castsi256_si128(v[i / 2]) : _mm256_extracti128_si256(v[i / 2], 1);
        out = pshufb::StoreCompacted16(
            out, pshufb::WithSeparatorsAt(lane, static_cast<unsigned>(starts >> (16 * i))),
            static_cast<unsigned>(deleted >> (16 * i)));
      }
    }
    in += kChunk;
  }
  return finder.Finish(data, size, in, out);
}

// 32 bytes, each followed by ";": 64 bytes. The unpacks work within 128-bit lanes; the
// permutes put the halves back in order.
SEMICSV_AVX2 inline void StoreInterleaved(char* out, __m256i v) {
  const __m256i low = _mm256_unpacklo_epi8(v, Bytes(kSeparator));
  const __m256i high = _mm256_unpackhi_epi8(v, Bytes(kSeparator));
  Store(out, _mm256_permute2x128_si256(low, high, 0x20));
  Store(out + 32, _mm256_permute2x128_si256(low, high, 0x31));
}

SEMICSV_AVX2 size_t Interleave(const char* in, size_t size, char* out) {
  char* const begin = out;
  CharacterEndFinder finder;
  for (size_t i = 0; i < size; i += kChunk) {
    const size_t taken = size - i < kChunk ? size - i : kChunk;
    const __m256i v[2] = {WithoutSemicolons(Load(in + i)), WithoutSemicolons(Load(in + i + 32))};
    char* const chunk_out = out;
    // The padding makes the look at the bytes behind the chunk safe near the end.
    const uint64_t ends = IsAscii(in + i) ? ~uint64_t{0} : finder.Ends(Sequences(in + i));
    for (int half = 0; half < 2; ++half) {
      const unsigned half_ends = static_cast<unsigned>(ends >> (32 * half));
      if (half_ends == 0xFFFFFFFF) {
        StoreInterleaved(out, v[half]);
        out += 64;
        continue;
      }
      out = pshufb::StoreExpanded16(out, _mm256_castsi256_si128(v[half]), half_ends & 0xFFFF);
      out = pshufb::StoreExpanded16(out, _mm256_extracti128_si256(v[half], 1), half_ends >> 16);
    }
    if (taken < kChunk) out = chunk_out + taken + Population(ends & LowBits(taken));
  }
  return static_cast<size_t>(out - begin);
}

// The table lookup of utf8_tables.h, 32 bytes at a time, as the SSSE3 kernel's, also without a
// branch on ASCII blocks.
struct Utf8Check {
  __m256i previous, incomplete, error;

  SEMICSV_AVX2 Utf8Check()
      : previous(_mm256_setzero_si256()),
        incomplete(_mm256_setzero_si256()),
        error(_mm256_setzero_si256()) {}

  SEMICSV_AVX2 static __m256i Table(const uint8_t* entries) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(entries)));
  }
  SEMICSV_AVX2 static __m256i High(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), Bytes(0x0F));
  }
  // The 32 bytes that begin `n` bytes before `input`: alignr works within 128-bit lanes, so
  // the lanes before are put together first.
  template <int n>
  SEMICSV_AVX2 static __m256i Before(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
  }

  SEMICSV_AVX2 void Add(__m256i input) {
    namespace t = utf8_tables;
    const __m256i prev1 = Before<1>(input, previous);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(Table(t::kFirstHigh), High(prev1)),
            _mm256_shuffle_epi8(Table(t::kFirstLow), _mm256_and_si256(prev1, Bytes(0x0F)))),
        _mm256_shuffle_epi8(Table(t::kSecondHigh), High(input)));
    const __m256i third = _mm256_subs_epu8(Before<2>(input, previous), Bytes(0xE0 - 0x80));
    const __m256i fourth = _mm256_subs_epu8(Before<3>(input, previous), Bytes(0xF0 - 0x80));
    const __m256i expected = _mm256_and_si256(_mm256_or_si256(third, fourth), Bytes(0x80));
    error = _mm256_or_si256(error, _mm256_xor_si256(expected, special));
    incomplete = _mm256_subs_epu8(
        input, _mm256_setr_epi8(
                   -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                   -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(t::kLastOfBlock[0]),
                   static_cast<char>(t::kLastOfBlock[1]), static_cast<char>(t::kLastOfBlock[2])));
    previous = input;
  }

  // A block known to be ASCII, which needs no lookup: only a character that the block before
  // left unfinished is an error.
  SEMICSV_AVX2 void AddAscii() {
    error = _mm256_or_si256(error, incomplete);
    incomplete = previous = _mm256_setzero_si256();
  }

  SEMICSV_AVX2 bool Failed() const {
    return !_mm256_testz_si256(_mm256_or_si256(error, incomplete),
                               _mm256_or_si256(error, incomplete));
  }
};

}  // namespace

namespace {

// The map and the check in one pass: the part comes from the read out of the cache, and the
// check's work hides behind the loads that the map waits for anyway.
SEMICSV_AVX2 TextFound MapChecked(char* data, size_t size, char delimiter) {
  const __m256i separator = Bytes(kSeparator);
  const __m256i target = Bytes(delimiter);
  Utf8Check check;
  __m256i seen = _mm256_setzero_si256();
  size_t i = 0;
  // Four blocks a turn, whose lookups are left out where all four are ASCII: a branch that
  // ASCII text and accented text each take the same way nearly every time.
  for (; size - i >= 128; i += 128) {
    __m256i raw[4];
    for (int k = 0; k < 4; ++k) raw[k] = Load(data + i + 32 * k);
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(raw[0], raw[1]), _mm256_or_si256(raw[2], raw[3]));
    if (_mm256_movemask_epi8(any) == 0) {
      check.AddAscii();
    } else {
      seen = _mm256_or_si256(seen, any);
      for (int k = 0; k < 4; ++k) check.Add(raw[k]);
    }
    for (int k = 0; k < 4; ++k) {
      const __m256i v = WithoutSemicolons(raw[k]);
      Store(data + i + 32 * k, _mm256_blendv_epi8(v, separator, _mm256_cmpeq_epi8(v, target)));
    }
  }
  for (; size - i >= 32; i += 32) {
    const __m256i raw = Load(data + i);
    seen = _mm256_or_si256(seen, raw);
    check.Add(raw);
    const __m256i v = WithoutSemicolons(raw);
    Store(data + i, _mm256_blendv_epi8(v, separator, _mm256_cmpeq_epi8(v, target)));
  }
  if (i < size) {
    // ASCII behind the end: a character cut off there is too short.
    alignas(32) char tail[32] = {};
    std::memcpy(tail, data + i, size - i);
    const __m256i raw = Load(tail);
    seen = _mm256_or_si256(seen, raw);
    check.Add(raw);
    MapFrom(data, size, i, delimiter);
  }
  if (_mm256_movemask_epi8(seen) == 0) return TextFound::kAscii;
  return check.Failed() ? TextFound::kUnsure : TextFound::kUtf8;
}

}  // namespace

// As the SSSE3 kernel's: the tables tell whether there is an error, the byte-by-byte check
// where the first one is.
SEMICSV_AVX2 size_t FirstInvalidAvx2(const char* data, size_t size) {
  Utf8Check check;
  size_t i = 0;
  for (; size - i >= 64; i += 64) {
    check.Add(Load(data + i));
    check.Add(Load(data + i + 32));
  }
  for (; size - i >= 32; i += 32) check.Add(Load(data + i));
  if (i < size) {
    // ASCII behind the end: a character cut off there is too short.
    alignas(32) char tail[32] = {};
    std::memcpy(tail, data + i, size - i);
    check.Add(Load(tail));
  }
  return check.Failed() ? FirstInvalidFrom(data, size, 0) : size;
}

namespace {

// Sixteen units below U+0800 at a time, each lane's eight spread to their UTF-8 by a table of
// where their bytes go, as SSSE3 does. No branch on what the units are: accents come at random,
// and a mispredicted branch costs the loads in flight, which matters out of the cache, where the
// read leaves each part.
SEMICSV_AVX2 __m256i Utf16Units(const char* p, bool big_endian) {
  const __m256i v = Load(p);
  return big_endian ? _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8)) : v;
}

SEMICSV_AVX2 __m128i TableRow(unsigned ascii) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kUtf16Table.indices[ascii]));
}

SEMICSV_AVX2 size_t DecodeUtf16(const char* in, size_t units, bool big_endian, char* out,
                                size_t* taken) {
  const __m256i not_ascii = _mm256_set1_epi16(static_cast<short>(0xFF80));
  const __m256i not_short = _mm256_set1_epi16(static_cast<short>(0xF800));
  char* o = out;
  size_t i = 0;
  for (; units - i >= 16; i += 16) {
    const __m256i v = Utf16Units(in + 2 * i, big_endian);
    if (!_mm256_testz_si256(v, not_short)) break;
    const __m256i ascii =
        _mm256_cmpeq_epi16(_mm256_and_si256(v, not_ascii), _mm256_setzero_si256());
    const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(v, 6), _mm256_set1_epi16(0xC0));
    const __m256i trail =
        _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
    const __m256i pairs = _mm256_or_si256(lead, _mm256_slli_epi16(trail, 8));
    const __m256i bytes = _mm256_blendv_epi8(pairs, v, ascii);
    // Bits 0 to 7: the first lane's ASCII units; bits 16 to 23: the second's.
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(ascii, ascii)));
    const unsigned first = mask & 0xFF, second = (mask >> 16) & 0xFF;
    const __m256i indices =
        _mm256_inserti128_si256(_mm256_castsi128_si256(TableRow(first)), TableRow(second), 1);
    const __m256i spread = _mm256_shuffle_epi8(bytes, indices);
    sse2::Store(o, _mm256_castsi256_si128(spread));
    o += kUtf16Table.length[first];
    sse2::Store(o, _mm256_extracti128_si256(spread, 1));
    o += kUtf16Table.length[second];
  }
  if (units - i >= 8) {
    const __m128i v = sse2::Utf16Units(in + 2 * i, big_endian);
    if (sse2::NoneHas(v, 0xF800)) {
      o = pshufb::StoreUtf8OfUnits(o, v);
      i += 8;
    }
  }
  o = DecodeUtf16From(in, units, &i, big_endian, o);
  *taken = i;
  return static_cast<size_t>(o - out);
}

// Apart from the input, any unit but a surrogate: eight at a time, each widened to 32 bits,
// where its one, two or three bytes of UTF-8 are made, and each lane's bytes put together by a
// table.
SEMICSV_AVX2 size_t DecodeUtf16Apart(const char* in, size_t units, bool big_endian, char* out,
                                     size_t* taken) {
  const __m256i six = _mm256_set1_epi32(0x3F), trail = _mm256_set1_epi32(0x80);
  char* o = out;
  size_t i = 0;
  // A block of 8 units stores 16 bytes from where each lane's text begins: 8 more must follow.
  for (; units - i >= 16; i += 8) {
    const __m128i halves = sse2::Utf16Units(in + 2 * i, big_endian);
    const __m128i surrogate =
        _mm_cmpeq_epi16(_mm_and_si128(halves, _mm_set1_epi16(static_cast<short>(0xF800))),
                        _mm_set1_epi16(static_cast<short>(0xD800)));
    if (_mm_movemask_epi8(surrogate) != 0) break;
    const __m256i u = _mm256_cvtepu16_epi32(halves);
    const __m256i two = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7F));
    const __m256i three = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7FF));
    const __m256i last = _mm256_or_si256(_mm256_and_si256(u, six), trail);
    const __m256i middle = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(u, 6), six), trail);
    const __m256i as_two =
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(u, 6), _mm256_set1_epi32(0xC0)),
                        _mm256_slli_epi32(last, 8));
    const __m256i as_three =
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(u, 12), _mm256_set1_epi32(0xE0)),
                        _mm256_or_si256(_mm256_slli_epi32(middle, 8), _mm256_slli_epi32(last, 16)));
    const __m256i bytes = _mm256_blendv_epi8(_mm256_blendv_epi8(u, as_two, two), as_three, three);
    const auto twos = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(two)));
    const auto threes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(three)));
    const unsigned first = (twos & 0xF) | (threes & 0xF) << 4, second = twos >> 4 | (threes >> 4)
                                                                                        << 4;
    const __m256i indices = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(kWideUtf16Table.indices[first]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(kWideUtf16Table.indices[second])), 1);
    const __m256i spread = _mm256_shuffle_epi8(bytes, indices);
    sse2::Store(o, _mm256_castsi256_si128(spread));
    o += kWideUtf16Table.length[first];
    sse2::Store(o, _mm256_extracti128_si256(spread, 1));
    o += kWideUtf16Table.length[second];
  }
  size_t rest = 0;
  o += DecodeUtf16(in + 2 * i, units - i, big_endian, o, &rest);
  *taken = i + rest;
  return static_cast<size_t>(o - out);
}

}  // namespace

const KernelOps kAvx2Ops = {
    Map,         Replace,          Interleave, sse2::Stream, FirstInvalidAvx2,
    DecodeUtf16, DecodeUtf16Apart, MapChecked};

}  // namespace semicsv::convert
