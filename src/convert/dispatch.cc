// Which kernels this processor can run, asked once: the instruction sets it reports, and for
// the wider registers whether the operating system saves them on a task switch.
#include <cstdint>
#include <vector>

#include "convert/kernel.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#define SEMICSV_X86_64 1
#endif

namespace semicsv {
namespace {

#if defined(SEMICSV_X86_64)

struct X86Features {
  bool ssse3 = false;
  bool avx2 = false;    // with popcnt, and the 256-bit state saved
  bool avx512 = false;  // BW, VBMI2 and BMI2, and the 512-bit state saved
};

// The register state the operating system saves (XCR0), asked only where it says it has one.
uint64_t SavedState() {
  uint32_t low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

X86Features DetectX86() {
  X86Features features;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return features;
  features.ssse3 = (c & bit_SSSE3) != 0;
  const bool popcnt = (c & bit_POPCNT) != 0;
  const bool os_saves = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0;
  const uint64_t saved = os_saves ? SavedState() : 0;
  const bool ymm_saved = (saved & 0x6) == 0x6;    // SSE and AVX state
  const bool zmm_saved = (saved & 0xE6) == 0xE6;  // and the opmask and both halves of ZMM
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return features;
  features.avx2 = ymm_saved && popcnt && (b & bit_AVX2) != 0;
  features.avx512 = features.avx2 && zmm_saved && (b & bit_AVX512F) != 0 &&
                    (b & bit_AVX512BW) != 0 && (b & bit_BMI2) != 0 && (c & bit_AVX512VBMI2) != 0;
  return features;
}

#endif  // SEMICSV_X86_64

}  // namespace

std::vector<Kernel> SupportedKernels() {
  std::vector<Kernel> kernels{Kernel::kScalar, Kernel::kWord};
#if defined(SEMICSV_X86_64)
  static const X86Features features = DetectX86();
  kernels.push_back(Kernel::kSse2);  // part of x86-64
  if (features.ssse3) kernels.push_back(Kernel::kSsse3);
  if (features.avx2) kernels.push_back(Kernel::kAvx2);
  if (features.avx512) kernels.push_back(Kernel::kAvx512);
#endif
  return kernels;
}

Kernel BestKernel() {
  static const Kernel best = SupportedKernels().back();
  return best;
}

const char* KernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::kScalar:
      return "scalar";
    case Kernel::kWord:
      return "word";
    case Kernel::kSse2:
      return "sse2";
    case Kernel::kSsse3:
      return "ssse3";
    case Kernel::kAvx2:
      return "avx2";
    case Kernel::kAvx512:
      return "avx512";
  }
  return "?";
}

namespace convert {

const KernelOps& OpsOf(Kernel kernel) {
  switch (kernel) {
#if defined(SEMICSV_X86_64)
    case Kernel::kSse2:
      return kSse2Ops;
    case Kernel::kSsse3:
      return kSsse3Ops;
    case Kernel::kAvx2:
      return kAvx2Ops;
    case Kernel::kAvx512:
      return kAvx512Ops;
#endif
    case Kernel::kWord:
      return kWordOps;
    default:
      return kScalarOps;
  }
}

}  // namespace convert
}  // namespace semicsv
