// The byte conversion: pure functions over memory, no I/O and no logging.
#ifndef SEMICSV_CONVERT_H_
#define SEMICSV_CONVERT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "buffer/byte_buffer.h"

namespace semicsv {

/// The byte every occurrence of the input delimiter becomes.
inline constexpr char kSeparator = ';';
/// The byte every ";" already in the data becomes, so that only separators are ";".
inline constexpr char kSemicolonStandIn = '_';
/// The UTF-8 byte-order mark that makes a spreadsheet read the output as UTF-8.
inline constexpr char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};
inline constexpr size_t kByteOrderMarkSize = sizeof(kByteOrderMark);

/// The implementations of the conversion's inner loops, one file each under convert/. kScalar
/// is the byte-by-byte reference; the others must give exactly its bytes. kWord is plain C++ on
/// 64-bit words, for every processor; the rest are for x86-64's instruction sets.
enum class Kernel { kScalar, kWord, kSse2, kSsse3, kAvx2, kAvx512 };

/// The kernels this processor can run, kScalar first and the fastest last.
std::vector<Kernel> SupportedKernels();
/// The fastest supported kernel, chosen once; the functions without a Kernel use it.
Kernel BestKernel();
const char* KernelName(Kernel kernel);

/// Rewrites data[0, size) in place as if by two replace-all steps: every ";" becomes "_", then
/// every leftmost, non-overlapping occurrence of `delimiter` in that result becomes ";".
/// `delimiter` must not be empty. Returns the new length, which is never more than `size`.
size_t ReplaceInPlace(Kernel kernel, char* data, size_t size, std::string_view delimiter);

/// The empty delimiter: turns every ";" into "_", then puts ";" before the first character and
/// after every character, a character being a well-formed UTF-8 sequence (RFC 3629) or a byte
/// that begins none. The data is at buffer[0, size), and the result ends at buffer[end], which
/// must lie at or past size + (the number of characters) + 1: 2 * size + 1 always does. It begins
/// at the offset returned. It is built from the end backward, a block at a time through a small
/// buffer of its own, so that nothing is overwritten before it is read.
size_t InterleaveInPlace(Kernel kernel, char* buffer, size_t size, size_t end);
size_t InterleaveInPlace(Kernel kernel, char* buffer, size_t size);
/// The blocks InterleaveInPlace works in: they fit the first-level cache with their result.
inline constexpr size_t kInterleaveBlock = 16 << 10;

/// Whether the conversion with `delimiter` maps each byte by itself: it does for a delimiter of
/// one byte, and for one that holds ";" (which can never match once every ";" is "_"). Such a
/// map can be applied to each part of the data as it is read.
bool MapsBytes(std::string_view delimiter);

/// Those two steps on data[0, size), in place; `delimiter` must be one that MapsBytes. Returns
/// whether a byte at or above 0x80 was among the data (before the map).
bool MapBytes(char* data, size_t size, std::string_view delimiter);

/// What MapBytesAndCheck found the data to have been.
enum class TextFound {
  kAscii,   // no byte at or above 0x80
  kUtf8,    // well-formed UTF-8 by itself: no character cut at either end
  kUnsure,  // not well-formed, or a character cut at an end: a Utf8Checker tells which
};

/// MapBytes, with a look on the way at whether the data was UTF-8, while each block is in a
/// register anyway. The map changes ASCII bytes into ASCII bytes only, unless the delimiter is
/// at or above 0x80, so after it a check of the data finds what a check before would have;
/// with such a delimiter, check first and use MapBytes.
TextFound MapBytesAndCheck(char* data, size_t size, std::string_view delimiter);

/// The offset of the first byte of data[0, size) that is not part of a well-formed UTF-8
/// sequence (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF, nothing cut off
/// at the end), or `size` when the data is UTF-8.
size_t FirstInvalidUtf8(Kernel kernel, const char* data, size_t size);
size_t FirstInvalidUtf8(const char* data, size_t size);

/// UTF-16 code units in[0, 2 * units), big-endian ones if `big_endian`, written as UTF-8 at
/// `out` for as long as each is below U+0800, and where `out` lies `apart` from the input, also
/// those of three bytes as far as the kernel can: stops before the first unit it does not
/// decode, which is the caller's. Sets *taken to the units decoded and returns the bytes
/// written. `out` may lie at or before `in`, to decode in place; bytes up to out[2 * *taken]
/// may change, past those written (out[3 * *taken + 16], apart).
size_t DecodeUtf16Units(Kernel kernel, const char* in, size_t units, bool big_endian, bool apart,
                        char* out, size_t* taken);

/// Whether data read a part at a time is UTF-8, and where it first is not: each part is checked
/// when it arrives, while it is still in the cache; a character that a part's end cuts is
/// checked whole with the next part.
class Utf8Checker {
 public:
  explicit Utf8Checker(Kernel kernel) : kernel_(kernel) {}
  Utf8Checker() : Utf8Checker(BestKernel()) {}

  /// The next part of the data.
  void Add(const char* data, size_t size);
  /// The next part, which is well-formed UTF-8 by itself (ASCII, for one): no character of it
  /// begins before it or ends after it.
  void AddWellFormed(size_t size);
  /// After the last part: the offset of the first byte that is not part of a well-formed
  /// sequence, or the total size when the data is UTF-8.
  uint64_t Finish();

 private:
  void Fail(uint64_t offset);

  Kernel kernel_;
  uint64_t offset_ = 0;  // of the next part's first byte
  bool failed_ = false;
  uint64_t first_invalid_ = 0;
  unsigned char carried_[4];  // a character that the last part's end cut, its first bytes
  size_t carried_size_ = 0;
};

/// The end of the conversion of a buffer whose data MapBytes has already mapped: the byte-order
/// mark goes in front unless the data begins with one. Returns the bytes to write.
std::string_view FinishMappedBuffer(ByteBuffer& buffer);

/// The whole conversion of the buffer's data, in place: ";" becomes "_", the delimiter ";",
/// and the byte-order mark goes in front unless the result begins with one. Only the empty
/// delimiter grows the buffer, by a byte for each character and one: to twice the data's length
/// and one byte, or less where `most_characters` says that the data holds fewer characters
/// than bytes (text decoded from UTF-16, whose count is known). Returns the bytes to write, which
/// lie in the buffer, the mark perhaps in the room in front of its data.
std::string_view ConvertBuffer(ByteBuffer& buffer, std::string_view delimiter,
                               uint64_t most_characters = UINT64_MAX);
std::string_view ConvertBuffer(Kernel kernel, ByteBuffer& buffer, std::string_view delimiter,
                               uint64_t most_characters = UINT64_MAX);

}  // namespace semicsv

#endif  // SEMICSV_CONVERT_H_
