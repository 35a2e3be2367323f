/*
 * Checks how a decoded home screen layout is flattened into entries of position, identifier and
 * kind, and how two such lists are compared. The tests build an icon state by hand, `decode` turns
 * it into a HomeLayout, and the fingerprint is taken from that, so the expected entries also
 * depend on the decoding rules. In a state the first inner list is the Dock and the later ones are
 * pages.
 */
#include <gtest/gtest.h>

#include "VellorayCore/LayoutFingerprint.h"

namespace velloray::core {
namespace {

using P = PlistValue;
using Entry = LayoutFingerprint::Entry;

// A function that returns a value cannot use ASSERT_TRUE, so a failed decode is only recorded
// here. The empty layout lets the test run on without dereferencing an empty result.
HomeLayout decode(const PlistValue& iconState) {
  auto layout = HomeLayout::fromIconState(iconState);
  EXPECT_TRUE(layout.has_value());
  return layout.has_value() ? *layout : HomeLayout{};
}

// `pages` is a list of folder pages, each a list of items itself. An empty outer list gives a
// folder without contents.
PlistValue folder(const char* name, PlistValue pages) {
  return P::dictionary({{"displayName", name}, {"listType", "folder"}, {"iconLists", pages}});
}

TEST(LayoutFingerprintTest, EmptyLayoutHasNoEntries) {
  const LayoutFingerprint empty{HomeLayout{}};
  EXPECT_TRUE(empty.entries().empty());
  EXPECT_EQ(empty.differences(LayoutFingerprint{}), 0u);
  EXPECT_EQ(empty, LayoutFingerprint{});
}

TEST(LayoutFingerprintTest, EntriesFollowLayoutOrderWithFolderContentsAfterTheFolder) {
  // displayIdentifier wins over bundleIdentifier for an app ("d", not "b") and over
  // widgetIdentifier for a widget ("disp"). A dictionary with nothing but an elementType still
  // counts as a widget, and the bare 42 ends up as "?" with kind "other".
  const PlistValue state = P::array({
      P::array({"com.a", P::dictionary({{"displayIdentifier", "d"}, {"bundleIdentifier", "b"}})}),
      P::array(
          {folder("Work", P::array({P::array({}), P::array({"com.x", "com.y"})})),
           P::dictionary({{"webClipURL", "https://example.com"}, {"webClipIdentifier", "clip1"}}),
           P::dictionary({{"gridSize", "medium"},
                          {"displayIdentifier", "disp"},
                          {"widgetIdentifier", "wid"}}),
           P::dictionary({{"iconType", "custom"}, {"widgetIdentifier", "wid"}}),
           P::dictionary({{"elementType", "x"}}), 42}),
      P::array({}),
      P::array({"com.z"}),
  });
  const std::vector<Entry> expected = {
      {"dock/0", "com.a", "icon"},
      {"dock/1", "d", "icon"},
      {"p1/0", "folder:Work", "folder"},
      {"p1/0:f0/0", "com.x", "icon"},  // the empty first folder page uses up no index
      {"p1/0:f0/1", "com.y", "icon"},
      {"p1/1", "clip1", "icon"},
      {"p1/2", "widget:disp", "widget:medium"},
      {"p1/3", "widget:wid", "widget:"},
      {"p1/4", "widget:", "widget:"},
      {"p1/5", "?", "other"},
      {"p3/0", "com.z", "icon"},  // the empty page still uses up a page number
  };
  EXPECT_EQ(LayoutFingerprint(decode(state)).entries(), expected);
}

TEST(LayoutFingerprintTest, OnlyTheFirstFolderLevelIsListed) {
  const PlistValue state = P::array({P::array({folder(
      "Outer",
      P::array({P::array({folder("Inner", P::array({P::array({"com.deep"})})), "com.b"})}))})});
  // Inner is listed as an item of Outer, but com.deep inside it gets no entry, so fingerprints
  // cannot tell layouts apart by what lies two folders deep.
  const std::vector<Entry> expected = {
      {"dock/0", "folder:Outer", "folder"},
      {"dock/0:f0/0", "folder:Inner", "folder"},
      {"dock/0:f0/1", "com.b", "icon"},
  };
  EXPECT_EQ(LayoutFingerprint(decode(state)).entries(), expected);
}

TEST(LayoutFingerprintTest, RawDetailsOutsideTheFingerprintDoNotMatter) {
  // The app is a dictionary here and a bare string below, and the widget's extra keys differ.
  // Neither difference reaches position, identifier or kind.
  const LayoutFingerprint planned(
      decode(P::array({P::array({P::dictionary({{"bundleIdentifier", "com.a"}}),
                                 P::dictionary({{"gridSize", "small"}, {"a", 1}})})})));
  const LayoutFingerprint readBack(decode(P::array(
      {P::array({"com.a", P::dictionary({{"gridSize", "small"}, {"a", 2}, {"b", true}})})})));
  EXPECT_EQ(planned, readBack);
  EXPECT_EQ(planned.differences(readBack), 0u);
}

TEST(LayoutFingerprintTest, DifferencesCountPositionsAndAreSymmetric) {
  // The base has four entries, dock/0 and p1/0 to p1/2, hence 4 for the empty layout. Moving "c"
  // to the front changes all three page positions. Folder F adds one entry for itself and two for
  // its contents. The web clip counts 0 because its identifier and its kind "icon" match the
  // app's.
  const PlistValue base = P::array({P::array({"dock"}), P::array({"a", "b", "c"})});
  const struct {
    const char* name;
    PlistValue other;
    std::size_t differences;
  } cases[] = {
      {"same layout", base, 0},
      {"two apps swapped", P::array({P::array({"dock"}), P::array({"b", "a", "c"})}), 2},
      {"last app removed", P::array({P::array({"dock"}), P::array({"a", "b"})}), 1},
      {"app added at the end", P::array({P::array({"dock"}), P::array({"a", "b", "c", "d"})}), 1},
      {"app moved to the front", P::array({P::array({"dock"}), P::array({"c", "a", "b"})}), 3},
      {"web clip with the app's identifier",
       P::array(
           {P::array({"dock"}), P::array({"a", "b", P::dictionary({{"webClipIdentifier", "c"}})})}),
       0},
      {"app became a folder",
       P::array({P::array({"dock"}), P::array({"a", "b", folder("c", P::array({}))})}), 1},
      {"unknown entry in place of an app", P::array({P::array({"dock"}), P::array({"a", "b", 7})}),
       1},
      {"everything gone", P::array({}), 4},
      {"folder gained contents",
       P::array({P::array({"dock"}),
                 P::array({"a", "b", "c", folder("F", P::array({P::array({"x", "y"})}))})}),
       3},
  };
  const LayoutFingerprint baseFingerprint(decode(base));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutFingerprint other(decode(c.other));
    // Asked in both directions because the lists may differ in length: an entry that only one side
    // has must count whichever side is asked.
    EXPECT_EQ(baseFingerprint.differences(other), c.differences);
    EXPECT_EQ(other.differences(baseFingerprint), c.differences);
  }
}

TEST(LayoutFingerprintTest, UnknownItemsAtOnePositionCompareEqual) {
  const LayoutFingerprint a(decode(P::array({P::array({42})})));
  const LayoutFingerprint b(decode(P::array({P::array({P::dictionary({{"displayName", "X"}})})})));
  EXPECT_EQ(a.differences(b), 0u);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace velloray::core
