/*
 * Checks that a draft can be saved as a property list and read back only against the home screen
 * it was made from. Encoding stores the layout, shelf and library together with a signature of the
 * base layout; decoding computes the signature of the layout it is given and returns either a
 * draft or the reason for refusing it. Items get new ids on reading, so the tests compare
 * descriptions, list payloads and signatures instead of ids. Damage to the version, base or layout
 * refuses the whole file, while a bad shelf or library entry is merely dropped.
 */
#include <gtest/gtest.h>

#include "Support/DraftInvariants.h"
#include "Support/DraftText.h"
#include "Support/LayoutGenerator.h"
#include "VellorayCore/DraftFile.h"

namespace velloray::core {
namespace {

using testsupport::describe;
using testsupport::parseDraft;

using P = PlistValue;

// A base as the device shows it, and a draft made from it with every kind of content.
struct Fixture {
  HomeLayout base = parseDraft("dock[a b] p[c Games{d e|f}] p[w:clock:medium g]").layout;
  Draft draft = [] {
    Draft d = parseDraft(
        "dock[b a] p[] p[w:clock:medium Games{d|e f|}] p[c:site ?] p[] shelf[g Old{x}] lib[y z]");
    d.library[0].name = "Why";
    d.library[1].type = "System";
    // Tags and the app clip flag are set here because the file does not carry them: the tests
    // expect this entry back with no tags and a false flag, but with its changed type.
    d.library[1].tags = {"hidden"};
    d.library[1].isAppClip = true;
    return d;
  }();
};

TEST(DraftFileTest, RoundTripKeepsEverythingButIdsAndLibraryExtras) {
  const Fixture f;
  const P saved = DraftFile::encode(f.draft, f.base);

  // What is written survives the binary file format unchanged.
  const auto bytes = saved.serialized(PlistFormat::binary);
  ASSERT_TRUE(bytes);
  const auto reread = P::fromBytes(std::span<const std::uint8_t>(*bytes));
  ASSERT_TRUE(reread);
  // Later steps decode the reread value, so equality here rules out the binary format as a cause
  // of any difference found below.
  ASSERT_EQ(*reread, saved);

  // A fresh read of the same home screen gives new ids; the signature does not mind.
  const HomeLayout rereadBase = *HomeLayout::fromIconState(f.base.listPayload());
  const auto restored = DraftFile::decode(*reread, rereadBase);
  ASSERT_TRUE(restored);
  EXPECT_EQ(describe(*restored), describe(f.draft));
  EXPECT_EQ(restored->layout.listPayload(), f.draft.layout.listPayload());
  ASSERT_EQ(restored->shelf.size(), 2u);
  // The second shelf item is a folder, so its list form also covers the name and the app inside
  // it.
  EXPECT_EQ(restored->shelf[1].listForm(), f.draft.shelf[1].listForm());
  // Ids are not part of the file. Whatever refers to an item by id from before the save cannot
  // find it in the restored draft.
  EXPECT_NE(restored->shelf[0].id(), f.draft.shelf[0].id());

  // Name and type come back as edited, "Why" and "System", while the tags and flag of z fall back
  // to their empty values.
  const std::vector<InstalledApp> expectedLibrary{{"y", "Why", "User", {}, false, false},
                                                  {"z", "z", "System", {}, false, false}};
  EXPECT_EQ(restored->library, expectedLibrary);
  EXPECT_EQ(testsupport::structuralProblems(*restored), std::vector<std::string>{});
}

// A draft saved by an earlier build (data/draft.plist: the fixture's draft against its base)
// keeps reading as the same draft, and saving it again gives the same bytes.
TEST(DraftFileTest, ADraftSavedEarlierReadsTheSame) {
  const Fixture f;
  const auto stored = readWholeFile(std::string(VELLORAY_TEST_DATA) + "/draft.plist");
  ASSERT_TRUE(stored);
  // Reading takes no format argument, so the same call accepts this stored XML text and the binary
  // bytes of the round-trip test.
  const auto saved = P::fromBytes(std::string_view(*stored));
  ASSERT_TRUE(saved);
  const auto restored = DraftFile::decode(*saved, f.base);
  ASSERT_TRUE(restored);
  EXPECT_EQ(describe(*restored), describe(f.draft));
  const std::vector<InstalledApp> expectedLibrary{{"y", "Why", "User", {}, false, false},
                                                  {"z", "z", "System", {}, false, false}};
  EXPECT_EQ(restored->library, expectedLibrary);
  // The output must be XML, as the stored file is, because the check below compares text exactly.
  // A new key, a different key order or other white space would all fail it, even if the draft
  // still read correctly.
  const auto again = DraftFile::encode(*restored, f.base).serialized(PlistFormat::xml);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::string(again->begin(), again->end()), *stored);
}

TEST(DraftFileTest, WritesExactlyTheDocumentedKeys) {
  const Fixture f;
  const P saved = DraftFile::encode(f.draft, f.base);
  ASSERT_NE(saved.asDictionary(), nullptr);
  std::vector<std::string> keys;
  for (const auto& [key, unused] : *saved.asDictionary()) {
    keys.push_back(key);
  }
  // The list comparison depends on order, and the keys come out alphabetically. There is no
  // "written" key here, since that one appears when encode is given a third argument.
  EXPECT_EQ(keys, (std::vector<std::string>{"base", "layout", "library", "shelf", "version"}));
  EXPECT_EQ(*saved["version"], P(1));
  EXPECT_EQ(*saved["base"], P(DraftFile::signature(f.base)));
  // The entry for z shows the file form: id, name and type only, with nothing about its tags or
  // flag.
  EXPECT_EQ(*saved["library"],
            P::array({P::dictionary({{"id", "y"}, {"name", "Why"}, {"type", "User"}}),
                      P::dictionary({{"id", "z"}, {"name", "z"}, {"type", "System"}})}));
}

TEST(DraftFileTest, SignatureFollowsWhatStandsWhere) {
  // A fixed value for the empty layout pins the calculation itself. If it changed, the signatures
  // in drafts already saved would no longer match their unchanged base, and those drafts would be
  // refused as belonging to another layout.
  EXPECT_EQ(DraftFile::signature(HomeLayout{}),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const HomeLayout base = parseDraft("dock[a] p[b c]").layout;
  const std::string signature = DraftFile::signature(base);
  EXPECT_EQ(signature.size(), 64u);
  EXPECT_EQ(signature.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Parsing the same text a second time makes separate items, and the signature must still agree;
  // swapping b and c on the page must change it.
  EXPECT_EQ(DraftFile::signature(parseDraft("dock[a] p[b c]").layout), signature);
  EXPECT_NE(DraftFile::signature(parseDraft("dock[a] p[c b]").layout), signature);
}

// Another layout or version is an ordinary reason to drop a draft; anything else is a file this
// system did not write.
TEST(DraftFileTest, RefusesWhatDoesNotBelongToThisBase) {
  const Fixture f;
  const P good = DraftFile::encode(f.draft, f.base);
  // Starts from a fresh copy of the valid save and replaces one key, or removes it when no value
  // is given. Each case built this way therefore has a single cause for its refusal.
  const auto with = [&](const char* key, std::optional<P> value) {
    P changed = good;
    if (value) {
      (*changed.asDictionary())[key] = *value;
    } else {
      changed.asDictionary()->erase(key);
    }
    return changed;
  };
  const struct {
    const char* name;
    P saved;
    HomeLayout base;
    // The reason depends on how a key is wrong. Version 2 is a proper number and gives
    // otherVersion, but "1" as text gives unreadable; likewise a well-formed signature of another
    // layout gives otherLayout, while a base that is not text gives unreadable. A nested folder or
    // a widget in the Dock also makes the layout unreadable.
    DraftRefusal refusal;
  } cases[] = {
      {"AppMovedByOnePosition", good,
       parseDraft("dock[a b] p[Games{d e|f} c] p[w:clock:medium g]").layout,
       DraftRefusal::otherLayout},
      {"OtherBaseSignature", with("base", P(DraftFile::signature(HomeLayout{}))), f.base,
       DraftRefusal::otherLayout},
      {"VersionTwo", with("version", P(2)), f.base, DraftRefusal::otherVersion},
      {"VersionAsText", with("version", P("1")), f.base, DraftRefusal::unreadable},
      {"VersionMissing", with("version", std::nullopt), f.base, DraftRefusal::unreadable},
      {"BaseMissing", with("base", std::nullopt), f.base, DraftRefusal::unreadable},
      {"BaseNotText", with("base", P::array({})), f.base, DraftRefusal::unreadable},
      {"LayoutIsText", with("layout", P("layout")), f.base, DraftRefusal::unreadable},
      {"LayoutMissing", with("layout", std::nullopt), f.base, DraftRefusal::unreadable},
      {"LayoutPageNotAList", with("layout", P::array({P::array({}), P(5)})), f.base,
       DraftRefusal::unreadable},
      {"NotADictionary", P::array({good}), f.base, DraftRefusal::unreadable},
      {"FolderInFolder",
       with("layout", P::array({P::array({}),
                                P::array({P::dictionary(
                                    {{"iconLists", P::array({P::array({P::dictionary(
                                                       {{"iconLists", P::array({})}})})})}})})})),
       f.base, DraftRefusal::unreadable},
      {"WidgetInDock",
       with("layout", P::array({P::array({P::dictionary({{"gridSize", "small"}})})})), f.base,
       DraftRefusal::unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Apart from the first row, the layout is the right one and the fault lies in the saved value.
    // In the first row the save is intact, but c and Games have changed places on the device.
    const auto decoded = DraftFile::decode(c.saved, c.base);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.refusal);
  }
}

// A write that was sent but never confirmed: the device shows either the base or what was
// written, and the draft belongs to both.
TEST(DraftFileTest, ADraftWhoseLayoutMayHaveBeenWrittenReadsAgainstEither) {
  const Fixture f;
  // It differs from the base only in the order of the Dock, which is enough to give it another
  // signature.
  const HomeLayout written = parseDraft("dock[b a] p[c Games{d e|f}] p[w:clock:medium g]").layout;
  // The third argument adds the signature of the layout that was sent, under "written", beside
  // that of the base. Decoding then accepts a device that matches either one.
  const P saved = DraftFile::encode(f.draft, f.base, &written);
  EXPECT_EQ(*saved["written"], P(DraftFile::signature(written)));
  const struct {
    const char* name;
    HomeLayout onDevice;
    bool restored;
  } cases[] = {
      {"the base", f.base, true},
      {"what was written, read again", *HomeLayout::fromIconState(written.listPayload()), true},
      {"neither", parseDraft("dock[a] p[c]").layout, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = DraftFile::decode(saved, c.onDevice);
    ASSERT_EQ(bool(decoded), c.restored);
    if (c.restored) {
      EXPECT_EQ(describe(*decoded), describe(f.draft));
    } else {
      EXPECT_EQ(decoded.error(), DraftRefusal::otherLayout);
    }
  }
}

TEST(DraftFileTest, ReadsLenientlyBelowTheTopLevel) {
  const HomeLayout base = parseDraft("p[a]").layout;
  P saved = DraftFile::encode(parseDraft("p[a]"), base);
  // The reference points into the saved value, so every change made through it is seen by the
  // decode calls below.
  auto& dict = *saved.asDictionary();
  // A real 1.0 counts as version 1, although the text "1" is refused.
  dict["version"] = P(1.0);
  // The dictionary form of a layout is accepted too. It names no Dock here, so the Dock comes back
  // empty.
  dict["layout"] = P::dictionary({{"iconLists", P::array({P::array({"b"})})}});
  dict["shelf"] = P("not a list");
  // An entry needs a text id; the one with 7 and the bare string are skipped. A missing name
  // becomes the id, and a missing or non-text type becomes "User", so x and w survive.
  dict["library"] =
      P::array({P::dictionary({{"id", "x"}}), P::dictionary({{"id", P(7)}, {"name", "Skipped"}}),
                P("skipped too"), P::dictionary({{"id", "w"}, {"name", "Named"}, {"type", P(3)}})});
  const auto draft = DraftFile::decode(saved, base);
  ASSERT_TRUE(draft);
  EXPECT_EQ(describe(*draft), "dock[] p[b] shelf[] lib[x w]");
  const std::vector<InstalledApp> expected{{"x", "x", "User", {}, false, false},
                                           {"w", "Named", "User", {}, false, false}};
  EXPECT_EQ(draft->library, expected);

  // Unlike the layout, the shelf and library may be missing entirely without the draft being
  // refused.
  dict.erase("shelf");
  dict.erase("library");
  EXPECT_TRUE(DraftFile::decode(saved, base));
}

TEST(DraftFileTest, GeneratedDevicesRoundTrip) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    testsupport::LayoutGenerator generator(seed);
    const auto device = generator.device(seed == 3 ? testsupport::LayoutShape::maximalIPad()
                                                   : testsupport::LayoutShape::iPhone());
    const HomeLayout base = *HomeLayout::fromIconState(device.iconState);
    Draft draft{base, {}, AppLibrary::libraryOnly(device.apps, base)};
    // Dropping the first page makes the draft differ from its base, so a decoder that simply
    // handed back the base would be caught.
    draft.deletePage(0);
    const auto restored = DraftFile::decode(DraftFile::encode(draft, base),
                                            *HomeLayout::fromIconState(device.iconState));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->layout.listPayload(), draft.layout.listPayload());
    // The list payload above covers only the layout. Encoding both drafts again also compares the
    // shelf and library, still without looking at ids.
    EXPECT_EQ(DraftFile::encode(*restored, base), DraftFile::encode(draft, base));
  }
}

}  // namespace
}  // namespace velloray::core
