#include "decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace semicsv {
namespace {

std::optional<TextForm> Form(const std::string& bytes, bool whole = true) {
  return FormFromMark(bytes.data(), bytes.size(), whole);
}

TEST(DecodeTest, TheMarkNamesTheForm) {
  struct Case {
    std::string bytes;
    TextForm form;
  };
  const Case cases[] = {
      {"", TextForm::kBytes},
      {"a,b", TextForm::kBytes},
      {"\xEF\xBB\xBF"
       "a",
       TextForm::kBytes},
      {"\xFF", TextForm::kBytes},
      {"\xFF\xFE", TextForm::kUtf16Le},
      {"\xFF\xFE"
       "a",
       TextForm::kUtf16Le},
      {std::string("\xFF\xFE"
                   "a\0",
                   4),
       TextForm::kUtf16Le},
      {"\xFE\xFF", TextForm::kUtf16Be},
      {std::string("\xFF\xFE\0\0", 4), TextForm::kUtf32Le},
      {std::string("\0\0\xFE\xFF", 4), TextForm::kUtf32Be},
      {std::string("\0\0\xFE", 3), TextForm::kBytes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Form(c.bytes), c.form) << c.bytes.size() << " bytes";
  }
  // Until four bytes are known, FF FE may begin either UTF-16 or UTF-32.
  EXPECT_EQ(Form("\xFF\xFE", false), std::nullopt);
  EXPECT_EQ(Form(std::string("\xFF\xFE\0", 3), false), std::nullopt);
  EXPECT_EQ(Form(std::string("\xFF\xFE\0\0", 4), false), TextForm::kUtf32Le);
}

// The UTF-16LE form of `text` (UTF-8), as code units given by hand below.
std::string Le(const std::u16string& units) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::string Be(const std::u16string& units) {
  std::string bytes = "\xFE\xFF";
  for (const char16_t u : units) {
    bytes += static_cast<char>(u >> 8);
    bytes += static_cast<char>(u & 0xFF);
  }
  return bytes;
}

std::string Utf32(const std::u32string& points, bool big_endian) {
  std::string bytes = big_endian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
  for (const char32_t p : points) {
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      bytes += static_cast<char>((p >> shift) & 0xFF);
    }
  }
  return bytes;
}

struct Decoded {
  std::string text;
  std::string error;
};

Decoded Decode(const std::string& bytes) {
  ByteBuffer out;
  const auto error = DecodeToUtf8(*Form(bytes), bytes.data(), bytes.size(), &out);
  if (error) return {"", *error};
  return {std::string(out.data(), out.size()), ""};
}

// As the read does it: each part read in behind the bytes that the one before left, and decoded
// in place, its UTF-8 written from where those bytes begin.
Decoded DecodeInParts(Kernel kernel, const std::string& bytes, size_t part) {
  const TextForm form = *Form(bytes);
  TextDecoder decoder(form, kernel);
  std::string buffer(TextDecoder::MaxOutput(bytes.size()) + 8, '\0');
  size_t content = 0, left = 0;
  for (size_t at = MarkSize(form); at < bytes.size(); at += part) {
    const size_t size = std::min(part, bytes.size() - at);
    std::memcpy(buffer.data() + content + left, bytes.data() + at, size);
    content += decoder.Decode(buffer.data() + content, left + size, buffer.data() + content, &left);
  }
  if (const auto error = decoder.Finish(left)) return {"", *error};
  return {buffer.substr(0, content), ""};
}

// Every kernel decodes the units below U+0800; the rest are decoded alike by all.
class DecodeKernelTest : public ::testing::TestWithParam<Kernel> {};

INSTANTIATE_TEST_SUITE_P(Kernels, DecodeKernelTest, ::testing::ValuesIn(SupportedKernels()),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           return std::string(KernelName(info.param));
                         });

// Text whose code units hold the bytes 2C and 3B (U+012C, U+2C00, U+3B3B), one outside the
// Basic Multilingual Plane, and ASCII runs long enough for the four-unit steps.
const std::u16string kUnits =
    u"id,name\r\nZo\u00EB \u00C6r\u00F8,\u012C\u2C00\u3B3B;\U0001F600 and more ASCII text\r\n";
const std::string kUtf8 =
    "id,name\r\nZo\xC3\xAB \xC3\x86r\xC3\xB8,\xC4\xAC\xE2\xB0\x80\xE3\xAC\xBB;\xF0\x9F\x98\x80"
    " and more ASCII text\r\n";

TEST_P(DecodeKernelTest, WellFormedText) {
  const auto decode = [](const std::string& bytes) {
    return DecodeInParts(GetParam(), bytes, bytes.size());
  };
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {Le(kUnits), kUtf8},
      {Be(kUnits), kUtf8},
      {Le(u""), ""},
      {Be(u"a"), "a"},
      {Le(u"\uFEFFa"),
       "\xEF\xBB\xBF"
       "a"},  // a second mark is text
      {Le(u"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"),
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {Utf32(U"Zo\u00EB,\U0001F600", false), "Zo\xC3\xAB,\xF0\x9F\x98\x80"},
      {Utf32(U"Zo\u00EB,\U0001F600", true), "Zo\xC3\xAB,\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    const Decoded decoded = decode(c.bytes);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(Decode(c.bytes).text, c.text);  // into a buffer of its own
  }
  // Every place of a character among the kernels' steps of 8, 16 and 32 units, in place: ASCII,
  // letters below U+0800 (a step's case), ones above, which outgrow their units, and a pair.
  const struct {
    std::u16string units;
    std::string utf8;
  } pieces[] = {
      {u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
      {u"\u00C6r\u00F8 \u0141\u07FF\u0080z", "\xC3\x86r\xC3\xB8 \xC5\x81\xDF\xBF\xC2\x80z"},
      {u"\u0800\u4E2D", "\xE0\xA0\x80\xE4\xB8\xAD"},
      {u"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u07FF\u0080",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xDF\xBF\xC2\x80"},
  };
  for (const auto& piece : pieces) {
    for (size_t before = 0; before < 72; ++before) {
      const std::u16string units =
          std::u16string(before, u'x') + piece.units + u"yyyyyyyyyyyyyyyyy";
      const std::string expected = std::string(before, 'x') + piece.utf8 + "yyyyyyyyyyyyyyyyy";
      EXPECT_EQ(decode(Le(units)).text, expected) << before;
      EXPECT_EQ(decode(Be(units)).text, expected) << before;
    }
  }
}

// The UTF-8 of well-formed UTF-16 units, written plainly, as the tests expect it.
std::string Utf8Of(const std::u16string& units) {
  std::string utf8;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    const int length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static const unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    utf8 += static_cast<char>(length == 1 ? c : kLead[length] | (c >> (6 * (length - 1))));
    for (int k = length - 2; k >= 0; --k) utf8 += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
  }
  return utf8;
}

// Text whose UTF-8 outgrows its units (Chinese) goes on from a copy, where units of every
// length are decoded without a branch on it, or by the kernel sixteen at a time: runs of every
// length and mix around those steps, with pairs among them, give the text they should.
TEST_P(DecodeKernelTest, TextAboveU0800DecodesFromACopy) {
  const std::u16string kinds[] = {u"\u4E2D", u"\u00E9", u"a", u"\U0001F600", u"\uFFFD\u0800,"};
  std::mt19937 random(19122026);
  for (int round = 0; round < 300; ++round) {
    std::u16string units(static_cast<size_t>(random() % 40), u'\u6587');  // the copy at once
    const size_t pieces = random() % 120;
    for (size_t k = 0; k < pieces; ++k) units += kinds[random() % (round % 2 == 0 ? 5 : 3)];
    for (const std::string& bytes : {Le(units), Be(units)}) {
      const std::string expected = Utf8Of(units);
      for (const size_t part : {size_t{7}, size_t{64}, bytes.size()}) {
        SCOPED_TRACE("round " + std::to_string(round) + ", parts of " + std::to_string(part));
        ASSERT_EQ(DecodeInParts(GetParam(), bytes, part).text, expected);
      }
      ASSERT_EQ(Decode(bytes).text, expected);  // apart from the start
    }
  }
}

TEST(DecodeTest, TextThatIsNotWellFormedIsRefusedWithItsPlace) {
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {Le(u"ab") + "c", "not valid UTF-16: an odd number of bytes, a lone byte at byte 6"},
      {std::string("\xFE\xFF\x00", 3),
       "not valid UTF-16: an odd number of bytes, a lone byte at byte 2"},
      {Le(u"ab\xD83D"), "not valid UTF-16: an unpaired surrogate at byte 6"},
      {Le(u"ab\xD83D"
          u"c"),
       "not valid UTF-16: an unpaired surrogate at byte 6"},
      {Be(u"a\xDE00"), "not valid UTF-16: an unpaired surrogate at byte 4"},
      {Le(u"\xDE00\xD83D"), "not valid UTF-16: an unpaired surrogate at byte 2"},
      {Le(u"\xD83D\xD83D\xDE00"), "not valid UTF-16: an unpaired surrogate at byte 2"},
      {Le(u"abcdefgh\xD83D"), "not valid UTF-16: an unpaired surrogate at byte 18"},
      {Utf32(U"a", false) + "b",
       "not valid UTF-32: a length that is no multiple of 4, lone bytes at byte 8"},
      {Utf32(U"a\x110000", true), "not valid UTF-32: a code point past U+10FFFF at byte 8"},
      {Utf32(U"a\xD800", false), "not valid UTF-32: a surrogate at byte 8"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes).error, c.error);
}

// The read hands the decoder parts of any length: a unit or a surrogate pair cut by a part's end
// decodes with the next part, and the text, or the error and its place, is what one look at
// the whole gives. Text above U+0800 outgrows its units, which in place needs a copy.
TEST_P(DecodeKernelTest, PartsGiveWhatTheWholeGives) {
  std::u16string long_text;
  for (int i = 0; i < 40; ++i) long_text += u"Zo\u00EB,\u4E2D\u6587\u6587;\U0001F600 ASCII ";
  const std::string samples[] = {
      Le(kUnits),
      Be(kUnits),
      Le(long_text),
      Be(long_text),
      Le(u"\U0001F600\U0001F600\u4E2D\u4E2D\u4E2D\u4E2Dabc"),
      Le(u"ab") + "c",
      Le(u"abcdef\xD83D"),
      Be(u"a\xDE00"
         u"bcdefgh"),
      Le(u"abcd\xD83D"
         u"efghij"),
      Utf32(U"Zo\u00EB,\U0001F600", true),
      Utf32(U"abc", false) + "de",
      Utf32(U"ab\xD800", false),
  };
  for (const std::string& bytes : samples) {
    const Decoded whole = Decode(bytes);
    for (const size_t part : {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 64, 65, 1000}) {
      SCOPED_TRACE("parts of " + std::to_string(part));
      const Decoded parts = DecodeInParts(GetParam(), bytes, part);
      EXPECT_EQ(parts.error, whole.error);
      EXPECT_EQ(parts.text, whole.text);
    }
  }
}

}  // namespace
}  // namespace semicsv
