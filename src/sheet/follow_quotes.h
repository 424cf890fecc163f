// Where a record surely begins: the quotes of the input followed 64 bytes at a time, their
// prefix XOR carried from block to block, for the split of a long input into parts. A template
// on the masks of one instruction set, as the fast lane is.
#ifndef SEMICSV_SHEET_FOLLOW_QUOTES_H_
#define SEMICSV_SHEET_FOLLOW_QUOTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert.h"
#include "sheet/block_masks.h"

namespace semicsv::sheet {

// How the quotes stand at a byte, for a look that goes on from there.
struct QuoteState {
  uint64_t within = 0;        // all ones within quotes
  uint64_t after_end = 1;     // whether the byte before ends a field or quotes, or is the first
  bool close_before = false;  // whether the byte before closes quotes, and the next must end
};

// Follows the quotes of data[from, to) on from `*state`; false where one breaks the rule that
// every quote that opens a field begins it (after a delimiter, a line end or the input's first
// byte), every quote that closes one ends it (before a delimiter or a line end), or the two are
// a doubled quote. Where none breaks it, Calc's reading agrees with counting quotes, so a record
// begins behind an LF that is not within quotes. Blanks around quotes, a lone quote, or text
// after a closing one break it, however Calc reads them. 64 bytes at a time: the bytes within
// quotes are the prefix XOR of the quotes, carried from block to block.
template <class Masks>
bool FollowQuotesWith(const char* data, size_t from, size_t to, char delimiter,
                      QuoteState* state) {
  uint64_t within = state->within, after_end = state->after_end;
  bool close_before = state->close_before;
  for (size_t pos = from; pos < to; pos += 64) {
    uint64_t quotes, ends;
    const int last = to - pos >= 64 ? 63 : static_cast<int>(to - pos) - 1;
    if (last == 63) {
      Masks::Quotes(data + pos, delimiter, &quotes, &ends);
    } else {
      char tail[64] = {};
      std::memcpy(tail, data + pos, to - pos);
      Masks::Quotes(tail, delimiter, &quotes, &ends);
      quotes &= Below(last + 1);
      ends &= Below(last + 1);
    }
    // A closing quote is followed by the end of its field, or by the second of a pair.
    if (close_before && ((ends | quotes) & 1) == 0) return false;
    if (quotes == 0 && within == 0) {
      after_end = ends >> last & 1;
      close_before = false;
      continue;
    }
    uint64_t inside = quotes;
    for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
    inside ^= within;
    const uint64_t opens = quotes & inside, closes = quotes & ~inside;
    if ((opens & ~((ends | closes) << 1 | after_end)) != 0) return false;
    // The byte after the last is not known yet: a quote there is looked at with the next.
    const uint64_t closes_early = closes & ~((ends | quotes) >> 1);
    if ((closes_early & Below(last)) != 0) return false;
    close_before = (closes_early >> last & 1) != 0;
    after_end = (ends | closes) >> last & 1;
    within = (inside >> last & 1) != 0 ? ~uint64_t{0} : 0;
  }
  state->within = within;
  state->after_end = after_end;
  state->close_before = close_before;
  return true;
}

using FollowQuotes = bool (*)(const char* data, size_t from, size_t to, char delimiter,
                              QuoteState* state);

/// The look of each instruction set, and the one that goes with `kernel`.
bool ScalarFollowQuotes(const char* data, size_t from, size_t to, char delimiter,
                        QuoteState* state);
bool Sse2FollowQuotes(const char* data, size_t from, size_t to, char delimiter,
                      QuoteState* state);
bool Avx2FollowQuotes(const char* data, size_t from, size_t to, char delimiter,
                      QuoteState* state);
FollowQuotes FollowQuotesFor(Kernel kernel);

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_FOLLOW_QUOTES_H_
