/*
 * Converts between UTF-8 and UTF-16 and splits a Windows command line into its arguments.
 * Malformed text does not stop a conversion: the bad unit or byte becomes U+FFFD. Both functions
 * that read UTF-8 step by CharacterLength, so the units one counts match those the other writes.
 */
#include "platform/wide_text.h"

#include "utf8.h"

namespace semicsv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out,
                 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    // The same notion of a well-formed sequence as the conversion's.
    const size_t length = CharacterLength(p + i, text.size() - i);
    char32_t c = p[i];
    if (length == 1 && c >= 0x80) {
      c = kReplacement;
    } else if (length > 1) {
      // Drops the lead byte's length bits: for E2 82 AC the mask is 0x0F, leaving 2, and the two
      // following bytes make it 0x20AC.
      c &= 0x7F >> length;
      for (size_t j = 1; j < length; ++j) c = (c << 6) | (p[i + j] & 0x3F);
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

// Returns the length of the longest prefix that fits without cutting a character: one ASCII letter
// and a four-byte character, with 2 units allowed, give 1.
size_t Utf8BytesWithinUtf16Units(std::string_view text, size_t units) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const size_t length = CharacterLength(p + i, text.size() - i);
    const size_t needs = length == 4 ? 2 : 1;  // only a four-byte character lies above U+FFFF
    if (needs > units) break;
    units -= needs;
    i += length;
  }
  return i;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  // Argument 0 is a program path: no escapes, and a quote only groups.
  std::u16string program;
  if (i < line.size() && line[i] == u'"') {
    for (++i; i < line.size() && line[i] != u'"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && !IsBlank(line[i]); ++i) program += line[i];
  }
  // Added even when empty, so the result has at least one entry.
  args.push_back(program);

  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        size_t backslashes = 0;
        while (i < line.size() && line[i] == u'\\') {
          ++backslashes;
          ++i;
        }
        // Backslashes escape only before a quote: each pair gives one, and an odd one left over
        // makes the quote literal. Three and a quote give \"; after two, the quote stays for the
        // next round to toggle quoting.
        if (i < line.size() && line[i] == u'"') {
          arg.append(backslashes / 2, u'\\');
          if (backslashes % 2 == 1) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(backslashes, u'\\');
        }
      } else if (line[i] == u'"') {
        // Inside quotes a doubled quote is one literal quote, and quoting goes on.
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    // A bare pair of quotes arrives here as an empty argument and is kept; an unclosed quote runs
    // to the line's end.
    args.push_back(arg);
  }
  return args;
}

}  // namespace semicsv
