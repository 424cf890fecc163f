// Every kernel must give exactly the bytes of the plain two-step reference, for any data and
// any delimiter, and find the same first byte that is not UTF-8 as the byte-by-byte check, also
// when the data comes in parts; read as UTF-16 of either order, decoded in place a part at a
// time as the read does it, every kernel must give the byte-by-byte kernel's text or error. The
// first byte picks the delimiter's length (0 to 7), the bytes after it are the delimiter (and their
// sum the parts' length), and the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../tests/reference_convert.h"
#include "convert.h"
#include "convert/kernel.h"
#include "decode.h"

namespace {

std::string DecodeInParts(semicsv::Kernel kernel, semicsv::TextForm form, const std::string& data,
                          size_t part) {
  semicsv::TextDecoder decoder(form, kernel);
  std::string buffer(semicsv::TextDecoder::MaxOutput(data.size()) + 8, '\0');
  size_t content = 0, left = 0;
  for (size_t at = 0; at < data.size(); at += part) {
    const size_t size = std::min(part, data.size() - at);
    std::memcpy(buffer.data() + content + left, data.data() + at, size);
    content += decoder.Decode(buffer.data() + content, left + size, buffer.data() + content, &left);
  }
  if (const auto error = decoder.Finish(left)) return "error: " + *error;
  return buffer.substr(0, content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const size_t delimiter_size = std::min<size_t>(bytes[0] % 8, size - 1);
  const std::string delimiter(reinterpret_cast<const char*>(bytes + 1), delimiter_size);
  const std::string data(reinterpret_cast<const char*>(bytes + 1 + delimiter_size),
                         size - 1 - delimiter_size);
  const std::string expected = semicsv::reference::Convert(data, delimiter);
  for (const semicsv::Kernel kernel : semicsv::SupportedKernels()) {
    semicsv::ByteBuffer buffer;
    buffer.Reserve(data.size());
    if (!data.empty()) std::memcpy(buffer.data(), data.data(), data.size());
    buffer.set_size(data.size());
    if (semicsv::ConvertBuffer(kernel, buffer, delimiter) != expected) std::abort();
  }
  const size_t first_invalid =
      semicsv::FirstInvalidUtf8(semicsv::Kernel::kScalar, data.data(), data.size());
  size_t part = 1;
  for (const char c : delimiter) part += static_cast<unsigned char>(c);
  for (const semicsv::Kernel kernel : semicsv::SupportedKernels()) {
    if (semicsv::FirstInvalidUtf8(kernel, data.data(), data.size()) != first_invalid) std::abort();
    semicsv::Utf8Checker checker(kernel);
    for (size_t at = 0; at < data.size(); at += part) {
      checker.Add(data.data() + at, std::min(part, data.size() - at));
    }
    if (checker.Finish() != first_invalid) std::abort();
    // The map's look on its way: ASCII, UTF-8 by itself, or unsure, and the map's own bytes.
    std::string mapped = data, checked = data;
    // An ASCII delimiter: with one above 0x7F the read checks before the map.
    const char byte = delimiter.size() == 1 && static_cast<unsigned char>(delimiter[0]) < 0x80
                          ? delimiter[0]
                          : ',';
    const bool above_7f = semicsv::convert::OpsOf(kernel).map(mapped.data(), mapped.size(), byte);
    const semicsv::TextFound found =
        semicsv::convert::OpsOf(kernel).map_checked(checked.data(), checked.size(), byte);
    const semicsv::TextFound expected = !above_7f ? semicsv::TextFound::kAscii
                                        : first_invalid == data.size()
                                            ? semicsv::TextFound::kUtf8
                                            : semicsv::TextFound::kUnsure;
    if (found != expected || checked != mapped) std::abort();
  }
  for (const auto form : {semicsv::TextForm::kUtf16Le, semicsv::TextForm::kUtf16Be}) {
    const std::string text = DecodeInParts(semicsv::Kernel::kScalar, form, data, data.size());
    for (const semicsv::Kernel kernel : semicsv::SupportedKernels()) {
      if (DecodeInParts(kernel, form, data, data.size()) != text) std::abort();
      if (DecodeInParts(kernel, form, data, part) != text) std::abort();
    }
  }
  return 0;
}
