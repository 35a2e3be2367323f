/*
 * Checks the home screen model: ids, the item kinds that wrap a raw property-list value, and the
 * walks a layout makes over its Dock, pages and folders. Item tests wrap a raw value, directly or
 * through Item::fromRaw, and compare what the accessors derive from it, including when a key is
 * absent or holds the wrong type. Layout tests place such items and read names or identifiers
 * back.
 */
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "VellorayCore/HomeLayout.h"

namespace velloray::core {
namespace {

using P = PlistValue;

Item entry(const PlistValue& raw) { return Item::fromRaw(raw); }

// Copies the names out in the order given, so a walk over the layout can be compared as plain
// text.
std::vector<std::string> names(const std::vector<const Item*>& items) {
  std::vector<std::string> result;
  for (const Item* item : items) {
    result.push_back(item->displayName());
  }
  return result;
}

// A version 4 UUID has 4 in the high half of byte 6 and the bits 10 at the top of byte 8, hence
// the shift and the 0xc0 mask.
TEST(UuidTest, RandomIdsAreVersionFourAndDistinct) {
  std::unordered_set<Uuid> seen;
  for (int i = 0; i < 2000; ++i) {
    const Uuid id = Uuid::random();
    // insert reports false for an id already seen, so one repeat ends the test.
    ASSERT_TRUE(seen.insert(id).second);
    EXPECT_EQ(id.bytes()[6] >> 4, 4);
    EXPECT_EQ(id.bytes()[8] & 0xc0, 0x80);
  }
}

// Reading accepts lower-case digits but writing gives upper case. The text is 32 hex digits and 4
// hyphens, so 36 characters; a missing hyphen, a G or an underscore in a hyphen's place gives
// nullopt.
TEST(UuidTest, ReadsBackItsOwnText) {
  const Uuid id = Uuid::random();
  const std::string text = id.string();
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(Uuid::fromString(text), id);
  EXPECT_EQ(Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->string(),
            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  for (const char* bad :
       {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
        "E621E1F8-C36C-495A-93FC_0C247A3E6E5F"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Uuid::fromString(bad), std::nullopt);
  }
}

// bundleID looks at bundleIdentifier first and storedIdentifier at displayIdentifier first, and
// each falls back to the other key. With a under displayIdentifier and b under bundleIdentifier
// they return b and a. A bundleIdentifier of 5 counts as absent, and displayName falls back to
// bundleID.
TEST(AppIconTest, IdentifiersAndNameFromEitherShapeOfRaw) {
  const struct {
    const char* name;
    PlistValue raw;
    std::string bundleID;
    std::string storedIdentifier;
    std::string displayName;
  } cases[] = {
      {"bare text", P("com.apple.camera"), "com.apple.camera", "com.apple.camera",
       "com.apple.camera"},
      {"both identifiers", P::dictionary({{"displayIdentifier", "a"}, {"bundleIdentifier", "b"}}),
       "b", "a", "b"},
      {"display identifier only", P::dictionary({{"displayIdentifier", "a"}}), "a", "a", "a"},
      {"neither identifier", P::dictionary({{"displayName", "X"}}), "", "", "X"},
      {"identifier that is not text",
       P::dictionary({{"bundleIdentifier", 5}, {"displayIdentifier", "d"}}), "d", "d", "d"},
      {"name that is not text", P::dictionary({{"bundleIdentifier", "b"}, {"displayName", 1}}), "b",
       "b", "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AppIcon app(Uuid::random(), c.raw);
    EXPECT_EQ(app.bundleID(), c.bundleID);
    EXPECT_EQ(app.storedIdentifier(), c.storedIdentifier);
    EXPECT_EQ(app.displayName(), c.displayName);
  }
}

// The identifier is written under both keys, so bundleID and storedIdentifier agree for an app
// made this way.
TEST(AppIconTest, CreatedFromIdentifierAndName) {
  const Uuid id = Uuid::random();
  const AppIcon app(id, std::string("com.example.notes"), std::string("Notes"));
  EXPECT_EQ(app.id, id);
  EXPECT_EQ(app.raw, P::dictionary({{"bundleIdentifier", "com.example.notes"},
                                    {"displayIdentifier", "com.example.notes"},
                                    {"displayName", "Notes"}}));
}

// size falls back to small when gridSize is absent, not text or in the wrong case, while
// gridSizeName still returns the text found: "Large" is small in size but keeps its name. The mere
// presence of elements makes a stack, even when its value is empty or text.
TEST(WidgetItemTest, SizeStackAndOwner) {
  // A stack with no container of its own takes its owner from its first element, com.w here and
  // not com.x.
  const struct {
    const char* name;
    PlistValue::Dictionary raw;
    WidgetItem::Size size;
    std::optional<std::string> gridSizeName;
    bool isStack;
    std::size_t stackCount;
    std::optional<std::string> owner;
    std::string displayName;
  } cases[] = {
      {"medium",
       {{"gridSize", P("medium")}, {"containerBundleIdentifier", P("com.a")}},
       WidgetItem::Size::medium,
       "medium",
       false,
       0,
       "com.a",
       "Widget"},
      {"wrong case",
       {{"gridSize", P("Large")}},
       WidgetItem::Size::small,
       "Large",
       false,
       0,
       std::nullopt,
       "Widget"},
      {"size not text",
       {{"gridSize", P(4)}},
       WidgetItem::Size::small,
       std::nullopt,
       false,
       0,
       std::nullopt,
       "Widget"},
      {"no size",
       {{"iconType", P("custom")}},
       WidgetItem::Size::small,
       std::nullopt,
       false,
       0,
       std::nullopt,
       "Widget"},
      {"extra large",
       {{"gridSize", P("extraLarge")}},
       WidgetItem::Size::extraLarge,
       "extraLarge",
       false,
       0,
       std::nullopt,
       "Widget"},
      {"empty stack",
       {{"elements", P::array({})}},
       WidgetItem::Size::small,
       std::nullopt,
       true,
       0,
       std::nullopt,
       "Smart Stack"},
      {"stack that is text",
       {{"elements", P("x")}},
       WidgetItem::Size::small,
       std::nullopt,
       true,
       0,
       std::nullopt,
       "Smart Stack"},
      {"stack owned by its first element",
       {{"gridSize", P("large")},
        {"elements", P::array({P::dictionary({{"containerBundleIdentifier", "com.w"}}),
                               P::dictionary({{"containerBundleIdentifier", "com.x"}})})}},
       WidgetItem::Size::large,
       "large",
       true,
       2,
       "com.w",
       "Smart Stack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WidgetItem widget(Uuid::random(), c.raw);
    EXPECT_EQ(widget.size(), c.size);
    EXPECT_EQ(widget.gridSizeName(), c.gridSizeName);
    EXPECT_EQ(widget.isStack(), c.isStack);
    EXPECT_EQ(widget.stackElements().size(), c.stackCount);
    EXPECT_EQ(widget.ownerBundleID(), c.owner);
    EXPECT_EQ(widget.displayName(), c.displayName);
  }
}

// Cells are width then height. Unlike size, sizeFromRawValue has no fallback: "Small" gives
// nullopt, so a caller can tell an unknown name from a real small.
TEST(WidgetItemTest, SizesNameTheirCells) {
  using Size = WidgetItem::Size;
  const struct {
    Size size;
    const char* raw;
    WidgetItem::Cells cells;
  } cases[] = {{Size::small, "small", {2, 2}},
               {Size::medium, "medium", {4, 2}},
               {Size::large, "large", {4, 4}},
               {Size::extraLarge, "extraLarge", {8, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(WidgetItem::rawValue(c.size), c.raw);
    EXPECT_EQ(WidgetItem::sizeFromRawValue(c.raw), c.size);
    EXPECT_EQ(WidgetItem::cells(c.size), c.cells);
  }
  EXPECT_EQ(WidgetItem::sizeFromRawValue("Small"), std::nullopt);
}

// displayIdentifier wins over webClipIdentifier. A clip with only webClipURL does not use the
// address as its identifier or name.
TEST(WebClipTest, IdentifierPrefersDisplayIdentifier) {
  EXPECT_EQ(WebClip(Uuid::random(), {{"webClipIdentifier", P("w")}, {"displayIdentifier", P("d")}})
                .identifier(),
            "d");
  EXPECT_EQ(WebClip(Uuid::random(), {{"webClipIdentifier", P("w")}}).identifier(), "w");
  const WebClip bare(Uuid::random(), {{"webClipURL", P("https://example.com")}});
  EXPECT_EQ(bare.identifier(), "");
  EXPECT_EQ(bare.displayName(), "");
}

// Two names differ from their enumerators: webClip is written webclip and unknown is written
// other, so the text "unknown" does not read back.
TEST(ItemTest, KindNamesReadBack) {
  for (const auto kind : {Item::Kind::app, Item::Kind::folder, Item::Kind::widget,
                          Item::Kind::webClip, Item::Kind::unknown}) {
    EXPECT_EQ(Item::kindFromName(Item::kindName(kind)), kind);
  }
  EXPECT_EQ(Item::kindName(Item::Kind::webClip), "webclip");
  EXPECT_EQ(Item::kindName(Item::Kind::unknown), "other");
  EXPECT_EQ(Item::kindFromName("unknown"), std::nullopt);
}

// Only the app and the web clip yield an icon identifier. An unknown item does not expose the
// displayName in its raw value, X here.
TEST(ItemTest, DisplayNameAndIconIdentifierPerKind) {
  const struct {
    const char* name;
    PlistValue raw;
    std::string displayName;
    std::optional<std::string> iconIdentifier;
  } cases[] = {
      {"app", P::dictionary({{"bundleIdentifier", "com.a"}, {"displayName", "A"}}), "A", "com.a"},
      {"folder", P::dictionary({{"displayName", "Games"}, {"iconLists", P::array({})}}), "Games",
       std::nullopt},
      {"widget", P::dictionary({{"gridSize", "small"}}), "Widget", std::nullopt},
      {"web clip", P::dictionary({{"webClipIdentifier", "w1"}, {"displayName", "Site"}}), "Site",
       "w1"},
      {"unknown", P::dictionary({{"displayName", "X"}}), "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Item item = entry(c.raw);
    EXPECT_EQ(item.displayName(), c.displayName);
    EXPECT_EQ(item.iconIdentifier(), c.iconIdentifier);
  }
}

// The pages live beside raw, not in it: raw gets no iconLists key, so code that writes a folder
// has to take them from pages.
TEST(FolderTest, CreatedWithNameHasOnePageEvenWhenEmpty) {
  const Folder folder(Uuid::random(), std::string("Work"), Page{});
  EXPECT_EQ(folder.name(), "Work");
  EXPECT_EQ(folder.raw, (P::Dictionary{{"displayName", P("Work")}, {"listType", P("folder")}}));
  ASSERT_EQ(folder.pages.size(), 1u);
  EXPECT_TRUE(folder.pages[0].empty());
}

// allItems goes depth first with the Dock before the pages: F, its a and b, the nested G and its
// c, then d and e. topLevelItems enters no folder. A folder's own items joins its pages but stops
// at G, leaving c out.
TEST(HomeLayoutTest, ItemsInReadingOrderWithFolderContentsAfterTheirFolder) {
  const PlistValue folder = P::dictionary(
      {{"displayName", "F"},
       {"iconLists",
        P::array({P::array({"a", "b"}),
                  P::array({P::dictionary(
                      {{"displayName", "G"}, {"iconLists", P::array({P::array({"c"})})}})})})}});
  HomeLayout layout;
  layout.dock.push_back(entry(folder));
  layout.dock.push_back(entry("d"));
  layout.pages.push_back({entry("e")});
  EXPECT_EQ(names(layout.allItems()),
            (std::vector<std::string>{"F", "a", "b", "G", "c", "d", "e"}));
  EXPECT_EQ(names(layout.topLevelItems()), (std::vector<std::string>{"F", "d", "e"}));
  EXPECT_EQ(names(layout.dock[0].folder()->items()), (std::vector<std::string>{"a", "b", "G"}));
}

// An app adds both of its identifiers, a and b here, and folder contents count too. Nothing comes
// from the widget or its container w, the web clip with only an address, the number 42, or the app
// whose bundleIdentifier is 3, which is classed as an app but has no text to add.
TEST(HomeLayoutTest, PlacedIdentifiers) {
  HomeLayout layout;
  layout.dock = {entry("com.apple.camera"),
                 entry(P::dictionary({{"displayIdentifier", "a"}, {"bundleIdentifier", "b"}})),
                 entry(P::dictionary({{"displayName", "no identifier"}, {"bundleIdentifier", 3}}))};
  layout.pages = {
      {entry(P::dictionary({{"webClipURL", "https://example.com"}})),
       entry(P::dictionary({{"webClipIdentifier", "clip"}, {"webClipURL", "u"}})),
       entry(P::dictionary({{"gridSize", "small"}, {"containerBundleIdentifier", "w"}})),
       entry(
           P::dictionary({{"displayName", "F"}, {"iconLists", P::array({P::array({"inside"})})}})),
       entry(42)}};
  // The comparator is spelled out because sets with different comparators are different types and
  // do not compare.
  EXPECT_EQ(layout.placedIdentifiers(),
            (std::set<std::string, std::less<>>{"a", "b", "clip", "com.apple.camera", "inside"}));
}

}  // namespace
}  // namespace velloray::core
