// What every kernel provides, and the byte-by-byte routines that the faster ones finish with.
// Internal to the conversion: the rest of the tool sees convert.h only.
#ifndef SEMICSV_CONVERT_KERNEL_H_
#define SEMICSV_CONVERT_KERNEL_H_

#include <cstddef>
#include <string_view>

#include "convert.h"

namespace semicsv::convert {

/// What the empty delimiter's `interleave` may read past its input and write past its output:
/// the caller provides that many ASCII bytes behind the input and that much room behind the
/// output, so that a kernel can run whole blocks to the end.
inline constexpr size_t kInputPadding = 128;
inline constexpr size_t kOutputSlack = 256;

/// The inner loops of one kernel. Each must give exactly the bytes of the byte-by-byte one.
struct KernelOps {
  /// In place: every ";" becomes "_", then every `delimiter` byte becomes ";". A `delimiter`
  /// of ";" thus changes only the ";". Returns whether a byte at or above 0x80 was among the
  /// data, which the loop learns nearly for nothing: text without one needs no UTF-8 check.
  bool (*map)(char* data, size_t size, char delimiter);
  /// In place: ";" becomes "_", then every leftmost, non-overlapping occurrence of `delimiter`
  /// (two or more bytes, none of them ";") becomes ";". Returns the new length.
  size_t (*replace)(char* data, size_t size, std::string_view delimiter);
  /// Writes every character of in[0, size), each ";" made "_", followed by ";" at `out`, which
  /// must not overlap the input; returns the number of bytes written.
  /// in[size, size + kInputPadding) must be readable ASCII, and `out` must have room for
  /// 2 * size + kOutputSlack bytes.
  size_t (*interleave)(const char* in, size_t size, char* out);
  /// Copies like memcpy, but past the caches where the processor can: for results too large to
  /// stay in them, whose cache lines would otherwise be read from memory only to be overwritten.
  void (*stream)(char* out, const char* in, size_t size);
  /// The offset of the first byte of data[0, size) that is not part of a well-formed UTF-8
  /// sequence (RFC 3629), a sequence cut off at `size` included, or `size` if there is none.
  size_t (*first_invalid)(const char* data, size_t size);
  /// UTF-16 code units in[0, 2 * units), big-endian ones if `big_endian`, written as UTF-8 at
  /// `out` for as long as each is below U+0800 (one or two bytes of UTF-8): stops before the
  /// first that is not, which the caller decodes. Sets *taken to the units decoded and returns
  /// the bytes written. `out` may lie at or before `in`, to decode in place: no unit is
  /// overwritten before it is read. Whole vectors are stored, so bytes past those written may
  /// change too, but none past out[2 * *taken].
  size_t (*decode_utf16)(const char* in, size_t units, bool big_endian, char* out, size_t* taken);
  /// `decode_utf16` for an `out` apart from the input, so that units of three bytes of UTF-8
  /// (U+0800 and above, bar the surrogates) may be decoded too: the kernels that can do so many
  /// at a time do, the others decode as `decode_utf16`. Stops before the first unit it does not
  /// decode; writes nothing past out[3 * *taken + 16].
  size_t (*decode_utf16_apart)(const char* in, size_t units, bool big_endian, char* out,
                               size_t* taken);
  /// `map`, and what the data was (MapBytesAndCheck): for the kernels with a check by table
  /// lookup, in one pass, which hides the check behind the loads of data not yet in the cache.
  TextFound (*map_checked)(char* data, size_t size, char delimiter);
};

/// `map_checked` for the kernels without a pass of their own: the map, then the check.
template <bool (*Map)(char*, size_t, char), size_t (*FirstInvalid)(const char*, size_t)>
TextFound MapThenCheck(char* data, size_t size, char delimiter) {
  if (!Map(data, size, delimiter)) return TextFound::kAscii;
  return FirstInvalid(data, size) == size ? TextFound::kUtf8 : TextFound::kUnsure;
}

/// memcpy, for the kernels without a way past the caches.
void CopyBytes(char* out, const char* in, size_t size);

const KernelOps& OpsOf(Kernel kernel);

extern const KernelOps kScalarOps;
extern const KernelOps kWordOps;
#if defined(__x86_64__) || defined(_M_X64)
extern const KernelOps kSse2Ops;
extern const KernelOps kSsse3Ops;
extern const KernelOps kAvx2Ops;
extern const KernelOps kAvx512Ops;
#endif

inline char WithoutSemicolon(char c) { return c == kSeparator ? kSemicolonStandIn : c; }

// The byte-by-byte routines, from a position on: the reference kernel is made of them, and the
// others finish their tails with them.

/// `map` of data[from, size); returns whether a byte there was at or above 0x80.
bool MapFrom(char* data, size_t size, size_t from, char delimiter);
/// `first_invalid` of data[from, size), with `from` at the start of a character.
size_t FirstInvalidFrom(const char* data, size_t size, size_t from);
/// `first_invalid` eight bytes at a time through ASCII: for the kernels without a table lookup.
size_t FirstInvalidByWords(const char* data, size_t size);
#if defined(__x86_64__) || defined(_M_X64)
/// `first_invalid` 32 bytes at a time, for AVX2 and the processors that have AVX-512 too.
size_t FirstInvalidAvx2(const char* data, size_t size);
#endif
/// `decode_utf16` of the units in[2 * *at, 2 * units), one at a time: advances *at past those
/// it decodes and returns where the output ends.
char* DecodeUtf16From(const char* in, size_t units, size_t* at, bool big_endian, char* out);
/// `replace` of data[from, size), its result written from `out` on (out <= data + from).
/// Returns where the result ends.
char* ReplaceFrom(char* data, size_t size, size_t from, std::string_view delimiter, char* out);
/// `interleave` of in[from, size), with `from` at the start of a character; returns where the
/// output ends.
char* InterleaveFrom(const char* in, size_t size, size_t from, char* out);

}  // namespace semicsv::convert

#endif  // SEMICSV_CONVERT_KERNEL_H_
