/*
 * Checks how a layout becomes a write plan: a payload in the encoding the policy asks for, a
 * fallback in the other encoding, and the fingerprint that reading the device back should give.
 * The policy comes from the system version. The planner drops empty pages first, and both payloads
 * and the fingerprint describe what is left. Drafts with open issues and read-only policies give
 * an error in place of a plan.
 */
#include <gtest/gtest.h>

#include "Support/LayoutGenerator.h"
#include "VellorayCore/WritePlan.h"

namespace velloray::core {
namespace {

using P = PlistValue;

InstalledApp installed(const std::string& bundleID) {
  InstalledApp app;
  app.bundleID = bundleID;
  app.name = bundleID;
  return app;
}

// The result is dereferenced unchecked, so use this only with states that are certain to decode.
HomeLayout decode(const PlistValue& iconState) { return *HomeLayout::fromIconState(iconState); }

// Leaves out the kind of an entry; position and identifier are enough to show how pages were
// renumbered.
std::vector<std::string> positions(const LayoutFingerprint& fingerprint) {
  std::vector<std::string> result;
  for (const auto& entry : fingerprint.entries()) {
    result.push_back(entry.position + " " + entry.identifier);
  }
  return result;
}

TEST(WritePolicyTest, EncodingFollowsTheMajorSystemVersion) {
  // Only the major number decides: below 16 the list form, from 16 on the dictionary form. A
  // version that is empty or not a number gets the dictionary form.
  const struct {
    const char* version;
    WritePolicy expected;
  } cases[] = {
      {"15.8", WritePolicy::list()},       {"1.0", WritePolicy::list()},
      {"16.0", WritePolicy::dictionary()}, {"17.4.1", WritePolicy::dictionary()},
      {"", WritePolicy::dictionary()},     {"beta", WritePolicy::dictionary()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    DeviceInfo info;
    info.productVersion = c.version;
    EXPECT_EQ(WritePolicy::policy(info), c.expected);
  }
}

TEST(WritePolicyTest, AlternativesAndWritability) {
  EXPECT_EQ(WritePolicy::list().alternative(), WritePolicy::dictionary());
  EXPECT_EQ(WritePolicy::dictionary().alternative(), WritePolicy::list());
  // Read-only has no other encoding to try. Its reason is part of its identity, so two read-only
  // policies with different reasons are unequal.
  EXPECT_EQ(WritePolicy::readOnly("x").alternative(), std::nullopt);
  EXPECT_TRUE(WritePolicy::list().canWrite());
  EXPECT_TRUE(WritePolicy::dictionary().canWrite());
  EXPECT_FALSE(WritePolicy::readOnly("x").canWrite());
  EXPECT_NE(WritePolicy::readOnly("x"), WritePolicy::readOnly("y"));
}

// Dock [camera], pages [A, folder], [], [B]; three installed apps of which one is placed only
// inside the folder and one is hidden.
const PlistValue kState = P::array({
    P::array({"com.apple.camera"}),
    P::array(
        {"com.a", P::dictionary({{"displayName", "F"},
                                 {"listType", "folder"},
                                 {"iconLists", P::array({P::array({}), P::array({"com.in"})})}})}),
    P::array({}),
    P::array({"com.b"}),
});

std::vector<InstalledApp> apps() {
  InstalledApp hidden = installed("com.hidden");
  hidden.tags = {"hidden"};
  // Only com.z.lib and com.c.lib count as library-only: com.in is placed inside the folder, com.a
  // is on a page, and the hidden app is left out. They stand out of order here, while the plans
  // below expect them sorted.
  return {installed("com.z.lib"), installed("com.in"), hidden, installed("com.c.lib"),
          installed("com.a")};
}

TEST(WritePlannerTest, ListPlanDropsEmptyPagesAndFallsBackToTheDictionaryForm) {
  auto plan = WritePlanner::plan(decode(kState), WritePolicy::list(), apps());
  ASSERT_TRUE(plan);
  // The state without its empty page, index 2. Page [B] thus moves up, and com.b is expected at
  // p2/0 although it was decoded from the third page.
  const HomeLayout written =
      decode(P::array({kState.asArray()->at(0), kState.asArray()->at(1), kState.asArray()->at(3)}));
  EXPECT_EQ(plan->payload, written.listPayload());
  // The list form does not name library-only apps, so the count is 0 even though the dictionary
  // fallback lists two.
  EXPECT_EQ(plan->libraryOnlyCount, 0u);
  ASSERT_TRUE(plan->fallbackPayload);
  EXPECT_EQ(*plan->fallbackPayload, written.dictionaryPayload({"com.c.lib", "com.z.lib"}));
  EXPECT_EQ(positions(plan->expected),
            (std::vector<std::string>{"dock/0 com.apple.camera", "p1/0 com.a", "p1/1 folder:F",
                                      "p1/1:f0/0 com.in", "p2/0 com.b"}));
}

TEST(WritePlannerTest, DictionaryPlanNamesLibraryOnlyAppsAndFallsBackToTheListForm) {
  auto plan = WritePlanner::plan(decode(kState), WritePolicy::dictionary(), apps());
  ASSERT_TRUE(plan);
  const HomeLayout written =
      decode(P::array({kState.asArray()->at(0), kState.asArray()->at(1), kState.asArray()->at(3)}));
  EXPECT_EQ(plan->payload, written.dictionaryPayload({"com.c.lib", "com.z.lib"}));
  // Two pages are left of three; the Dock is not part of iconLists in this form.
  EXPECT_EQ((*plan->payload["iconLists"]).asArray()->size(), 2u);
  EXPECT_EQ(plan->libraryOnlyCount, 2u);
  ASSERT_TRUE(plan->fallbackPayload);
  EXPECT_EQ(*plan->fallbackPayload, written.listPayload());
  EXPECT_EQ(plan->expected, LayoutFingerprint(written));
}

TEST(WritePlannerTest, SingleHasNoFallbackAndKeepsAnEmptyDock) {
  auto plan = WritePlanner::single(decode(P::array({P::array({}), P::array({}), P::array({"x"})})),
                                   WritePolicy::list(), {});
  ASSERT_TRUE(plan);
  // The empty Dock has to stay: in the list form the first entry is the Dock, so dropping it would
  // turn page [x] into the Dock.
  EXPECT_EQ(plan->payload, P::array({P::array({}), P::array({"x"})}));
  EXPECT_EQ(plan->fallbackPayload, std::nullopt);
  EXPECT_EQ(positions(plan->expected), std::vector<std::string>{"p1/0 x"});
}

TEST(WritePlannerTest, ReadOnlyPolicyIsRefusedWithItsReason) {
  // Both entry points must refuse, and the policy's reason must reach the error's sentence
  // unchanged.
  for (const bool fallback : {false, true}) {
    SCOPED_TRACE(fallback);
    const auto policy = WritePolicy::readOnly("No device selected.");
    auto plan = fallback ? WritePlanner::plan(decode(kState), policy, apps())
                         : WritePlanner::single(decode(kState), policy, apps());
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), WritePlanError::readOnly("No device selected."));
    EXPECT_EQ(plan.error().description(), "No device selected.");
  }
}

TEST(WritePlannerTest, DraftWithIssuesIsBlockedWithTheirSentences) {
  const GridMetrics grid(4, 6, 4, 3, 3);
  Draft draft;
  draft.layout = decode(kState);
  // A draft without issues must give the same payload as its bare layout, so the draft overload
  // adds checks but does not alter the plan.
  auto clean = WritePlanner::plan(draft, grid, WritePolicy::list(), apps());
  ASSERT_TRUE(clean);
  EXPECT_EQ(clean->payload, WritePlanner::plan(draft.layout, WritePolicy::list(), apps())->payload);

  // The Shelf never reaches the device, so a draft that still has items on it is refused; so is
  // an overfull Dock.
  draft.shelf.push_back(Item::fromRaw(P("com.shelf")));
  // With the camera already in the Dock, four more make five, one over the limit of four.
  for (int i = 0; i < 4; ++i) {
    draft.layout.dock.push_back(Item::fromRaw(P("com.dock" + std::to_string(i))));
  }
  auto blocked = WritePlanner::plan(draft, grid, WritePolicy::list(), apps());
  ASSERT_FALSE(blocked);
  const auto issues = draft.issues(grid);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(blocked.error(), WritePlanError::blocked(issues));
  // The sentences are joined by a space in the order in which the draft reports its issues, here
  // the Dock before the Shelf.
  EXPECT_EQ(blocked.error().description(), issues[0].description() + " " + issues[1].description());
  EXPECT_EQ(blocked.error().description(),
            "The Dock holds 4; it has 5. 1 item is still on the Shelf. Put it on a page or send "
            "it to the App Library.");

  // Issues come before the policy: a read-only device still shows what is wrong with the draft.
  auto readOnly = WritePlanner::plan(draft, grid, WritePolicy::readOnly("Sample device."), apps());
  ASSERT_FALSE(readOnly);
  EXPECT_EQ(readOnly.error().kind(), WritePlanError::Kind::blocked);
}

// Whatever a device holds, either encoding of a plan reads back as the fingerprint the plan
// expects: otherwise a correct write would be reported as a mismatch.
TEST(WritePlannerTest, BothEncodingsReadBackAsTheExpectedFingerprint) {
  // The fixed seed makes a failing round repeatable. With two policies and two payloads each, 200
  // rounds check 800 payloads.
  testsupport::LayoutGenerator generator(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const PlistValue state = generator.randomIconState();
    auto layout = HomeLayout::fromIconState(state);
    ASSERT_TRUE(layout);
    for (const WritePolicy& policy : {WritePolicy::list(), WritePolicy::dictionary()}) {
      auto plan = WritePlanner::plan(*layout, policy, apps());
      ASSERT_TRUE(plan);
      // Pointers avoid copying the payloads. Dereferencing the fallback relies on `plan` filling
      // it for both writable policies, which `single` does not do.
      for (const PlistValue* payload : {&plan->payload, &*plan->fallbackPayload}) {
        auto readBack = HomeLayout::fromIconState(*payload);
        ASSERT_TRUE(readBack);
        EXPECT_EQ(LayoutFingerprint(*readBack), plan->expected);
      }
    }
  }
}

}  // namespace
}  // namespace velloray::core
