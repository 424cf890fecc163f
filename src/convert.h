// The byte conversion: pure functions over memory, no I/O and no logging.
#ifndef SEMICSV_CONVERT_H_
#define SEMICSV_CONVERT_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "byte_buffer.h"

namespace semicsv {

/// The byte every occurrence of the input delimiter becomes.
inline constexpr char kSeparator = ';';
/// The byte every ";" already in the data becomes, so that only separators are ";".
inline constexpr char kSemicolonStandIn = '_';
/// The UTF-8 byte-order mark that makes a spreadsheet read the output as UTF-8.
inline constexpr char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};
inline constexpr size_t kByteOrderMarkSize = sizeof(kByteOrderMark);

/// The implementations of the conversion's inner loops. kScalar is the byte-by-byte reference;
/// the others work on 16 or 32 bytes at a time and must give exactly its bytes.
enum class Kernel { kScalar, kSse2, kAvx2 };

/// The kernels this processor can run, kScalar first.
std::vector<Kernel> SupportedKernels();
/// The fastest supported kernel, chosen once; the functions without a Kernel use it.
Kernel BestKernel();
const char* KernelName(Kernel kernel);

/// Rewrites data[0, size) in place as if by two replace-all steps: every ";" becomes "_", then
/// every leftmost, non-overlapping occurrence of `delimiter` in that result becomes ";".
/// `delimiter` must not be empty. Returns the new length, which is never more than `size`.
size_t ReplaceInPlace(char* data, size_t size, std::string_view delimiter);
size_t ReplaceInPlace(Kernel kernel, char* data, size_t size, std::string_view delimiter);

/// Counts characters the way the empty delimiter sees them: a well-formed UTF-8 sequence
/// (RFC 3629) is one character, and every byte that begins none is a character by itself.
size_t CountCharacters(const char* data, size_t size);
size_t CountCharacters(Kernel kernel, const char* data, size_t size);

/// The empty delimiter: turns every ";" into "_", then puts ";" before the first character and
/// after every character. The data is at buffer[0, size); `characters` is CountCharacters of it,
/// and the buffer must hold size + characters + 1 bytes, which is the length of the result.
void InterleaveInPlace(char* buffer, size_t size, size_t characters);
void InterleaveInPlace(Kernel kernel, char* buffer, size_t size, size_t characters);

/// Whether converted data must get the byte-order mark in front: it does unless it already
/// begins with one.
bool NeedsByteOrderMark(const char* data, size_t size);

/// The whole conversion of the buffer's data, in place: ";" becomes "_", the delimiter ";",
/// and the byte-order mark goes in front unless the result begins with one. Only the empty
/// delimiter grows the buffer. Returns the bytes to write, which begin at the buffer's data or
/// in the room in front of it.
std::string_view ConvertBuffer(ByteBuffer& buffer, std::string_view delimiter);
std::string_view ConvertBuffer(Kernel kernel, ByteBuffer& buffer, std::string_view delimiter);

/// Length of the character that starts at data[0] (1 to 4), as CountCharacters counts them.
/// `size` must be at least 1.
size_t CharacterLength(const unsigned char* data, size_t size);

}  // namespace semicsv

#endif  // SEMICSV_CONVERT_H_
