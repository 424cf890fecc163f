/*
 * Tests the drop program's texts: how values are put into them, how counts are grouped, how a
 * report line is coloured, and which table a language gets. The first tests compare each helper's
 * result with an exact string. The last one needs no expected wording: it takes the English table
 * as the model and holds the other table's texts against it, field by field, for their places,
 * line ends and leading spaces.
 */
#include "drop/words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace semicsv {
namespace {

TEST(DropWordsTest, FillPutsEachValueInItsPlace) {
  EXPECT_EQ(Fill("{2} before {1}", {"a", "b"}), "b before a");
  // A value that no place asks for is dropped without a sign.
  EXPECT_EQ(Fill("no place", {"a"}), "no place");
  // A value is never read as a pattern, nor is a brace that names no place.
  EXPECT_EQ(Fill("file {1}: {2}", {"{2}.csv", "x"}), "file {2}.csv: x");
  // Places count from 1, so {0} stays as text, as do a letter in braces and a brace left open.
  EXPECT_EQ(Fill("{0} {x} {1", {"a"}), "{0} {x} {1");
  // A number past the last value is still a place: it is replaced by nothing, not left standing as
  // {0} is.
  EXPECT_EQ(Fill("{3}", {"a"}), "");
}

TEST(DropWordsTest, CountsAreGroupedAsTheLanguageGroupsThem) {
  EXPECT_EQ(Count(WordsFor("en"), 0), "0");
  EXPECT_EQ(Count(WordsFor("en"), 999), "999");
  EXPECT_EQ(Count(WordsFor("en"), 1048577), "1,048,577");
  EXPECT_EQ(Count(WordsFor("de"), 1000), "1.000");
  // The largest uint64_t: its 20 digits leave a first group of two, as groups are counted from the
  // right.
  EXPECT_EQ(Count(WordsFor("de"), 18446744073709551615u), "18.446.744.073.709.551.615");
}

TEST(DropWordsTest, OnlyAFailureIsColouredAndOnlyWhereColourIsShown) {
  EXPECT_EQ(ReportLine("done", false, true), "done\n");
  // The colour is reset before the line feed, so it can't run on into the next line.
  EXPECT_EQ(ReportLine("failed", true, true), "\x1B[31m" "failed\x1B[0m\n");
  EXPECT_EQ(ReportLine("failed", true, false), "failed\n");
}

TEST(DropWordsTest, ALanguageWithoutATableIsEnglish) {
  EXPECT_EQ(WordsFor("de").language, "de");
  EXPECT_EQ(WordsFor("fr").language, "en");
  EXPECT_EQ(WordsFor("").language, "en");
}

// Every text of every table: a translation that lost a place would lose a file's name, and one
// that lost its line end would run into the next line.
TEST(DropWordsTest, EveryTableSaysWhatEnglishSays) {
  // Pointers to members let one loop read the same field from two tables. A text missing from this
  // list goes unchecked, so a new field needs an entry here.
  constexpr std::string_view DropWords::*kTexts[] = {
      &DropWords::usage_windows,      &DropWords::usage_posix,
      &DropWords::converted,          &DropWords::already_converted,
      &DropWords::earlier_result,     &DropWords::partial_result,
      &DropWords::workbook,           &DropWords::not_on_disk,
      &DropWords::foreign_link,       &DropWords::replaced,
      &DropWords::separated,          &DropWords::no_columns,
      &DropWords::empty,              &DropWords::not_text,
      &DropWords::folder_without_files, &DropWords::folder_unreadable,
      &DropWords::read_failed,        &DropWords::write_failed,
      &DropWords::out_of_memory,      &DropWords::hint_folder_denied,
      &DropWords::hint_file_held,     &DropWords::one_number,
      &DropWords::numbers,            &DropWords::one_date,
      &DropWords::dates,              &DropWords::and_,
      &DropWords::rewritten_comma,    &DropWords::rewritten_point,
      &DropWords::one_formula,        &DropWords::formulas,
      &DropWords::then,
      &DropWords::not_utf8,           &DropWords::too_many_rows,
      &DropWords::too_many_columns,   &DropWords::removed_leftover,
      &DropWords::one_file_converted, &DropWords::files_converted,
      &DropWords::skipped,            &DropWords::failed,
      &DropWords::press_any_key,      &DropWords::send_to_offer,
      &DropWords::send_to_added,      &DropWords::send_to_how,
      &DropWords::send_to_failed,     &DropWords::send_to_from_temp,
      &DropWords::out_of_memory_all,
  };
  // The characters between braces, with repeats but without their order: "{2} before {1}" and "{1}
  // after {2}" both give {1, 2}, so a translation may reorder its places but not drop or double
  // one.
  const auto places = [](std::string_view text) {
    std::multiset<char> found;
    for (size_t i = 0; i + 2 < text.size(); ++i) {
      if (text[i] == '{' && text[i + 2] == '}') found.insert(text[i + 1]);
    }
    return found;
  };
  const DropWords english = WordsFor("en");
  for (const char* language : {"de"}) {
    const DropWords words = WordsFor(language);
    // WordsFor falls back to English, so without this stop a missing table would be compared with
    // itself and pass.
    ASSERT_EQ(words.language, language);
    for (size_t i = 0; i < std::size(kTexts); ++i) {
      SCOPED_TRACE(std::string(language) + ": text " + std::to_string(i) + ": " +
                   std::string(words.*kTexts[i]));
      const std::string_view text = words.*kTexts[i];
      const std::string_view model = english.*kTexts[i];
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(places(text), places(model));
      EXPECT_EQ(text.back() == '\n', model.back() == '\n');
      // A text that is joined behind another brings its own space, and the words would run
      // together without it.
      EXPECT_EQ(text.front() == ' ', model.front() == ' ');
    }
  }
}

}  // namespace
}  // namespace semicsv
