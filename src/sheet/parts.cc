// A long input in parts at once, one on each of two processors: split behind an LF where the
// quotes before it show that a record surely begins, each part converted over its own bytes,
// and the parts put together in order.
#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "sheet/follow_quotes.h"
#include "sheet/records.h"
#include "sheet/sheet.h"
#include "sheet/text.h"

namespace semicsv {
namespace {

using sheet::ConvertPart;
using sheet::FollowQuotes;
using sheet::FollowQuotesFor;
using sheet::IsLineEnd;
using sheet::MarkSize;
using sheet::QuoteState;

// Where a record surely begins after data[split_from]: behind an LF that is not within quotes,
// and not before another line end (LF CR is one line end); `size` where none does, or where a
// quote before it breaks the rule of FollowQuotesWith. (Where quotes never close, that is one
// look at the rest of the input, which costs little beside its conversion.)
size_t SplitPoint(Kernel kernel, const char* data, size_t size, size_t split_from,
                  char delimiter) {
  const FollowQuotes follow = FollowQuotesFor(kernel);
  QuoteState state;
  const size_t start = MarkSize(std::string_view(data, size));
  size_t followed = start;
  for (size_t at = std::max(split_from, start); at < size;) {
    const void* found = std::memchr(data + at, '\n', size - at);
    if (found == nullptr) break;
    const size_t next = static_cast<size_t>(static_cast<const char*>(found) - data) + 1;
    if (next >= size) break;
    if (!IsLineEnd(data[next])) {
      if (!follow(data, followed, next, delimiter, &state)) break;
      followed = next;
      if (state.within == 0) return next;
    }
    at = next;
  }
  return size;
}

// Below this, a second thread saves less than it costs to start.
constexpr size_t kPartsFrom = size_t{4} << 20;

}  // namespace

std::vector<SheetPart> ConvertSheetInParts(Kernel kernel, char* data, size_t size,
                                           char delimiter, char decimal_mark,
                                           SheetCounts* counts, size_t split_from,
                                           bool second_thread) {
  std::vector<SheetPart> parts;
  parts.reserve(2);
  parts.emplace_back();
  const size_t split =
      split_from < size ? SplitPoint(kernel, data, size, split_from, delimiter) : size;
  if (split == size) {
    parts[0].size = ConvertPart(kernel, data, size, delimiter, decimal_mark, false,
                                &parts[0].rest, counts);
    return parts;
  }
  // The parts share no byte: the first is read and written before data[split], the second from
  // there on, its result in place from there.
  parts.emplace_back();
  SheetPart& second = parts[1];
  second.from = split + 3;
  SheetCounts second_counts;
  std::exception_ptr second_failed;
  const auto convert_second = [&] {
    try {
      second.size = ConvertPart(kernel, data + split, size - split, delimiter, decimal_mark, true,
                                &second.rest, &second_counts);
    } catch (...) {
      second_failed = std::current_exception();
    }
  };
  std::thread worker;
  try {
    if (second_thread) worker = std::thread(convert_second);
  } catch (const std::system_error&) {
  }
  if (!worker.joinable()) convert_second();  // no thread to be had: one part after the other
  // Joined before anything it uses goes, also when the first part fails.
  struct Joined {
    std::thread* worker;
    ~Joined() {
      if (worker->joinable()) worker->join();
    }
  } joined{&worker};
  parts[0].size = ConvertPart(kernel, data, split, delimiter, decimal_mark, false,
                              &parts[0].rest, counts);
  if (worker.joinable()) worker.join();
  if (second_failed) std::rethrow_exception(second_failed);
  counts->numbers += second_counts.numbers;
  counts->dates += second_counts.dates;
  counts->formulas += second_counts.formulas;
  counts->records += second_counts.records;
  counts->widest = std::max(counts->widest, second_counts.widest);
  return parts;
}

size_t SheetPartsSize(const std::vector<SheetPart>& parts) {
  size_t size = 0;
  for (const SheetPart& part : parts) size += part.size + part.rest.size();
  return size;
}

void JoinSheetParts(char* data, std::vector<SheetPart>* parts) {
  char* const output = data - 3;
  // The last part first, and each part before its rest: where a rest goes, a part may still
  // lie until it has moved.
  size_t end = SheetPartsSize(*parts);
  for (auto part = parts->rbegin(); part != parts->rend(); ++part) {
    end -= part->size + part->rest.size();
    std::memmove(output + end, output + part->from, part->size);
    std::memcpy(output + end + part->size, part->rest.data(), part->rest.size());
    part->rest = std::string();
  }
}

std::vector<SheetPart> ConvertSheetInParts(char* data, size_t size, char delimiter,
                                           char decimal_mark, SheetCounts* counts) {
  const bool split = size >= kPartsFrom && std::thread::hardware_concurrency() >= 2;
  return ConvertSheetInParts(BestKernel(), data, size, delimiter, decimal_mark, counts,
                             split ? size / 2 : size);
}

}  // namespace semicsv
