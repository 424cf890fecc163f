// The portable kernel: plain C++ on 64-bit words, for every 64-bit processor (and the one the
// builds for other processors than x86-64 use). No intrinsics: the byte tests are done for the
// eight bytes of a word at once with carry-free arithmetic, and where the place of a byte
// matters, the word is read in little-endian order whatever the processor's own order is.
#include <cstdint>
#include <cstring>

#include "convert/chunk.h"
#include "convert/kernel.h"
#include "utf8.h"

namespace semicsv::convert {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
constexpr uint64_t kHigh = 0x8080808080808080;

uint64_t Spread(char c) { return kOnes * static_cast<unsigned char>(c); }

// The word whose byte i is data[i], as if the processor were little-endian.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
uint64_t LittleEndian(uint64_t word) { return __builtin_bswap64(word); }
#else
uint64_t LittleEndian(uint64_t word) { return word; }
#endif

uint64_t Load(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return LittleEndian(word);
}

void Store(char* p, uint64_t word) {
  word = LittleEndian(word);  // its own inverse
  std::memcpy(p, &word, sizeof word);
}

// The high bit of every byte of `word` that equals the byte spread over `repeated`. Exact:
// (x & 0x7F) + 0x7F never carries into the next byte.
uint64_t EqualBytes(uint64_t word, uint64_t repeated) {
  const uint64_t x = word ^ repeated;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// 0xFF in every byte whose high bit is set in `high_bits`, 0 elsewhere: 0x80 - 0x01 is 0x7F,
// with no borrow from the next byte.
uint64_t WholeBytes(uint64_t high_bits) { return (high_bits - (high_bits >> 7)) | high_bits; }

// One bit per byte: bit i is the high bit of byte i. The multiplier moves each byte's bit to
// the top byte without two of them meeting.
unsigned GatherHighBits(uint64_t high_bits) {
  return static_cast<unsigned>(((high_bits >> 7) * 0x0102040810204080) >> 56);
}

// The bytes of a word after both steps of the one-byte map.
class WordMap {
 public:
  explicit WordMap(char delimiter)
      : semicolons_(Spread(kSeparator)),
        semicolon_to_stand_in_(Spread(kSeparator ^ kSemicolonStandIn)),
        delimiters_(Spread(delimiter)),
        delimiter_to_separator_(Spread(static_cast<char>(delimiter ^ kSeparator))) {}

  uint64_t operator()(uint64_t word) const {
    word ^= WholeBytes(EqualBytes(word, semicolons_)) & semicolon_to_stand_in_;
    return word ^ (WholeBytes(EqualBytes(word, delimiters_)) & delimiter_to_separator_);
  }

 private:
  uint64_t semicolons_, semicolon_to_stand_in_, delimiters_, delimiter_to_separator_;
};

bool Map(char* data, size_t size, char delimiter) {
  const WordMap map(delimiter);
  uint64_t seen = 0;
  size_t i = 0;
  for (; size - i >= kChunk; i += kChunk) {
    PrefetchAhead(data + i);
    // Eight words side by side, which a compiler may also put into vector registers.
    uint64_t words[kChunk / 8];
    std::memcpy(words, data + i, kChunk);
    for (uint64_t& word : words) {
      seen |= word;
      word = map(word);
    }
    std::memcpy(data + i, words, kChunk);
  }
  for (; size - i >= 8; i += 8) {
    const uint64_t word = Load(data + i);
    seen |= word;
    Store(data + i, map(word));
  }
  return MapFrom(data, size, i, delimiter) || (seen & kHigh) != 0;
}

size_t Replace(char* data, size_t size, std::string_view delimiter) {
  const WordMap stand_in(kSeparator);  // ";" to "_" only
  const uint64_t first = Spread(delimiter[0]), second = Spread(delimiter[1]);
  const auto mark = [&](const char* in, char* bytes, uint64_t* firsts, uint64_t* seconds) {
    // Each step for eight words side by side, which a compiler may put into vector registers.
    uint64_t words[kChunk / 8], first_at[kChunk / 8], second_at[kChunk / 8];
    std::memcpy(words, in, kChunk);
    for (size_t w = 0; w < kChunk / 8; ++w) {
      words[w] = stand_in(LittleEndian(words[w]));
      first_at[w] = EqualBytes(words[w], first);
      second_at[w] = EqualBytes(words[w], second);
      words[w] = LittleEndian(words[w]);
    }
    std::memcpy(bytes, words, kChunk);
    *firsts = *seconds = 0;
    for (size_t w = 0; w < kChunk / 8; ++w) {
      *firsts |= uint64_t{GatherHighBits(first_at[w])} << (8 * w);
      *seconds |= uint64_t{GatherHighBits(second_at[w])} << (8 * w);
    }
  };
  return ReplaceByChunks(data, size, delimiter, mark);
}

size_t Interleave(const char* in, size_t size, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const WordMap stand_in(kSeparator);
  constexpr uint64_t kSeparators = 0x3B003B003B003B00;
  char* const begin = out;
  size_t i = 0;
  while (i < size) {
    const uint64_t word = Load(in + i);  // the padding makes this safe near the end
    const uint64_t high = word & kHigh;
    if (high == 0) {
      // Eight characters: spread each byte to two, the second ";".
      const uint64_t mapped = stand_in(word);
      for (int half = 0; half < 2; ++half) {
        uint64_t x = (mapped >> (32 * half)) & 0xFFFFFFFF;
        x = (x | x << 16) & 0x0000FFFF0000FFFF;
        x = (x | x << 8) & 0x00FF00FF00FF00FF;
        Store(out + 8 * half, x | kSeparators);
      }
      const size_t taken = size - i < 8 ? size - i : 8;
      out += 2 * taken;
      i += 8;
      continue;
    }
    const size_t ascii = LowestBit(high) / 8;
    for (size_t j = 0; j < ascii && i < size; ++j) {
      out[0] = WithoutSemicolon(in[i++]);
      out[1] = kSeparator;
      out += 2;
    }
    if (i >= size) break;
    const size_t length = CharacterLength(p + i, size - i);
    std::memcpy(out, in + i, length);  // no byte of it is ASCII, so none is ";"
    out[length] = kSeparator;
    out += length + 1;
    i += length;
  }
  return static_cast<size_t>(out - begin);
}

// Text in UTF-16 is mostly ASCII even so (digits, separators, line ends): eight units at a
// time while they are, their low bytes gathered to the front of the word.
size_t DecodeUtf16(const char* in, size_t units, bool big_endian, char* out, size_t* taken) {
  const uint64_t not_ascii = big_endian ? 0x80FF80FF80FF80FF : 0xFF80FF80FF80FF80;
  const unsigned to_low_bytes = big_endian ? 8 : 0;
  const auto narrow = [to_low_bytes](uint64_t word) {
    uint64_t x = (word >> to_low_bytes) & 0x00FF00FF00FF00FF;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFF;
    return (x | (x >> 16)) & 0xFFFFFFFF;
  };
  char* o = out;
  size_t i = 0;
  while (i < units) {
    if (units - i >= 8) {
      const uint64_t first = Load(in + 2 * i), second = Load(in + 2 * i + 8);
      if (((first | second) & not_ascii) == 0) {
        Store(o, narrow(first) | (narrow(second) << 32));
        o += 8;
        i += 8;
        continue;
      }
    }
    const size_t before = i;
    o = DecodeUtf16From(in, i + 1, &i, big_endian, o);
    if (i == before) break;  // at or above U+0800
  }
  *taken = i;
  return static_cast<size_t>(o - out);
}

}  // namespace

size_t FirstInvalidByWords(const char* data, size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    if (size - i >= 8 && (Load(data + i) & kHigh) == 0) {
      i += 8;
    } else if (p[i] < 0x80) {
      ++i;
    } else {
      const size_t length = CharacterLength(p + i, size - i);
      if (length == 1) return i;
      i += length;
    }
  }
  return size;
}

const KernelOps kWordOps = {Map,
                            Replace,
                            Interleave,
                            CopyBytes,
                            FirstInvalidByWords,
                            DecodeUtf16,
                            DecodeUtf16,
                            MapThenCheck<Map, FirstInvalidByWords>};

}  // namespace semicsv::convert
