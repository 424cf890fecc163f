// The AVX-512 kernel: 64 bytes at a time, with the byte tests as mask registers and the bytes
// that must move compressed (the longer delimiter) or expanded (the empty delimiter) by VBMI2.
// GCC 12 takes the deliberately undefined lanes inside its own AVX-512 intrinsics for
// uninitialized variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "convert/chunk.h"
#include "convert/kernel.h"
#include "convert/sse2.h"
#include "convert/utf8_tables.h"

namespace semicsv::convert {
namespace {

#define SEMICSV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt")))

SEMICSV_AVX512 inline __m512i Load(const char* p) { return _mm512_loadu_si512(p); }
SEMICSV_AVX512 inline void Store(char* p, __m512i v) { _mm512_storeu_si512(p, v); }
SEMICSV_AVX512 inline __m512i Bytes(int byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }

SEMICSV_AVX512 inline __m512i WithoutSemicolons(__m512i v) {
  return _mm512_mask_mov_epi8(v, _mm512_cmpeq_epi8_mask(v, Bytes(kSeparator)),
                              Bytes(kSemicolonStandIn));
}

// low <= v <= high, each byte unsigned, for constant bounds.
SEMICSV_AVX512 inline uint64_t InRange(__m512i v, int low, int high) {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, Bytes(low)), Bytes(high - low));
}

SEMICSV_AVX512 inline bool IsAscii(const char* p) { return _mm512_movepi8_mask(Load(p)) == 0; }

// As the SSE2 kernel's, 64 bytes at once; reads p[0, 67).
SEMICSV_AVX512 inline SequenceMasks Sequences(const char* p) {
  const __m512i lead = Load(p), second = Load(p + 1);
  const uint64_t third_ok = InRange(Load(p + 2), 0x80, 0xBF);
  const uint64_t fourth_ok = InRange(Load(p + 3), 0x80, 0xBF);
  __m512i low =
      _mm512_mask_mov_epi8(Bytes(0x80), _mm512_cmpeq_epi8_mask(lead, Bytes(0xE0)), Bytes(0xA0));
  low = _mm512_mask_mov_epi8(low, _mm512_cmpeq_epi8_mask(lead, Bytes(0xF0)), Bytes(0x90));
  __m512i high =
      _mm512_mask_mov_epi8(Bytes(0xBF), _mm512_cmpeq_epi8_mask(lead, Bytes(0xED)), Bytes(0x9F));
  high = _mm512_mask_mov_epi8(high, _mm512_cmpeq_epi8_mask(lead, Bytes(0xF4)), Bytes(0x8F));
  const uint64_t second_ok =
      _mm512_cmpge_epu8_mask(second, low) & _mm512_cmple_epu8_mask(second, high);
  SequenceMasks s;
  s.two = InRange(lead, 0xC2, 0xDF) & second_ok;
  s.three = InRange(lead, 0xE0, 0xEF) & second_ok & third_ok;
  s.four = InRange(lead, 0xF0, 0xF4) & second_ok & third_ok & fourth_ok;
  return s;
}

SEMICSV_AVX512 inline __m512i Mapped(__m512i v, __m512i target, __m512i separator) {
  v = WithoutSemicolons(v);
  return _mm512_mask_mov_epi8(v, _mm512_cmpeq_epi8_mask(v, target), separator);
}

SEMICSV_AVX512 bool Map(char* data, size_t size, char delimiter) {
  const __m512i separator = Bytes(kSeparator), target = Bytes(delimiter);
  // Two blocks a turn: with the bytes above 7F gathered on the way, one block a turn was bound by
  // the loop's own instructions (52 against 70 GB/s on 1 MiB).
  __m512i seen = _mm512_setzero_si512();
  size_t i = 0;
  for (; size - i >= 2 * kChunk; i += 2 * kChunk) {
    const __m512i a = Load(data + i), b = Load(data + i + kChunk);
    seen = _mm512_ternarylogic_epi64(seen, a, b, 0xFE);  // seen | a | b
    Store(data + i, Mapped(a, target, separator));
    Store(data + i + kChunk, Mapped(b, target, separator));
  }
  if (size - i >= kChunk) {
    const __m512i a = Load(data + i);
    seen = _mm512_or_si512(seen, a);
    Store(data + i, Mapped(a, target, separator));
    i += kChunk;
  }
  // The tail in one go: masked, so no byte past the end is touched.
  const __mmask64 tail = LowBits(size - i);
  const __m512i raw = _mm512_maskz_loadu_epi8(tail, data + i);
  seen = _mm512_or_si512(seen, raw);
  _mm512_mask_storeu_epi8(data + i, tail, Mapped(raw, target, separator));
  return _mm512_movepi8_mask(seen) != 0;
}

SEMICSV_AVX512 size_t Replace(char* data, size_t size, std::string_view delimiter) {
  const __m512i first = Bytes(delimiter[0]), second = Bytes(delimiter[1]);
  const __m512i separator = Bytes(kSeparator);
  OccurrenceFinder finder(delimiter);
  const char* in = data;
  const char* const end = data + size;
  char* out = data;
  while (end - in > static_cast<ptrdiff_t>(kChunk)) {
    PrefetchAhead(in);
    const __m512i v = WithoutSemicolons(Load(in));
    const uint64_t firsts = _mm512_cmpeq_epi8_mask(v, first);
    const uint64_t seconds = _mm512_cmpeq_epi8_mask(v, second);
    uint64_t deleted;
    const uint64_t starts = finder.Take(firsts, seconds, in, end, &deleted);
    // The chunk is in a register before the store, and the store does not pass the chunk's
    // end: nothing unread is overwritten.
    Store(out, _mm512_maskz_compress_epi8(~deleted, _mm512_mask_mov_epi8(v, starts, separator)));
    out += kChunk - Population(deleted);
    in += kChunk;
  }
  return finder.Finish(data, size, in, out);
}

SEMICSV_AVX512 size_t Interleave(const char* in, size_t size, char* out) {
  constexpr uint64_t kEven = 0x5555555555555555;
  const __m512i separators = Bytes(kSeparator);
  char* const begin = out;
  CharacterEndFinder finder;
  for (size_t i = 0; i < size; i += kChunk) {
    const size_t taken = size - i < kChunk ? size - i : kChunk;
    // The padding makes the look at the bytes behind the chunk safe near the end.
    const uint64_t ends = IsAscii(in + i) ? ~uint64_t{0} : finder.Ends(Sequences(in + i));
    const __m512i v = WithoutSemicolons(Load(in + i));
    char* const chunk_out = out;
    for (int half = 0; half < 2; ++half) {
      const uint64_t half_ends = (ends >> (32 * half)) & 0xFFFFFFFF;
      // Two bits for each input byte, one for the byte and one for the ";" behind it where it
      // ends a character; squeezing out the absent ";" bits leaves 1 where a byte goes.
      const uint64_t present = kEven | _pdep_u64(half_ends, ~kEven);
      const uint64_t bytes_at = _pext_u64(kEven, present);
      const __m512i source = half == 0 ? v : _mm512_shuffle_i64x2(v, v, _MM_SHUFFLE(3, 2, 3, 2));
      Store(out, _mm512_mask_expand_epi8(separators, bytes_at, source));
      out += 32 + Population(half_ends);
    }
    if (taken < kChunk) out = chunk_out + taken + Population(ends & LowBits(taken));
  }
  return static_cast<size_t>(out - begin);
}

// The table lookup of utf8_tables.h, 64 bytes at a time, as the SSSE3 kernel's. Every block
// takes the whole check, ASCII or not: in accented text a branch on ASCII blocks is mispredicted
// so often that it costs more than it saves, and parts without a byte above 7F never get here.
struct Utf8Check {
  __m512i previous, error;

  SEMICSV_AVX512 Utf8Check() : previous(_mm512_setzero_si512()), error(_mm512_setzero_si512()) {}

  SEMICSV_AVX512 static __m512i Table(const uint8_t* entries) {
    return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(entries)));
  }
  SEMICSV_AVX512 static __m512i High(__m512i v) {
    return _mm512_and_si512(_mm512_srli_epi16(v, 4), Bytes(0x0F));
  }

  SEMICSV_AVX512 void Add(__m512i input) {
    namespace t = utf8_tables;
    // Each 128-bit lane beside the one before it (the first beside the last of `previous`),
    // for alignr, which works within lanes.
    const __m512i lanes_before = _mm512_alignr_epi64(input, previous, 6);
    const __m512i prev1 = _mm512_alignr_epi8(input, lanes_before, 15);
    // The three lookups ANDed (ternary-logic table 0x80), and the continuations expected two or
    // three bytes behind a lead, (third | fourth) & 0x80 (table 0xA8).
    const __m512i special = _mm512_ternarylogic_epi64(
        _mm512_shuffle_epi8(Table(t::kFirstHigh), High(prev1)),
        _mm512_shuffle_epi8(Table(t::kFirstLow), _mm512_and_si512(prev1, Bytes(0x0F))),
        _mm512_shuffle_epi8(Table(t::kSecondHigh), High(input)), 0x80);
    const __m512i third =
        _mm512_subs_epu8(_mm512_alignr_epi8(input, lanes_before, 14), Bytes(0xE0 - 0x80));
    const __m512i fourth =
        _mm512_subs_epu8(_mm512_alignr_epi8(input, lanes_before, 13), Bytes(0xF0 - 0x80));
    const __m512i expected = _mm512_ternarylogic_epi64(third, fourth, Bytes(0x80), 0xA8);
    error =
        _mm512_ternarylogic_epi64(error, expected, special, 0xF6);  // error | (expected ^ special)
    previous = input;
  }

  // The bytes of a block that begin a character it does not finish.
  SEMICSV_AVX512 static __m512i Unfinished(__m512i block) {
    namespace t = utf8_tables;
    // clang-format off
    alignas(64) static constexpr uint8_t kLast[64] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF,
        t::kLastOfBlock[0], t::kLastOfBlock[1], t::kLastOfBlock[2]};
    // clang-format on
    return _mm512_subs_epu8(block, _mm512_load_si512(kLast));
  }

  // A block known to be ASCII, which needs no lookup: only a character that the block before
  // left unfinished is an error.
  SEMICSV_AVX512 void AddAscii() {
    error = _mm512_or_si512(error, Unfinished(previous));
    previous = _mm512_setzero_si512();
  }

  // Whether an error was seen, or the last block ends inside a character: only the last block
  // is asked that, since every block takes the whole check.
  SEMICSV_AVX512 bool Failed() const {
    const __m512i all = _mm512_or_si512(error, Unfinished(previous));
    return _mm512_test_epi8_mask(all, all) != 0;
  }
};

// As the SSSE3 kernel's: the tables tell whether there is an error, the byte-by-byte check
// where the first one is.
SEMICSV_AVX512 size_t FirstInvalid(const char* data, size_t size) {
  Utf8Check check;
  size_t i = 0;
  for (; size - i >= 64; i += 64) check.Add(Load(data + i));
  // ASCII (zeros) behind the end: a character cut off there is too short.
  if (i < size) check.Add(_mm512_maskz_loadu_epi8(LowBits(size - i), data + i));
  return check.Failed() ? FirstInvalidFrom(data, size, 0) : size;
}

// Thirty-two units at a time: each spread to the two bytes it would have in UTF-8, and the
// second byte of the ASCII ones compressed away. Without a branch on what the units are: accents
// come at random, and a mispredicted branch here costs the loads in flight with it, which out
// of the cache (as the read leaves each part) took the decoding from 10 GB/s to 6.
SEMICSV_AVX512 size_t DecodeUtf16(const char* in, size_t units, bool big_endian, char* out,
                                  size_t* taken) {
  const __m512i not_ascii = _mm512_set1_epi16(static_cast<short>(0xFF80));
  const __m512i not_short = _mm512_set1_epi16(static_cast<short>(0xF800));
  const __m512i both_bytes = _mm512_set1_epi16(-1), first_byte = _mm512_set1_epi16(0x00FF);
  const __m512i lead_bits = _mm512_set1_epi16(0xC0), trail_bits = _mm512_set1_epi16(0x80);
  const __m512i low_six = _mm512_set1_epi16(0x3F);
  // The UTF-8 of the units of v that `decoded` marks, all below U+0800: stores 64 bytes.
  const auto put = [&](__m512i v, uint64_t decoded_bytes, char* o) SEMICSV_AVX512 {
    const __mmask32 ascii = _mm512_testn_epi16_mask(v, not_ascii);
    const __m512i lead = _mm512_or_si512(_mm512_srli_epi16(v, 6), lead_bits);
    const __m512i trail = _mm512_or_si512(_mm512_and_si512(v, low_six), trail_bits);
    const __m512i pairs = _mm512_or_si512(lead, _mm512_slli_epi16(trail, 8));
    const __m512i bytes = _mm512_mask_blend_epi16(ascii, pairs, v);
    // Every unit's first byte, and the second of those that are not ASCII.
    const uint64_t kept =
        _mm512_movepi8_mask(_mm512_mask_blend_epi16(ascii, both_bytes, first_byte)) & decoded_bytes;
    Store(o, _mm512_maskz_compress_epi8(kept, bytes));
    return static_cast<size_t>(_mm_popcnt_u64(kept));
  };
  const auto units_at = [&](__m512i v) SEMICSV_AVX512 {
    return big_endian ? _mm512_or_si512(_mm512_slli_epi16(v, 8), _mm512_srli_epi16(v, 8)) : v;
  };
  char* o = out;
  size_t i = 0;
  for (; units - i >= 32; i += 32) {
    const __m512i v = units_at(Load(in + 2 * i));
    if (_mm512_test_epi16_mask(v, not_short) != 0) break;
    o += put(v, ~uint64_t{0}, o);
  }
  if (i < units) {
    // A block cut by a unit at or above U+0800, or by the end: the units in front of either.
    // Its bytes go out through a buffer, since storing 64 bytes could pass out[2 * *taken].
    const size_t count = units - i < 32 ? units - i : 32;
    const __m512i v =
        units_at(_mm512_maskz_loadu_epi16(static_cast<__mmask32>(LowBits(count)), in + 2 * i));
    const uint32_t long_units = _mm512_test_epi16_mask(v, not_short) | ~uint32_t(LowBits(count));
    const uint32_t decoded = (long_units & (0 - long_units)) - 1;
    alignas(64) char bytes[64];
    const size_t written = put(v, _pdep_u64(decoded, 0x5555555555555555) * 3, bytes);
    std::memcpy(o, bytes, written);
    o += written;
    i += static_cast<size_t>(_mm_popcnt_u32(decoded));
  }
  *taken = i;
  return static_cast<size_t>(o - out);
}

// Apart from the input, any unit but a surrogate: sixteen at a time, each widened to 32 bits,
// where its one, two or three bytes of UTF-8 are made, and the bytes it does not need
// compressed away.
SEMICSV_AVX512 size_t DecodeUtf16Apart(const char* in, size_t units, bool big_endian, char* out,
                                       size_t* taken) {
  const __m512i surrogate_bits = _mm512_set1_epi32(0xF800), surrogates = _mm512_set1_epi32(0xD800);
  const __m512i six = _mm512_set1_epi32(0x3F), trail = _mm512_set1_epi32(0x80);
  const __m512i one_byte = _mm512_set1_epi32(0xFF), two_bytes = _mm512_set1_epi32(0xFFFF);
  const __m512i three_bytes = _mm512_set1_epi32(0xFFFFFF);
  char* o = out;
  size_t i = 0;
  // A block of 16 units stores 64 bytes, for at most 48 of text: 16 more units must follow.
  for (; units - i >= 32; i += 16) {
    __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i));
    if (big_endian)
      halves = _mm256_or_si256(_mm256_slli_epi16(halves, 8), _mm256_srli_epi16(halves, 8));
    const __m512i u = _mm512_cvtepu16_epi32(halves);
    if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(u, surrogate_bits), surrogates) != 0) break;
    const __mmask16 two = _mm512_cmpge_epu32_mask(u, _mm512_set1_epi32(0x80));
    const __mmask16 three = _mm512_cmpge_epu32_mask(u, _mm512_set1_epi32(0x800));
    const __m512i last = _mm512_or_si512(_mm512_and_si512(u, six), trail);
    const __m512i middle = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(u, 6), six), trail);
    const __m512i as_two =
        _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(u, 6), _mm512_set1_epi32(0xC0)),
                        _mm512_slli_epi32(last, 8));
    const __m512i as_three =
        _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(u, 12), _mm512_set1_epi32(0xE0)),
                        _mm512_or_si512(_mm512_slli_epi32(middle, 8), _mm512_slli_epi32(last, 16)));
    const __m512i bytes =
        _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(u, two, as_two), three, as_three);
    const __m512i lengths =
        _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(one_byte, two, two_bytes), three, three_bytes);
    const uint64_t kept = _mm512_test_epi8_mask(lengths, lengths);
    Store(o, _mm512_maskz_compress_epi8(kept, bytes));
    o += _mm_popcnt_u64(kept);
  }
  size_t rest = 0;
  o += DecodeUtf16(in + 2 * i, units - i, big_endian, o, &rest);
  *taken = i + rest;
  return static_cast<size_t>(o - out);
}

// The map and the check in one pass: the part comes from the read out of the cache, and the
// check's work hides behind the loads that the map waits for anyway.
SEMICSV_AVX512 TextFound MapChecked(char* data, size_t size, char delimiter) {
  const __m512i separator = Bytes(kSeparator), target = Bytes(delimiter);
  Utf8Check check;
  __m512i seen = _mm512_setzero_si512();
  size_t i = 0;
  // Four blocks a turn, whose lookups are left out where all four are ASCII: a branch that
  // ASCII text and accented text each take the same way nearly every time.
  for (; size - i >= 4 * kChunk; i += 4 * kChunk) {
    __m512i raw[4];
    for (int k = 0; k < 4; ++k) raw[k] = Load(data + i + kChunk * k);
    const __m512i any = _mm512_or_si512(_mm512_ternarylogic_epi64(raw[0], raw[1], raw[2], 0xFE),
                                        raw[3]);  // the four ORed
    if (_mm512_movepi8_mask(any) == 0) {
      check.AddAscii();
    } else {
      seen = _mm512_or_si512(seen, any);
      for (int k = 0; k < 4; ++k) check.Add(raw[k]);
    }
    for (int k = 0; k < 4; ++k) Store(data + i + kChunk * k, Mapped(raw[k], target, separator));
  }
  for (; size - i >= kChunk; i += kChunk) {
    const __m512i raw = Load(data + i);
    seen = _mm512_or_si512(seen, raw);
    check.Add(raw);
    Store(data + i, Mapped(raw, target, separator));
  }
  if (i < size) {
    // Zeros (ASCII) behind the end: a character cut off there is too short.
    const __mmask64 tail = LowBits(size - i);
    const __m512i raw = _mm512_maskz_loadu_epi8(tail, data + i);
    seen = _mm512_or_si512(seen, raw);
    check.Add(raw);
    _mm512_mask_storeu_epi8(data + i, tail, Mapped(raw, target, separator));
  }
  if (_mm512_movepi8_mask(seen) == 0) return TextFound::kAscii;
  return check.Failed() ? TextFound::kUnsure : TextFound::kUtf8;
}

}  // namespace

const KernelOps kAvx512Ops = {Map,          Replace,     Interleave,       sse2::Stream,
                              FirstInvalid, DecodeUtf16, DecodeUtf16Apart, MapChecked};

}  // namespace semicsv::convert
