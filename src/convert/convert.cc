// The whole conversion of a buffer, on whichever kernel: the choice between the one-byte map
// and the longer delimiter, the empty delimiter's backward pass, and the byte-order mark.
#include "convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/kernel.h"
#include "utf8.h"

namespace semicsv {
namespace {

// Where the first character that begins at or after `from` begins. A byte begins a character
// unless it continues a well-formed sequence that began at most three bytes before it, so the
// answer lies within three bytes and depends on nothing further back. data[from - 3, from + 6)
// must lie below `limit`, up to which the data is intact.
size_t CharacterStartFrom(const char* data, size_t limit, size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  for (size_t at = from;; ++at) {
    bool continues = false;
    for (size_t lead = at >= 3 ? at - 3 : 0; lead < at && !continues; ++lead) {
      continues = lead + CharacterLength(p + lead, limit - lead) > at;
    }
    if (!continues) return at;
  }
}

// The byte the one-byte map turns into ";": ";" itself, which is gone after the first step,
// stands for none.
char MappedByte(std::string_view delimiter) {
  return delimiter.size() == 1 ? delimiter[0] : kSeparator;
}

}  // namespace

bool MapsBytes(std::string_view delimiter) {
  return delimiter.size() == 1 || delimiter.find(kSeparator) != std::string_view::npos;
}

bool MapBytes(char* data, size_t size, std::string_view delimiter) {
  return convert::OpsOf(BestKernel()).map(data, size, MappedByte(delimiter));
}

TextFound MapBytesAndCheck(char* data, size_t size, std::string_view delimiter) {
  return convert::OpsOf(BestKernel()).map_checked(data, size, MappedByte(delimiter));
}

size_t FirstInvalidUtf8(Kernel kernel, const char* data, size_t size) {
  return convert::OpsOf(kernel).first_invalid(data, size);
}

size_t DecodeUtf16Units(Kernel kernel, const char* in, size_t units, bool big_endian, bool apart,
                        char* out, size_t* taken) {
  const convert::KernelOps& ops = convert::OpsOf(kernel);
  return (apart ? ops.decode_utf16_apart : ops.decode_utf16)(in, units, big_endian, out, taken);
}

size_t FirstInvalidUtf8(const char* data, size_t size) {
  return FirstInvalidUtf8(BestKernel(), data, size);
}

namespace {

// How many bytes the character that `lead` begins would have: 1 for a byte that begins none
// (which a check then finds invalid by itself).
size_t LengthByLead(unsigned char lead) {
  if (lead >= 0xF0) return lead <= 0xF7 ? 4 : 1;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

void Utf8Checker::Fail(uint64_t offset) {
  if (!failed_) first_invalid_ = offset;
  failed_ = true;
}

void Utf8Checker::AddWellFormed(size_t size) {
  if (size == 0) return;
  if (carried_size_ > 0) Fail(offset_ - carried_size_);  // cut by a byte that begins one
  carried_size_ = 0;
  offset_ += size;
}

void Utf8Checker::Add(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t from = 0;
  if (!failed_ && carried_size_ > 0) {
    // The carried character, completed from this part's first bytes.
    unsigned char joined[4];
    std::memcpy(joined, carried_, carried_size_);
    const size_t wanted = LengthByLead(carried_[0]);
    const size_t taken = std::min(size, wanted - carried_size_);
    std::memcpy(joined + carried_size_, p, taken);
    if (carried_size_ + taken < wanted) {  // still cut: this part was shorter
      std::memcpy(carried_, joined, carried_size_ + taken);
      carried_size_ += taken;
      offset_ += size;
      return;
    }
    const size_t length = CharacterLength(joined, wanted);
    if (length == 1) Fail(offset_ - carried_size_);
    from = length - carried_size_;
    carried_size_ = 0;
  }
  if (failed_) {
    offset_ += size;
    return;
  }
  // A lead byte among the last three whose character does not end here is carried over.
  size_t end = size;
  for (size_t back = 1; back <= 3 && back <= size - from; ++back) {
    const size_t at = size - back;
    if (p[at] >= 0xC0) {
      if (LengthByLead(p[at]) > back) end = at;
      break;
    }
    if (p[at] < 0x80) break;
  }
  const size_t invalid = from + FirstInvalidUtf8(kernel_, data + from, end - from);
  if (invalid < end) {
    Fail(offset_ + invalid);
  } else if (end < size) {
    carried_size_ = size - end;
    std::memcpy(carried_, p + end, carried_size_);
  }
  offset_ += size;
}

uint64_t Utf8Checker::Finish() {
  if (carried_size_ > 0) Fail(offset_ - carried_size_);  // cut off at the end
  carried_size_ = 0;
  return failed_ ? first_invalid_ : offset_;
}

size_t ReplaceInPlace(Kernel kernel, char* data, size_t size, std::string_view delimiter) {
  const convert::KernelOps& ops = convert::OpsOf(kernel);
  if (MapsBytes(delimiter)) {
    ops.map(data, size, MappedByte(delimiter));
    return size;
  }
  return ops.replace(data, size, delimiter);
}

// Beyond this the empty delimiter's result (twice as long) is unlikely to stay in the caches.
constexpr size_t kStreamFrom = size_t{16} << 20;

size_t InterleaveInPlace(Kernel kernel, char* buffer, size_t size) {
  return InterleaveInPlace(kernel, buffer, size, 2 * size + 1);
}

size_t InterleaveInPlace(Kernel kernel, char* buffer, size_t size, size_t end) {
  const convert::KernelOps& ops = convert::OpsOf(kernel);
  // The result is longer than the data, so it is built from the end of the buffer: the result
  // of the block data[lo, hi) lands at or behind position lo + (the characters before lo) + 1,
  // since the result of data[0, lo) is that long, so no block overwrites one not yet read. A
  // block begins where a character does, and its result is made in a small buffer of its own
  // first.
  constexpr size_t kBlock = kInterleaveBlock;
  alignas(64) char input[kBlock + convert::kInputPadding];
  alignas(64) char output[2 * kBlock + convert::kOutputSlack];
  // A result larger than the caches goes past them: 64 MiB of ASCII went from 0.40 to 0.47 times
  // a memcpy of the data. A smaller one stays, to be found there by the write that follows.
  const auto copy = size > kStreamFrom ? ops.stream : convert::CopyBytes;
  size_t hi = size, out_begin = end;
  while (hi > 0) {
    const size_t lo = hi > kBlock ? CharacterStartFrom(buffer, hi, hi - kBlock) : 0;
    // The block after this one lies below it, where the processor's prefetcher, which looks
    // ahead, does not look.
    for (size_t line = lo >= kBlock ? lo - kBlock : 0; line < lo; line += 64) {
      __builtin_prefetch(buffer + line);
    }
    // A block in the middle is read where it lies: the bytes behind it up to the padding's
    // length are still the data's (no result reaches below hi + (the characters before hi) + 1,
    // and more than kBlock bytes lie before hi, so more than a quarter as many characters), and
    // since the next block begins with a character, they change nothing of this one's result. The
    // last and the first block are copied out, with ASCII behind the last.
    const char* in = buffer + lo;
    if (hi == size || lo < kBlock + convert::kInputPadding) {
      std::memcpy(input, buffer + lo, hi - lo);
      std::memset(input + (hi - lo), 0, convert::kInputPadding);
      in = input;
    }
    const size_t written = ops.interleave(in, hi - lo, output);
    out_begin -= written;
    copy(buffer + out_begin, output, written);
    hi = lo;
  }
  buffer[--out_begin] = kSeparator;
  return out_begin;
}

namespace {

// The mark goes in front unless the data already begins with one.
bool NeedsByteOrderMark(const char* data, size_t size) {
  return size < kByteOrderMarkSize || std::memcmp(data, kByteOrderMark, kByteOrderMarkSize) != 0;
}

// The mark in front of data[0, size) at or behind the buffer's data, unless the data begins
// with one: the buffer keeps room for it in front of its data.
std::string_view WithByteOrderMark(char* data, size_t size) {
  static_assert(ByteBuffer::kFrontRoom >= kByteOrderMarkSize);
  if (NeedsByteOrderMark(data, size)) {
    data -= kByteOrderMarkSize;
    std::memcpy(data, kByteOrderMark, kByteOrderMarkSize);
    size += kByteOrderMarkSize;
  }
  return std::string_view(data, size);
}

}  // namespace

std::string_view FinishMappedBuffer(ByteBuffer& buffer) {
  return WithByteOrderMark(buffer.data(), buffer.size());
}

std::string_view ConvertBuffer(Kernel kernel, ByteBuffer& buffer, std::string_view delimiter,
                               uint64_t most_characters) {
  size_t size = buffer.size();
  char* data = buffer.data();
  if (!delimiter.empty()) {
    size = ReplaceInPlace(kernel, data, size, delimiter);
    buffer.set_size(size);
    return WithByteOrderMark(data, size);
  }
  // The only case that lengthens the data, by a byte for each character and one; the result
  // ends there and begins behind the data.
  const size_t end = size + static_cast<size_t>(std::min<uint64_t>(size, most_characters)) + 1;
  buffer.Reserve(end);
  data = buffer.data();
  const size_t begin = InterleaveInPlace(kernel, data, size, end);
  return WithByteOrderMark(data + begin, end - begin);
}

std::string_view ConvertBuffer(ByteBuffer& buffer, std::string_view delimiter,
                               uint64_t most_characters) {
  return ConvertBuffer(BestKernel(), buffer, delimiter, most_characters);
}

}  // namespace semicsv
