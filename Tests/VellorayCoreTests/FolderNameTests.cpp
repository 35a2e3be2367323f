/*
 * Feeds raw folder names to cleanFolderName and compares the results with a table, then cleans
 * each expected name again to show that it stays the same.
 */
#include <gtest/gtest.h>

#include <string>

#include "VellorayCore/FolderName.h"

namespace velloray::core {
namespace {

// Takes a string rather than a char because a piece such as "é" is more than one byte in UTF-8.
// Zero times gives an empty string.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

struct NameCase {
  const char* name;
  std::string given;
  std::string cleaned;
};

// Line breaks and runs of blanks become one space, and characters that don't show are dropped,
// except joiners between visible ones, which shape emoji and letters. The limit counts characters:
// 70 "é" take 140 bytes but are cut by their number. Trimming also follows the cut: with a limit
// of n, n - 1 letters plus " bc" would end in a space, so n - 1 letters remain.
const NameCase kNames[] = {
    {"PlainNameStays", "Games", "Games"},
    {"AccentsAndEmojiStay", "Café ☕️", "Café ☕️"},
    {"EndsTrimmed", "  Games\t ", "Games"},
    {"LineBreakBecomesASpace", "Work\nStuff", "Work Stuff"},
    {"ParagraphSeparatorBecomesASpace", "Work\u2029Stuff", "Work Stuff"},
    {"BlankRunsBecomeOneSpace", "Work \u00a0\u3000 Stuff", "Work Stuff"},
    {"ControlCharactersDropped", "Ga\x01mes\x07\x7f", "Games"},
    {"NextLineBreaksOtherC1Dropped", "Ga\u0085mes\u009b", "Ga mes"},
    {"RightToLeftOverrideDropped", "\u202egnitset", "gnitset"},
    {"IsolatesAndMarksDropped", "\u2067ab\u2069\u200f", "ab"},
    {"ZeroWidthSpaceDropped", "Ga\u200bmes\ufeff", "Games"},
    {"JoinerInsideAnEmojiSequenceStays", "\U0001F468\u200d\U0001F469\u200d\U0001F467",
     "\U0001F468\u200d\U0001F469\u200d\U0001F467"},
    {"NonJoinerBetweenLettersStays", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0645",
     "\u0645\u06cc\u200c\u062e\u0648\u0627\u0645"},
    {"JoinerAtTheEndsDropped", "\u200dGames\u200c", "Games"},
    {"WhitespaceOnlyIsEmpty", " \t\n\u3000", ""},
    {"InvisibleOnlyIsEmpty", "\u200b\u202e\u2060\u3164", ""},
    {"EmptyStaysEmpty", "", ""},
    {"BytesThatAreNotUtf8Dropped", "Ga\xffmes\xc3", "Games"},
    {"CutToTheLimit", repeated("a", 5000), repeated("a", kFolderNameMaxLength)},
    {"LimitCountsCharactersNotBytes", repeated("é", 70), repeated("é", kFolderNameMaxLength)},
    {"CutDoesNotLeaveATrailingSpace", repeated("a", kFolderNameMaxLength - 1) + " bc",
     repeated("a", kFolderNameMaxLength - 1)},
};

class CleanFolderName : public testing::TestWithParam<NameCase> {};

TEST_P(CleanFolderName, KeepsOnlyWhatShows) {
  EXPECT_EQ(cleanFolderName(GetParam().given), GetParam().cleaned);
  // Cleaning twice changes nothing more, so a stored name never changes on its way back.
  EXPECT_EQ(cleanFolderName(GetParam().cleaned), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(Names, CleanFolderName, testing::ValuesIn(kNames),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace velloray::core
