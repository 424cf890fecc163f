// Text that a byte-order mark says is UTF-16 or UTF-32, turned into the UTF-8 that the
// conversion works on. Pure functions, no I/O.
#ifndef SEMICSV_DECODE_H_
#define SEMICSV_DECODE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buffer/byte_buffer.h"
#include "convert.h"

namespace semicsv {

/// What a file's first bytes say its text is. kBytes: no mark of UTF-16 or UTF-32 (ASCII, UTF-8
/// with its mark or without, or anything else), taken as it is.
enum class TextForm { kBytes, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

/// The form that the first bytes of a file name, `data[0, size)`, of which `whole` says
/// whether they are all of it; nothing while fewer than 4 bytes of a longer file are known.
/// FF FE 00 00 is UTF-32's mark, though it could also begin UTF-16 text whose first character
/// is U+0000: no text file begins with that character.
std::optional<TextForm> FormFromMark(const char* data, size_t size, bool whole);

/// The length of the form's mark: 2 for UTF-16, 4 for UTF-32, 0 for kBytes.
size_t MarkSize(TextForm form);

/// The name users know the form by, as in "UTF-16".
const char* FormName(TextForm form);

/// Turns UTF-16 or UTF-32 text into UTF-8 a part at a time, as the read hands the parts over, so
/// that each is decoded while it is still in the cache, and in place, over the part itself.
class TextDecoder {
 public:
  /// `form` is one of UTF-16's or UTF-32's; the parts begin behind its mark.
  explicit TextDecoder(TextForm form, Kernel kernel = BestKernel())
      : form_(form), kernel_(kernel), offset_(MarkSize(form)) {}

  /// The most bytes that Decode writes for a part of `size` bytes.
  static size_t MaxOutput(size_t size) { return (size / 2 + 2) * 3; }

  /// Decodes the whole code units and surrogate pairs of in[0, size) into UTF-8 at `out`, which
  /// must have room for MaxOutput(size) bytes and may lie at or before `in`, as the part's own
  /// place does; returns the number of bytes of UTF-8. The bytes that the part's end cuts from
  /// a unit or a pair (fewer than four) are put right behind those, and *left says how many:
  /// they go in front of the next part, or to Finish. Once the text has proved not well-formed,
  /// nothing more is written or left.
  size_t Decode(const char* in, size_t size, char* out, size_t* left);

  /// After the last part, of which `left` bytes were left: the reason why the text is not
  /// well-formed, with the offset in the file of the first byte that is wrong ("not valid
  /// UTF-16: an unpaired surrogate at byte 6"), or nothing. Nothing is ever replaced by U+FFFD.
  std::optional<std::string> Finish(size_t left);

  /// The characters decoded so far: the conversion with the empty delimiter adds one byte for
  /// each.
  uint64_t characters() const { return characters_; }

 private:
  size_t DecodeUtf16(const unsigned char* p, size_t size, char* out, size_t* consumed);
  size_t DecodeUtf32(const unsigned char* p, size_t size, char* out, size_t* consumed);
  void Fail(const std::string& what, uint64_t offset);

  TextForm form_;
  Kernel kernel_;
  uint64_t offset_;  // in the file, of the first byte not yet decoded
  uint64_t characters_ = 0;
  std::optional<std::string> error_;
  std::vector<unsigned char> scratch_;  // the rest of a part whose UTF-8 would overtake it
};

/// Decodes a whole file of UTF-16 or UTF-32 text, `data[0, size)` with its mark, into `out` as
/// UTF-8 without a mark, replacing its content. Returns nothing, or the reason why the text is
/// not well-formed, with the offset in the file of the first byte that is wrong ("not valid
/// UTF-16: an unpaired surrogate at byte 6"): nothing is ever replaced by U+FFFD.
std::optional<std::string> DecodeToUtf8(TextForm form, const char* data, size_t size,
                                        ByteBuffer* out);

}  // namespace semicsv

#endif  // SEMICSV_DECODE_H_
