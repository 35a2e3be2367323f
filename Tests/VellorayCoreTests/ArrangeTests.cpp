/*
 * Arranges small drafts and checks which item ends up on which page and in what order. The page
 * tests write start and result in a one-line text notation: parseDraft() builds the draft,
 * arrange() reorders it in place and describe() turns it back into text for the comparison. The
 * order tests skip that notation: they put icons made by named() on a single page, and
 * arrangedNames() reads the names back after arranging. The last test checks the hue steps and the
 * neutral limits of ColorKey by themselves, which the colour order relies on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Support/DraftInvariants.h"
#include "Support/DraftText.h"
#include "VellorayCore/Arrange.h"
#include "VellorayCore/Draft.h"

namespace velloray::core {
namespace {

using testsupport::describe;
using testsupport::parseDraft;

// Widget footprints are trusted: the columns are reported and there is no wide screen.
const GridMetrics kKnown(4, 6, 4, 3, 3);
// Nothing reported: 4 × 6 by default, widget footprints not trusted.
const GridMetrics kUnknown;

// " n00 n01 …" for the numbers first … last (two digits), in that order.
std::string run(int first, int last) {
  // Counts down when first is greater than last, so run(29, 20) gives " n29 n28 … n20" and a start
  // page can be written in reverse order. Equal arguments give one name; the result is never
  // empty.
  std::string text;
  for (int i = first; first <= last ? i <= last : i >= last; i += first <= last ? 1 : -1) {
    text += (i < 10 ? " n0" : " n") + std::to_string(i);
  }
  return text;
}

// The grid has 4 × 6 = 24 cells, which explains the splits: 30 icons become 24 and 6, and beside
// the small widget w:x, which takes 4 cells, only n00 to n19 fit. Without trusted footprints the
// widget's page keeps its content and order, n99 and n98 included, and the other icons flow around
// it.
TEST(ArrangeTest, RefillsThePagesAroundWhatStays) {
  const struct {
    const char* name;
    std::string start;
    GridMetrics grid;
    std::string expected;
  } cases[] = {
      {"NoPagesStayNone", "dock[b a] shelf[d c] lib[z y]", kKnown, "dock[b a] shelf[d c] lib[z y]"},
      {"TenAndTwentyBecomeTwentyFourAndSix", "p[" + run(29, 20) + "] p[] p[" + run(19, 0) + "]",
       kKnown, "dock[] p[" + run(0, 23) + "] p[" + run(24, 29) + "] shelf[] lib[]"},
      {"KnownWidgetStaysFirstAndTakesItsCells", "p[" + run(23, 10) + " w:x] p[" + run(9, 0) + "]",
       kKnown, "dock[] p[w:x" + run(0, 19) + "] p[" + run(20, 23) + "] shelf[] lib[]"},
      {"KnownLargeWidgetsLeaveNoRoom", "p[w:x:large w:y:large n01] p[n00]", kKnown,
       "dock[] p[w:x:large w:y:large] p[ n00 n01] shelf[] lib[]"},
      {"UnknownWidgetPinsItsPage", "p[" + run(29, 20) + "] p[n99 w:x n98] p[" + run(19, 0) + "]",
       kUnknown,
       "dock[] p[" + run(0, 23) + "] p[n99 w:x n98] p[" + run(24, 29) + "] shelf[] lib[]"},
      {"FolderSortsAsOneItemByName", "p[zeta Music{c b a} alpha] p[]", kKnown,
       "dock[] p[alpha Music{c b a} zeta] shelf[] lib[]"},
      {"DockShelfAndLibraryUntouched", "dock[z y] p[b a] shelf[d c] lib[q p]", kKnown,
       "dock[z y] p[a b] shelf[d c] lib[q p]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The untouched copy is needed after arranging, because editProblems() compares the draft with
    // its starting state.
    const Draft before = parseDraft(c.start);
    Draft draft = before;
    draft.arrange(Arrangement::alphabetical(), c.grid);
    // A leading space in the expected runs mirrors run(); describe() writes single spaces.
    std::string expected = c.expected;
    // Each pass erases one space, so the search runs out of matches and the loop ends.
    for (std::size_t at; (at = expected.find("[ ")) != std::string::npos;) {
      expected.erase(at + 1, 1);
    }
    EXPECT_EQ(describe(draft), expected);
    for (const std::string& problem : testsupport::editProblems(before, draft)) {
      ADD_FAILURE() << problem;
    }
  }
}

// Reads the pages in order after arranging, so the result is one flat list even if the pool spills
// over. An item that holds no app gets a "?" after its name, which makes it fail a comparison with
// plain names.
std::vector<std::string> arrangedNames(Page pool, const Arrangement& arrangement) {
  Draft draft;
  draft.layout.pages.push_back(std::move(pool));
  draft.arrange(arrangement, kKnown);
  std::vector<std::string> names;
  for (const Page& page : draft.layout.pages) {
    for (const Item& item : page) {
      names.push_back(item.displayName() + (item.app() ? "" : "?"));
    }
  }
  return names;
}

// Two icons made from the same name differ only in their random Uuid, so duplicates such as the
// two "ecole" remain separate items.
Item named(const std::string& name) { return Item(AppIcon(Uuid::random(), "id." + name, name)); }

// Digit runs compare as numbers, so 2 comes before 10 although "1" sorts before "2" as text. Names
// that differ only in case are equal and must keep their pool order, which requires a stable sort.
// An accent still separates names: both "ecole" come before "École".
TEST(ArrangeTest, AlphabeticalIsTheFileBrowserOrder) {
  const struct {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> expected;
  } cases[] = {
      {"DigitRunsByValueCaseIgnored", {"clock 10", "Clock 2"}, {"Clock 2", "clock 10"}},
      {"CaseDoesNotDecide",
       {"banana", "Apple", "cherry", "Banana2"},
       {"Apple", "banana", "Banana2", "cherry"}},
      {"EqualNamesKeepPoolOrder", {"mail", "Mail", "MAIL"}, {"mail", "Mail", "MAIL"}},
      {"AccentsStillCount", {"ecole", "École", "ecole"}, {"ecole", "ecole", "École"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page pool;
    for (const std::string& name : c.given) {
      pool.push_back(named(name));
    }
    EXPECT_EQ(arrangedNames(std::move(pool), Arrangement::alphabetical()), c.expected);
  }
  // Only the sign of the result matters; zero means equal.
  EXPECT_LT(compareNamesLocalized("Clock 2", "clock 10"), 0);
  EXPECT_EQ(compareNamesLocalized("apple", "APPLE"), 0);
  EXPECT_GT(compareNamesLocalized("b", "A"), 0);
}

// brightRed (hue 0.01) and darkRed (0.99) share hue step 0 because hue wraps around, so brightness
// 0.9 goes before 0.4. Grey and black follow the coloured icons whatever their hue, the brighter
// first. Icons without a colour come last, by name: "Another" precedes "unmeasured" although it
// was added later.
TEST(ArrangeTest, ByColourHueThenBrightnessThenNeutralsThenUnknown) {
  Page pool;
  Arrangement::Colors colors;
  // The colour is filed under the id of the icon just pushed, since that id is random and known
  // only then. Without a key the icon has no entry in the map.
  const auto add = [&](const std::string& name, std::optional<ColorKey> key) {
    pool.push_back(named(name));
    if (key) {
      colors[pool.back().id()] = *key;
    }
  };
  add("unmeasured", std::nullopt);
  add("grey", ColorKey{0.6, 0.1, 0.9});
  add("orange", ColorKey{0.08, 0.8, 0.8});
  add("darkRed", ColorKey{0.99, 0.8, 0.4});
  add("brightRed", ColorKey{0.01, 0.8, 0.9});
  add("Blue", ColorKey{0.6, 0.8, 0.5});
  add("blue", ColorKey{0.6, 0.8, 0.5});
  add("black", ColorKey{0.3, 0.9, 0.05});
  add("Another", std::nullopt);
  EXPECT_EQ(arrangedNames(std::move(pool), Arrangement::color(colors)),
            (std::vector<std::string>{"brightRed", "darkRed", "orange", "Blue", "blue", "grey",
                                      "black", "Another", "unmeasured"}));
}

// The steps match hue × 12 rounded to the nearest whole number, with 12 wrapping to 0: 0.05 gives
// 0.6 and step 1, 0.95 gives 11.4 and step 11, 0.99 gives 11.88 and step 0. A NaN hue gives step
// 0. Saturation 0.17 or brightness 0.13 makes a colour neutral, 0.18 and 0.14 do not, and a
// neutral colour still reports its step.
TEST(ColorKeyTest, HueStepsAndNeutrals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    ColorKey key;
    int step;
    bool neutral;
  } cases[] = {
      {{0.0, 0.5, 0.5}, 0, false},  {{0.99, 0.5, 0.5}, 0, false}, {{0.08, 0.5, 0.5}, 1, false},
      {{0.05, 0.5, 0.5}, 1, false}, {{0.5, 0.5, 0.5}, 6, false},  {{0.95, 0.5, 0.5}, 11, false},
      {{nan, 0.5, 0.5}, 0, false},  {{0.5, 0.17, 0.9}, 6, true},  {{0.5, 0.18, 0.14}, 6, false},
      {{0.5, 0.9, 0.13}, 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.key.hue << " " << c.key.saturation << " " << c.key.brightness);
    EXPECT_EQ(c.key.hueStep(), c.step);
    EXPECT_EQ(c.key.isNeutral(), c.neutral);
  }
}

}  // namespace
}  // namespace velloray::core
