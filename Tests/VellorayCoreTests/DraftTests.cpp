/*
 * Runs edits on small drafts written as text and checks what they leave behind. parseDraft builds
 * a draft from a string such as "p[F{a b|c}]", idOf turns a label into that draft's id, and
 * describe writes the edited draft back as text to compare. One table holds edits that succeed, a
 * second holds refused edits that must leave the draft's exact encoding alone, and a third holds
 * drop targets. An edit is built in two steps: first against the start draft to learn its ids,
 * then applied to a draft carrying the same ids. The remaining tests look at stored records,
 * equality and hashing, and the sharing of list elements between copies.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "Support/DraftInvariants.h"
#include "Support/DraftText.h"
#include "VellorayCore/Draft.h"

namespace velloray::core {
namespace {

using testsupport::describe;
using testsupport::exactEncoding;
using testsupport::idOf;
using testsupport::parseDraft;

// Keeps the order of the labels, so a case can pass a selection whose order differs from the
// layout and show which of the two counts.
std::vector<Uuid> ids(const Draft& draft, std::initializer_list<const char*> labels) {
  std::vector<Uuid> result;
  for (const char* label : labels) {
    result.push_back(idOf(draft, label));
  }
  return result;
}

// Flattens items to text for comparison. A folder's pages come out as one run: F{b c|d} gives b,
// c, d.
std::vector<std::string> labels(const std::vector<const Item*>& items) {
  std::vector<std::string> result;
  for (const Item* item : items) {
    result.push_back(testsupport::labelOf(*item));
  }
  return result;
}

using Edit = std::function<Result<void, EditError>(Draft&)>;

// Wraps the edits that cannot refuse, so that every case of a table has one shape.
Edit always(std::function<void(Draft&)> edit) {
  // The edit is captured by copy because the wrapper runs after the lambda passed in has gone. An
  // empty result counts as success.
  return [edit](Draft& draft) -> Result<void, EditError> {
    edit(draft);
    return {};
  };
}

// Looks its labels up when the edit runs, in the draft being edited, so its cases need nothing
// from the start draft. In contrast, moveEdit takes ids that were resolved earlier.
Edit makeFolderEdit(std::string name, std::initializer_list<const char*> selection,
                    const char* target, GridMetrics grid = {}) {
  // The labels are copied because the array behind an initializer_list ends with the calling
  // expression, while the returned lambda runs later.
  std::vector<std::string> selected(selection.begin(), selection.end());
  return [=](Draft& draft) -> Result<void, EditError> {
    std::vector<Uuid> chosen;
    for (const std::string& label : selected) {
      chosen.push_back(idOf(draft, label));
    }
    auto made = draft.makeFolder(name, chosen, idOf(draft, target), grid);
    // makeFolder answers with the new folder's id or an error; only the error is passed on, so the
    // edit fits the shape shared by the table.
    if (!made) {
      return fail(made.error());
    }
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda has to
    // return a Result. The comparison needs a name that cleaning leaves as it is.
    EXPECT_EQ(draft.folder(*made)->name(), name);
    return {};
  };
}

TEST(DraftQueryTest, FindsItemsAndTheirContainers) {
  const Draft draft = parseDraft("dock[a F{b c|d}] p[e] p[] p[w:x G{f}] shelf[g H{h}]");

  EXPECT_EQ(labels(draft.items(Container::dock())), (std::vector<std::string>{"a", "F"}));
  EXPECT_EQ(labels(draft.items(Container::page(0))), (std::vector<std::string>{"e"}));
  // Page 1 exists but is empty, page 3 is just past the three pages (0 to 2), and -1 is below
  // them. All three give an empty list rather than a failure.
  EXPECT_TRUE(draft.items(Container::page(1)).empty());
  EXPECT_TRUE(draft.items(Container::page(3)).empty());
  EXPECT_TRUE(draft.items(Container::page(-1)).empty());
  EXPECT_EQ(labels(draft.items(Container::shelf())), (std::vector<std::string>{"g", "H"}));
  EXPECT_EQ(labels(draft.items(Container::folder(idOf(draft, "F")))),
            (std::vector<std::string>{"b", "c", "d"}));
  // An unknown id and the id of an app are treated alike: neither names a folder, so there are no
  // items.
  EXPECT_TRUE(draft.items(Container::folder(Uuid::random())).empty());
  EXPECT_TRUE(draft.items(Container::folder(idOf(draft, "a"))).empty());

  EXPECT_EQ(draft.folder(idOf(draft, "H"))->name(), "H");
  // Asking for a folder by an app's id gives null, whereas item() below finds any kind and also
  // reaches h inside folder H.
  EXPECT_EQ(draft.folder(idOf(draft, "a")), nullptr);
  EXPECT_EQ(draft.item(idOf(draft, "h"))->displayName(), "h");
  EXPECT_EQ(draft.item(Uuid::random()), nullptr);

  // A top-level folder is contained by its dock, page or shelf, and its members by the folder. The
  // page inside the folder isn't reported: d is on F's second page, yet its container is just F.
  const struct {
    const char* label;
    std::optional<Container> expected;
  } cases[] = {
      {"a", Container::dock()},
      {"F", Container::dock()},
      {"d", Container::folder(idOf(draft, "F"))},
      {"e", Container::page(0)},
      {"w:x", Container::page(2)},
      {"f", Container::folder(idOf(draft, "G"))},
      {"g", Container::shelf()},
      {"h", Container::folder(idOf(draft, "H"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(draft.container(idOf(draft, c.label)), c.expected);
  }
  // An id found nowhere has no container, which differs from naming an empty one.
  EXPECT_EQ(draft.container(Uuid::random()), std::nullopt);
}

// One successful edit, with the draft's text before and after it.
struct EditCase {
  const char* name;
  const char* start;
  std::function<Edit(const Draft&)> edit;  // built against the start draft's ids
  // The whole draft in text form. Dock, shelf and lib appear even when empty, while a p[] stands
  // for a page that exists, so a draft without pages shows none.
  const char* expected;
};

// Captures ids and destination by value, so the edit stays usable after the case's lambda returns.
// With the default grid a folder page takes nine items, as FullFolderIsRepaged shows.
Edit moveEdit(std::vector<Uuid> moving, Destination to, GridMetrics grid = {}) {
  return [=](Draft& draft) { return draft.move(moving, to, grid); };
}

// Without a "before" id the items go to the end of the container.
Destination at(Container container, std::optional<Uuid> before = std::nullopt) {
  return Destination{container, before};
}

// Grouped as moves, new folders, folder and page edits, then library edits. Out-of-range indexes
// are handled in two ways: addPage puts -3 first and 99 last, while deletePage and movePage do
// nothing.
const EditCase kEdits[] = {
    {"MoveOntoOwnPositionKeepsPlace", "p[a b c]",
     [](const Draft& d) { return moveEdit(ids(d, {"b"}), at(Container::page(0), idOf(d, "b"))); },
     "dock[] p[a b c] shelf[] lib[]"},
    {"MoveSeveralBeforeOneOfThemGoesBeforeNextUnmoved", "p[a b c d]",
     [](const Draft& d) {
       // The anchor a is itself moving, so the place becomes the next item that stays, b. The
       // moved pair goes before it in layout order, a then c, giving a c b d.
       return moveEdit(ids(d, {"c", "a"}), at(Container::page(0), idOf(d, "a")));
     },
     "dock[] p[a c b d] shelf[] lib[]"},
    {"MoveBeforeLastMovedGoesToEnd", "p[a b] p[c]",
     [](const Draft& d) {
       // Nothing that stays follows b on its page, so the pair goes to the end of page 0. The c on
       // the next page plays no part in the search.
       return moveEdit(ids(d, {"a", "b"}), at(Container::page(0), idOf(d, "b")));
     },
     "dock[] p[a b] p[c] shelf[] lib[]"},
    {"MoveKeepsLayoutOrderWhateverTheSelectionOrder", "dock[x] p[a b] shelf[c]",
     [](const Draft& d) {
       // Layout order runs dock, pages, shelf, so the selection c, a, x arrives as x, a, c.
       return moveEdit(ids(d, {"c", "a", "x"}), at(Container::dock()));
     },
     "dock[x a c] p[b] shelf[] lib[]"},
    {"MoveOutOfTwoItemFolderLeavesOneItemFolder", "p[F{a b}]",
     [](const Draft& d) { return moveEdit(ids(d, {"a"}), at(Container::page(0))); },
     "dock[] p[F{b} a] shelf[] lib[]"},
    {"MoveBothOutDeletesFolder", "p[F{a b}]",
     [](const Draft& d) {
       // Taking out both items empties F, and the folder disappears with them. The case above
       // leaves one item behind, and there F stays.
       return moveEdit(ids(d, {"a", "b"}), at(Container::page(0)));
     },
     "dock[] p[a b] shelf[] lib[]"},
    {"MoveOutOfFolderDropsItsEmptiedPages", "p[F{a|b|}]",
     [](const Draft& d) { return moveEdit(ids(d, {"a"}), at(Container::shelf())); },
     "dock[] p[F{b}] shelf[a] lib[]"},
    {"FullFolderIsRepaged", "p[F{1 2 3 4 5 6 7 8 9} x y]",
     [](const Draft& d) {
       // Nine items fill the first page, so of the eleven that result, x and y start a second one.
       return moveEdit(ids(d, {"x", "y"}), at(Container::folder(idOf(d, "F"))));
     },
     "dock[] p[F{1 2 3 4 5 6 7 8 9|x y}] shelf[] lib[]"},
    {"FolderCapacityFromReportedGrid", "p[F{1 2 3} x]",
     [](const Draft& d) {
       // Placing x before 2 gives 1 x 2 3. This grid allows two items per folder page, so the
       // pages are 1 x and 2 3; the insertion shifts what follows onto the next page.
       return moveEdit(ids(d, {"x"}), at(Container::folder(idOf(d, "F")), idOf(d, "2")),
                       GridMetrics(4, 6, 4, 2, 1));
     },
     "dock[] p[F{1 x|2 3}] shelf[] lib[]"},
    {"FolderCapacityIsAtLeastOne", "p[F{1 2} x]",
     [](const Draft& d) {
       // This grid leaves no room on a folder page. Capacity is still held at one, so three items
       // take three pages; a capacity of zero could never place them.
       return moveEdit(ids(d, {"x"}), at(Container::folder(idOf(d, "F"))),
                       GridMetrics(4, 6, 4, 0, -5));
     },
     "dock[] p[F{1|2|x}] shelf[] lib[]"},
    {"ReorderInsideFolder", "p[F{a b|c}]",
     [](const Draft& d) {
       // Pages are filled afresh from the new order c a b. All three fit on one page, so the
       // second page, left empty by c, is gone.
       return moveEdit(ids(d, {"c"}), at(Container::folder(idOf(d, "F")), idOf(d, "a")));
     },
     "dock[] p[F{c a b}] shelf[] lib[]"},
    {"MovingAllOfAFolderIntoItKeepsIt", "p[F{a b}]",
     [](const Draft& d) {
       // Moving out both items would normally delete the emptied folder, but F is also the
       // destination and must survive. The items return in layout order, not as b, a.
       return moveEdit(ids(d, {"b", "a"}), at(Container::folder(idOf(d, "F"))));
     },
     "dock[] p[F{a b}] shelf[] lib[]"},
    {"MoveToPageBeyondTheEndAddsEmptyPages", "p[a] p[b]",
     [](const Draft& d) { return moveEdit(ids(d, {"a"}), at(Container::page(5))); },
     "dock[] p[] p[b] p[] p[] p[] p[a] shelf[] lib[]"},
    {"SelectedFolderTravelsWithItsContents", "p[F{a b} c]",
     [](const Draft& d) {
       // Since a sits inside F and F is selected too, a isn't moved separately. It would otherwise
       // end up in the dock beside its own folder.
       return moveEdit(ids(d, {"a", "F"}), at(Container::dock()));
     },
     "dock[F{a b}] p[c] shelf[] lib[]"},
    {"WidgetAndFolderMayGoToShelfAndPages", "p[w:x F{a}] p[]",
     [](const Draft& d) {
       // The page left behind stays as an empty p[], unlike an emptied page inside a folder, which
       // is dropped.
       return moveEdit(ids(d, {"w:x", "F"}), at(Container::page(1)));
     },
     "dock[] p[] p[w:x F{a}] shelf[] lib[]"},
    {"MissingIdsAmongFoundOnesAreIgnored", "p[a b]",
     [](const Draft& d) {
       // One id that is found is enough for the move to go ahead. A selection with none found is
       // refused, as NothingFound in the refusals shows.
       return moveEdit({Uuid::random(), idOf(d, "b")}, at(Container::shelf()));
     },
     "dock[] p[a] shelf[b] lib[]"},
    {"EmptyFolderElsewhereIsLeftAlone", "p[E{} a]",
     [](const Draft& d) { return moveEdit(ids(d, {"a"}), at(Container::shelf())); },
     "dock[] p[E{}] shelf[a] lib[]"},

    {"MakeFolderTargetFirstThenLayoutOrder", "p[a b c]",
     [](const Draft&) {
       // The target c leads although it comes last on the page; the selected items follow in
       // layout order, a then b, not as given.
       return makeFolderEdit("New", {"b", "a"}, "c");
     },
     "dock[] p[New{c a b}] shelf[] lib[]"},
    {"MakeFolderOnShelf", "p[a] shelf[s]",
     [](const Draft&) { return makeFolderEdit("S", {"a"}, "s"); },
     "dock[] p[] shelf[S{s a}] lib[]"},
    {"MakeFolderFromTargetAlone", "dock[d]",
     [](const Draft&) { return makeFolderEdit("Solo", {}, "d"); }, "dock[Solo{d}] shelf[] lib[]"},
    {"MakeFolderTakesItemsOutOfOtherFolders", "p[F{a} t G{b c}]",
     [](const Draft&) {
       // The target t is also in the selection but enters the folder once, at the front. F loses
       // its last item and disappears, G keeps c, and the new folder stands where t was.
       return makeFolderEdit("N", {"a", "b", "t"}, "t");
     },
     "dock[] p[N{t a b} G{c}] shelf[] lib[]"},
    {"MakeFolderPagesByCapacity", "p[a b c d e]",
     [](const Draft&) {
       // The order is c a b d e, and two items per page split it into c a, b d and e.
       return makeFolderEdit("N", {"a", "b", "d", "e"}, "c", GridMetrics(4, 6, 4, 1, 2));
     },
     "dock[] p[N{c a|b d|e}] shelf[] lib[]"},

    {"RenameFolder", "p[F{a}] shelf[F2{b}]",
     [](const Draft& d) {
       // Only the id is captured, since the start draft is merely borrowed here. The folder sits
       // on the shelf, so renaming has to look beyond the pages.
       const Uuid f = idOf(d, "F2");
       return always([f](Draft& draft) { draft.renameFolder(f, "Renamed"); });
     },
     "dock[] p[F{a}] shelf[Renamed{b}] lib[]"},
    {"RenameMissingFolderDoesNothing", "p[F{a}]",
     [](const Draft& d) {
       // The id exists but names an app, so there is no folder to rename and no error to report.
       const Uuid a = idOf(d, "a");
       return always([a](Draft& draft) { draft.renameFolder(a, "X"); });
     },
     "dock[] p[F{a}] shelf[] lib[]"},
    {"AddPageNegativeInsertsFirst", "p[a]",
     [](const Draft&) { return always([](Draft& draft) { draft.addPage(-3); }); },
     "dock[] p[] p[a] shelf[] lib[]"},
    {"AddPageBeyondAppends", "p[a]",
     [](const Draft&) { return always([](Draft& draft) { draft.addPage(99); }); },
     "dock[] p[a] p[] shelf[] lib[]"},
    {"AddPageWithoutIndexAppends", "",
     [](const Draft&) { return always([](Draft& draft) { draft.addPage(); }); },
     "dock[] p[] shelf[] lib[]"},
    {"DeletePagePutsItsItemsAtEndOfShelf", "p[a] p[b c F{d}] shelf[s]",
     [](const Draft&) { return always([](Draft& draft) { draft.deletePage(1); }); },
     "dock[] p[a] shelf[s b c F{d}] lib[]"},
    {"DeletePageInvalidDoesNothing", "p[a]",
     [](const Draft&) {
       return always([](Draft& draft) {
         // The draft has the single page 0, so 1 is just past the end and -1 is below the start.
         draft.deletePage(1);
         draft.deletePage(-1);
       });
     },
     "dock[] p[a] shelf[] lib[]"},
    {"MovePageForward", "p[a] p[b] p[c]",
     [](const Draft&) { return always([](Draft& draft) { draft.movePage(0, 2); }); },
     "dock[] p[b] p[c] p[a] shelf[] lib[]"},
    {"MovePageBackward", "p[a] p[b] p[c]",
     [](const Draft&) { return always([](Draft& draft) { draft.movePage(2, 0); }); },
     "dock[] p[c] p[a] p[b] shelf[] lib[]"},
    {"MovePageInvalidDoesNothing", "p[a] p[b]",
     [](const Draft&) {
       return always([](Draft& draft) {
         // With two pages, 2 is no valid position, and neither is -1. Moving page 1 to 1 is valid
         // but changes nothing. The second argument is the final index: in MovePageForward, moving
         // 0 to 2 turns a b c into b c a.
         draft.movePage(0, 2);
         draft.movePage(-1, 0);
         draft.movePage(1, 1);
       });
     },
     "dock[] p[a] p[b] shelf[] lib[]"},

    {"SendToLibraryAppendsUnlisted", "p[a b] lib[z]",
     [](const Draft& d) {
       // New entries follow z in layout order, a then b, although b was chosen first.
       const auto chosen = ids(d, {"b", "a"});
       return [chosen](Draft& draft) { return draft.sendToLibrary(chosen); };
     },
     "dock[] p[] shelf[] lib[z a b]"},
    {"SendTwoItemsOfOneAppAddsOneEntry", "p[a F{a}]",
     [](const Draft& d) {
       // Two items share the label a, so a lookup by label couldn't tell them apart and the ids
       // are read straight from the layout. Both items leave, the emptied folder goes too, and the
       // library gains a single a.
       const std::vector<Uuid> both{d.layout.pages[0][0].id(),
                                    d.layout.pages[0][1].folder()->pages[0][0].id()};
       return [both](Draft& draft) { return draft.sendToLibrary(both); };
     },
     "dock[] p[] shelf[] lib[a]"},
    {"SendAppAlreadyListedOnlyRemovesIt", "shelf[a] lib[a]",
     [](const Draft& d) {
       // The library already lists a, so the item leaves the shelf and no second entry is added.
       const auto chosen = ids(d, {"a"});
       return [chosen](Draft& draft) { return draft.sendToLibrary(chosen); };
     },
     "dock[] shelf[] lib[a]"},
    {"AddFromLibraryAtDestination", "dock[x y] lib[a b]",
     [](const Draft& d) {
       // Adding takes the entry out of the library: b moves in front of y, and lib keeps only a.
       const Uuid y = idOf(d, "y");
       return [y](Draft& draft) {
         return draft.addFromLibrary("b", at(Container::dock(), y), GridMetrics());
       };
     },
     "dock[x b y] shelf[] lib[a]"},
    {"AddFromLibraryIntoFolder", "p[F{x}] lib[a]",
     [](const Draft& d) {
       // With no anchor the new app goes after x. The grid is needed because a folder's pages are
       // divided by its capacity.
       const Uuid f = idOf(d, "F");
       return [f](Draft& draft) {
         return draft.addFromLibrary("a", at(Container::folder(f)), GridMetrics());
       };
     },
     "dock[] p[F{x a}] shelf[] lib[]"},
};

class DraftEditTest : public testing::TestWithParam<EditCase> {};

TEST_P(DraftEditTest, GivesTheExpectedDraft) {
  const EditCase& c = GetParam();
  const Draft before = parseDraft(c.start);
  // The edit works on a copy, so that the start draft remains for the comparison below. The ids
  // are the same in both.
  Draft draft = before;
  const Edit edit = c.edit(before);
  const auto result = edit(draft);
  // Stops here on a refusal, so the error's sentence is shown instead of a misleading text
  // difference.
  ASSERT_TRUE(result) << result.error().description();
  EXPECT_EQ(describe(draft), c.expected);
  // The text alone can't show everything about an edit, so the start and edited drafts are also
  // checked against each other, with a separate failure for each problem.
  for (const std::string& problem : testsupport::editProblems(before, draft)) {
    ADD_FAILURE() << problem;
  }
}

// googletest finds this by argument-dependent lookup, so it has to be in the namespace of
// EditCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const EditCase& value, std::ostream* out) { *out << value.name; }

// The last argument turns the case name into part of the test name, so names in the table must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Draft, DraftEditTest, testing::ValuesIn(kEdits),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DraftRecordTest, AddFromLibraryMakesAFullAppRecord) {
  Draft draft = parseDraft("p[] lib[com.example.notes]");
  // Gives the entry a name unlike its identifier, so the check below can tell which of them ends
  // up as displayName.
  draft.library[0].name = "Notes";
  ASSERT_TRUE(draft.addFromLibrary("com.example.notes", at(Container::page(0)), GridMetrics()));
  const AppIcon* app = draft.layout.pages[0][0].app();
  ASSERT_NE(app, nullptr);
  // Compares the complete record: the identifier has to be under both keys, and an extra or
  // missing key would fail.
  EXPECT_EQ(app->raw, PlistValue::dictionary({{"bundleIdentifier", "com.example.notes"},
                                              {"displayIdentifier", "com.example.notes"},
                                              {"displayName", "Notes"}}));
}

TEST(DraftRecordTest, SendToLibraryRecordsNameAndUserType) {
  Draft draft;
  // Built by hand because the name has to differ from the identifier for the test to show that
  // both are recorded.
  draft.layout.pages.push_back({Item(AppIcon(Uuid::random(), "com.example.mail", "Mail"))});
  ASSERT_TRUE(draft.sendToLibrary({draft.layout.pages[0][0].id()}));
  ASSERT_EQ(draft.library.size(), 1u);
  // Beyond the identifier and name, the new entry has the type "User", and its remaining fields
  // stay empty or false.
  const InstalledApp expected{"com.example.mail", "Mail", "User", {}, false, false};
  EXPECT_EQ(draft.library[0], expected);
}

TEST(DraftRecordTest, RenameStoresTheCleanedNameOrKeepsTheOld) {
  struct Case {
    const char* given;
    const char* stored;
  };
  // The rows run in order on one folder. The last three keep "Work Stuff" because the third row
  // stored it, so moving or adding rows changes what they expect.
  const Case kCases[] = {
      {"  spaced  ", "spaced"},
      {"Ünïcødé ✓", "Ünïcødé ✓"},
      {"Work\nStuff\x07", "Work Stuff"},
      {"", "Work Stuff"},     // nothing left: the name stays
      {"   ", "Work Stuff"},  // likewise
      {"\u200b\u202e", "Work Stuff"},
  };
  Draft draft = parseDraft("p[F{a}]");
  const Uuid f = idOf(draft, "F");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.given);
    draft.renameFolder(f, c.given);
    // Reads the stored record rather than name(), so the cleaned text is shown to be what is kept.
    EXPECT_EQ(draft.folder(f)->raw.at("displayName"), PlistValue(c.stored));
  }
}

// A new folder has no earlier name to fall back on, so a name that cleans to nothing becomes
// "Folder". Renaming keeps the old name instead.
TEST(DraftRecordTest, ANewFolderWithoutAVisibleNameIsCalledFolder) {
  for (const char* name : {"", " \t ", "\u2066\u2069"}) {
    SCOPED_TRACE(name);
    Draft draft = parseDraft("p[a b]");
    auto made = draft.makeFolder(name, {idOf(draft, "b")}, idOf(draft, "a"), GridMetrics());
    ASSERT_TRUE(made);
    EXPECT_EQ(draft.folder(*made)->name(), "Folder");
  }
}

// One refused edit. There is no expected text, because the draft has to stay as it was.
struct RefusalCase {
  const char* name;
  const char* start;
  std::function<Edit(const Draft&)> edit;
  EditError expected;
};

const RefusalCase kRefusals[] = {
    {"WidgetToDock", "dock[a] p[w:x b]",
     [](const Draft& d) {
       // b alone could go to the dock, but one widget refuses the whole selection, so b must not
       // have moved either.
       return moveEdit(ids(d, {"b", "w:x"}), at(Container::dock()));
     },
     EditError::widgetsStayOnPages()},
    {"WidgetIntoFolder", "p[F{a} w:x]",
     [](const Draft& d) { return moveEdit(ids(d, {"w:x"}), at(Container::folder(idOf(d, "F")))); },
     EditError::widgetsStayOnPages()},
    {"FolderIntoFolder", "p[F{a} G{b}]",
     [](const Draft& d) { return moveEdit(ids(d, {"G"}), at(Container::folder(idOf(d, "F")))); },
     EditError::noFoldersInFolders()},
    {"FolderIntoItself", "p[F{a} b]",
     [](const Draft& d) {
       // Being its own destination gives F no exception: it counts as a folder going into a
       // folder, and b stays put as well.
       return moveEdit(ids(d, {"b", "F"}), at(Container::folder(idOf(d, "F"))));
     },
     EditError::noFoldersInFolders()},
    {"FirstRefusalInLayoutOrderWins", "p[G{a} w:x]",
     [](const Draft& d) {
       // Three refusals are possible here: a folder, a widget and a missing destination. G
       // precedes w:x in the layout, so the folder error wins, whatever the selection order and
       // before the destination is looked up.
       return moveEdit(ids(d, {"w:x", "G"}), at(Container::folder(Uuid::random())));
     },
     EditError::noFoldersInFolders()},
    {"NothingFound", "p[a]",
     [](const Draft&) { return moveEdit({Uuid::random()}, at(Container::shelf())); },
     EditError::notFound()},
    {"NoSelection", "p[a]", [](const Draft&) { return moveEdit({}, at(Container::shelf())); },
     EditError::notFound()},
    {"DestinationFolderMissing", "p[a b]",
     [](const Draft& d) { return moveEdit(ids(d, {"a"}), at(Container::folder(Uuid::random()))); },
     EditError::notFound()},
    {"DestinationFolderIdNamesAnApp", "p[a b]",
     [](const Draft& d) { return moveEdit(ids(d, {"a"}), at(Container::folder(idOf(d, "b")))); },
     EditError::notFound()},
    {"DestinationFolderOnlyNested", "p[F{a G{b}} c]",
     [](const Draft& d) { return moveEdit(ids(d, {"c"}), at(Container::folder(idOf(d, "G")))); },
     EditError::notFound()},
    {"NegativePage", "p[a]",
     [](const Draft& d) { return moveEdit(ids(d, {"a"}), at(Container::page(-1))); },
     EditError::notFound()},

    {"MakeFolderMissingTarget", "p[a]",
     [](const Draft& d) {
       // makeFolderEdit finds its target by label, and an id that names nothing has no label, so
       // this case calls makeFolder itself.
       const auto chosen = ids(d, {"a"});
       return [chosen](Draft& draft) -> Result<void, EditError> {
         auto made = draft.makeFolder("N", chosen, Uuid::random(), GridMetrics());
         return made ? Result<void, EditError>() : fail(made.error());
       };
     },
     EditError::notFound()},
    {"MakeFolderOntoAppInFolder", "p[F{a b} c]",
     [](const Draft&) { return makeFolderEdit("N", {"c"}, "a"); }, EditError::noFoldersInFolders()},
    {"MakeFolderOntoFolder", "p[F{a} c]",
     [](const Draft&) { return makeFolderEdit("N", {"c"}, "F"); }, EditError::noFoldersInFolders()},
    {"MakeFolderWithFolderMember", "p[F{a} c]",
     [](const Draft&) { return makeFolderEdit("N", {"F"}, "c"); }, EditError::noFoldersInFolders()},
    {"MakeFolderWithWidgetMember", "p[w:x c]",
     [](const Draft&) { return makeFolderEdit("N", {"w:x"}, "c"); },
     EditError::widgetsStayOnPages()},
    {"MakeFolderOntoWidget", "p[w:x c]",
     [](const Draft&) { return makeFolderEdit("N", {"c"}, "w:x"); },
     EditError::widgetsStayOnPages()},

    {"SendAppAndWebClipToLibrary", "p[a c:site]",
     [](const Draft& d) {
       // The app could be sent on its own, but the web clip refuses the whole selection and a has
       // to stay on the page.
       const auto chosen = ids(d, {"a", "c:site"});
       return [chosen](Draft& draft) { return draft.sendToLibrary(chosen); };
     },
     EditError::onlyAppsInLibrary()},
    {"SendFolderToLibrary", "p[F{a}]",
     [](const Draft& d) {
       // A folder is refused as such, even though all it holds is an app; its contents aren't sent
       // in its place.
       const auto chosen = ids(d, {"F"});
       return [chosen](Draft& draft) { return draft.sendToLibrary(chosen); };
     },
     EditError::onlyAppsInLibrary()},
    {"SendNothingFoundToLibrary", "p[a]",
     [](const Draft&) {
       return [](Draft& draft) { return draft.sendToLibrary({Uuid::random()}); };
     },
     EditError::notFound()},
    {"AddFromLibraryUnknownIdentifier", "p[a] lib[b]",
     [](const Draft&) {
       // The app a is on the page but not in the library, and the library is where the identifier
       // has to be found.
       return [](Draft& draft) {
         return draft.addFromLibrary("a", at(Container::page(0)), GridMetrics());
       };
     },
     EditError::notFound()},
    {"AddFromLibraryToMissingFolder", "p[a] lib[b]",
     [](const Draft&) {
       // The entry b exists, so the edit could fail halfway. It must still be in the library
       // afterwards, or the comparison of encodings fails.
       return [](Draft& draft) {
         return draft.addFromLibrary("b", at(Container::folder(Uuid::random())), GridMetrics());
       };
     },
     EditError::notFound()},
    {"AddFromLibraryToNegativePage", "p[a] lib[b]",
     [](const Draft&) {
       // A negative page is refused, whereas a move to a page beyond the end creates the pages up
       // to it.
       return [](Draft& draft) {
         return draft.addFromLibrary("b", at(Container::page(-2)), GridMetrics());
       };
     },
     EditError::notFound()},
};

class DraftRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(DraftRefusalTest, LeavesTheDraftExactlyAsItWas) {
  const RefusalCase& c = GetParam();
  Draft draft = parseDraft(c.start);
  // Taken before the edit runs, as the edit changes the draft in place.
  const PlistValue before = exactEncoding(draft);
  // The first call builds the edit from this draft's ids, and the second applies it to the same
  // draft.
  const auto result = c.edit(draft)(draft);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), c.expected);
  EXPECT_EQ(exactEncoding(draft), before);
}

void PrintTo(const RefusalCase& value, std::ostream* out) { *out << value.name; }

INSTANTIATE_TEST_SUITE_P(Draft, DraftRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(EditErrorTest, SentencesAndHashing) {
  const struct {
    EditError error;
    const char* sentence;
  } cases[] = {
      {EditError::widgetsStayOnPages(), "Widgets can only sit on a page."},
      {EditError::noFoldersInFolders(), "A folder can\'t go inside another folder."},
      {EditError::onlyAppsInLibrary(), "Only apps can be sent to the App Library."},
      {EditError::notFound(), "That item is no longer there."},
  };
  // A set needs equality and a hash that agree. Four entries at the end mean that no two errors
  // compare equal.
  std::unordered_set<EditError> distinct;
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.description(), c.sentence);
    distinct.insert(c.error);
  }
  EXPECT_EQ(distinct.size(), 4u);
}

TEST(ContainerTest, EqualAndHashedByCaseAndPayload) {
  const Uuid f = Uuid::random();
  // The entries differ in container case, in page index or folder id, or only in the "before" id,
  // as the two shelf entries do. Losing any of these in the comparison would leave fewer than
  // seven.
  const std::unordered_set<Destination> destinations{
      {Container::page(0), std::nullopt},
      {Container::page(1), std::nullopt},
      {Container::folder(f), std::nullopt},
      {Container::folder(Uuid::random()), std::nullopt},
      {Container::dock(), std::nullopt},
      {Container::shelf(), std::nullopt},
      {Container::shelf(), f},
  };
  EXPECT_EQ(destinations.size(), 7u);
  // This destination is built anew from the same id, so finding it shows that equal values also
  // hash alike.
  EXPECT_TRUE(destinations.contains({Container::folder(f), std::nullopt}));
  EXPECT_NE(Container::page(0), Container::dock());
  EXPECT_EQ(Container::page(2), Container::page(2));
}

// Dropping a drag onto an item. "-" among the dragged labels is an id that names nothing.
struct DropCase {
  const char* name;
  const char* draft;
  std::vector<const char*> dragged;
  const char* target;
  bool allowed;
};

// The target has to be an app or folder at the top level. Once vanished ids are left out,
// something must remain to drag, and it may include neither the target nor a folder, widget or
// unknown entry. An app inside a folder can be dragged out but can't be a target.
const DropCase kDrops[] = {
    {"AppOntoApp", "p[a b]", {"a"}, "b", true},
    {"AppsOntoFolder", "p[a b G{c}]", {"a", "b"}, "G", true},
    {"WebClipOntoApp", "p[c:n b]", {"c:n"}, "b", true},
    {"FromTheShelfOntoTheDock", "dock[b] shelf[a]", {"a"}, "b", true},
    {"OutOfAFolderOntoAnApp", "p[G{c} b]", {"c"}, "b", true},
    {"VanishedIdsAreLeftOut", "p[a b]", {"-", "a"}, "b", true},
    {"OntoItself", "p[a b]", {"a", "b"}, "b", false},
    {"NothingLeft", "p[a b]", {"-"}, "b", false},
    {"AFolderIsDragged", "p[G{c} b]", {"G"}, "b", false},
    {"AWidgetIsDragged", "p[w:x b]", {"w:x"}, "b", false},
    {"AnUnknownEntryIsDragged", "p[? b]", {"?"}, "b", false},
    {"OntoAWidget", "p[a w:x]", {"a"}, "w:x", false},
    {"OntoAWebClip", "p[a c:n]", {"a"}, "c:n", false},
    {"OntoAnUnknownEntry", "p[a ?]", {"a"}, "?", false},
    {"OntoAnAppInsideAFolder", "p[a G{c}]", {"a"}, "c", false},
};

class CanDropTest : public testing::TestWithParam<DropCase> {};

TEST_P(CanDropTest, FollowsTheDropRules) {
  const DropCase& c = GetParam();
  const Draft draft = parseDraft(c.draft);
  std::vector<Uuid> dragged;
  for (const char* label : c.dragged) {
    // The string_view makes this a comparison of text; == on two char pointers would compare
    // addresses.
    dragged.push_back(std::string_view(label) == "-" ? Uuid::random() : idOf(draft, label));
  }
  const Item* target = draft.item(idOf(draft, c.target));
  // The target is dereferenced below, so a null has to end the test here.
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(canDrop(draft, dragged, *target), c.allowed);
}

void PrintTo(const DropCase& value, std::ostream* out) { *out << value.name; }

INSTANTIATE_TEST_SUITE_P(Draft, CanDropTest, testing::ValuesIn(kDrops),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace velloray::core

// Drafts in the history share their App Library list; a change through any copy must never
// show in another.
TEST(SharedList, CopiesShareUntilOneChanges) {
  using velloray::core::SharedList;
  const SharedList<int> original{1, 2, 3};
  SharedList<int> appended = original;
  // Copying alone duplicates no elements; the first change to a copy is what separates it.
  EXPECT_TRUE(appended.sharesElementsWith(original));
  appended.push_back(4);
  SharedList<int> erased = original;
  erased.erase(erased.begin());
  SharedList<int> written = original;
  // Writing through an index must separate the copy first, or the 9 would show up in original too.
  written[0] = 9;
  const std::vector<int> nothing;
  SharedList<int> unchanged = original;
  // Inserting an empty range changes nothing, so the copy must go on sharing its elements instead
  // of duplicating them needlessly.
  unchanged.insert(unchanged.end(), nothing.begin(), nothing.end());

  EXPECT_EQ(original, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(appended, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(erased, (std::vector<int>{2, 3}));
  EXPECT_EQ(written, (std::vector<int>{9, 2, 3}));
  EXPECT_TRUE(unchanged.sharesElementsWith(original));
  EXPECT_FALSE(written.sharesElementsWith(original));
  EXPECT_EQ(unchanged, original);
  EXPECT_FALSE(written == original);
}
