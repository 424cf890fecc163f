// Which lane, and which look at quotes, a kernel of the byte conversion goes with: the byte
// conversion's dispatch chose the kernel once from what the processor and the system support,
// and the sheet conversion follows it, so that both run on one choice.
#include "sheet/follow_quotes.h"
#include "sheet/lane.h"

namespace semicsv::sheet {
namespace {

struct Loops {
  Lane lane;
  FollowQuotes follow_quotes;
};

Loops LoopsFor(Kernel kernel) {
  switch (kernel) {
#if defined(__x86_64__) || defined(_M_X64)
    case Kernel::kAvx2:
    case Kernel::kAvx512:
      return {Avx2Lane, Avx2FollowQuotes};
#endif
#if defined(__SSE2__)
    case Kernel::kSse2:
    case Kernel::kSsse3:
      return {Sse2Lane, Sse2FollowQuotes};
#endif
    default:
      return {ScalarLane, ScalarFollowQuotes};
  }
}

}  // namespace

Lane LaneFor(Kernel kernel) { return LoopsFor(kernel).lane; }

FollowQuotes FollowQuotesFor(Kernel kernel) { return LoopsFor(kernel).follow_quotes; }

}  // namespace semicsv::sheet
