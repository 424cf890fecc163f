// Hints to the operating system about how the tool uses its memory.
#ifndef SEMICSV_PLATFORM_MEMORY_H_
#define SEMICSV_PLATFORM_MEMORY_H_

#include <cstddef>

namespace semicsv {

/// Asks for large pages behind a large buffer that is about to be filled. Every 4 KiB page
/// touched for the first time costs a fault, and on a virtual machine a second one when the
/// program itself first touches it: 256 MiB cost 0.3 s of user time that way, against 0.02 s
/// with 2 MiB pages. A hint only; where it is not taken nothing changes, and below a few
/// megabytes it is not given.
void AdviseLargePages(void* data, size_t size);

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_MEMORY_H_
