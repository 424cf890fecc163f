#include "platform/memory.h"

namespace semicsv {

// Large pages on Windows need a privilege that ordinary users lack; the hint is not given.
void AdviseLargePages(void*, size_t) {}

}  // namespace semicsv
