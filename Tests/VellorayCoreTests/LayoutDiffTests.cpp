/*
 * Checks what comparing two layouts and their libraries reports: moves between places, reorders
 * within one, folders made or removed, page counts and the total number of changes. Tests usually
 * write both sides as short text, which parseDraft turns into a layout and a library for
 * LayoutDiff. In that text G{a} is a folder G, w: marks a widget, c: a web clip and ? an unknown
 * entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "Support/DraftText.h"
#include "VellorayCore/LayoutDiff.h"

namespace velloray::core {
namespace {

using testsupport::parseDraft;
using Place = LayoutDiff::Place;
using Change = LayoutDiff::Change;

// Both drafts end with this function, so the returned diff must hold its own values and not refer
// to them.
LayoutDiff diffOf(std::string_view before, std::string_view after) {
  const Draft was = parseDraft(before);
  const Draft is = parseDraft(after);
  return LayoutDiff(was.layout, is.layout, was.library, is.library);
}

// Sorted so that a comparison does not depend on the order in which touched is walked.
std::vector<std::string> touchedOf(const LayoutDiff& diff) {
  std::vector<std::string> handles(diff.touched.begin(), diff.touched.end());
  std::sort(handles.begin(), handles.end());
  return handles;
}

// Expected touched handles must be listed in sorted order, because touchedOf sorts the actual
// ones.
struct DiffCase {
  const char* name;
  const char* before;
  const char* after;
  std::vector<Change> moved;
  int reordered;
  std::vector<std::string> touched;
};

// A place is the Dock, the library, a page, or a folder with the index of the page it stands on,
// nullopt in the Dock. Empty pages are skipped in the numbering. An item whose place changes is
// moved; one that stays but has another index is reordered. In PageToDock, a moves and b slides
// from index 1 to 0, so reordered is 1 and both are touched.
const DiffCase kDiffCases[] = {
    {"IdenticalLayouts",
     "dock[a] p[b G{c d|e}] p[w:x] lib[l]",
     "dock[a] p[b G{c d|e}] p[w:x] lib[l]",
     {},
     0,
     {}},
    {"SwapOnOnePageIsReorderNotMove", "p[a b c]", "p[b a c]", {}, 2, {"a", "b"}},
    {"SwapInsideAFolderIsReorder", "p[G{a b}]", "p[G{b a}]", {}, 2, {"a", "b"}},
    {"PageToDock",
     "dock[x] p[a b]",
     "dock[x a] p[b]",
     {{"a", "a", Place::page(0), Place::dock()}},
     1,
     {"a", "b"}},
    {"EmptyPagesDoNotShiftIndices", "p[a] p[b]", "p[] p[a] p[] p[] p[b] p[]", {}, 0, {}},
    {"WholeFolderToNextPage",
     "p[G{a|b} x] p[y]",
     "p[x] p[y G{a b}]",
     {{"a", "a", Place::folder("G", 0), Place::folder("G", 1)},
      {"b", "b", Place::folder("G", 0), Place::folder("G", 1)}},
     1,
     {"a", "b", "x"}},
    {"FolderInTheDockHasNoPage",
     "dock[G{a}] p[b]",
     "dock[] p[b G{a}]",
     {{"a", "a", Place::folder("G", std::nullopt), Place::folder("G", 0)}},
     0,
     {"a"}},
    {"LibraryBothWays",
     "p[a b] lib[c]",
     "p[c b] lib[a]",
     {{"a", "a", Place::page(0), Place::library()}, {"c", "c", Place::library(), Place::page(0)}},
     0,
     {"a", "c"}},
    {"ReorderedLibraryCountsNothing", "p[a] lib[x y z]", "p[a] lib[z x y]", {}, 0, {}},
    {"RenamedFolderMovesItsApps",
     "p[Games{a b}]",
     "p[Play{a b}]",
     {{"a", "a", Place::folder("Games", 0), Place::folder("Play", 0)},
      {"b", "b", Place::folder("Games", 0), Place::folder("Play", 0)}},
     0,
     {"a", "b"}},
    {"WidgetsAndUnknownEntriesAreNotFollowed", "p[w:x a ?] p[w:y]", "p[? a] p[w:y w:x]", {}, 0, {}},
    {"MovedSortedByName",
     "dock[z m c:b] p[a]",
     "dock[] p[a c:b m z]",
     {{"b", "b", Place::dock(), Place::page(0)},  // the web clip b
      {"m", "m", Place::dock(), Place::page(0)},
      {"z", "z", Place::dock(), Place::page(0)}},
     0,
     {"b", "m", "z"}},
    // Were the first occurrence kept, a would have moved from the Dock to the page.
    {"LaterOccurrenceOfAHandleWins", "dock[a] p[b a]", "dock[b] p[b a]", {}, 0, {}},
    {"OnlyOnOneSideIsIgnored", "p[a b]", "p[b c]", {}, 1, {"b"}},
};

class LayoutDiffCases : public testing::TestWithParam<DiffCase> {};

TEST_P(LayoutDiffCases, MovesAndReorders) {
  const DiffCase& c = GetParam();
  const LayoutDiff diff = diffOf(c.before, c.after);
  EXPECT_EQ(diff.moved, c.moved);
  EXPECT_EQ(diff.reordered, c.reordered);
  EXPECT_EQ(touchedOf(diff), c.touched);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiffCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const DiffCase& value, std::ostream* out) { *out << value.name; }

// name becomes part of the test name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutDiffCases, testing::ValuesIn(kDiffCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The first of the other layouts only swaps b and the folder, which takes b from index 0 to 1; the
// third only renames the folder. Either is enough to make the diff non-empty.
TEST(LayoutDiff, IdenticalLayoutsAreEmptyAndAnyOtherChangeIsNot) {
  const char* const layout = "dock[a] p[b G{c}] p[] p[d] lib[l]";
  EXPECT_TRUE(diffOf(layout, layout).isEmpty());
  EXPECT_TRUE(diffOf("p[a] p[]", "p[] p[a]").isEmpty());
  for (const char* other : {"dock[a] p[G{c} b] p[] p[d] lib[l]", "dock[a] p[b G{c} d] lib[l]",
                            "dock[a] p[b H{c}] p[d] lib[l]", "dock[] p[b G{c}] p[d] lib[a l]"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(diffOf(layout, other).isEmpty());
  }
}

// Folders are compared by name, not one by one: two named Games become one and none is reported
// removed. Names come in reading order with the Dock's D first. Of 3 pages before, 2 hold
// something, and of 5 after, 3 do.
TEST(LayoutDiff, CountsNonEmptyPagesAndTopLevelFolderNames) {
  const LayoutDiff diff = diffOf("dock[D{x}] p[Games{a} Work{b} Games{c}] p[] p[Old{d}]",
                                 "dock[] p[Play{a} Games{c} New{b x}] p[] p[] p[d] p[e]");
  EXPECT_EQ(diff.pagesBefore, 2);
  EXPECT_EQ(diff.pagesAfter, 3);
  EXPECT_EQ(diff.foldersCreated, (std::vector<std::string>{"Play", "New"}));
  EXPECT_EQ(diff.foldersRemoved, (std::vector<std::string>{"D", "Work", "Old"}));
  EXPECT_FALSE(diff.isEmpty());
}

// moved is sorted by name, a b x y z, and both splits keep that order, so from[0] is x, which went
// to the Dock.
TEST(LayoutDiff, SplitsLibraryMovesInMovedOrder) {
  const LayoutDiff diff = diffOf("dock[z] p[b a] lib[y x]", "dock[x] p[y] lib[a b z]");
  ASSERT_EQ(diff.moved.size(), 5u);
  const std::vector<Change> to = diff.toLibrary();
  const std::vector<Change> from = diff.fromLibrary();
  std::vector<std::string> toNames;
  std::vector<std::string> fromNames;
  for (const Change& change : to) {
    toNames.push_back(change.identifier);
  }
  for (const Change& change : from) {
    fromNames.push_back(change.identifier);
    EXPECT_EQ(change.from, Place::library());
  }
  EXPECT_EQ(toNames, (std::vector<std::string>{"a", "b", "z"}));
  EXPECT_EQ(fromNames, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(from[0].to, Place::dock());
}

// Items are matched by identifier, so com.a is followed although its name changed. Sorting uses
// the new name, Notes, which ties with com.b and is settled by identifier.
TEST(LayoutDiff, NamesTheItemAsTheNewLayoutDoesAndBreaksTiesByHandle) {
  const auto app = [](const char* bundleID, const char* name) {
    return Item(AppIcon(Uuid::random(), bundleID, name));
  };
  HomeLayout before;
  before.pages = {{app("com.b", "Notes"), app("com.a", "Old name"), app("com.c", "Mail")}};
  HomeLayout after;
  after.dock = {app("com.b", "Notes"), app("com.a", "Notes"), app("com.c", "Mail")};
  const LayoutDiff diff(before, after, {}, {});
  std::vector<std::pair<std::string, std::string>> moved;
  for (const Change& change : diff.moved) {
    moved.emplace_back(change.name, change.identifier);
  }
  EXPECT_EQ(moved, (std::vector<std::pair<std::string, std::string>>{
                       {"Mail", "com.c"}, {"Notes", "com.a"}, {"Notes", "com.b"}}));
}

// Page indices start at 0 but labels at 1. A folder's label leaves its page out, so different
// places can share a label.
TEST(LayoutDiffPlace, Labels) {
  const struct {
    Place place;
    std::string label;
  } cases[] = {
      {Place::page(0), "Page 1"},
      {Place::page(11), "Page 12"},
      {Place::dock(), "Dock"},
      {Place::library(), "App Library"},
      {Place::folder("Games", 3), "\u201CGames\u201D"},
      {Place::folder("Games", std::nullopt), "\u201CGames\u201D"},
      {Place::folder("", 0), "\u201CFolder\u201D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.place.label(), c.label);
  }
}

// The page is part of a folder place's identity although the label hides it, and nullopt is not
// page 0. The hash is checked only for equal places, since unequal ones may collide.
TEST(LayoutDiffPlace, FolderPlacesDifferByNameAndPage) {
  EXPECT_EQ(Place::folder("G", 1), Place::folder("G", 1));
  EXPECT_EQ(Place::folder("G", std::nullopt), Place::folder("G", std::nullopt));
  EXPECT_NE(Place::folder("G", 1), Place::folder("G", 2));
  EXPECT_NE(Place::folder("G", 0), Place::folder("G", std::nullopt));
  EXPECT_NE(Place::folder("G", 0), Place::folder("H", 0));
  EXPECT_NE(Place::page(0), Place::dock());
  EXPECT_EQ(std::hash<Place>()(Place::folder("G", 1)), std::hash<Place>()(Place::folder("G", 1)));
}

// The change count the window shows, from the diff and, when the diff sees nothing, the layouts.
TEST(LayoutDiffChangeCount, CountsWhatTheDiffFollowsAndOnceForTheRest) {
  // Moves, reorders, folders made or removed and a change in page count add up. In AFolderMade a
  // and b move (2), c goes from index 2 to 1 (1) and G is new (1), giving 4. In
  // OneAppToTheDockAndAPageLess a and b change place and the lost page is the third.
  // OnlyAWidgetMoved leaves the diff empty, so the differing layouts count once.
  const struct {
    const char* name;
    const char* before;
    const char* after;
    int count;
  } cases[] = {
      {"IdenticalLayouts", "dock[a] p[b G{c}] p[w:x]", "dock[a] p[b G{c}] p[w:x]", 0},
      {"TwoAppsSwapped", "p[a b c]", "p[b a c]", 2},
      {"OneAppToTheDockAndAPageLess", "dock[x] p[a] p[b]", "dock[x a] p[b]", 3},
      {"AFolderMade", "p[a b c]", "p[G{a b} c]", 4},
      {"AFolderUndone", "p[G{a b} c]", "p[a b c]", 4},
      {"OnlyAWidgetMoved", "p[a w:x] p[b]", "p[a] p[b w:x]", 1},
      // Empty pages are not written, so one alone changes nothing on the device.
      {"OnlyAnEmptyPageAdded", "p[a]", "p[a] p[]", 0},
      {"AnAppToTheLibrary", "p[a b]", "p[b] lib[a]", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Draft was = parseDraft(c.before);
    const Draft is = parseDraft(c.after);
    const LayoutDiff diff(was.layout, is.layout, was.library, is.library);
    EXPECT_EQ(changeCount(diff, was.layout, is.layout), c.count);
  }
}

}  // namespace
}  // namespace velloray::core
