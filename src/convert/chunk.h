// Bit logic shared by the kernels that look at the data 64 bytes at a time, with one bit per
// byte (bit i for the byte at offset i). A kernel makes the masks with its own instructions;
// what they mean is worked out here once, in plain code.
#ifndef SEMICSV_CONVERT_CHUNK_H_
#define SEMICSV_CONVERT_CHUNK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/kernel.h"

namespace semicsv::convert {

inline constexpr size_t kChunk = 64;

inline unsigned LowestBit(uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }
inline unsigned Population(uint64_t bits) {
  return static_cast<unsigned>(__builtin_popcountll(bits));
}
/// Asks for the data a little ahead of `p` to be in the cache by the time it is reached. The
/// processor's own prefetcher does not keep up with loops that do much work per byte: on 64
/// MiB the AVX2 longer delimiter ran at 1.7 GB/s without this and 5.2 GB/s with it, and the
/// word kernel's one-byte map at 2.0 and 4.4 GB/s.
inline void PrefetchAhead(const char* p) { __builtin_prefetch(p + 2048); }

/// The lowest n bits (n <= 64).
inline uint64_t LowBits(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

/// Takes the leftmost, non-overlapping occurrences of a delimiter of two or more bytes (none of
/// them ";") chunk by chunk, carrying an occurrence that runs on into the next chunk.
class OccurrenceFinder {
 public:
  explicit OccurrenceFinder(std::string_view delimiter) : delimiter_(delimiter) {}

  /// For the chunk at `chunk` (the data ends at `end`, at least 65 bytes on): `firsts` has a bit
  /// where the byte, read with ";" as "_", is the delimiter's first byte, `seconds` where it is
  /// the second. Returns the bytes where occurrences begin (each becomes ";") and sets
  /// `deleted` to the bytes that go (the rest of each occurrence).
  uint64_t Take(uint64_t firsts, uint64_t seconds, const char* chunk, const char* end,
                uint64_t* deleted) {
    // Where the byte after is the second byte, the chunk's last byte looking into the next.
    seconds = (seconds >> 1) | uint64_t{WithoutSemicolon(chunk[kChunk]) == delimiter_[1]}
                                   << (kChunk - 1);
    // The bytes still inside an occurrence taken before (all of them when a delimiter longer
    // than a chunk covers this one whole).
    const uint64_t head = LowBits(pending_);
    if (delimiter_.size() == 2) {
      uint64_t starts;
      if (delimiter_[0] != delimiter_[1]) {
        starts = firsts & seconds;  // two occurrences of two different bytes cannot overlap
      } else {
        // In a run of the delimiter's byte, occurrences begin at the run's even offsets, where
        // the next byte is in the run too. Adding a run's first bit clears the whole run, which
        // marks the runs that begin at an even position.
        constexpr uint64_t kEven = 0x5555555555555555;
        const uint64_t run = firsts & ~head;
        const uint64_t run_starts = run & ~(run << 1);
        const uint64_t even_runs = run & ~(run + (run_starts & kEven));
        starts = ((even_runs & kEven) | (run & ~even_runs & ~kEven)) & seconds;
      }
      *deleted = (starts << 1) | head;
      pending_ = static_cast<size_t>(starts >> 63);
      return starts;
    }
    // Three or more bytes: each candidate is checked on the rest of its bytes, from the left,
    // and one inside the occurrence before it is passed over.
    const size_t length = delimiter_.size();
    uint64_t candidates = firsts & seconds & ~head;
    uint64_t starts = 0, gone = head;
    size_t free_from = pending_;  // where the next occurrence may begin
    while (candidates != 0) {
      const size_t at = LowestBit(candidates);
      candidates &= candidates - 1;
      if (at < free_from) continue;
      if (static_cast<size_t>(end - (chunk + at)) < length) break;  // nor will any later one fit
      if (!RestMatches(chunk + at)) continue;
      starts |= uint64_t{1} << at;
      if (at + 1 < kChunk) gone |= ~uint64_t{0} << (at + 1) & LowBits(at + length);
      free_from = at + length;
    }
    pending_ = free_from > kChunk ? free_from - kChunk : 0;
    *deleted = gone;
    return starts;
  }

  /// The rest of the data, from `in` where the chunks stopped, byte by byte, its result from
  /// `out` on. Returns the length of the whole result.
  size_t Finish(char* data, size_t size, const char* in, char* out) const {
    const size_t from = static_cast<size_t>(in - data) + pending_;
    return static_cast<size_t>(ReplaceFrom(data, size, from, delimiter_, out) - data);
  }

 private:
  bool RestMatches(const char* at) const {
    for (size_t j = 2; j < delimiter_.size(); ++j) {
      if (WithoutSemicolon(at[j]) != delimiter_[j]) return false;
    }
    return true;
  }

  std::string_view delimiter_;
  size_t pending_ = 0;
};

/// Where well-formed multi-byte sequences begin in a chunk: bit i of `two` when a sequence of
/// two bytes begins at byte i, and so on. Every other byte is a character by itself, or a
/// continuation byte of one of these sequences.
/// Where well-formed multi-byte sequences begin in a chunk: bit i of `two` when a sequence of
/// two bytes begins at byte i, and so on. Every other byte is a character by itself, or a
/// continuation byte of one of these sequences.
struct SequenceMasks {
  uint64_t two = 0;
  uint64_t three = 0;
  uint64_t four = 0;
};

/// Finds, chunk after chunk, the bytes that end a character: those followed by a byte that
/// begins one, that is by any byte but a continuation byte of a well-formed sequence.
class CharacterEndFinder {
 public:
  /// The ends among the chunk's bytes, given where its sequences begin. An ASCII chunk, whose
  /// bytes all end one, need not be shown: nothing is carried into or out of it.
  uint64_t Ends(const SequenceMasks& s) {
    const uint64_t one_on = s.two | s.three | s.four, two_on = s.three | s.four;
    const uint64_t continuations = carried_ | (one_on << 1) | (two_on << 2) | (s.four << 3);
    carried_ = (one_on >> 63) | (two_on >> 62) | (s.four >> 61);
    return ~((continuations >> 1) | ((carried_ & 1) << 63));
  }

 private:
  uint64_t carried_ = 0;  // continuation bytes of the next chunk (bits 0 to 2)
};

/// Writes bytes[0, n) at `out`, each followed by ";" where `ends` has its bit. May write one
/// byte past the end of what it returns.
inline char* ExpandBytes(const char* bytes, size_t n, uint64_t ends, char* out) {
  for (size_t i = 0; i < n; ++i) {
    out[0] = bytes[i];
    out[1] = kSeparator;
    out += 1 + ((ends >> i) & 1);
  }
  return out;
}

/// Writes the chunk's bytes at `out`, ";" for each occurrence of a delimiter of `length` bytes
/// beginning at a bit of `starts`, without the bytes of `deleted` (the rest of each, and of one
/// carried in), and returns where they end. The bytes between two occurrences are copied
/// sixteen or eight at a time wherever that stays below `limit`, the end of the chunk in the
/// data, past which nothing unread may be overwritten. `bytes` is read up to 16 bytes past the
/// chunk.
inline char* CompactBytes(const char* bytes, uint64_t starts, uint64_t deleted, size_t length,
                          char* out, const char* limit) {
  // The chunk begins with the rest of an occurrence carried in, if any.
  size_t from = ~deleted == 0 ? kChunk : LowestBit(~deleted);
  if (limit - out >= static_cast<ptrdiff_t>(kChunk + 16)) {
    // Far enough behind that any copy may overshoot by up to 16 bytes: as soon as the result
    // trails the input by that much, which is nearly always.
    for (;;) {
      const size_t to = starts == 0 ? kChunk : LowestBit(starts);
      for (size_t at = from; at < to; at += 16) std::memcpy(out + (at - from), bytes + at, 16);
      if (to > from) out += to - from;
      if (starts == 0) return out;
      starts &= starts - 1;
      *out++ = kSeparator;
      from = to + length;
    }
  }
  for (;;) {
    const size_t to = starts == 0 ? kChunk : LowestBit(starts);
    if (to > from && to - from <= 16 && limit - out >= 16) {
      // Most runs between two occurrences: one copy, no loop.
      std::memcpy(out, bytes + from, 16);
      out += to - from;
    } else if (to > from) {
      for (size_t n = to - from; n > 0;) {
        if (limit - out >= 8) {
          std::memcpy(out, bytes + from, 8);
          const size_t step = n < 8 ? n : 8;
          out += step;
          from += step;
          n -= step;
        } else {
          *out++ = bytes[from++];
          --n;
        }
      }
    }
    if (starts == 0) return out;
    starts &= starts - 1;
    *out++ = kSeparator;
    from = to + length;
  }
}

/// The longer delimiter chunk by chunk, for the kernels that move the bytes between two
/// occurrences with copies: `mark(chunk, bytes, &firsts, &seconds)` copies the chunk with ";"
/// made "_" to `bytes` and sets the masks that OccurrenceFinder::Take takes.
template <typename Mark>
size_t ReplaceByChunks(char* data, size_t size, std::string_view delimiter, Mark mark) {
  OccurrenceFinder finder(delimiter);
  const char* in = data;
  const char* const end = data + size;
  char* out = data;
  // 64 bytes and the one behind them are read for the masks.
  while (end - in > static_cast<ptrdiff_t>(kChunk)) {
    PrefetchAhead(in);
    alignas(16) char bytes[kChunk + 16];
    uint64_t firsts, seconds, deleted;
    mark(in, bytes, &firsts, &seconds);
    const uint64_t starts = finder.Take(firsts, seconds, in, end, &deleted);
    if ((starts | deleted) == 0) {
      std::memmove(out, bytes, kChunk);
      out += kChunk;
    } else {
      out = CompactBytes(bytes, starts, deleted, delimiter.size(), out, in + kChunk);
    }
    in += kChunk;
  }
  return finder.Finish(data, size, in, out);
}

}  // namespace semicsv::convert

#endif  // SEMICSV_CONVERT_CHUNK_H_
