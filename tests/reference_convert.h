// The conversion written the slow, obvious way, straight from its definition: two replace-all
// steps that each build a new string, then the byte-order mark. Tests and fuzzers hold the real
// conversion to it.
#ifndef SEMICSV_TESTS_REFERENCE_CONVERT_H_
#define SEMICSV_TESTS_REFERENCE_CONVERT_H_

#include <string>
#include <string_view>

namespace semicsv::reference {

// Bytes in the well-formed UTF-8 sequence at text[i], or 1 where none begins (RFC 3629 table).
inline size_t SequenceLength(std::string_view text, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  auto in = [&](size_t k, int lo, int hi) { return k < text.size() && at(k) >= lo && at(k) <= hi; };
  const int b = at(i);
  if (b <= 0x7F) return 1;
  if (b >= 0xC2 && b <= 0xDF) return in(i + 1, 0x80, 0xBF) ? 2 : 1;
  if (b == 0xE0) return in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF) ? 3 : 1;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    return in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) ? 3 : 1;
  }
  if (b == 0xED) return in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF) ? 3 : 1;
  if (b == 0xF0)
    return in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 1;
  if (b >= 0xF1 && b <= 0xF3) {
    return in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 1;
  }
  if (b == 0xF4)
    return in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 1;
  return 1;
}

inline std::string ReplaceAll(std::string_view data, std::string_view old_bytes, char new_byte) {
  std::string result;
  if (old_bytes.empty()) {
    result += new_byte;
    for (size_t i = 0; i < data.size();) {
      const size_t n = SequenceLength(data, i);
      result += data.substr(i, n);
      result += new_byte;
      i += n;
    }
    return result;
  }
  size_t i = 0;
  for (size_t found; (found = data.find(old_bytes, i)) != std::string_view::npos;) {
    result += data.substr(i, found - i);
    result += new_byte;
    i = found + old_bytes.size();
  }
  result += data.substr(i);
  return result;
}

inline std::string Convert(std::string_view data, std::string_view delimiter) {
  const std::string replaced = ReplaceAll(ReplaceAll(data, ";", '_'), delimiter, ';');
  const std::string mark = "\xEF\xBB\xBF";
  if (replaced.compare(0, 3, mark) == 0) return replaced;
  return mark + replaced;
}

}  // namespace semicsv::reference

#endif  // SEMICSV_TESTS_REFERENCE_CONVERT_H_
