#include "convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../tests/reference_convert.h"
#include "convert/kernel.h"

namespace semicsv {

void PrintTo(Kernel kernel, std::ostream* os) { *os << KernelName(kernel); }

namespace {

std::string Convert(Kernel kernel, std::string_view input, std::string_view delimiter) {
  ByteBuffer buffer;
  buffer.Reserve(input.size());
  if (!input.empty()) std::memcpy(buffer.data(), input.data(), input.size());
  buffer.set_size(input.size());
  return std::string(ConvertBuffer(kernel, buffer, delimiter));
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (!hex.empty()) hex += ' ';
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

const std::string kMark = "\xEF\xBB\xBF";

struct ConversionCase {
  std::string input;
  std::string delimiter;
  std::string expected;
};

const ConversionCase kConversionCases[] = {
    // The typical run: ";" first, then the delimiter, and the mark in front; CR LF stays.
    {"a,b;c\r\n", ",", kMark + "a;b_c\r\n"},
    {"\"y,z\"", ",", kMark + "\"y;z\""},
    {"no delimiter; here", ",", kMark + "no delimiter_ here"},
    // The mark: added unless the result begins with it, also to short and empty data.
    {"", ",", kMark},
    {"", "", kMark + ";"},
    {"a", ",", kMark + "a"},
    {kMark, ",", kMark},
    {kMark + "a,b", ",", kMark + "a;b"},
    {"\xEF\xBB\x41", ",", kMark + "\xEF\xBB\x41"},
    {"\xEF\xBB", ",", kMark + "\xEF\xBB"},
    {kMark + "a", kMark, kMark + ";a"},
    // Delimiters that meet the "_" and ";" of the first step.
    {"a;b", ";", kMark + "a_b"},
    {"a;,b", ";,", kMark + "a_,b"},
    {"a_b;c", "_", kMark + "a;b;c"},
    {";,", "_,", kMark + ";"},
    {"x;,_,y", "_,", kMark + "x;;y"},
    // Delimiters are bytes, not escapes.
    {"a\\tb\tc", "\\t", kMark + "a;b\tc"},
    {"a\tb\\tc", "\t", kMark + "a;b\\tc"},
    // Several bytes: leftmost, non-overlapping, one ";" per occurrence.
    {"a||b||c", "||", kMark + "a;b;c"},
    {"aaa", "aa", kMark + ";a"},
    {"aaaa", "aa", kMark + ";;"},
    {"a|||b", "||", kMark + "a;|b"},
    {"ab", "abc", kMark + "ab"},
    {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", kMark + ";t;"},
    // The empty delimiter: ";" around every character.
    {"ab", "", kMark + ";a;b;"},
    {"a;b", "", kMark + ";a;_;b;"},
    {"a\r\nb", "", kMark + ";a;\r;\n;b;"},
    {kMark + "a", "", kMark + ";" + kMark + ";a;"},
    {"\xC3\xA9\xFF\x80\x61\xE2\x82", "", kMark + ";\xC3\xA9;\xFF;\x80;a;\xE2;\x82;"},
    {"\xF0\x9F\x98\x80", "", kMark + ";\xF0\x9F\x98\x80;"},
    {"\xF4\x8F\xBF\xBF", "", kMark + ";\xF4\x8F\xBF\xBF;"},
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    {"\xC0\xAF", "", kMark + ";\xC0;\xAF;"},
    {"\xE0\x80\x80", "", kMark + ";\xE0;\x80;\x80;"},
    {"\xED\xA0\x80", "", kMark + ";\xED;\xA0;\x80;"},
    {"\xF0\x80\x80\x80", "", kMark + ";\xF0;\x80;\x80;\x80;"},
    {"\xF4\x90\x80\x80", "", kMark + ";\xF4;\x90;\x80;\x80;"},
    {"\xE2\x82;", "", kMark + ";\xE2;\x82;_;"},
};

// Every test runs over every kernel this processor has.
class ConvertTest : public ::testing::TestWithParam<Kernel> {};

INSTANTIATE_TEST_SUITE_P(Kernels, ConvertTest, ::testing::ValuesIn(SupportedKernels()),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           return std::string(KernelName(info.param));
                         });

TEST_P(ConvertTest, Table) {
  for (const ConversionCase& c : kConversionCases) {
    SCOPED_TRACE("input " + Hex(c.input) + ", delimiter " + Hex(c.delimiter));
    EXPECT_EQ(Hex(Convert(GetParam(), c.input, c.delimiter)), Hex(c.expected));
    // The table itself must agree with the definition.
    EXPECT_EQ(Hex(reference::Convert(c.input, c.delimiter)), Hex(c.expected));
  }
}

// Lengths around the block sizes that fast paths work in, so that every tail is exercised.
const size_t kEdgeLengths[] = {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000};
const char* const kDelimiters[] = {",",  ";",  "_",        "\t",           "",   "||", "_,",
                                   ";,", "aa", "\xC3\xA9", "\xEF\xBB\xBF", "abc"};

// Data that is rich in what the kernels look for: delimiter bytes, ";", "_", the mark and
// multi-byte characters, some of them broken.
std::string RandomData(std::mt19937& random, size_t length) {
  static const char* const kPieces[] = {",",
                                        ";",
                                        "_",
                                        "a",
                                        "b",
                                        "|",
                                        "\t",
                                        "\r\n",
                                        "\"",
                                        "\xC3\xA9",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80",
                                        "\xEF\xBB\xBF",
                                        "\x80",
                                        "\xFF",
                                        "\xE2\x82",
                                        "aa",
                                        "abc"};
  std::string data;
  while (data.size() < length) data += kPieces[random() % std::size(kPieces)];
  data.resize(length);
  return data;
}

TEST_P(ConvertTest, AgreesWithReferenceAtBlockEdges) {
  std::mt19937 random(20261215);
  for (const size_t length : kEdgeLengths) {
    for (const char* delimiter : kDelimiters) {
      for (int round = 0; round < 20; ++round) {
        const std::string input = RandomData(random, length);
        SCOPED_TRACE("input " + Hex(input) + ", delimiter " + Hex(delimiter));
        ASSERT_EQ(Hex(Convert(GetParam(), input, delimiter)),
                  Hex(reference::Convert(input, delimiter)));
      }
    }
  }
}

TEST_P(ConvertTest, EveryBlockOffsetOfADelimiterAndACharacter) {
  // A delimiter or a multi-byte character that straddles a block boundary, at every offset.
  for (size_t offset = 0; offset < 70; ++offset) {
    for (const char* piece : {",", "||", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", ";"}) {
      std::string input(offset, 'x');
      input += piece;
      input += std::string(70, 'y');
      for (const char* delimiter : {",", "||", "", "\xE2\x82\xAC"}) {
        SCOPED_TRACE("offset " + std::to_string(offset) + ", piece " + Hex(piece) + ", delimiter " +
                     Hex(delimiter));
        ASSERT_EQ(Hex(Convert(GetParam(), input, delimiter)),
                  Hex(reference::Convert(input, delimiter)));
      }
    }
  }
}

TEST_P(ConvertTest, RunsOfADelimitersByteAcrossBlocks) {
  // Which occurrences are taken in "|||||" depends on where the run began, also when it began
  // in an earlier block.
  for (size_t offset = 0; offset < 70; ++offset) {
    for (size_t run = 1; run < 140; run += run < 10 ? 1 : 13) {
      const std::string input = std::string(offset, 'x') + std::string(run, '|') + "y;" +
                                std::string(run % 7, '|') + std::string(80, 'z');
      for (const char* delimiter : {"||", "|||", "|y"}) {
        SCOPED_TRACE("offset " + std::to_string(offset) + ", run " + std::to_string(run) +
                     ", delimiter " + delimiter);
        ASSERT_EQ(Convert(GetParam(), input, delimiter), reference::Convert(input, delimiter));
      }
    }
  }
}

TEST_P(ConvertTest, LargeDataAcrossTheEmptyDelimitersBlocks) {
  // The empty delimiter works backward a block at a time, each block beginning where a
  // character does: a character of up to four bytes at every offset around a block's edge, and
  // random data over several blocks.
  for (const size_t blocks : {1, 2, 3}) {
    const size_t size = blocks * kInterleaveBlock + 100;
    for (size_t back = 0; back < 8; ++back) {
      for (const char* piece :
           {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82", "\x80"}) {
        std::string input(size, 'x');
        const size_t edge = size - kInterleaveBlock;  // where the last block would begin
        input.replace(edge - back, std::strlen(piece), piece);
        SCOPED_TRACE("blocks " + std::to_string(blocks) + ", piece " + Hex(piece) + " " +
                     std::to_string(back) + " bytes before the edge");
        ASSERT_EQ(Convert(GetParam(), input, ""), reference::Convert(input, ""));
      }
    }
  }
  std::mt19937 random(15122026);
  const std::string input = RandomData(random, 5 * kInterleaveBlock + 12345);
  for (const char* delimiter : kDelimiters) {
    SCOPED_TRACE(std::string("delimiter ") + Hex(delimiter));
    ASSERT_EQ(Convert(GetParam(), input, delimiter), reference::Convert(input, delimiter));
  }
}

// Where the number of characters is known (text decoded from UTF-16), the empty delimiter's
// result takes a byte for each and one, not twice the data: it then ends exactly where the
// buffer does, and the blocks in the middle, which are read where they lie, lie much nearer the
// result built behind them. Text of one, two, three and four bytes a character, over several
// blocks.
TEST_P(ConvertTest, TheEmptyDelimiterNeedsOnlyAByteACharacter) {
  const struct {
    const char* name;
    std::string character;
  } kinds[] = {
      {"ASCII", "x"},
      {"two bytes", "\xC3\xA9"},
      {"three bytes", "\xE4\xB8\xAD"},
      {"four bytes", "\xF0\x9F\x98\x80"},
      {"mixed", "\xE4\xB8\xAD\xE6\x96\x87;,\xF0\x9F\x98\x80\xC3\xA9\r\n"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (const size_t characters : {size_t{0}, size_t{1}, size_t{7}, 5 * kInterleaveBlock + 3}) {
      std::string input;
      while (input.size() < characters) input += kind.character;
      input.resize(characters);  // a character cut at the end counts a byte for each byte
      const uint64_t count = reference::Convert(input, "").size() - 3 - input.size() - 1;
      ByteBuffer buffer;
      buffer.Reserve(input.size());
      if (!input.empty()) std::memcpy(buffer.data(), input.data(), input.size());
      buffer.set_size(input.size());
      const std::string result(ConvertBuffer(GetParam(), buffer, "", count));
      ASSERT_EQ(result, reference::Convert(input, ""));
      EXPECT_EQ(buffer.capacity(), std::max(input.size() + count + 1, input.size()));
    }
  }
}

TEST_P(ConvertTest, DelimitersLongerThanABlock) {
  // An occurrence that covers whole 64-byte blocks, and one that only nearly matches.
  const std::string delimiter = std::string(70, '|') + "#" + std::string(60, '|');
  for (size_t offset = 0; offset < 70; offset += 7) {
    const std::string input = std::string(offset, 'a') + delimiter + "b;" + delimiter +
                              delimiter.substr(0, 100) + "c" + delimiter + std::string(150, 'd');
    SCOPED_TRACE("offset " + std::to_string(offset));
    ASSERT_EQ(Convert(GetParam(), input, delimiter), reference::Convert(input, delimiter));
  }
}

// Whether data is UTF-8, and where it first is not.
constexpr size_t kValid = SIZE_MAX;
struct Utf8Case {
  std::string data;
  size_t first_invalid;
};
const Utf8Case kUtf8Cases[] = {
    {"", kValid},
    {"a,b;c\r\n", kValid},
    {kMark + "a", kValid},
    {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80", kValid},
    {"\xC2\x80\xDF\xBF", kValid},                      // the ends of two-byte forms
    {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", kValid},  // U+0800, U+D7FF, U+E000
    {"\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", kValid},
    // Windows-1252 text, as Excel's plain CSV export writes it.
    {"Malm\xF6,Z\xFCrich", 4},
    {"\x80", 0},
    {"a\xFF", 1},
    {"\xC0\xAF", 0},  // overlong
    {"\xC1\xBF", 0},
    {"\xE0\x9F\xBF", 0},
    {"\xF0\x8F\xBF\xBF", 0},
    {"\xED\xA0\x80", 0},      // a surrogate
    {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
    {"\xF5\x80\x80\x80", 0},
    {"\xC3\xA9\xA9", 2},  // a continuation too many
    {"\xE2\x82\xAC\x80", 3},
    {"\xF0\x9F\x98\x80\x80", 4},
    {"\xE2\x82"
     "a",
     0},  // cut by ASCII
    {"\xC3\xA9\xC3\xA9\xE2", 4},
    // Cut off at the end.
    {"\xC3", 0},
    {"ab\xE2\x82", 2},
    {"\xF0\x9F\x98", 0},
};

class Utf8Test : public ::testing::TestWithParam<Kernel> {};

INSTANTIATE_TEST_SUITE_P(Kernels, Utf8Test, ::testing::ValuesIn(SupportedKernels()),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           return std::string(KernelName(info.param));
                         });

// Each case behind ASCII and behind accented text of every length around the blocks, so that
// a case meets every place in a block and what the block before left.
TEST_P(Utf8Test, TableAtEveryBlockOffset) {
  for (const Utf8Case& c : kUtf8Cases) {
    for (const size_t length : kEdgeLengths) {
      std::string accented;
      while (accented.size() + 2 <= length) accented += "\xC3\xA9";
      accented.resize(length, 'x');
      for (const std::string& before : {std::string(length, 'x'), accented}) {
        for (const std::string& after : {std::string(), std::string(70, 'y')}) {
          const std::string data = before + c.data + after;
          SCOPED_TRACE("data " + Hex(c.data) + " behind " + std::to_string(length) + " bytes, " +
                       std::to_string(after.size()) + " after");
          const size_t expected =
              c.first_invalid == kValid ? data.size() : length + c.first_invalid;
          ASSERT_EQ(FirstInvalidUtf8(GetParam(), data.data(), data.size()), expected);
        }
      }
    }
  }
}

TEST_P(Utf8Test, AgreesWithTheScalarKernelOnRandomData) {
  std::mt19937 random(16122026);
  for (int round = 0; round < 2000; ++round) {
    std::string data = RandomData(random, random() % 300);
    // Mostly well-formed data, so that the first error can lie anywhere.
    for (char& c : data) {
      if (c == '\xFF' || c == '\x80' || (c == '\xE2' && random() % 2 == 0)) c = 'z';
    }
    if (!data.empty() && random() % 2 == 0)
      data[random() % data.size()] = static_cast<char>(random());
    SCOPED_TRACE("data " + Hex(data));
    ASSERT_EQ(FirstInvalidUtf8(GetParam(), data.data(), data.size()),
              FirstInvalidUtf8(Kernel::kScalar, data.data(), data.size()));
  }
}

// The map learns on its way whether any byte is at or above 0x80: a byte there anywhere in a
// block or its tail must be seen.
TEST_P(Utf8Test, TheMapSeesEveryByteAbove7F) {
  const convert::KernelOps& ops = convert::OpsOf(GetParam());
  for (const size_t length : kEdgeLengths) {
    std::string data(length, 'a');
    EXPECT_FALSE(ops.map(data.data(), data.size(), ','));
    for (size_t at = 0; at < length; ++at) {
      data.assign(length, 'a');
      data[at] = '\x80';
      ASSERT_TRUE(ops.map(data.data(), data.size(), ',')) << "length " << length << ", at " << at;
    }
  }
}

// Around the blocks, and around the groups of four blocks whose lookups the kernels leave out
// where all four are ASCII: a character cut by a group's end is found all the same.
const size_t kLengthsAroundGroups[] = {0,   1,   2,   3,   15,  16,  17,  31,  32,  33,
                                       63,  64,  65,  125, 126, 127, 128, 129, 253, 254,
                                       255, 256, 257, 509, 510, 511, 512, 1000};

// The map's look on its way at what the data was: ASCII when no byte was at or above 0x80, UTF-8
// only when the data is well-formed by itself, and the same bytes as the map alone; each case at
// every place in a block, behind ASCII or accented text, before ASCII, and random data.
TEST_P(Utf8Test, TheMapsCheckFindsWhatTheCheckFinds) {
  const convert::KernelOps& ops = convert::OpsOf(GetParam());
  std::vector<std::string> samples;
  for (const Utf8Case& c : kUtf8Cases) {
    for (const size_t length : kLengthsAroundGroups) {
      std::string accented;
      while (accented.size() + 2 <= length) accented += "\xC3\xA9";
      accented.resize(length, 'x');
      for (const std::string& before : {std::string(length, ','), accented}) {
        samples.push_back(before + c.data);
        samples.push_back(before + c.data + std::string(70, ';'));
        // Whole runs of ASCII blocks behind, which the kernels may pass without their lookups.
        samples.push_back(before + c.data + std::string(300, ';') + "\xC3\xA9");
      }
    }
  }
  std::mt19937 random(18122026);
  for (int i = 0; i < 1000; ++i) {
    std::string data = RandomData(random, random() % 300);
    for (char& c : data) {
      if (c == '\xFF' || c == '\x80' || (c == '\xE2' && random() % 2 == 0)) c = 'z';
    }
    if (i % 2 == 0 && !data.empty()) data[random() % data.size()] = static_cast<char>(random());
    samples.push_back(data);
  }
  for (const std::string& data : samples) {
    const bool ascii = std::all_of(data.begin(), data.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const TextFound expected =
        ascii ? TextFound::kAscii
        : FirstInvalidUtf8(Kernel::kScalar, data.data(), data.size()) == data.size()
            ? TextFound::kUtf8
            : TextFound::kUnsure;
    std::string mapped = data, checked = data;
    ops.map(mapped.data(), mapped.size(), ',');
    SCOPED_TRACE("data " + Hex(data));
    ASSERT_EQ(ops.map_checked(checked.data(), checked.size(), ','), expected);
    ASSERT_EQ(checked, mapped);
  }
}

// The checker that the read feeds part by part finds what one look at the whole finds, however
// the parts cut the characters, with the parts that the map found ASCII or UTF-8 by themselves
// only counted, as the read does.
TEST_P(Utf8Test, PartsGiveWhatTheWholeGives) {
  std::mt19937 random(17122026);
  std::vector<std::string> samples;
  for (const Utf8Case& c : kUtf8Cases) samples.push_back("ab" + c.data + "\xC3\xA9z");
  for (int i = 0; i < 300; ++i) {
    std::string data = RandomData(random, random() % 200);
    for (char& c : data) {
      if (c == '\xFF' || c == '\x80' || c == '\xE2') c = 'z';
    }
    if (i % 3 == 0 && !data.empty()) data[random() % data.size()] = static_cast<char>(random());
    samples.push_back(data);
  }
  for (const std::string& data : samples) {
    const size_t whole = FirstInvalidUtf8(Kernel::kScalar, data.data(), data.size());
    for (size_t part = 1; part <= 9; ++part) {
      Utf8Checker checker(GetParam());
      for (size_t at = 0; at < data.size(); at += part) {
        std::string piece = data.substr(at, part);
        if (convert::OpsOf(GetParam()).map_checked(piece.data(), piece.size(), ',') ==
            TextFound::kUnsure) {
          checker.Add(piece.data(), piece.size());
        } else {
          checker.AddWellFormed(piece.size());
        }
      }
      ASSERT_EQ(checker.Finish(), whole) << "data " << Hex(data) << ", parts of " << part;
    }
  }
}

TEST(KernelTest, TheDispatchChoosesTheExpectedKernel) {
  // Set where the processor is known, as on an emulated one.
  const char* expected = std::getenv("SEMICSV_EXPECTED_KERNEL");
  if (expected == nullptr) GTEST_SKIP() << "no expected kernel given";
  EXPECT_STREQ(KernelName(BestKernel()), expected);
}

TEST(KernelTest, ScalarIsAlwaysThereAndFirst) {
  ASSERT_FALSE(SupportedKernels().empty());
  EXPECT_EQ(SupportedKernels().front(), Kernel::kScalar);
  EXPECT_EQ(BestKernel(), SupportedKernels().back());
}

}  // namespace
}  // namespace semicsv
