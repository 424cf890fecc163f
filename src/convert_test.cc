#include "convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "../tests/reference_convert.h"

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
