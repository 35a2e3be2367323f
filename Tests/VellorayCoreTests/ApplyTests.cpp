/*
 * Drives ApplyFlow::run against an in-memory device and a BackupStore in a temporary directory. A
 * test scripts how the device answers reads and writes, runs the flow, then compares the reported
 * steps, the payloads sent, the stored backups and the returned outcome or error. The flow reads
 * the device once for the backup before it writes, so the first scripted read always belongs to
 * the backup and later ones to read-backs. Scripts are consumed in call order, which ties a row's
 * writes and reads to particular attempts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "VellorayCore/Apply.h"

namespace velloray::core {
namespace {

namespace fs = std::filesystem;
using P = PlistValue;
using namespace std::chrono_literals;

const DeviceInfo kDevice{"00008110-000A1B2C3D4E", "Test iPhone", "iPhone14,2", "17.4.1", "iPhone"};
const DeviceError kConnectionLost{DeviceError::Kind::link,
                                  "The connection to the device was lost."};

// A device whose every answer is scripted. Unscripted writes take effect and unscripted reads
// return what the device holds.
class ScriptedDevice : public HomeScreenDevice {
 public:
  // ignore and keepOther report success although the payload is not what the device ends up
  // holding, so only a read-back can reveal them. fail and failOnStop return an error and leave
  // the held state unchanged.
  enum class Write { take, ignore, fail, keepOther, takeThenStop, failOnStop };
  // undecodable is a successful read whose value is no layout, unlike fail, which returns an error
  // and no value.
  enum class Read { current, fail, undecodable, currentThenStop, failOnStop };

  explicit ScriptedDevice(PlistValue state) : m_state(std::move(state)) {}

  // Consumed from the front, one entry per call. An empty script, or one that runs out, falls back
  // to take for writes and current for reads.
  std::deque<Write> writes;
  std::deque<Read> reads;
  std::vector<PlistValue> written;  // every payload the flow sent, in order
  // Not owned. It must be set before a script uses one of the stop steps, since those dereference
  // it without a check, and it must outlive the run.
  std::stop_source* stopper = nullptr;
  // Not owned and optional. It lets a test on another thread learn that the flow has reached its
  // first write.
  std::promise<void>* afterFirstWrite = nullptr;

  Result<PlistValue, DeviceError> readIconState(std::stop_token stop) override {
    const Read step = next(reads, Read::current);
    switch (step) {
      case Read::current:
        return m_state;
      case Read::fail:
        return fail(kConnectionLost);
      case Read::undecodable:
        return P("not a layout");
      // The stop is requested before a good answer is returned, so the flow receives success with
      // cancellation already pending and has to notice it after the call.
      case Read::currentThenStop:
        stopper->request_stop();
        return m_state;
      case Read::failOnStop:
        stopper->request_stop();
        // Holds only if the flow hands the device a token tied to the caller's stop source, so
        // this also checks that the token is passed through.
        EXPECT_TRUE(stop.stop_requested());
        return fail(DeviceError::cancelled());
    }
    return m_state;
  }

  Result<void, DeviceError> writeIconState(const PlistValue& state, std::stop_token stop) override {
    // Recorded before the step is chosen, so a write that then fails still counts as sent. The
    // mayHaveWritten expectations depend on this.
    written.push_back(state);
    const Write step = next(writes, Write::take);
    // A promise can be fulfilled only once, and a second set_value throws, so the size check
    // restricts the signal to the first write.
    if (afterFirstWrite != nullptr && written.size() == 1) {
      afterFirstWrite->set_value();
    }
    switch (step) {
      case Write::take:
        m_state = state;
        return {};
      case Write::ignore:
        return {};
      case Write::fail:
        return fail(kConnectionLost);
      case Write::keepOther:
        // A layout equal to neither the starting state nor the target, as if the device accepted
        // the write and then arranged things itself.
        m_state = P::array({P::array({}), P::array({"com.device.own"})});
        return {};
      case Write::takeThenStop:
        m_state = state;
        stopper->request_stop();
        return {};
      case Write::failOnStop:
        stopper->request_stop();
        EXPECT_TRUE(stop.stop_requested());
        return fail(DeviceError::cancelled());
    }
    return {};
  }

 private:
  // Takes the front entry and removes it, or returns the default when the script is empty. With
  // {fail}, the first call yields fail and later ones the default.
  template <class T>
  static T next(std::deque<T>& script, T otherwise) {
    if (script.empty()) {
      return otherwise;
    }
    const T step = script.front();
    script.pop_front();
    return step;
  }

  PlistValue m_state;
};

// Shares its first list with target() and differs in the second. If a write is ignored,
// com.apple.camera still matches while com.new.a meets com.old and com.new.b meets nothing, which
// gives the 2 mismatches expected below.
const PlistValue kBefore = P::array({P::array({"com.apple.camera"}), P::array({"com.old"})});

HomeLayout target() {
  return *HomeLayout::fromIconState(
      P::array({P::array({"com.apple.camera"}), P::array({"com.new.a", "com.new.b"})}));
}

using S = ApplyStep;
// One complete attempt with no fallback needed.
const std::vector<S> kOnce = {S::backingUp, S::writing, S::readingBack, S::checking};
// A fallback repeats writing, reading back and checking but not the backup, which has to keep the
// state from before the first write.
const std::vector<S> kTwice = {S::backingUp, S::writing,     S::readingBack, S::checking,
                               S::writing,   S::readingBack, S::checking};

class ApplyFlowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and a random number keep concurrent test runs from sharing a directory, where
    // one run's cleanup would delete another's backups.
    m_root = fs::temp_directory_path() / ("velloray-apply-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(std::random_device{}()));
  }
  // remove_all does not treat a missing path as an error, so this also works for tests that stored
  // nothing.
  void TearDown() override { fs::remove_all(m_root); }

  fs::path m_root;
};

// Each row is one complete run. A row that sets mismatches expects an outcome, and one that leaves
// it empty expects the error text; usedFallback is not checked for error rows.
TEST_F(ApplyFlowTest, EveryRowOfTheFailureTable) {
  const WritePlan withFallback = *WritePlanner::plan(target(), WritePolicy::list(), {});
  const WritePlan withoutFallback = *WritePlanner::single(target(), WritePolicy::list(), {});
  // References into withFallback, which outlives the table. The plan without a fallback is
  // expected to send the same first payload.
  const PlistValue& first = withFallback.payload;
  const PlistValue& second = *withFallback.fallbackPayload;
  using W = ScriptedDevice::Write;
  using R = ScriptedDevice::Read;

  struct Case {
    const char* name;
    bool fallback;
    std::deque<W> writes;
    std::deque<R> reads;
    std::vector<S> progress;
    std::vector<PlistValue> written;
    bool backedUp;
    // An outcome…
    std::optional<std::size_t> mismatches;
    bool usedFallback;
    // …or this error.
    std::string error;
  };
  // Reads of {current, fail} let the backup read succeed and fail the next read. That is normally
  // the first read-back, but when the first write fails no read-back follows it, so the same
  // script then hits the fallback's. keepOther gives 3 mismatches because neither
  // com.apple.camera, com.new.a nor com.new.b is where the target puts it.
  const Case cases[] = {
      {"write takes", true, {}, {}, kOnce, {first}, true, 0, false, ""},
      {"first read fails",
       true,
       {},
       {R::fail},
       {S::backingUp},
       {},
       false,
       {},
       false,
       kConnectionLost.message},
      {"write fails, fallback takes",
       true,
       {W::fail},
       {},
       {S::backingUp, S::writing, S::writing, S::readingBack, S::checking},
       {first, second},
       true,
       0,
       true,
       ""},
      {"write fails, no fallback",
       false,
       {W::fail},
       {},
       {S::backingUp, S::writing},
       {first},
       true,
       {},
       false,
       kConnectionLost.message},
      {"read-back fails, fallback takes",
       true,
       {},
       {R::current, R::fail},
       {S::backingUp, S::writing, S::readingBack, S::writing, S::readingBack, S::checking},
       {first, second},
       true,
       0,
       true,
       ""},
      {"read-back fails, no fallback",
       false,
       {},
       {R::current, R::fail},
       {S::backingUp, S::writing, S::readingBack},
       {first},
       true,
       {},
       false,
       kConnectionLost.message},
      {"first encoding ignored, fallback takes",
       true,
       {W::ignore},
       {},
       kTwice,
       {first, second},
       true,
       0,
       true,
       ""},
      {"device keeps another layout",
       true,
       {W::keepOther, W::keepOther},
       {},
       kTwice,
       {first, second},
       true,
       3,
       true,
       ""},
      {"device keeps another layout, no fallback",
       false,
       {W::keepOther},
       {},
       kOnce,
       {first},
       true,
       3,
       false,
       ""},
      {"read-back undecodable, fallback takes",
       true,
       {},
       {R::current, R::undecodable},
       kTwice,
       {first, second},
       true,
       0,
       true,
       ""},
      {"read-back undecodable, no fallback",
       false,
       {},
       {R::current, R::undecodable},
       kOnce,
       {first},
       true,
       {},
       false,
       "Unexpected layout data: icon state is neither a list nor a dictionary"},
      {"fallback write fails too",
       true,
       {W::ignore, W::fail},
       {},
       {S::backingUp, S::writing, S::readingBack, S::checking, S::writing},
       {first, second},
       true,
       {},
       false,
       kConnectionLost.message},
      {"fallback read-back fails",
       true,
       {W::fail},
       {R::current, R::fail},
       {S::backingUp, S::writing, S::writing, S::readingBack},
       {first, second},
       true,
       {},
       false,
       kConnectionLost.message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row so that the backup count below is 0 or 1 for this run alone, not a
    // total over earlier rows.
    fs::remove_all(m_root);
    const BackupStore backups(m_root);
    ScriptedDevice device(kBefore);
    device.writes = c.writes;
    device.reads = c.reads;
    std::vector<S> progress;
    auto outcome = ApplyFlow::run(device, kDevice, c.fallback ? withFallback : withoutFallback,
                                  backups, 0s, [&](S step) { progress.push_back(step); });

    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(device.written, c.written);
    const auto listed = backups.list(kDevice.udid);
    // Fatal on purpose: listed.front() is used below and would be undefined on an empty list.
    ASSERT_EQ(listed.size(), c.backedUp ? 1u : 0u);
    if (c.backedUp) {
      EXPECT_EQ(*backups.iconState(listed.front()), kBefore);
    }
    // Tests whether a count is present, not whether it is nonzero, so a row with 0 mismatches
    // still takes the outcome branch.
    if (c.mismatches) {
      ASSERT_TRUE(outcome) << outcome.error().description();
      EXPECT_EQ(outcome->mismatches, *c.mismatches);
      EXPECT_EQ(outcome->matches(), *c.mismatches == 0);
      EXPECT_EQ(outcome->usedFallback, c.usedFallback);
      EXPECT_EQ(outcome->backup, listed.front());
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().description(), c.error);
      EXPECT_FALSE(outcome.error().isCancelled());
      // Once a payload went out, the device may hold it whatever the error.
      EXPECT_EQ(outcome.error().mayHaveWritten, !c.written.empty());
    }
  }
}

// The first and third rows both end with 2 mismatches after a fallback, yet differ in
// firstAttemptFailed. The flag means the first attempt returned an error, not that its layout
// failed to match, and it stays set even when the fallback succeeds.
TEST_F(ApplyFlowTest, TellsAFirstAttemptWithoutAnAnswerFromOneTheDeviceArrangedDifferently) {
  const WritePlan plan = *WritePlanner::plan(target(), WritePolicy::list(), {});
  using W = ScriptedDevice::Write;
  using R = ScriptedDevice::Read;
  struct Case {
    const char* name;
    std::deque<W> writes;
    std::deque<R> reads;
    std::size_t mismatches;
    bool firstAttemptFailed;
  };
  const Case cases[] = {
      {"first write unanswered, fallback ignored", {W::fail, W::ignore}, {}, 2, true},
      {"first read-back unanswered, fallback ignored",
       {W::ignore, W::ignore},
       {R::current, R::fail},
       2,
       true},
      {"both encodings ignored", {W::ignore, W::ignore}, {}, 2, false},
      {"first write unanswered, fallback takes", {W::fail}, {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_root);
    ScriptedDevice device(kBefore);
    device.writes = c.writes;
    device.reads = c.reads;
    // A null progress callback is accepted, so callers that don't follow the steps can leave it
    // out.
    auto outcome = ApplyFlow::run(device, kDevice, plan, BackupStore(m_root), 0s, nullptr);
    ASSERT_TRUE(outcome) << outcome.error().description();
    EXPECT_TRUE(outcome->usedFallback);
    EXPECT_EQ(outcome->mismatches, c.mismatches);
    EXPECT_EQ(outcome->firstAttemptFailed, c.firstAttemptFailed);
  }
}

TEST_F(ApplyFlowTest, ADeviceRearrangedSinceTheDraftWasReadIsNeitherBackedUpNorWritten) {
  const PlistValue rearranged =
      P::array({P::array({"com.apple.camera"}), P::array({"com.old", "com.elsewhere"})});
  WritePlan plan = *WritePlanner::plan(target(), WritePolicy::list(), {});
  // Ties the plan to the layout it was drafted from. The flow compares this fingerprint with what
  // it reads first and refuses to continue if they differ.
  plan.base = LayoutFingerprint(*HomeLayout::fromIconState(kBefore));

  {
    SCOPED_TRACE("rearranged on the device");
    ScriptedDevice device(rearranged);
    std::vector<S> progress;
    auto outcome = ApplyFlow::run(device, kDevice, plan, BackupStore(m_root), 0s,
                                  [&](S step) { progress.push_back(step); });
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().isLayoutChanged());
    EXPECT_FALSE(outcome.error().mayHaveWritten);
    EXPECT_EQ(outcome.error().description(),
              "The home screen changed on the device since it was read, so nothing was written.");
    EXPECT_TRUE(device.written.empty());
    // backingUp is reported before the device is read, so it appears even though the comparison
    // then stops the run before a backup is stored.
    EXPECT_EQ(progress, std::vector<S>{S::backingUp});
    EXPECT_TRUE(BackupStore(m_root).list(kDevice.udid).empty());
  }
  {
    SCOPED_TRACE("the same home screen, read again with fresh item ids");
    ScriptedDevice device(kBefore);
    // kBefore is decoded again here, separately from the decoding behind plan.base, so the
    // fingerprints agree only if they do not depend on per-decode item ids.
    auto outcome = ApplyFlow::run(device, kDevice, plan, BackupStore(m_root), 0s, nullptr);
    ASSERT_TRUE(outcome) << outcome.error().description();
    EXPECT_TRUE(outcome->matches());
    EXPECT_EQ(device.written.size(), 1u);
  }
}

TEST_F(ApplyFlowTest, OutcomeCarriesTheLastReadBack) {
  const WritePlan plan = *WritePlanner::plan(target(), WritePolicy::dictionary(), {});
  const BackupStore backups(m_root);
  ScriptedDevice device(kBefore);
  // Only the first write is ignored; the fallback takes by default. An outcome built from the
  // first read-back would hold kBefore and fail the last check.
  device.writes = {ScriptedDevice::Write::ignore};
  auto outcome = ApplyFlow::run(device, kDevice, plan, backups, 0s, nullptr);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->usedFallback);
  EXPECT_EQ(outcome->after, *plan.fallbackPayload);  // the list form the fallback wrote
}

// The plan has a fallback, yet a cancelled first attempt must not trigger it. A stop that arrives
// as a call succeeds must also end the run before the next step is reported.
TEST_F(ApplyFlowTest, AStopDuringAnAttemptCancelsAndWritesNothingMore) {
  const WritePlan plan = *WritePlanner::plan(target(), WritePolicy::list(), {});
  using W = ScriptedDevice::Write;
  using R = ScriptedDevice::Read;
  const struct {
    const char* name;
    std::deque<W> writes;
    std::deque<R> reads;
    std::vector<S> progress;
  } cases[] = {
      {"while writing", {W::failOnStop}, {}, {S::backingUp, S::writing}},
      {"as the write completes", {W::takeThenStop}, {}, {S::backingUp, S::writing}},
      {"while reading back",
       {},
       {R::current, R::failOnStop},
       {S::backingUp, S::writing, S::readingBack}},
      {"as the read-back completes",
       {},
       {R::current, R::currentThenStop},
       {S::backingUp, S::writing, S::readingBack}},
      {"during the fallback", {W::fail, W::failOnStop}, {}, {S::backingUp, S::writing, S::writing}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_root);
    const BackupStore backups(m_root);
    std::stop_source stop;
    ScriptedDevice device(kBefore);
    device.writes = c.writes;
    device.reads = c.reads;
    device.stopper = &stop;
    std::vector<S> progress;
    auto outcome = ApplyFlow::run(
        device, kDevice, plan, backups, 0s, [&](S step) { progress.push_back(step); },
        stop.get_token());
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().isCancelled());
    EXPECT_EQ(outcome.error().description(), "The operation was cancelled.");
    EXPECT_EQ(progress, c.progress);
    // Only the fallback row gets as far as a second payload; the others stop within the first
    // attempt.
    EXPECT_EQ(device.written.size(), std::string_view(c.name) == "during the fallback" ? 2u : 1u);
    // The stop comes after the backup was stored, and cancelling does not remove it.
    EXPECT_EQ(backups.list(kDevice.udid).size(), 1u);
  }
}

// The settle wait must wake on a stop request rather than sit out its duration.
TEST_F(ApplyFlowTest, AStopWakesTheSettleWait) {
  const WritePlan plan = *WritePlanner::plan(target(), WritePolicy::list(), {});
  const BackupStore backups(m_root);
  ScriptedDevice device(kBefore);
  std::promise<void> wrote;
  device.afterFirstWrite = &wrote;
  std::vector<S> progress;
  std::optional<Result<ApplyOutcome, ApplyError>> outcome;
  // Declared after everything the lambda captures, so if the test leaves early the jthread's
  // destructor stops and joins the worker before those objects are destroyed. The token passed to
  // the lambda is the one request_stop acts on.
  std::jthread worker([&](std::stop_token stop) {
    // With a 24 hour settle time the test can finish only if the stop interrupts the wait;
    // otherwise join would block.
    outcome.emplace(ApplyFlow::run(
        device, kDevice, plan, backups, 24h, [&](S step) { progress.push_back(step); }, stop));
  });
  // Returns from inside the first write, so the stop may land just before the settle wait or
  // during it. Both lead to the same expected steps.
  wrote.get_future().wait();
  worker.request_stop();
  // Joining first makes it safe to read outcome, progress and the device, which the worker changes
  // without locks.
  worker.join();
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(*outcome);
  EXPECT_TRUE(outcome->error().isCancelled());
  EXPECT_EQ(progress, (std::vector<S>{S::backingUp, S::writing}));
  EXPECT_EQ(device.written.size(), 1u);
}

TEST_F(ApplyFlowTest, AFailedBackupWritesNothing) {
  const WritePlan plan = *WritePlanner::plan(target(), WritePolicy::list(), {});
  const BackupStore backups(m_root);
  ScriptedDevice device(kBefore);
  DeviceInfo unsafe = kDevice;
  // As a folder name this would mean the parent directory, so the store refuses it. The device
  // read itself succeeds, which shows that failing to store the backup is enough to prevent the
  // write.
  unsafe.udid = "..";
  std::vector<S> progress;
  auto outcome =
      ApplyFlow::run(device, unsafe, plan, backups, 0s, [&](S step) { progress.push_back(step); });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().description(),
            "Couldn't back up the layout: the device's identifier can't be used as a folder "
            "name.");
  EXPECT_EQ(progress, std::vector<S>{S::backingUp});
  EXPECT_TRUE(device.written.empty());

  // An icon state the backup cannot decode stops the flow the same way.
  ScriptedDevice strange(P("not a layout"));
  auto undecodable = ApplyFlow::run(strange, kDevice, plan, backups, 0s, nullptr);
  ASSERT_FALSE(undecodable);
  EXPECT_EQ(undecodable.error().description(),
            "Unexpected layout data: icon state is neither a list nor a dictionary");
  EXPECT_TRUE(strange.written.empty());
  EXPECT_TRUE(backups.list(kDevice.udid).empty());
}

// Pins both the wording and the order of kApplySteps, which follows the order in which a single
// attempt reports its steps.
TEST(ApplyStepTest, TitlesInOrder) {
  std::vector<std::string_view> titles;
  for (ApplyStep step : kApplySteps) {
    titles.push_back(title(step));
  }
  EXPECT_EQ(titles, (std::vector<std::string_view>{"Backing up the current layout",
                                                   "Writing the new layout", "Reading it back",
                                                   "Checking every position"}));
}

}  // namespace
}  // namespace velloray::core
