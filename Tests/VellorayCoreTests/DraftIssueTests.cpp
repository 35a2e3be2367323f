/*
 * Checks the messages that stop a draft from being applied, and the undo history. Drafts are
 * written as short text, parsed, and measured against grid figures that are either defaults or
 * reported by the device; the resulting issues are compared as finished sentences, so wording,
 * numbers and order all count. The history test is separate and follows one sequence of commits,
 * undos and redos, in which each step depends on the state left by the one before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/DraftText.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/DraftIssue.h"
#include "VellorayCore/History.h"

namespace velloray::core {
namespace {

using testsupport::parseDraft;

// " a0 a1 …" with `count` apps.
std::string appsOf(int count, const std::string& prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += " " + prefix + std::to_string(i);
  }
  return text;
}

// With the default grid of 4 * 6 = 24 places, a count of 24 just fits and 25 is the smallest
// overfull page.
std::string pageOf(int count, const std::string& prefix) {
  return "p[" + appsOf(count, prefix) + "]";
}

// Turning issues into text lets one list comparison check their kind, numbers and order together.
std::vector<std::string> descriptions(const std::vector<DraftIssue>& issues) {
  std::vector<std::string> result;
  for (const DraftIssue& issue : issues) {
    result.push_back(issue.description());
  }
  return result;
}

GridMetrics reporting(PlistValue::Dictionary raw) { return GridMetrics(std::move(raw)); }

TEST(DraftIssueTest, FindsWhatBlocksApplying) {
  // Each round adds a filled page and an empty one. With the extra empty page in the table that
  // makes 33 pages, of which only the 16 filled ones count against the maximum of 15.
  std::string sixteenPages;
  for (int i = 0; i < 16; ++i) {
    sixteenPages += pageOf(1, "q" + std::to_string(i) + "_") + " p[] ";
  }
  // Empty pages do not count towards the page maximum, but they do count in a page's number: after
  // one empty page, the overfull one is page 2. A folder takes a single place whatever it holds,
  // on a page as on the shelf, and a reported Dock size of 0 is obeyed instead of being replaced
  // by 4.
  const struct {
    const char* name;
    std::string draft;
    GridMetrics grid;
    std::vector<std::string> expected;
  } cases[] = {
      {"Nothing", "dock[a b] p[c] p[]", GridMetrics(), {}},
      {"DockOverDefault", "dock[a b c d e]", GridMetrics(), {"The Dock holds 4; it has 5."}},
      {"DockWithinReported",
       "dock[a b c d e]",
       reporting({{"homeScreenIconDockMaxCount", PlistValue(6)}}),
       {}},
      {"DockOverReportedZero",
       "dock[a]",
       reporting({{"homeScreenIconDockMaxCount", PlistValue(0)}}),
       {"The Dock holds 0; it has 1."}},
      {"OverfullPageCountsEmptyPagesInIndex",
       "p[] " + pageOf(25, "a") + " p[]",
       GridMetrics(),
       {"Page 2 has more on it than fits."}},
      {"FullPageIsFine", pageOf(24, "a"), GridMetrics(), {}},
      {"FolderContentsNotCounted", "p[F{" + appsOf(30, "x") + "}]", GridMetrics(), {}},
      {"TooManyPagesCountsOnlyFilled",
       sixteenPages + "p[]",
       GridMetrics(),
       {"There are 16 pages; the device allows 15."}},
      {"ReportedPageMaximum",
       "p[a] p[b] p[c]",
       reporting({{"homeScreenIconMaxPages", PlistValue(2)}}),
       {"There are 3 pages; the device allows 2."}},
      {"OneOnShelf",
       "shelf[a]",
       GridMetrics(),
       {"1 item is still on the Shelf. Put it on a page or send it to the App Library."}},
      {"TwoOnShelf",
       "shelf[a F{b}]",
       GridMetrics(),
       {"2 items are still on the Shelf. Put them on a page or send them to the App Library."}},
      {"EverythingInOrder",
       "dock[d0 d1 d2 d3 d4 d5] " + pageOf(25, "a") + " p[b] " + pageOf(26, "c") +
           " p[e] p[f] shelf[s]",
       reporting({{"homeScreenIconMaxPages", PlistValue(3)}}),
       {"The Dock holds 4; it has 6.", "Page 1 has more on it than fits.",
        "Page 3 has more on it than fits.", "There are 5 pages; the device allows 3.",
        "1 item is still on the Shelf. Put it on a page or send it to the App Library."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Draft draft = parseDraft(c.draft);
    // The order is fixed: the Dock, overfull pages from first to last, the number of pages, then
    // the shelf.
    EXPECT_EQ(descriptions(draft.issues(c.grid)), c.expected);
  }
}

TEST(DraftIssueTest, EqualByCaseAndPayload) {
  EXPECT_EQ(DraftIssue::pageOverfull(2), DraftIssue::pageOverfull(2));
  EXPECT_NE(DraftIssue::pageOverfull(2), DraftIssue::pageOverfull(3));
  // The same two numbers under different kinds of issue must not compare equal.
  EXPECT_NE(DraftIssue::dockOverfull(5, 4), DraftIssue::tooManyPages(5, 4));
  EXPECT_EQ(DraftIssue::shelfNotEmpty(3).count(), 3);
  EXPECT_EQ(DraftIssue::tooManyPages(16, 15).max(), 15);
}

TEST(HistoryTest, KeepsTheLimitOnCommitAndStepsBothWays) {
  // The limit of 2 applies to past states and does not include the current one. After A, B and C
  // the past would be X, A, B, so X, the oldest, is dropped.
  History<std::string> history("X", 2);
  EXPECT_FALSE(history.canUndo());
  EXPECT_FALSE(history.canRedo());
  for (const char* value : {"A", "B", "C"}) {
    history.commit(value);
  }
  EXPECT_EQ(history.current(), "C");
  EXPECT_EQ(history.past(), (std::deque<std::string>{"A", "B"}));
  EXPECT_EQ(history.depth(), 2u);

  history.undo();
  history.undo();
  EXPECT_EQ(history.current(), "A");
  EXPECT_FALSE(history.canUndo());
  // Nothing is left to go back to, so this undo must change neither the current value nor the
  // future.
  history.undo();
  EXPECT_EQ(history.current(), "A");
  // Undone values are added at the back, C first and then B, and redo takes from the back. That is
  // why the next redo gives B and leaves C waiting.
  EXPECT_EQ(history.future(), (std::deque<std::string>{"C", "B"}));

  history.redo();
  EXPECT_EQ(history.current(), "B");
  EXPECT_TRUE(history.canRedo());

  // Committing after an undo discards the waiting C, since it followed from a state that has now
  // been replaced. The past gains B and is exactly at the limit.
  history.commit("D");
  EXPECT_EQ(history.current(), "D");
  EXPECT_FALSE(history.canRedo());
  EXPECT_EQ(history.past(), (std::deque<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace velloray::core
