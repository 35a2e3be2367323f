// The apply flow over USBHomeScreenDevice against simulated devices: the encoding each device
// takes, the fallback, a device keeping another layout, a device unplugged mid-write, and the
// backup taken first.
#include "EndToEndFixture.h"
#include "VellorayCore/Apply.h"
#include "VellorayCore/Backups.h"
#include "VellorayCore/LayoutFingerprint.h"
#include "VellorayCore/WritePlan.h"

namespace velloray::endtoend {
namespace {

using core::ApplyError;
using core::ApplyFlow;
using core::ApplyOutcome;
using core::HomeLayout;
using core::LayoutFingerprint;
using core::WritePlanner;
using core::WritePolicy;

// Tests here follow one order: start() a scenario, prepare(), then apply(). prepare() fills
// m_before, m_layout and m_plan, which apply() and the checks afterwards read, so calling apply()
// first would run an empty plan for a device with no identity.
class ApplyTest : public EndToEndTest {
 protected:
  // Reads the device, swaps the first two Dock items and plans that layout for the device.
  bool prepare() {
    // Failures are recorded here with their reason and turned into false, so a test can wrap the
    // call in ASSERT_TRUE and stop before it uses a half-filled m_plan.
    auto snapshot = m_reader.snapshot(firstDevice());
    if (!snapshot) {
      ADD_FAILURE() << snapshot.error().description();
      return false;
    }
    m_before = std::move(*snapshot);
    m_layout = m_before.layout;
    // Scenarios used with this class need at least two Dock items, since the indexes are not
    // checked. Swapping changes exactly two positions, which is where the count of 2 mismatches in
    // the keeps-layout test comes from.
    std::swap(m_layout.dock[0], m_layout.dock[1]);
    // The policy comes from the device's own info, so the encoding written first depends on the
    // scenario: the iOS 15 iPhone gets the list form, the iOS 17 one the dictionary form.
    auto plan = WritePlanner::plan(m_layout, WritePolicy::policy(m_before.info), m_before.apps);
    if (!plan) {
      ADD_FAILURE() << plan.error().description();
      return false;
    }
    m_plan = std::move(*plan);
    return true;
  }

  // Opens its own device object on each call, with the shortened test timeouts. The empty last
  // argument stands where the backup test passes its step callback.
  core::Result<ApplyOutcome, ApplyError> apply() {
    devicelink::USBHomeScreenDevice device(firstDevice(), testTimeouts());
    return ApplyFlow::run(device, m_before.info, m_plan, m_backups, std::chrono::seconds(0), {});
  }

  // The positions of the simulated device's layout now, as the read-back sees them.
  LayoutFingerprint deviceFingerprint() {
    // Asks the simulator object directly instead of going through the device link, so the layout
    // can still be checked after the device has been detached.
    const auto layout =
        HomeLayout::fromIconState(m_simulator->device(m_before.info.udid)->iconState());
    EXPECT_TRUE(layout);
    return layout ? LayoutFingerprint(*layout) : LayoutFingerprint();
  }

  core::DeviceSnapshot m_before;
  HomeLayout m_layout;
  core::WritePlan m_plan;
  // The folder of a test is only known once SetUp has run, so the store starts on a placeholder
  // path and is replaced there.
  core::BackupStore m_backups{std::filesystem::temp_directory_path() / "unused"};

  void SetUp() override {
    // Must come first: the base class creates m_folder, and the backup path on the next line is
    // built from it.
    EndToEndTest::SetUp();
    m_backups = core::BackupStore(m_folder / "backups");
  }
};

struct EncodingCase {
  const char* scenario;
  bool listForm;  // the encoding the plan writes first (the only one the device takes)
};

class MatchingWriteTest : public ApplyTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(MatchingWriteTest, LandsInTheEncodingTheDeviceTakes) {
  start(GetParam().scenario);
  ASSERT_TRUE(prepare());
  // asArray() gives a null pointer for a payload that is not an array, so this tells the list form
  // from the dictionary form.
  EXPECT_EQ(m_plan.payload.asArray() != nullptr, GetParam().listForm);

  const auto outcome = apply();
  ASSERT_TRUE(outcome) << outcome.error().description();
  EXPECT_EQ(outcome->mismatches, 0u);
  // Without this check a wrong first choice would go unnoticed, because the fallback would still
  // land the layout and leave no mismatches.
  EXPECT_FALSE(outcome->usedFallback);
  EXPECT_EQ(deviceFingerprint(), LayoutFingerprint(m_layout));
  // Guards the comparison above: if the swap made no difference to the fingerprint, a device that
  // ignored the write would pass it too.
  EXPECT_NE(deviceFingerprint(), LayoutFingerprint(m_before.layout));
}

const EncodingCase kEncodings[] = {
    {"iphone-ios15.json", true},
    {"iphone-ios17.json", false},
    {"ipad-maximal.json", false},
};

void PrintTo(const EncodingCase& value, std::ostream* out) { *out << value.scenario; }

INSTANTIATE_TEST_SUITE_P(Devices, MatchingWriteTest, ::testing::ValuesIn(kEncodings),
                         [](const auto& test) {
                           std::string name = test.param.scenario;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the extension and the hyphens go: "iphone-ios15.json"
                           // becomes "iphoneios15".
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

TEST_F(ApplyTest, FallsBackToTheOtherEncodingWhenTheFirstIsIgnored) {
  start("ignores-first-encoding.json");
  ASSERT_TRUE(prepare());
  // Settles which encoding is the first one, so that usedFallback below can only mean the list
  // form was the one that landed.
  ASSERT_NE(m_plan.payload.asDictionary(), nullptr)
      << "iOS 17 is written the dictionary form first";
  const auto outcome = apply();
  ASSERT_TRUE(outcome) << outcome.error().description();
  EXPECT_TRUE(outcome->usedFallback);
  EXPECT_EQ(outcome->mismatches, 0u);
  EXPECT_EQ(deviceFingerprint(), LayoutFingerprint(m_layout));
}

TEST_F(ApplyTest, CountsThePositionsOfADeviceThatKeepsAnotherLayout) {
  start("keeps-layout.json");
  ASSERT_TRUE(prepare());
  const auto outcome = apply();
  // A layout that did not take is still a successful outcome; the caller learns of it from the
  // mismatch count, not from an error.
  ASSERT_TRUE(outcome) << outcome.error().description();
  EXPECT_TRUE(outcome->usedFallback) << "the other encoding is tried once";
  EXPECT_EQ(outcome->mismatches, 2u) << "the two swapped Dock positions";
  EXPECT_EQ(deviceFingerprint(), LayoutFingerprint(m_before.layout));
}

TEST_F(ApplyTest, ADeviceUnpluggedDuringTheWriteFailsTheApplyAndKeepsTheBackup) {
  start("iphone-ios17.json");
  ASSERT_TRUE(prepare());
  // Set only after prepare(), and only for the setIconState request, so that reading the device
  // and saving the backup go through and the connection breaks at the write itself.
  ASSERT_EQ(
      m_simulator->control("fault 00008130-001A2B3C4D5E6F17 "
                           R"({"request": "setIconState", "action": "drop", "detach": true})"),
      "ok");
  const auto outcome = apply();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().description(),
            "The connection to the device was closed. Check the cable and try again.");
  EXPECT_EQ(deviceFingerprint(), LayoutFingerprint(m_before.layout)) << "nothing landed";
  const auto backups = m_backups.list(m_before.info.udid);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(*m_backups.iconState(backups.front()), m_before.iconState);
}

TEST_F(ApplyTest, SavesTheDevicesLayoutBeforeWriting) {
  start("iphone-ios17.json");
  ASSERT_TRUE(prepare());
  std::vector<std::string> stepsSeen;
  // Runs the flow by hand instead of through apply(), which offers no way to pass a step callback.
  devicelink::USBHomeScreenDevice device(firstDevice(), testTimeouts());
  const auto outcome = ApplyFlow::run(device, m_before.info, m_plan, m_backups,
                                      std::chrono::seconds(0), [&](core::ApplyStep step) {
                                        if (step == core::ApplyStep::writing) {
                                          // By the time anything is written, the old layout is on
                                          // disk.
                                          EXPECT_EQ(m_backups.list(m_before.info.udid).size(), 1u);
                                        }
                                        stepsSeen.emplace_back(core::title(step));
                                      });
  ASSERT_TRUE(outcome) << outcome.error().description();
  const auto backups = m_backups.list(m_before.info.udid);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(outcome->backup, backups.front());
  EXPECT_EQ(*m_backups.iconState(backups.front()), m_before.iconState);
  EXPECT_EQ(stepsSeen.front(), "Backing up the current layout");
}

}  // namespace
}  // namespace velloray::endtoend
