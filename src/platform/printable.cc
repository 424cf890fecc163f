#include "platform/printable.h"

#include "utf8.h"

namespace semicsv {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(unsigned char byte, std::string* out) {
  *out += "\\x";
  *out += kHex[byte >> 4];
  *out += kHex[byte & 15];
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      constexpr char kLetters[] = "abtnvfr";  // 07 to 0D
      if (c >= 0x07 && c <= 0x0D) {
        out += '\\';
        out += kLetters[c - 0x07];
      } else if (c == 0x1B) {
        out += "\\e";
      } else {
        AppendHex(c, &out);
      }
      ++i;
      continue;
    }
    const size_t length = CharacterLength(bytes + i, text.size() - i);
    if (length <= 1) {
      AppendHex(c, &out);
      ++i;
    } else if (length == 2 && c == 0xC2 && bytes[i + 1] < 0xA0) {
      out += "\\u00";
      out += kHex[bytes[i + 1] >> 4];
      out += kHex[bytes[i + 1] & 15];
      i += 2;
    } else if (length == 2 && c == 0xD8 && bytes[i + 1] == 0x9C) {
      out += "\\u061c";  // the Arabic letter mark, which turns the direction as those below do
      i += 2;
    } else if (const unsigned code = length == 3 && c == 0xE2 ? (bytes[i + 1] & 0x3F) << 6 |
                                                                   (bytes[i + 2] & 0x3F)
                                                             : 0;
               code == 0x0E || code == 0x0F || (code >= 0x28 && code <= 0x2E) ||
               (code >= 0x66 && code <= 0x69)) {
      // U+2028 and U+2029 end a line for some readers; U+200E, U+200F, U+202A to U+202E and
      // U+2066 to U+2069 turn the text's direction, so that a name shows other than it is
      // ("invoice\u202efdp.exe").
      out += "\\u20";
      out += kHex[(code >> 4) & 15];
      out += kHex[code & 15];
      i += 3;
    } else {
      out.append(text.data() + i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace semicsv
