#include "VellorayCore/Apply.h"

#include <condition_variable>
#include <mutex>

#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/LayoutFingerprint.h"

namespace velloray::core {
namespace {

struct Checked {
  PlistValue after;
  std::size_t mismatches = 0;
};

// Waits on the monotonic clock; false when a stop was requested first.
bool settleFor(std::chrono::steady_clock::duration settle, const std::stop_token& stop) {
  if (settle <= std::chrono::steady_clock::duration::zero()) {
    return !stop.stop_requested();
  }
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // Nothing ever notifies but the stop request, so the predicate is the stop itself.
  woken.wait_for(lock, stop, settle, [] { return false; });
  return !stop.stop_requested();
}

// Steps 3 to 6 for one payload: write, settle, read back, decode and count. A stop request seen
// at any point of it is a cancellation, whatever the device answered. Every error of it comes
// after the write was sent (a write that failed may still have reached the device).
Result<Checked, ApplyError> attemptOnce(HomeScreenDevice& device, const PlistValue& payload,
                                        const LayoutFingerprint& expected,
                                        std::chrono::steady_clock::duration settle,
                                        const ApplyFlow::Progress& progress,
                                        const std::stop_token& stop) {
  progress(ApplyStep::writing);
  if (stop.stop_requested()) {
    return fail(ApplyError::cancelled());
  }
  auto written = device.writeIconState(payload, stop);
  if (stop.stop_requested()) {
    return fail(ApplyError::cancelled());
  }
  if (!written) {
    return fail(ApplyError{std::move(written).error()});
  }
  if (!settleFor(settle, stop)) {
    return fail(ApplyError::cancelled());
  }

  progress(ApplyStep::readingBack);
  auto after = device.readIconState(stop);
  if (stop.stop_requested()) {
    return fail(ApplyError::cancelled());
  }
  if (!after) {
    return fail(ApplyError{std::move(after).error()});
  }

  progress(ApplyStep::checking);
  auto layout = HomeLayout::fromIconState(*after);
  if (stop.stop_requested()) {
    return fail(ApplyError::cancelled());
  }
  if (!layout) {
    return fail(ApplyError{std::move(layout).error()});
  }
  const std::size_t mismatches = LayoutFingerprint(*layout).differences(expected);
  return Checked{std::move(*after), mismatches};
}

Result<Checked, ApplyError> attempt(HomeScreenDevice& device, const PlistValue& payload,
                                    const LayoutFingerprint& expected,
                                    std::chrono::steady_clock::duration settle,
                                    const ApplyFlow::Progress& progress,
                                    const std::stop_token& stop) {
  auto result = attemptOnce(device, payload, expected, settle, progress, stop);
  if (!result) {
    ApplyError error = std::move(result).error();
    error.mayHaveWritten = true;
    return fail(std::move(error));
  }
  return result;
}

// Whether the device still shows the layout the plan was made from. An icon state that does not
// decode is left to the backup, which refuses it with its own sentence.
bool showsBase(const PlistValue& before, const WritePlan& plan) {
  if (!plan.base) {
    return true;
  }
  auto layout = HomeLayout::fromIconState(before);
  return !layout || LayoutFingerprint(*layout).differences(*plan.base) == 0;
}

}  // namespace

std::string_view title(ApplyStep step) {
  switch (step) {
    case ApplyStep::backingUp:
      return "Backing up the current layout";
    case ApplyStep::writing:
      return "Writing the new layout";
    case ApplyStep::readingBack:
      return "Reading it back";
    case ApplyStep::checking:
      return "Checking every position";
  }
  return {};
}

bool ApplyError::isCancelled() const {
  const auto* device = std::get_if<DeviceError>(&cause);
  return device != nullptr && device->kind == DeviceError::Kind::cancelled;
}

std::string LayoutChanged::description() const {
  return "The home screen changed on the device since it was read, so nothing was written.";
}

std::string ApplyError::description() const {
  return std::visit([](const auto& error) { return error.description(); }, cause);
}

Result<ApplyOutcome, ApplyError> ApplyFlow::run(HomeScreenDevice& device, const DeviceInfo& info,
                                                const WritePlan& plan, const BackupStore& backups,
                                                std::chrono::steady_clock::duration settle,
                                                const Progress& progress, std::stop_token stop) {
  const Progress report = progress ? progress : [](ApplyStep) {};

  report(ApplyStep::backingUp);
  auto before = device.readIconState(stop);
  if (!before) {
    return fail(ApplyError{std::move(before).error()});
  }
  if (!showsBase(*before, plan)) {
    return fail(ApplyError{LayoutChanged{}});
  }
  const auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
  auto backup = backups.save(*before, info, now);
  if (!backup) {
    return fail(ApplyError{std::move(backup).error()});
  }

  auto first = attempt(device, plan.payload, plan.expected, settle, report, stop);
  if (!plan.fallbackPayload) {
    if (!first) {
      return fail(std::move(first).error());
    }
    return ApplyOutcome{std::move(*backup), std::move(first->after), first->mismatches, false,
                        false};
  }
  if (first && first->mismatches == 0) {
    return ApplyOutcome{std::move(*backup), std::move(first->after), 0, false, false};
  }
  if (!first && first.error().isCancelled()) {
    return fail(std::move(first).error());
  }

  // The first encoding did not take: its error or result is dropped for the one fallback.
  auto second = attempt(device, *plan.fallbackPayload, plan.expected, settle, report, stop);
  if (!second) {
    return fail(std::move(second).error());
  }
  return ApplyOutcome{std::move(*backup), std::move(second->after), second->mismatches, true,
                      !first};
}

}  // namespace velloray::core
