/*
 * Checks how raw icon state becomes a layout and how a layout is written back.
 * HomeLayout::fromIconState takes a list, Dock first and then pages, or a dictionary with
 * buttonBar and iconLists, and entries are classed as Item::fromRaw does. On the way out,
 * listPayload decodes to the same shape again, while dictionaryPayload shortens entries and loses
 * detail. The shape helpers reduce a layout to its kinds, so ids and raw values have to be
 * compared separately.
 */
#include <gtest/gtest.h>

#include "VellorayCore/LayoutCoding.h"

namespace velloray::core {
namespace {

using P = PlistValue;
using Kind = Item::Kind;

// A page as its kind names, folders followed by their pages' kind names in brackets.
std::string shape(const Page& items) {
  std::string text;
  for (const Item& item : items) {
    if (!text.empty()) {
      text += ' ';
    }
    text += Item::kindName(item.kind());
    if (const Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        text += "[" + shape(page) + "]";
      }
    }
  }
  return text;
}

// A Dock of two apps and one page holding a folder with one empty page gives dock{app app}
// {folder[]}.
std::string shape(const HomeLayout& layout) {
  std::string text = "dock{" + shape(layout.dock) + "}";
  for (const Page& page : layout.pages) {
    text += " {" + shape(page) + "}";
  }
  return text;
}

// The order of the rules decides when keys overlap: gridSize beats iconLists, and webClipURL beats
// bundleIdentifier. Some keys count by presence alone, such as elementType 0 or bundleIdentifier
// false, but iconType must be custom and iconLists must be a list. With iconLists as text, the
// entry falls through to its bundleIdentifier and becomes an app.
TEST(LayoutCodingTest, ClassifiesEntriesByTheFirstMatchingRule) {
  const struct {
    const char* name;
    PlistValue entry;
    Kind kind;
  } cases[] = {
      {"text", P("com.apple.camera"), Kind::app},
      {"custom icon type", P::dictionary({{"iconType", "custom"}}), Kind::widget},
      {"icon type of another text", P::dictionary({{"iconType", "app"}}), Kind::unknown},
      {"element type of any case", P::dictionary({{"elementType", 0}}), Kind::widget},
      {"widget carrying pages",
       P::dictionary({{"gridSize", "small"}, {"iconLists", P::array({P::array({})})}}),
       Kind::widget},
      {"folder", P::dictionary({{"iconLists", P::array({})}}), Kind::folder},
      {"pages that are not a list", P::dictionary({{"iconLists", "x"}, {"bundleIdentifier", "b"}}),
       Kind::app},
      {"web clip by address", P::dictionary({{"webClipURL", 1}, {"bundleIdentifier", "b"}}),
       Kind::webClip},
      {"web clip by identifier", P::dictionary({{"webClipIdentifier", "w"}}), Kind::webClip},
      {"app by bundle identifier of any case", P::dictionary({{"bundleIdentifier", false}}),
       Kind::app},
      {"app by display identifier", P::dictionary({{"displayIdentifier", "d"}}), Kind::app},
      {"dictionary of nothing known", P::dictionary({{"displayName", "X"}}), Kind::unknown},
      {"number", P(42), Kind::unknown},
      {"list", P::array({"a"}), Kind::unknown},
      {"data", P(P::Data{1}), Kind::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Item::fromRaw(c.entry).kind(), c.kind);
  }
}

// Decoding is lenient inside a dictionary and inside folders. A dictionary page that is 5 becomes
// an empty page, so the page count is kept, and a buttonBar or iconLists of the wrong type reads
// as nothing. Folder pages [a], x and [] give folder[app][][].
TEST(LayoutCodingTest, DecodesBothTopLevelShapes) {
  const struct {
    const char* name;
    PlistValue iconState;
    std::string shape;
  } cases[] = {
      {"empty list", P::array({}), "dock{}"},
      {"list of one empty list", P::array({P::array({})}), "dock{}"},
      {"list of two empty lists", P::array({P::array({}), P::array({})}), "dock{} {}"},
      {"list with Dock and pages", P::array({P::array({"a"}), P::array({"b", 4}), P::array({})}),
       "dock{app} {app other} {}"},
      {"dictionary whose odd page becomes empty",
       P::dictionary({{"iconLists", P::array({P::array({"a"}), 5})}}), "dock{} {app} {}"},
      {"dictionary with a Dock", P::dictionary({{"buttonBar", P::array({"a", "b"})}, {"other", 1}}),
       "dock{app app}"},
      {"dictionary with keys of the wrong case",
       P::dictionary({{"buttonBar", "a"}, {"iconLists", P::dictionary({})}}), "dock{}"},
      {"folder pages that are not lists",
       P::array({P::array(
           {P::dictionary({{"iconLists", P::array({P::array({"a"}), "x", P::array({})})}})})}),
       "dock{folder[app][][]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layout = HomeLayout::fromIconState(c.iconState);
    // Stops here on failure, because the shape below dereferences the result.
    ASSERT_TRUE(layout) << layout.error().description();
    EXPECT_EQ(shape(*layout), c.shape);
  }
}

// In the list form one bad page refuses the whole layout, even when the Dock and an earlier page
// are good; no partial layout is returned.
TEST(LayoutCodingTest, RefusesTopLevelsOfTheWrongShape) {
  const struct {
    const char* name;
    PlistValue iconState;
    std::string description;
  } cases[] = {
      {"Dock that is text", P::array({"com.apple.camera"}),
       "Unexpected layout data: a page is not a list"},
      {"page that is a number", P::array({P::array({}), 5}),
       "Unexpected layout data: a page is not a list"},
      {"late bad page", P::array({P::array({"a"}), P::array({"b"}), P::dictionary({})}),
       "Unexpected layout data: a page is not a list"},
      {"text", P("layout"),
       "Unexpected layout data: icon state is neither a list nor a dictionary"},
      {"number", P(1), "Unexpected layout data: icon state is neither a list nor a dictionary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The error has to be the same whether fromIconState is given an lvalue or an rvalue. Each
    // pass makes its own copy, so moving from it leaves the case intact.
    for (const bool moved : {false, true}) {
      PlistValue copy = c.iconState;
      auto layout = moved ? HomeLayout::fromIconState(std::move(copy))
                          : HomeLayout::fromIconState(c.iconState);
      ASSERT_FALSE(layout);
      EXPECT_EQ(layout.error().description(), c.description);
    }
  }
}

// listForm returns these entries unchanged, whereas storedForm shortens them. An app becomes its
// displayIdentifier if it has one, a web clip its identifier, and a widget loses iconLists. A
// folder writes its items in stored form too and drops empty pages, so the first app inside
// becomes a2. Unknown entries pass through both.
TEST(LayoutCodingTest, WritesEachKindInBothForms) {
  const PlistValue folder = P::dictionary(
      {{"displayName", "F"},
       {"listType", "folder"},
       {"iconLists", P::array({P::array({P::dictionary(
                                   {{"bundleIdentifier", "a"}, {"displayIdentifier", "a2"}})}),
                               P::array({}), P::array({"b"})})}});
  // storedForm copies userSelectedElementIdentifier into uniqueIdentifier only for a widget that
  // is not a stack and has no uniqueIdentifier yet: the first such case gains u1, the stack gains
  // nothing and an existing x stays.
  const struct {
    const char* name;
    PlistValue entry;
    PlistValue listForm;
    PlistValue storedForm;
  } cases[] = {
      {"app as text", P("a"), P("a"), P("a")},
      {"app dictionary",
       P::dictionary({{"bundleIdentifier", "b"}, {"displayIdentifier", "d"}, {"x", 1}}),
       P::dictionary({{"bundleIdentifier", "b"}, {"displayIdentifier", "d"}, {"x", 1}}), P("d")},
      {"web clip", P::dictionary({{"webClipIdentifier", "w"}, {"webClipURL", "u"}}),
       P::dictionary({{"webClipIdentifier", "w"}, {"webClipURL", "u"}}), P("w")},
      {"widget with pages",
       P::dictionary({{"gridSize", "small"}, {"iconLists", P::array({P::array({})})}}),
       P::dictionary({{"gridSize", "small"}, {"iconLists", P::array({P::array({})})}}),
       P::dictionary({{"gridSize", "small"}})},
      {"widget with only the selected element",
       P::dictionary({{"gridSize", "medium"}, {"userSelectedElementIdentifier", "u1"}}),
       P::dictionary({{"gridSize", "medium"}, {"userSelectedElementIdentifier", "u1"}}),
       P::dictionary({{"gridSize", "medium"},
                      {"userSelectedElementIdentifier", "u1"},
                      {"uniqueIdentifier", "u1"}})},
      {"stack with a selected element",
       P::dictionary({{"elements", P::array({})}, {"userSelectedElementIdentifier", "u1"}}),
       P::dictionary({{"elements", P::array({})}, {"userSelectedElementIdentifier", "u1"}}),
       P::dictionary({{"elements", P::array({})}, {"userSelectedElementIdentifier", "u1"}})},
      {"widget with its own unique identifier",
       P::dictionary({{"gridSize", "medium"},
                      {"uniqueIdentifier", "x"},
                      {"userSelectedElementIdentifier", "u1"}}),
       P::dictionary({{"gridSize", "medium"},
                      {"uniqueIdentifier", "x"},
                      {"userSelectedElementIdentifier", "u1"}}),
       P::dictionary({{"gridSize", "medium"},
                      {"uniqueIdentifier", "x"},
                      {"userSelectedElementIdentifier", "u1"}})},
      {"folder", folder, folder,
       P::dictionary({{"displayName", "F"},
                      {"listType", "folder"},
                      {"iconLists", P::array({P::array({"a2"}), P::array({"b"})})}})},
      {"unknown dictionary", P::dictionary({{"displayName", "X"}}),
       P::dictionary({{"displayName", "X"}}), P::dictionary({{"displayName", "X"}})},
      {"unknown number", P(42), P(42), P(42)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Item item = Item::fromRaw(c.entry);
    EXPECT_EQ(item.listForm(), c.listForm);
    EXPECT_EQ(item.storedForm(), c.storedForm);
  }
}

// Holds an entry of each kind, plus an empty page inside the folder and an empty last page, where
// a written layout could lose something.
HomeLayout sampleLayout() {
  auto layout = HomeLayout::fromIconState(P::array({
      P::array(
          {"com.apple.mobilephone", P::dictionary({{"bundleIdentifier", "com.apple.mobilesafari"},
                                                   {"displayName", "Safari"}})}),
      P::array(
          {P::dictionary(
               {{"displayName", "Utilities"},
                {"listType", "folder"},
                {"iconLists", P::array({P::array({"com.apple.calculator"}), P::array({})})}}),
           P::dictionary(
               {{"gridSize", "medium"}, {"containerBundleIdentifier", "com.apple.weather"}}),
           P::dictionary({{"webClipIdentifier", "clip1"}, {"webClipURL", "https://example.com"}}),
           P::dictionary({{"mystery", true}})}),
      P::array({}),
  }));
  return std::move(layout).value();
}

// Decoding makes new ids, so an id held from one layout cannot be used to find an item in the
// layout read back. Writing again gives an equal payload, so this form settles after one pass.
TEST(LayoutCodingTest, ListPayloadDecodesToTheSameLayoutWithNewIds) {
  const HomeLayout layout = sampleLayout();
  const PlistValue payload = layout.listPayload();
  ASSERT_EQ(payload.asArray()->size(), 3u);  // Dock and both pages, the empty one included
  auto again = HomeLayout::fromIconState(payload);
  ASSERT_TRUE(again);
  EXPECT_EQ(shape(*again), shape(layout));
  EXPECT_EQ(again->listPayload(), payload);
  EXPECT_NE(again->dock[0].id(), layout.dock[0].id());
}

// Reading this form back does not restore everything: the web clip is written as the text clip1
// and returns as an app, and the folder's empty page is gone. The empty top-level page stays, so
// iconLists has 2 entries.
TEST(LayoutCodingTest, DictionaryPayloadHasExactlyThreeKeysAndSortedIgnoredApps) {
  const HomeLayout layout = sampleLayout();
  const PlistValue payload = layout.dictionaryPayload({"b", "C", "a", "é", "z"});
  ASSERT_EQ(payload.asDictionary()->size(), 3u);
  // Sorting goes by bytes, not by language rules: C (0x43) comes before a (0x61), and é, whose
  // UTF-8 form starts with 0xC3, follows z.
  EXPECT_EQ(*payload["ignored"], P::array({"C", "a", "b", "z", "é"}));
  EXPECT_EQ(*payload["buttonBar"], P::array({"com.apple.mobilephone", "com.apple.mobilesafari"}));
  ASSERT_EQ(payload["iconLists"]->asArray()->size(), 2u);
  auto again = HomeLayout::fromIconState(payload);
  ASSERT_TRUE(again);
  EXPECT_EQ(shape(*again), "dock{app app} {folder[app] widget app other} {}");
}

// The XML and binary files of the same name must give the same shape. VELLORAY_TEST_DATA has to be
// defined at compile time as the path of the data folder.
TEST(LayoutCodingTest, DecodesTheFixturesInEitherFormat) {
  const struct {
    const char* file;
    std::string shape;
  } cases[] = {
      {"icon-state.xml", "dock{app app} {widget folder[app][][app] webclip other} {}"},
      {"icon-state.bplist", "dock{app app} {widget folder[app][][app] webclip other} {}"},
      {"icon-state-dictionary.xml", "dock{app} {app folder[app]} {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto state = PlistValue::fromFile(std::string(VELLORAY_TEST_DATA) + "/" + c.file);
    ASSERT_TRUE(state) << state.error().description();
    // Hands the parsed value over, so state must not be read after this.
    auto layout = HomeLayout::fromIconState(std::move(*state));
    ASSERT_TRUE(layout);
    EXPECT_EQ(shape(*layout), c.shape);
  }
}

}  // namespace
}  // namespace velloray::core
