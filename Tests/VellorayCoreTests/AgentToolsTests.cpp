/*
 * Exercises AgentTools, which shows a home screen draft to an agent as JSON and builds a new draft
 * from the layout the agent sends back. Most drafts are written in a compact text form, parsed by
 * fixture(), passed to AgentTools::describe or AgentTools::propose, and compared as text, as JSON
 * or by item identity. Two tables hold the refused and the accepted layouts, and both run against
 * the same kDraft. The randomized tests at the end build layouts from generated drafts and check
 * invariants instead of fixed results. Throughout, a proposal must leave the draft it starts from
 * untouched, which is checked by comparing exact encodings taken before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "Support/DraftInvariants.h"
#include "Support/DraftText.h"
#include "Support/LayoutGenerator.h"
#include "VellorayCore/AgentTools.h"
#include "VellorayCore/LayoutDiff.h"

namespace velloray::core {
namespace {

using nlohmann::json;
using testsupport::exactEncoding;
using testsupport::parseDraft;

// Gives a braced list the Dictionary type by name, so that tables can pass it inline to
// constructors that also take other kinds of value, such as the bare bundle identifier or the
// folder name used elsewhere here.
PlistValue::Dictionary dict(std::initializer_list<PlistValue::Dictionary::value_type> entries) {
  return PlistValue::Dictionary(entries);
}

// Widgets of the text form get a "displayIdentifier" equal to their unique identifier, so that
// their handle is "widget:" followed by it.
void nameWidgets(Page& items) {
  // Walks folders page by page and calls itself on each page, so a widget inside a folder is named
  // as well as one directly on a page.
  for (Item& item : items) {
    if (WidgetItem* widget = item.widget()) {
      // Expects the widget to carry a "uniqueIdentifier" that is text, as widgets from the text
      // form do; the result is dereferenced without a check.
      widget->raw["displayIdentifier"] = *widget->raw.at("uniqueIdentifier").asString();
    } else if (Folder* folder = item.folder()) {
      for (Page& page : folder->pages) {
        nameWidgets(page);
      }
    }
  }
}

// Parses the text, then names the widgets in the three places that hold items: Dock, pages and
// Shelf. The App Library holds app records, not items, so it needs no pass. After this,
// "w:clock:medium" in a draft text is the widget that a layout calls "widget:clock".
Draft fixture(std::string_view text) {
  Draft draft = parseDraft(text);
  nameWidgets(draft.layout.dock);
  for (Page& page : draft.layout.pages) {
    nameWidgets(page);
  }
  nameWidgets(draft.shelf);
  return draft;
}

// ---------------------------------------------------------------------------------------------
// Handles

TEST(AgentToolsHandle, ByKind) {
  // Given in lower case on purpose: the row that falls back to this identifier expects it in upper
  // case, so the handle comes from the parsed value and not from the input text.
  const Uuid widgetID = *Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  // The rows fix which key wins. An app prefers "bundleIdentifier" to "displayIdentifier"; web
  // clips and widgets prefer "displayIdentifier" to their own identifier key, and a widget with
  // neither falls back to its UUID. A value of the wrong type, such as the number 5, counts as
  // absent. An app without identifiers still has a handle, the empty string, whereas folders and
  // unknown entries have none at all.
  const struct {
    const char* name;
    Item item;
    std::optional<std::string> handle;
  } cases[] = {
      {"AppString", Item(AppIcon(Uuid::random(), PlistValue("com.apple.camera"))),
       "com.apple.camera"},
      {"AppBundleBeforeDisplayIdentifier",
       Item(AppIcon(Uuid::random(), dict({{"displayIdentifier", "a"}, {"bundleIdentifier", "b"}}))),
       "b"},
      {"AppWithoutIdentifiers", Item(AppIcon(Uuid::random(), dict({{"displayName", "X"}}))), ""},
      {"WebClipDisplayIdentifier",
       Item(WebClip(Uuid::random(), {{"displayIdentifier", "d"}, {"webClipIdentifier", "w"}})),
       "d"},
      {"WebClipIdentifier", Item(WebClip(Uuid::random(), {{"webClipIdentifier", "w"}})), "w"},
      {"WidgetDisplayIdentifier",
       Item(WidgetItem(Uuid::random(), {{"displayIdentifier", "d"}, {"widgetIdentifier", "w"}})),
       "widget:d"},
      {"WidgetIdentifierWhenDisplayIsNotText",
       Item(WidgetItem(Uuid::random(), {{"displayIdentifier", 5}, {"widgetIdentifier", "w"}})),
       "widget:w"},
      {"WidgetWithoutIdentifiers", Item(WidgetItem(widgetID, {{"gridSize", "small"}})),
       "widget:E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
      {"Folder", Item(Folder(Uuid::random(), "Games", {})), std::nullopt},
      {"Unknown", Item(UnknownItem(Uuid::random(), PlistValue(42))), std::nullopt},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure message, since all the rows share one expectation line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AgentTools::handle(c.item), c.handle);
  }
}

// ---------------------------------------------------------------------------------------------
// The view of an item and of a draft

TEST(AgentToolsDescribe, EntryOfEachKind) {
  // Display names looked up by bundle identifier. The stack row needs this for its owner, while
  // the app row shows that an item's own "displayName" wins: "My Weather" stays although this map
  // says "Weather".
  const AgentTools::Names names = {{"com.example.weather", "Weather"}};
  const Uuid widgetID = *Uuid::fromString("00000000-0000-4000-8000-000000000001");
  // Each row gives the whole JSON entry, so an extra or missing key fails too. A folder's pages
  // are joined into one list and the empty page leaves no trace. A widget counts as a stack when
  // it has "elements", and its owner is then found inside them. Sizes match exactly, so "Large"
  // with a capital falls back to "small". Without an owner the "app" key is left out, and a web
  // clip without a name gets an empty name, not its id.
  const struct {
    const char* name;
    Item item;
    json entry;
  } cases[] = {
      {"AppNamedByItself",
       Item(AppIcon(Uuid::random(), dict({{"bundleIdentifier", "com.example.weather"},
                                          {"displayName", "My Weather"}}))),
       {{"type", "app"}, {"id", "com.example.weather"}, {"name", "My Weather"}}},
      {"BareApp",
       Item(AppIcon(Uuid::random(), PlistValue("com.apple.camera"))),
       {{"type", "app"}, {"id", "com.apple.camera"}, {"name", "com.apple.camera"}}},
      {"FolderOfThreePages",
       Item(Folder(Uuid::random(), dict({{"displayName", "Tools"}}),
                   {{Item(AppIcon(Uuid::random(), PlistValue("a")))},
                    {},
                    {Item(AppIcon(Uuid::random(), PlistValue("b"))),
                     Item(UnknownItem(Uuid::random(), PlistValue(1)))}})),
       {{"type", "folder"},
        {"name", "Tools"},
        {"items", json::array({{{"type", "app"}, {"id", "a"}, {"name", "a"}},
                               {{"type", "app"}, {"id", "b"}, {"name", "b"}},
                               {{"type", "other"}}})}}},
      {"FolderWithoutName",
       Item(Folder(Uuid::random(), PlistValue::Dictionary{}, {})),
       {{"type", "folder"}, {"name", ""}, {"items", json::array()}}},
      {"StackOwnedByANamedApp",
       Item(WidgetItem(
           Uuid::random(),
           {{"displayIdentifier", "s1"},
            {"gridSize", "medium"},
            {"elements", PlistValue::array({PlistValue::dictionary(
                             {{"containerBundleIdentifier", "com.example.weather"}})})}})),
       {{"type", "widget"},
        {"id", "widget:s1"},
        {"size", "medium"},
        {"stack", true},
        {"app", "Weather"}}},
      {"UnrecognisedSizeAndUnnamedOwner",
       Item(WidgetItem(Uuid::random(), {{"widgetIdentifier", "w"},
                                        {"gridSize", "Large"},
                                        {"containerBundleIdentifier", "com.example.clock"}})),
       {{"type", "widget"},
        {"id", "widget:w"},
        {"size", "small"},
        {"stack", false},
        {"app", "com.example.clock"}}},
      {"WidgetWithoutOwnerOrSize",
       Item(WidgetItem(widgetID, {})),
       {{"type", "widget"},
        {"id", "widget:00000000-0000-4000-8000-000000000001"},
        {"size", "small"},
        {"stack", false}}},
      {"ExtraLargeWidget",
       Item(WidgetItem(widgetID, {{"gridSize", "extraLarge"}})),
       {{"type", "widget"},
        {"id", "widget:00000000-0000-4000-8000-000000000001"},
        {"size", "extraLarge"},
        {"stack", false}}},
      {"WebClipWithoutName",
       Item(WebClip(Uuid::random(), {{"webClipIdentifier", "clip"}})),
       {{"type", "webclip"}, {"id", "clip"}, {"name", ""}}},
      {"Unknown",
       Item(UnknownItem(Uuid::random(), dict({{"displayName", "X"}}))),
       {{"type", "other"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AgentTools::describe(c.item, names), c.entry);
  }
}

TEST(AgentToolsDescribe, ViewOfAnEmptyDraftHasEveryKey) {
  // Default metrics give 4 columns by 6 rows, hence 24 spots per page. The lists are present even
  // when empty, so a reader of the view can index them without testing for the key.
  const json view = AgentTools::describe(Draft{}, GridMetrics{}, {});
  EXPECT_EQ(view, json({{"grid",
                         {{"columns", 4},
                          {"rows", 6},
                          {"spots_per_page", 24},
                          {"dock_max", 4},
                          {"folder_page_size", 9},
                          {"max_pages", 15}}},
                        {"dock", json::array()},
                        {"pages", json::array()},
                        {"shelf", json::array()},
                        {"app_library", json::array()},
                        {"issues", json::array()}}));
}

TEST(AgentToolsDescribe, ViewOfADraft) {
  // The Dock holds five items on purpose: that is over the default limit of four but within the
  // six set below, so the only issue expected is the one about the Shelf. The second page is
  // empty, to show that the view keeps it.
  Draft draft = fixture("dock[a b c d e] p[f Games{g|h}] p[] shelf[w:note]");
  // Listed out of name order, with two apps both called "Mail", so that the check further down can
  // tell sorting by name from sorting by identifier and can see whether equal names stay in order.
  draft.library = {{"com.z", "alpha", "User", {}, false, false},
                   {"com.y", "Zeta", "User", {}, false, false},
                   {"com.x", "Mail", "User", {}, false, false},
                   {"com.w", "Mail", "System", {}, false, false},
                   {"com.v", "\u00C9cole", "User", {}, false, false}};
  // The arguments are columns, rows, Dock size, folder columns and folder rows, so a page has 6 ×
  // 5 = 30 spots and a folder page 4 × 3 = 12. The page maximum is not among them and is set
  // through the raw value on the next line.
  GridMetrics grid(6, 5, 6, 4, 3);
  grid.raw["homeScreenIconMaxPages"] = 20;

  const json view = AgentTools::describe(draft, grid, {});
  // Exactly the six keys grid, dock, pages, shelf, app_library and issues; the count catches an
  // added key that the separate checks below would miss.
  EXPECT_EQ(view.size(), 6u);
  EXPECT_EQ(view["grid"], json({{"columns", 6},
                                {"rows", 5},
                                {"spots_per_page", 30},
                                {"dock_max", 6},
                                {"folder_page_size", 12},
                                {"max_pages", 20}}));
  EXPECT_EQ(view["dock"].size(), 5u);
  EXPECT_EQ(view["dock"][4], json({{"type", "app"}, {"id", "e"}, {"name", "e"}}));
  ASSERT_EQ(view["pages"].size(), 2u);
  // The folder stores g and h on two pages, but the view lists both in one "items" array.
  EXPECT_EQ(view["pages"][0][1]["items"].size(), 2u);
  EXPECT_EQ(view["pages"][1], json::array());
  EXPECT_EQ(
      view["shelf"],
      json::array(
          {{{"type", "widget"}, {"id", "widget:note"}, {"size", "small"}, {"stack", false}}}));
  // Code-point order: upper case before lower case, accented letters last; equal names keep
  // the library's order.
  EXPECT_EQ(view["app_library"], json::array({{{"id", "com.x"}, {"name", "Mail"}},
                                              {{"id", "com.w"}, {"name", "Mail"}},
                                              {{"id", "com.y"}, {"name", "Zeta"}},
                                              {{"id", "com.z"}, {"name", "alpha"}},
                                              {{"id", "com.v"}, {"name", "\u00C9cole"}}}));
  EXPECT_EQ(view["issues"], json::array({"1 item is still on the Shelf. Put it on a page or send "
                                         "it to the App Library."}));
}

TEST(AgentToolsDescribe, IssuesInTheDraftsOrder) {
  // Breaks two rules at once, five items in a Dock of four and two on the Shelf, so that the order
  // of the messages shows. Two waiting items also bring out the plural wording; the single item of
  // the test above gives the singular.
  const Draft draft = fixture("dock[a b c d e] p[f] shelf[g h]");
  const json view = AgentTools::describe(draft, GridMetrics{}, {});
  EXPECT_EQ(view["issues"],
            json::array({"The Dock holds 4; it has 5.",
                         "2 items are still on the Shelf. Put them on a page or send them to the "
                         "App Library."}));
}

TEST(AgentToolsDescribe, FolderPageSizeOfAbsurdFiguresDoesNotOverflow) {
  GridMetrics grid;
  // 2^40 × 2^40 is 2^80, far beyond a signed 64-bit integer, so the product has to stop at the
  // largest value instead of wrapping round.
  grid.raw["homeScreenIconFolderColumns"] = std::int64_t{1} << 40;
  grid.raw["homeScreenIconFolderRows"] = std::int64_t{1} << 40;
  EXPECT_EQ(AgentTools::describe(Draft{}, grid, {})["grid"]["folder_page_size"],
            std::numeric_limits<std::int64_t>::max());
}

// ---------------------------------------------------------------------------------------------
// Colour names

TEST(AgentToolsColorName, FirstMatchingRowWins) {
  // Pairs of rows sit on either side of a boundary: hue 0.039 is still red and 0.04 is orange,
  // 0.81 is purple and 0.82 pink, 0.959 is pink and 0.96 red again, since red lies at both ends of
  // the hue circle. Dark and pale colours are decided before hue. The last row has neither
  // saturation nor brightness and is black, not gray, so the black row must come before the gray
  // one.
  const struct {
    double hue, saturation, brightness;
    const char* name;
  } cases[] = {
      {0.5, 1.0, 0.13, "black"},  {0.5, 1.0, 0.14, "teal"},  {0.5, 0.1, 0.9, "white"},
      {0.5, 0.1, 0.85, "gray"},   {0.5, 0.18, 0.9, "teal"},  {0.0, 0.17, 0.5, "gray"},
      {0.0, 0.5, 0.5, "red"},     {0.039, 0.5, 0.5, "red"},  {0.04, 0.5, 0.5, "orange"},
      {0.96, 0.5, 0.5, "red"},    {0.959, 0.5, 0.5, "pink"}, {0.11, 0.5, 0.5, "yellow"},
      {0.19, 0.5, 0.5, "green"},  {0.45, 0.5, 0.5, "teal"},  {0.53, 0.5, 0.5, "blue"},
      {0.72, 0.5, 0.5, "purple"}, {0.82, 0.5, 0.5, "pink"},  {0.81, 0.5, 0.5, "purple"},
      {1.0, 0.5, 0.5, "red"},     {0.1, 0.0, 0.0, "black"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hue << " " << c.saturation << " " << c.brightness);
    EXPECT_EQ(AgentTools::colorName(ColorKey{c.hue, c.saturation, c.brightness}), c.name);
  }
}

// ---------------------------------------------------------------------------------------------
// Proposals

// Dock a b; page 1: c, folder Games (d e), a medium widget clock; page 2: a web clip and an
// unknown entry; Shelf: f and a widget note; App Library: x y.
constexpr const char* kDraft =
    "dock[a b] p[c Games{d e} w:clock:medium] p[c:site ?] shelf[f w:note] lib[x y]";

// One layout that must be refused. The name becomes part of the test's name, so it has to be
// unique in the table and made of letters, digits or underscores. The message is compared as a
// whole, so a change of wording in AgentTools has to be repeated here.
struct Refusal {
  const char* name;
  const char* layout;
  const char* message;
};

// All rows start from kDraft, so "a" and "zzz" mean an app in the Dock and nothing on the device.
// A row with several faults fixes which one is reported first: the shape of "dock" and "pages" is
// checked before any entry, then entries in processing order. A repeat is blamed on the later
// place: in TwiceOnPages the Dock takes "a", so its second use on page 2 is refused there. Page
// numbers count from 1 and include empty pages, which is why ArrayEntry, with two empty pages in
// front, names page 3.
const Refusal kRefusals[] = {
    {"DockMissing", R"({"pages": []})", R"("dock" must be a list (use [] for an empty Dock).)"},
    {"DockNotAList", R"({"dock": {}, "pages": []})",
     R"("dock" must be a list (use [] for an empty Dock).)"},
    {"LayoutNotAnObject", R"([[], []])", R"("dock" must be a list (use [] for an empty Dock).)"},
    {"PagesMissing", R"({"dock": []})",
     R"("pages" must be a list of pages, each page a list of entries.)"},
    {"PageNotAList", R"({"dock": [], "pages": [["a"], "b"]})",
     R"("pages" must be a list of pages, each page a list of entries.)"},
    {"PagesCheckedBeforeDockEntries", R"({"dock": [5], "pages": 5})",
     R"("pages" must be a list of pages, each page a list of entries.)"},
    {"WidgetToLibrary", R"({"dock": [], "pages": [], "library": ["a", "widget:clock"]})",
     R"(Only apps can go to the App Library ("widget:clock").)"},
    {"WebClipToLibrary", R"({"dock": [], "pages": [], "library": ["site"]})",
     R"(Only apps can go to the App Library ("site").)"},
    {"TwiceInTheDock", R"({"dock": ["a", "a"], "pages": []})",
     R"("a" appears more than once (Dock).)"},
    {"TwiceOnPages", R"({"dock": ["a"], "pages": [["b"], ["c", "a"]]})",
     R"("a" appears more than once (page 2).)"},
    {"TwiceInAFolder", R"({"dock": [], "pages": [["a", {"folder": "G", "items": ["b", "a"]}]]})",
     R"("a" appears more than once (folder G).)"},
    {"TwiceInTheLibrary", R"({"dock": [], "pages": [["x"]], "library": ["x"]})",
     R"("x" appears more than once (library).)"},
    {"NotOnDeviceInTheDock", R"({"dock": ["zzz"], "pages": []})",
     R"("zzz" is not on this device (Dock). Use ids from get_layout.)"},
    {"NotOnDeviceOnAPage", R"({"dock": [], "pages": [[], ["a", "Games"]]})",
     R"("Games" is not on this device (page 2). Use ids from get_layout.)"},
    {"NotOnDeviceInAFolder", R"({"dock": [], "pages": [[{"folder": "My Stuff", "items": ["q"]}]]})",
     R"("q" is not on this device (folder My Stuff). Use ids from get_layout.)"},
    {"NotOnDeviceInTheLibrary", R"({"dock": [], "pages": [], "library": ["zzz"]})",
     R"("zzz" is not on this device (library). Use ids from get_layout.)"},
    {"WidgetInTheDock", R"({"dock": ["a", "widget:clock"], "pages": []})",
     R"(Widgets can only sit on a page (Dock).)"},
    {"FolderWithEmptyItems", R"({"dock": [], "pages": [[{"folder": "G", "items": []}]]})",
     R"(Folder "G" needs a non-empty "items" list of ids.)"},
    {"FolderWithoutItems", R"({"dock": [{"folder": "G"}], "pages": []})",
     R"(Folder "G" needs a non-empty "items" list of ids.)"},
    {"FolderWithNestedFolder",
     R"({"dock": [], "pages": [[{"folder": "G", "items": ["a", {"folder": "H", "items": ["b"]}]}]]})",
     R"(Folder "G" needs a non-empty "items" list of ids.)"},
    {"FolderItemsCheckedBeforeAnyIsTaken",
     R"({"dock": [], "pages": [[{"folder": "G", "items": ["zzz", 5]}]]})",
     R"(Folder "G" needs a non-empty "items" list of ids.)"},
    {"WidgetInAFolder",
     R"({"dock": [], "pages": [[{"folder": "G", "items": ["widget:clock", "zzz"]}]]})",
     R"(Only apps can go in a folder ("widget:clock" in G).)"},
    {"NumberEntry", R"({"dock": [], "pages": [["a", 5]]})",
     R"(An entry must be an id string or {"folder": name, "items": [ids]} (page 1).)"},
    {"NullEntry", R"({"dock": [null], "pages": []})",
     R"(An entry must be an id string or {"folder": name, "items": [ids]} (Dock).)"},
    {"ArrayEntry", R"({"dock": [], "pages": [[], [], [["a"]]]})",
     R"(An entry must be an id string or {"folder": name, "items": [ids]} (page 3).)"},
    {"ObjectWithoutFolderName", R"({"dock": [], "pages": [[{"folder": 5, "items": ["a"]}]]})",
     R"(An entry must be an id string or {"folder": name, "items": [ids]} (page 1).)"},
    {"BoolEntry", R"({"dock": [true], "pages": []})",
     R"(An entry must be an id string or {"folder": name, "items": [ids]} (Dock).)"},
    // Processing order: the Dock, then page 1, page 2, then the library.
    {"DockBeforePages", R"({"dock": [5], "pages": [["zzz"]]})",
     R"(An entry must be an id string or {"folder": name, "items": [ids]} (Dock).)"},
    {"PageOneBeforePageTwo", R"({"dock": [], "pages": [["a", "zzz"], [5]]})",
     R"("zzz" is not on this device (page 1). Use ids from get_layout.)"},
    {"PagesBeforeLibrary",
     R"({"dock": [], "pages": [["b"], [{"folder": "G", "items": []}]], "library": ["zzz"]})",
     R"(Folder "G" needs a non-empty "items" list of ids.)"},
    {"LibraryInOrder", R"({"dock": [], "pages": [], "library": ["zzz", "widget:clock"]})",
     R"("zzz" is not on this device (library). Use ids from get_layout.)"},
};

class ProposalRefused : public testing::TestWithParam<Refusal> {};

TEST_P(ProposalRefused, WithTheMessageAndPlace) {
  const Draft draft = fixture(kDraft);
  // Taken before the call, so the last line can prove that a refused proposal leaves no half-made
  // change in the draft it was given.
  const PlistValue before = exactEncoding(draft);
  const auto result = AgentTools::propose(json::parse(GetParam().layout), draft, GridMetrics{});
  // Fatal, because reading error() on the next line is only meaningful when there is no result.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().description(), GetParam().message);
  EXPECT_EQ(exactEncoding(draft), before);
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of the type. Without it, a failure would show the struct as raw bytes.
void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

// The last argument turns a row into the test's suffix, so a single row can be picked with a
// filter such as Layouts/ProposalRefused.WithTheMessageAndPlace/NullEntry.
INSTANTIATE_TEST_SUITE_P(Layouts, ProposalRefused, testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AgentToolsProposalError, EqualByDescription) {
  using Error = AgentTools::ProposalError;
  // Two separately made errors of the same kind, handle and place are equal; changing just the
  // place makes them differ, because the place is part of the description.
  EXPECT_EQ(Error::notOnDevice("a", "Dock"), Error::notOnDevice("a", "Dock"));
  EXPECT_NE(Error::notOnDevice("a", "Dock"), Error::notOnDevice("a", "page 1"));
}

struct Accepted {
  const char* name;
  const char* layout;
  const char* draft;  // the new draft in the text form
  // The labels of the items the layout left out, as a person would read them and in the order they
  // reach the Shelf. Widgets show as "Widget" rather than by handle, so two different widgets give
  // the same label.
  std::vector<std::string> movedToShelf;
  // Has a default so that rows without empty pages can leave it out.
  std::size_t droppedEmptyPages = 0;
};

// What the layout does not name goes to the Shelf in the order Dock, pages, Shelf, with folder
// contents in place, while unnamed App Library apps stay where they are. In EmptyPagesDropped four
// of six pages are empty, so a and b land on pages 1 and 2, and c, d, e, the clock, the web clip,
// f and the note follow on the Shelf. A "library" that is no list, or holds something other than
// text, is ignored as a whole: "c" in LibraryWithANonString goes to the Shelf, not to the App
// Library.
const Accepted kAccepted[] = {
    // Empty pages are never written, so a proposal keeps none, wherever they stand.
    {"EmptyPagesDropped",
     R"({"dock": [], "pages": [[], ["a"], [], [], ["b"], []]})",
     "dock[] p[a] p[b] shelf[c d e w:clock:medium c:site f w:note] lib[x y]",
     {"c", "d", "e", "Widget", "site", "f", "Widget"},
     4},
    {"EverythingLeftOut",
     R"({"dock": [], "pages": []})",
     "dock[] shelf[a b c d e w:clock:medium c:site f w:note] lib[x y]",
     {"a", "b", "c", "d", "e", "Widget", "site", "f", "Widget"}},
    {"RearrangedWithLibraryMoves",
     R"({"dock": ["c", "y"], "pages": [["b", {"folder": "Games", "items": ["e", "site", "d"]},
         "widget:clock", "widget:note"], [], ["x", "f"]], "library": ["a"]})",
     "dock[c y] p[b Games{e c:site d} w:clock:medium w:note] p[x f] shelf[] lib[a]",
     {},
     1},
    {"LibraryMissing",
     R"({"dock": ["a", "b"], "pages": [["c"]]})",
     "dock[a b] p[c] shelf[d e w:clock:medium c:site f w:note] lib[x y]",
     {"d", "e", "Widget", "site", "f", "Widget"}},
    {"LibraryNotAList",
     R"({"dock": ["a", "b"], "pages": [], "library": 5})",
     "dock[a b] shelf[c d e w:clock:medium c:site f w:note] lib[x y]",
     {"c", "d", "e", "Widget", "site", "f", "Widget"}},
    {"LibraryWithANonString",
     R"({"dock": ["a", "b"], "pages": [], "library": ["c", 5]})",
     "dock[a b] shelf[c d e w:clock:medium c:site f w:note] lib[x y]",
     {"c", "d", "e", "Widget", "site", "f", "Widget"}},
    {"LibraryAppNamedAgainGoesToTheEnd",
     R"({"dock": [], "pages": [["a", "b", "c", "d", "e", "f", "site", "widget:clock", "widget:note"]],
         "library": ["x"]})",
     "dock[] p[a b c d e f c:site w:clock:medium w:note] shelf[] lib[y x]",
     {}},
    {"FolderInTheDockAndOnTheShelfSide",
     R"({"dock": [{"folder": "New", "items": ["f"]}], "pages": [[{"folder": "Games", "items": ["a"]}]]})",
     "dock[New{f}] p[Games{a}] shelf[b c d e w:clock:medium c:site w:note] lib[x y]",
     {"b", "c", "d", "e", "Widget", "site", "Widget"}},
};

class ProposalAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(ProposalAccepted, BuildsTheWholeDraft) {
  const Draft draft = fixture(kDraft);
  const PlistValue before = exactEncoding(draft);
  const auto result = AgentTools::propose(json::parse(GetParam().layout), draft, GridMetrics{});
  // Prints the refusal's text when a layout that should pass is turned down; stopping here also
  // keeps the lines below from reading a draft that does not exist.
  ASSERT_TRUE(result) << result.error().description();
  EXPECT_EQ(testsupport::describe(result->draft), GetParam().draft);
  EXPECT_EQ(result->movedToShelf, GetParam().movedToShelf);
  EXPECT_EQ(result->droppedEmptyPages, GetParam().droppedEmptyPages);
  // The reported issues must be those of the new draft, judged by the same grid that was passed to
  // the proposal, not those of the draft it started from.
  EXPECT_EQ(result->issues, result->draft.issues(GridMetrics{}));
  EXPECT_EQ(testsupport::structuralProblems(result->draft), std::vector<std::string>{});
  EXPECT_EQ(exactEncoding(draft), before);
}

void PrintTo(const Accepted& value, std::ostream* out) { *out << value.name; }

INSTANTIATE_TEST_SUITE_P(Layouts, ProposalAccepted, testing::ValuesIn(kAccepted),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AgentToolsPropose, KeepsItemsAndDropsUnknownEntries) {
  const Draft draft = fixture(kDraft);
  // Names three of the draft's items. The other six that have a handle, c, d, e, the web clip, f
  // and the note widget, go to the Shelf, which is the six in the last check.
  const auto result = AgentTools::propose(
      json::parse(R"({"dock": ["b"], "pages": [["widget:clock", "a"]], "library": []})"), draft,
      GridMetrics{});
  ASSERT_TRUE(result);
  const Draft& proposed = result->draft;
  // Items placed or parked keep their ids and their raw values.
  EXPECT_EQ(proposed.layout.dock[0].id(), testsupport::idOf(draft, "b"));
  EXPECT_EQ(proposed.layout.pages[0][0].id(), testsupport::idOf(draft, "w:clock:medium"));
  EXPECT_EQ(proposed.shelf.back().id(), testsupport::idOf(draft, "w:note"));
  // The clock is the third entry of the first page in the draft, after c and the folder. Comparing
  // list forms shows that the widget's stored data came along unchanged, not just its identifier.
  EXPECT_EQ(proposed.layout.pages[0][0].listForm(), draft.layout.pages[0][2].listForm());
  // The unknown entry has no handle and so no place anywhere, the Shelf included.
  const Uuid unknown = draft.layout.pages[1][1].id();
  EXPECT_EQ(proposed.item(unknown), nullptr);
  // Exactly one loss is expected, so this also proves that none of the other items or library apps
  // went missing.
  EXPECT_EQ(testsupport::conservationProblems(draft, proposed),
            std::vector<std::string>{"other \"\" " + unknown.string() + " was lost"});
  EXPECT_EQ(result->issues, std::vector<DraftIssue>{DraftIssue::shelfNotEmpty(6)});
}

TEST(AgentToolsPropose, LibraryAppBecomesANewAppItem) {
  Draft draft = fixture("p[a] lib[x y]");
  // Gives x a name that differs from its identifier, and a tag, so the checks below can see which
  // parts of the record reach the new icon: the name does, the tag does not.
  draft.library[0].name = "Xylophone";
  draft.library[0].tags = {"tag"};
  const auto result = AgentTools::propose(
      json::parse(R"({"dock": ["x"], "pages": [["a"]], "library": ["y"]})"), draft, GridMetrics{});
  ASSERT_TRUE(result);
  const Item& placed = result->draft.layout.dock.at(0);
  ASSERT_NE(placed.app(), nullptr);
  EXPECT_EQ(placed.app()->raw, PlistValue::dictionary({{"bundleIdentifier", "x"},
                                                       {"displayIdentifier", "x"},
                                                       {"displayName", "Xylophone"}}));
  // An App Library app is a record without an item identity, so placing it has to create a fresh
  // identifier that no item of the old draft has.
  EXPECT_EQ(draft.item(placed.id()), nullptr);
  // A library app named under "library" is replaced by a fresh record at the end.
  EXPECT_EQ(result->draft.library,
            (std::vector<InstalledApp>{{"y", "y", "User", {}, false, false}}));
}

TEST(AgentToolsPropose, AppSentToTheLibraryGetsAUserRecord) {
  // Built by hand instead of from text, because the app's name, "Mail", has to differ from its
  // identifier to show that the new record takes over both.
  Draft draft;
  draft.layout.pages = {{Item(AppIcon(Uuid::random(), "com.example.mail", "Mail"))}};
  const auto result = AgentTools::propose(
      json::parse(R"({"dock": [], "pages": [], "library": ["com.example.mail"]})"), draft,
      GridMetrics{});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->draft.library,
            (std::vector<InstalledApp>{{"com.example.mail", "Mail", "User", {}, false, false}}));
  EXPECT_TRUE(result->draft.shelf.empty());
}

// An agent can send any number of pages; only those that hold something count against the
// grid, and too many are refused before any entry is looked at.
TEST(AgentToolsPropose, PagesThatHoldSomethingMustFitTheGrid) {
  const Draft draft = fixture(kDraft);
  GridMetrics grid;
  // A small limit makes the two halves of the test differ clearly: 600 pages with two filled ones
  // pass, four pages with three filled ones do not.
  grid.raw["homeScreenIconMaxPages"] = std::int64_t{2};
  auto layoutOf = [](json pages) { return json{{"dock", json::array()}, {"pages", pages}}; };
  json manyEmpty = json::array();
  for (int i = 0; i < 600; ++i) {
    manyEmpty.push_back(json::array());
  }
  // One filled page in the middle and one at the very end, so neither leading, inner nor trailing
  // empty pages may count. That leaves 600 − 2 = 598 dropped pages.
  manyEmpty[300] = json::array({"a"});
  manyEmpty[599] = json::array({"b"});
  const auto accepted = AgentTools::propose(layoutOf(manyEmpty), draft, grid);
  ASSERT_TRUE(accepted) << accepted.error().description();
  EXPECT_EQ(accepted->draft.layout.pages.size(), 2u);
  EXPECT_EQ(accepted->droppedEmptyPages, 598u);

  // The third and fourth pages hold entries that would be refused by themselves, an unknown id and
  // a number. Getting the page limit message instead proves that the pages are counted first.
  // Three of the four hold something, hence the 3 in the message.
  const auto refused = AgentTools::propose(
      layoutOf(
          json::array({json::array({"a"}), json::array(), json::array({"zzz"}), json::array({5})})),
      draft, grid);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description(),
            "The device allows at most 2 pages; this layout has 3 (empty pages don't count).");
}

TEST(AgentToolsPropose, FoldersArePagedByTheFolderGrid) {
  const Draft draft = fixture("p[a b c d e f g h i j k]");
  // Ten of the eleven apps go into one folder, enough to overflow the default folder page of nine;
  // k is left out and ends on the Shelf in each case.
  const json layout = json::parse(
      R"({"dock": [], "pages": [[{"folder": "All", "items": ["a","b","c","d","e","f","g","h","i","j"]}]]})");
  // The last two metrics are the folder's columns and rows. With 2 × 2 the ten items split into 4,
  // 4 and 2. A zero or negative figure still has to give pages of one item, since a page size of
  // zero would hold nothing, and the huge figures, whose product exceeds 64 bits, must give one
  // page and not wrap to a small size.
  const struct {
    GridMetrics grid;
    const char* draft;
  } cases[] = {
      {GridMetrics{}, "dock[] p[All{a b c d e f g h i|j}] shelf[k] lib[]"},
      {GridMetrics(4, 6, 4, 2, 2), "dock[] p[All{a b c d|e f g h|i j}] shelf[k] lib[]"},
      {GridMetrics(4, 6, 4, 0, 3), "dock[] p[All{a|b|c|d|e|f|g|h|i|j}] shelf[k] lib[]"},
      {GridMetrics(4, 6, 4, -2, 3), "dock[] p[All{a|b|c|d|e|f|g|h|i|j}] shelf[k] lib[]"},
      {GridMetrics(4, 6, 4, std::int64_t{1} << 40, std::int64_t{1} << 40),
       "dock[] p[All{a b c d e f g h i j}] shelf[k] lib[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.draft);
    const auto result = AgentTools::propose(layout, draft, c.grid);
    ASSERT_TRUE(result);
    EXPECT_EQ(testsupport::describe(result->draft), c.draft);
  }
}

TEST(AgentToolsPropose, FolderNamesReuseExistingFoldersOnce) {
  Draft draft = fixture("p[Games{a b|c} Games{d} Work{e}] shelf[f]");
  Folder* games = draft.layout.pages[0][0].folder();
  // A key that a newly made folder would not have, so finding it in the result proves that the old
  // folder was reused and not rebuilt under the same name.
  games->raw["iconType"] = "custom-folder";
  const Uuid firstGames = games->id;
  const Uuid secondGames = draft.layout.pages[0][1].id();
  // Three folders called "Games" are asked for while the draft has two. They are matched by name
  // in order and each existing one is used once, whatever it contained, so the third is new.
  // "Work2" matches nothing, because the name has to be the same as a whole.
  const auto result = AgentTools::propose(json::parse(R"({"dock": [], "pages": [[
      {"folder": "Games", "items": ["c"]},
      {"folder": "Games", "items": ["a"]},
      {"folder": "Games", "items": ["b"]},
      {"folder": "Work2", "items": ["e"]}]]})"),
                                          draft, GridMetrics{});
  ASSERT_TRUE(result);
  const Page& page = result->draft.layout.pages.at(0);
  ASSERT_EQ(page.size(), 4u);
  EXPECT_EQ(page[0].id(), firstGames);
  EXPECT_EQ(page[0].folder()->raw, games->raw);
  // The old folder had two pages, a b and c. Its contents are replaced by the single item named,
  // so just one page remains.
  EXPECT_EQ(page[0].folder()->pages.size(), 1u);
  EXPECT_EQ(page[1].id(), secondGames);
  // Checked against both old identifiers, since a third folder that took over either one would put
  // the same identity in the draft twice.
  EXPECT_NE(page[2].id(), firstGames);
  EXPECT_NE(page[2].id(), secondGames);
  // A new folder starts with these two keys alone; "iconType" from the first Games must not spread
  // to it.
  EXPECT_EQ(page[2].folder()->raw,
            (PlistValue::Dictionary{{"displayName", "Games"}, {"listType", "folder"}}));
  // Work was not mentioned: it disappears, and its app went to a new folder.
  EXPECT_EQ(testsupport::describe(result->draft),
            "dock[] p[Games{c} Games{a} Games{b} Work2{e}] shelf[d f] lib[]");
  EXPECT_EQ(result->draft.folder(draft.layout.pages[0][2].id()), nullptr);
}

TEST(AgentToolsPropose, NewFolderNamesAreCleanedAndReported) {
  Draft draft = fixture("p[Games{a} b c d e]");
  const Uuid games = draft.layout.pages[0][0].id();
  const auto result = AgentTools::propose(json::parse(R"({"dock": [], "pages": [[
      {"folder": "  Games\n", "items": ["a"]},
      {"folder": "\u202egnitset\u0007", "items": ["b"]},
      {"folder": "\u200b ", "items": ["c"]},
      {"folder": "Work", "items": ["d"]}]]})"),
                                          draft, GridMetrics{});
  ASSERT_TRUE(result);
  const Page& page = result->draft.layout.pages.at(0);
  // Cleaned, the first name is an existing folder's, which keeps its identity.
  EXPECT_EQ(page.at(0).id(), games);
  EXPECT_EQ(testsupport::describe(result->draft),
            "dock[] p[Games{a} gnitset{b} Folder{c} Work{d}] shelf[e] lib[]");
  // Each pair holds the name as it was sent and the name that was used. "Work" needed no change
  // and so is not reported.
  const std::vector<AgentTools::RenamedFolder> expected = {
      {"  Games\n", "Games"}, {"\u202egnitset\a", "gnitset"}, {"\u200b ", "Folder"}};
  EXPECT_EQ(result->renamedFolders, expected);
}

// A history of proposals holds one copy of everything they leave alone: items, folders that
// come back as they were, and the App Library list.
TEST(AgentToolsPropose, SharesWhatItLeavesAlone) {
  const Draft draft = fixture("p[Games{a b} Work{c d} e] lib[x y]");
  // Puts e first, returns Games as it was and swaps the two apps of Work, so one proposal shows a
  // moved item, an untouched folder and a changed one.
  const auto result = AgentTools::propose(json::parse(R"({"dock": [], "pages": [[
      "e", {"folder": "Games", "items": ["a", "b"]}, {"folder": "Work", "items": ["d", "c"]}]]})"),
                                          draft, GridMetrics{});
  ASSERT_TRUE(result);
  const Page& before = draft.layout.pages.at(0);
  const Page& after = result->draft.layout.pages.at(0);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[0].sharesRecordWith(before[2]));
  EXPECT_TRUE(after[1].sharesRecordWith(before[0]));
  // A folder whose order changed is a new record with the same identity.
  EXPECT_FALSE(after[2].sharesRecordWith(before[1]));
  EXPECT_EQ(after[2].id(), before[1].id());
  // Neither library app is named, so the list itself is shared and not copied.
  EXPECT_TRUE(result->draft.library.sharesElementsWith(draft.library));

  // Now x leaves the App Library for the Dock. The new draft needs its own list without x, and the
  // old draft, which shared its list with the first result, must still show both apps.
  const auto taking =
      AgentTools::propose(json::parse(R"({"dock": ["x"], "pages": [["e", "a", "b", "c", "d"]]})"),
                          draft, GridMetrics{});
  ASSERT_TRUE(taking);
  EXPECT_EQ(testsupport::describe(taking->draft), "dock[x] p[e a b c d] shelf[] lib[y]");
  EXPECT_EQ(testsupport::describe(draft), "dock[] p[Games{a b} Work{c d} e] shelf[] lib[x y]");
}

TEST(AgentToolsPropose, OnlyTheFirstOfTwoItemsWithOneHandleCanBePlaced) {
  // Both widgets have the kind's handle "widget:k", and the app "a" is on the page as well as on
  // the Shelf. A plain handle stands for the first holder in collecting order, so the second
  // widget and the Shelf's copy of a are the ones left over.
  const Draft draft = fixture("p[w:k a w:k] shelf[a]");
  const auto result = AgentTools::propose(
      json::parse(R"({"dock": [], "pages": [["a", "widget:k"]]})"), draft, GridMetrics{});
  ASSERT_TRUE(result);
  const Page& page = result->draft.layout.pages.at(0);
  EXPECT_EQ(page[0].id(), draft.layout.pages[0][1].id());
  EXPECT_EQ(page[1].id(), draft.layout.pages[0][0].id());
  ASSERT_EQ(result->draft.shelf.size(), 2u);
  EXPECT_EQ(result->draft.shelf[0].id(), draft.layout.pages[0][2].id());
  EXPECT_EQ(result->draft.shelf[1].id(), draft.shelf[0].id());
  EXPECT_TRUE(testsupport::editProblems(draft, result->draft).empty());
}

// Every id of the view in order: the Dock, the pages, the Shelf, folder contents in place.
std::vector<std::string> viewIDs(const json& view) {
  std::vector<std::string> ids;
  // A lambda cannot refer to itself by name, so it receives itself as an argument, which is what
  // lets it descend into folders.
  const auto add = [&ids](const json& entries, const auto& self) -> void {
    for (const json& entry : entries) {
      // A folder's entry has "items" and no "id", so its contents are listed in its place. Entries
      // of type "other" have neither key and are passed over.
      if (entry.contains("items")) {
        self(entry["items"], self);
      } else if (entry.contains("id")) {
        ids.push_back(entry["id"]);
      }
    }
  };
  add(view["dock"], add);
  for (const json& page : view["pages"]) {
    add(page, add);
  }
  add(view["shelf"], add);
  return ids;
}

// Widgets of one kind are numbered in the order proposals collect the draft; apps and web clips
// keep their handles even when repeated.
TEST(AgentToolsUniqueHandles, LaterWidgetsOfAKindAreNumbered) {
  // The first widget of a kind keeps the plain handle and later ones get "#2", "#3" and so on. In
  // PagesThenShelf the count runs on from the pages to the Shelf, while the app a appears twice
  // without a number. Each kind has its own count, so k and m both reach "#2" in the last row.
  const struct {
    const char* name;
    const char* draft;
    std::vector<std::string> ids;
  } cases[] = {
      {"OneOfAKind", "p[w:k a w:m]", {"widget:k", "a", "widget:m"}},
      {"PagesThenShelf",
       "p[w:k a] p[w:k] shelf[w:k a]",
       {"widget:k", "a", "widget:k#2", "widget:k#3", "a"}},
      {"DockFirst", "dock[w:k] p[w:k]", {"widget:k", "widget:k#2"}},
      {"FolderContentsInPlace", "p[F{w:k} w:k]", {"widget:k", "widget:k#2"}},
      {"TwoKindsCountedApart",
       "p[w:k w:m w:m w:k]",
       {"widget:k", "widget:m", "widget:m#2", "widget:k#2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(viewIDs(AgentTools::describe(fixture(c.draft), GridMetrics{}, {})), c.ids);
  }
}

TEST(AgentToolsUniqueHandles, ANumberAlreadyGivenIsSkipped) {
  Draft draft = fixture("p[w:k w:n w:k]");
  // Renames the middle widget so that its own handle is "widget:k#2", the very text the second k
  // would otherwise get. That second k must move on to "#3", or two widgets would share a handle.
  draft.layout.pages[0][1].widget()->raw["displayIdentifier"] = "k#2";
  EXPECT_EQ(viewIDs(AgentTools::describe(draft, GridMetrics{}, {})),
            (std::vector<std::string>{"widget:k", "widget:k#2", "widget:k#3"}));
}

TEST(AgentToolsUniqueHandles, ProposalsPlaceEachWidgetOfAKind) {
  const Draft draft = fixture("p[w:k a w:k] shelf[w:k]");
  // The numbers follow collecting order: the page's first widget is plain, the page's third entry
  // is "#2" and the one on the Shelf is "#3". The layout names them out of that order, so the
  // identity checks below show that each number leads to its own widget.
  const auto result = AgentTools::propose(
      json::parse(R"({"dock": [], "pages": [["widget:k#3", "a", "widget:k"], ["widget:k#2"]]})"),
      draft, GridMetrics{});
  ASSERT_TRUE(result) << result.error().description();
  EXPECT_TRUE(result->draft.shelf.empty());
  const auto& pages = result->draft.layout.pages;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0][0].id(), draft.shelf[0].id());
  EXPECT_EQ(pages[0][2].id(), draft.layout.pages[0][0].id());
  EXPECT_EQ(pages[1][0].id(), draft.layout.pages[0][2].id());
  EXPECT_TRUE(testsupport::editProblems(draft, result->draft).empty());

  // A numbered handle is used up by being placed, just like a plain one, so naming it twice in a
  // layout is refused.
  const auto twice =
      AgentTools::propose(json::parse(R"({"dock": [], "pages": [["widget:k#2", "widget:k#2"]]})"),
                          draft, GridMetrics{});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().description(), R"("widget:k#2" appears more than once (page 1).)");
}

TEST(AgentToolsPropose, ShelfLabelsFallBackToTheHandle) {
  Draft draft;
  // One item for each way to a label: a web clip without a name falls back to its handle, one with
  // a name shows it, an app whose name is empty counts as nameless, and a widget with an
  // "elements" list is called "Smart Stack" even when that list is empty.
  draft.shelf = {
      Item(WebClip(Uuid::random(), {{"webClipIdentifier", "clip"}})),
      Item(WebClip(Uuid::random(), {{"webClipIdentifier", "named"}, {"displayName", "News"}})),
      Item(AppIcon(Uuid::random(), dict({{"displayName", ""}, {"bundleIdentifier", "com.empty"}}))),
      Item(WidgetItem(Uuid::random(), {{"elements", PlistValue::Array{}}}))};
  const auto result =
      AgentTools::propose(json::parse(R"({"dock": [], "pages": []})"), draft, GridMetrics{});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->movedToShelf,
            (std::vector<std::string>{"clip", "News", "com.empty", "Smart Stack"}));
}

TEST(AgentToolsPropose, NestedFoldersFromTheDeviceAreTakenApart) {
  Draft draft;
  // Folders are built directly here to get one inside another. The layout can name both a and b,
  // so items are collected from any depth, and the result has a single level again.
  Folder inner(Uuid::random(), "Inner", {Item(AppIcon(Uuid::random(), PlistValue("b")))});
  Folder outer(Uuid::random(), "Outer",
               {Item(AppIcon(Uuid::random(), PlistValue("a"))), Item(std::move(inner))});
  draft.layout.pages = {{Item(std::move(outer))}};
  const auto result = AgentTools::propose(
      json::parse(R"({"dock": [], "pages": [[{"folder": "Inner", "items": ["a", "b"]}]]})"), draft,
      GridMetrics{});
  ASSERT_TRUE(result);
  EXPECT_EQ(testsupport::describe(result->draft), "dock[] p[Inner{a b}] shelf[] lib[]");
  EXPECT_TRUE(testsupport::structuralProblems(result->draft).empty());
}

// ---------------------------------------------------------------------------------------------
// Randomized: proposals an agent could make, on drafts decoded from random icon states

// A layout that places the draft's items (and some App Library apps) at random: in the Dock,
// on pages, in folders (existing names and new ones), in the library, or nowhere. Every handle
// is named at most once, so the layout is always acceptable.
json randomLayout(const Draft& draft, testsupport::LayoutGenerator& random) {
  struct Offer {
    std::string handle;
    Item::Kind kind;
  };
  std::vector<Offer> offers;
  std::unordered_set<std::string> seen;
  // Starts with a name that is meant to be new and an empty one, so layouts also try names beyond
  // those of the draft's folders.
  std::vector<std::string> folderNames = {"New", ""};
  // Offers a folder's name and then its contents, because a folder has no handle of its own.
  // Unknown entries have none either and are skipped. When several items share a handle just the
  // first is offered, since the seen set refuses the rest, which keeps the layout from naming
  // anything twice.
  const auto offer = [&](const Item& item, const auto& self) -> void {
    if (const Folder* folder = item.folder()) {
      folderNames.push_back(folder->name());
      for (const Item* inside : folder->items()) {
        self(*inside, self);
      }
    } else if (const auto handle = AgentTools::handle(item);
               handle && seen.insert(*handle).second) {
      offers.push_back({*handle, item.kind()});
    }
  };
  for (const Item* item : draft.layout.topLevelItems()) {
    offer(*item, offer);
  }
  for (const Item& item : draft.shelf) {
    offer(item, offer);
  }
  for (const InstalledApp& app : draft.library) {
    // An app that also has an icon in the layout or on the Shelf was offered already under the
    // same identifier and must not be offered again.
    if (seen.insert(app.bundleID).second) {
      offers.push_back({app.bundleID, Item::Kind::app});
    }
  }
  // A Fisher–Yates shuffle driven by the seeded generator, so a failing seed gives the same order
  // again. With no offers or just one, the loop does not run.
  for (std::size_t i = offers.size(); i > 1; --i) {
    std::swap(offers[i - 1], offers[static_cast<std::size_t>(random.between(0, int(i) - 1))]);
  }

  const int pageCount = random.between(0, 5);
  json dock = json::array();
  std::vector<json> pages(static_cast<std::size_t>(pageCount), json::array());
  // A folder is put together apart from its page, because items keep being added to it until all
  // offers are dealt out. The page it will stand on is drawn when the folder is created.
  struct FolderBuild {
    std::size_t page;
    json object;
  };
  std::vector<FolderBuild> folders;
  json library = json::array();
  for (const Offer& o : offers) {
    const bool app = o.kind == Item::Kind::app;
    const bool icon = app || o.kind == Item::Kind::webClip;
    // The roll is compared with rising limits, so each branch takes what the earlier ones let
    // through. For an app, 1 to 15 is left out, 16 to 25 goes to the library, 26 to 40 to the
    // Dock, 41 to 65 into a folder and the rest onto a page. A web clip cannot go to the library,
    // so its Dock share is 16 to 40. A widget from 16 upwards goes straight to a page.
    const int roll = random.between(1, 100);
    if (roll <= 15) {
      continue;  // left out: it goes to the Shelf
    }
    if (roll <= 25 && app) {
      library.push_back(o.handle);
    } else if (roll <= 40 && o.kind != Item::Kind::widget) {
      dock.push_back(o.handle);
    } else if (pageCount == 0) {
      // Without pages there is nowhere left to put the item, and drawing a page number between 0
      // and −1 would make no sense.
      continue;
    } else if (roll <= 65 && icon) {
      // The first foldered item has to create a folder; later ones add another in a fifth of the
      // cases. The item then goes to any folder drawn at random, not necessarily the new one, so a
      // folder can end up empty.
      if (folders.empty() || random.between(1, 100) <= 20) {
        const std::string& name =
            folderNames[static_cast<std::size_t>(random.between(0, int(folderNames.size()) - 1))];
        folders.push_back({static_cast<std::size_t>(random.between(0, pageCount - 1)),
                           {{"folder", name}, {"items", json::array()}}});
      }
      folders[static_cast<std::size_t>(random.between(0, int(folders.size()) - 1))]
          .object["items"]
          .push_back(o.handle);
    } else {
      pages[static_cast<std::size_t>(random.between(0, pageCount - 1))].push_back(o.handle);
    }
  }
  for (FolderBuild& folder : folders) {
    // A folder with an empty "items" list would be refused, and the layout has to be acceptable,
    // so folders that received nothing are left out.
    if (!folder.object["items"].empty()) {
      json& page = pages[folder.page];
      // The position may equal the page's size, which appends, so folders land at the start, in
      // the middle or at the end of a page.
      page.insert(page.begin() + random.between(0, int(page.size())), std::move(folder.object));
    }
  }
  json layout = {{"dock", std::move(dock)}, {"pages", json(std::move(pages))}};
  // Sometimes the key is missing altogether. Apps meant for the library are then simply not named,
  // which is still acceptable: icons go to the Shelf and library apps stay.
  if (random.between(1, 100) <= 80) {
    layout["library"] = std::move(library);
  }
  return layout;
}

// Looks through the layout and the Shelf, folder contents included, for entries that no handle can
// name.
bool holdsUnknown(const Draft& draft) {
  for (const Item* item : draft.layout.allItems()) {
    if (item->unknown() != nullptr) {
      return true;
    }
  }
  // The Shelf is a plain page, so it is wrapped as the Dock of a temporary layout to borrow
  // allItems(). The pointers that returns lead into this local, so it has to outlive the search
  // below.
  HomeLayout shelf;
  shelf.dock = draft.shelf;
  const std::vector<const Item*> items = shelf.allItems();
  return std::any_of(items.begin(), items.end(),
                     [](const Item* item) { return item->unknown() != nullptr; });
}

TEST(AgentToolsProposeRandomized, AcceptedProposalsKeepTheDraftInvariants) {
  // The seed decides the icon state, the draft, the grid and the layouts, so the number in the
  // trace is enough to repeat a failure. A fatal check ends the whole test at the first bad seed.
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    testsupport::LayoutGenerator random(seed);
    const auto decoded = HomeLayout::fromIconState(random.randomIconState());
    ASSERT_TRUE(decoded);
    Draft draft{*decoded, {}, {}};
    // Part of the layout waits on the Shelf, and a few apps live only in the App Library.
    if (!draft.layout.pages.empty() && random.between(0, 1) == 1) {
      // Moves the last page out and then removes the emptied page. The check for pages comes first
      // because back() on an empty list is undefined, and as && stops there, a layout without
      // pages draws no number from the generator.
      draft.shelf = std::move(draft.layout.pages.back());
      draft.layout.pages.pop_back();
    }
    for (int i = random.between(0, 4); i > 0; --i) {
      draft.library.push_back({"com.library.app" + std::to_string(i),
                               "Library " + std::to_string(i),
                               "User",
                               {},
                               false,
                               false});
    }
    const PlistValue before = exactEncoding(draft);
    // The Dock size stays at 4 while the page and folder grids vary, down to folder pages of a
    // single item.
    const GridMetrics grid(random.between(3, 6), random.between(4, 6), 4, random.between(1, 4),
                           random.between(1, 4));

    // Each round starts again from the same draft, not from the last result. The generator carries
    // on, so the three layouts differ, and the comparison with the first encoding also catches a
    // change left behind by an earlier round.
    for (int round = 0; round < 3; ++round) {
      const json layout = randomLayout(draft, random);
      SCOPED_TRACE(layout.dump());
      const auto result = AgentTools::propose(layout, draft, grid);
      ASSERT_TRUE(result) << result.error().description();
      ASSERT_EQ(exactEncoding(draft), before);
      std::vector<std::string> problems = testsupport::structuralProblems(result->draft);
      for (const std::string& problem : testsupport::conservationProblems(draft, result->draft)) {
        // A proposal drops what an agent cannot name: unknown entries, which have no handle, and
        // folders it does not mention, empty ones included.
        if (!problem.starts_with("other ") && !problem.starts_with("empty folder ")) {
          problems.push_back(problem);
        }
      }
      // Comparing with an empty list, instead of asking whether it is empty, makes a failure print
      // the problems themselves.
      EXPECT_EQ(problems, std::vector<std::string>{});
      EXPECT_FALSE(holdsUnknown(result->draft));
      // Every item on the new Shelf must have been reported with a label, one for one, including
      // those that were on the Shelf already.
      EXPECT_EQ(result->movedToShelf.size(), result->draft.shelf.size());
      EXPECT_EQ(result->issues, result->draft.issues(grid));
    }
  }
}

TEST(AgentToolsProposeRandomized, DescribingAndProposingLeaveTheDraftAlone) {
  testsupport::LayoutGenerator random(7);
  const testsupport::GeneratedDevice device =
      random.device(testsupport::LayoutShape::maximalIPad());
  const auto layout = HomeLayout::fromIconState(device.iconState);
  ASSERT_TRUE(layout);
  // The Shelf starts empty and the library holds the device's apps that are not in the layout, so
  // an empty Shelf at the end means that the returned view missed nothing.
  const Draft draft{*layout, {}, AppLibrary::libraryOnly(device.apps, *layout)};
  const PlistValue before = exactEncoding(draft);

  const json view = AgentTools::describe(draft, device.metrics, {});
  EXPECT_EQ(exactEncoding(draft), before);
  // The view, sent back as it is, names every item where it stands: nothing moves.
  json same = {{"dock", json::array()}, {"pages", json::array()}};
  // Turns a view entry into the form a proposal takes: a folder becomes its name and the ids
  // inside, anything else just its id. It needs an "id" on each entry that is no folder, because
  // reading a missing key from a const json is undefined, so the device must hold no entries of
  // type "other".
  const auto entryBack = [](const json& entry) -> json {
    if (entry["type"] == "folder") {
      json ids = json::array();
      for (const json& inside : entry["items"]) {
        ids.push_back(inside["id"]);
      }
      return {{"folder", entry["name"]}, {"items", ids}};
    }
    return entry["id"];
  };
  for (const json& entry : view["dock"]) {
    same["dock"].push_back(entryBack(entry));
  }
  for (const json& page : view["pages"]) {
    json entries = json::array();
    for (const json& entry : page) {
      entries.push_back(entryBack(entry));
    }
    same["pages"].push_back(std::move(entries));
  }
  // The layout sent has no "library" key, so the App Library must come back as it was. Widgets of
  // one kind find their own places again because the view gave each a different handle.
  const auto result = AgentTools::propose(same, draft, device.metrics);
  ASSERT_TRUE(result) << result.error().description();
  EXPECT_EQ(exactEncoding(draft), before);
  EXPECT_TRUE(result->draft.shelf.empty());
  EXPECT_EQ(result->draft.library, draft.library);
  // Compares where things stand and not the exact encoding, which is the measure that matters
  // here: the returned view must amount to no change at all.
  EXPECT_TRUE(LayoutDiff(draft.layout, result->draft.layout, draft.library, result->draft.library)
                  .isEmpty());
}

}  // namespace
}  // namespace velloray::core
