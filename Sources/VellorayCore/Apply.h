// The one path by which a layout reaches a device, for applying a draft and restoring a backup.
//
// ApplyFlow::run backs up what the device has now, writes the plan's icon state, waits for the
// device to settle, reads the icon state back and checks every position against the plan's
// fingerprint. When the first encoding does not take (a failed write, read-back or decode, or a
// read-back that differs) and the plan has a fallback, the other encoding is written once and
// checked instead. Nothing else is ever retried, and a write is never undone: the backup, made
// before anything is written, stays on disk whatever happens and is what the person restores.
//
// The flow blocks and runs on a worker thread; one run must not overlap another write to the
// same device. The progress callback runs on that thread, synchronously, with each step just
// before it begins. A stop request while writing, settling, reading back or decoding ends the
// run with a cancellation error and nothing more is written; the settle wait wakes at once.
//
// A plan that carries its base is checked against the layout read before the backup: a device
// rearranged since the draft was read ends the run with LayoutChanged, before anything is backed
// up or written. Every error says whether a write had been sent before it (mayHaveWritten): such
// a device may hold the new layout, so its layout must be read again before anything else.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "VellorayCore/Backups.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/HomeScreenDevice.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"
#include "VellorayCore/WritePlan.h"

namespace velloray::core {

enum class ApplyStep { backingUp = 0, writing = 1, readingBack = 2, checking = 3 };

inline constexpr std::array<ApplyStep, 4> kApplySteps = {
    ApplyStep::backingUp, ApplyStep::writing, ApplyStep::readingBack, ApplyStep::checking};

// "Backing up the current layout", "Writing the new layout", "Reading it back",
// "Checking every position".
std::string_view title(ApplyStep step);

struct ApplyOutcome {
  BackupRecord backup;         // taken before anything was written
  PlistValue after;            // the icon state read back after the last write
  std::size_t mismatches = 0;  // positions where the read-back differs from the plan
  bool usedFallback = false;   // whether the plan's other encoding was written
  // The first encoding's attempt ended in an error (the device stopped answering) rather than in
  // a read-back; only with usedFallback.
  bool firstAttemptFailed = false;

  [[nodiscard]] bool matches() const { return mismatches == 0; }
};

// The device no longer shows the layout the plan was made from; whoever rebases the draft reads
// it again.
struct LayoutChanged {
  // "The home screen changed on the device since it was read, so nothing was written."
  [[nodiscard]] std::string description() const;
  friend bool operator==(const LayoutChanged&, const LayoutChanged&) = default;
};

// Why a run ended without an outcome: the device, the backup, a read-back that does not decode,
// or a device rearranged behind the draft's back. A cancellation is a DeviceError of kind
// cancelled.
struct ApplyError {
  std::variant<DeviceError, BackupError, PlistError, LayoutChanged> cause;
  // A write had been sent when the run ended: the device may hold the new layout.
  bool mayHaveWritten = false;

  static ApplyError cancelled() { return ApplyError{DeviceError::cancelled()}; }
  [[nodiscard]] bool isCancelled() const;
  [[nodiscard]] bool isLayoutChanged() const {
    return std::holds_alternative<LayoutChanged>(cause);
  }
  [[nodiscard]] std::string description() const;
  friend bool operator==(const ApplyError&, const ApplyError&) = default;
};

struct ApplyFlow {
  ApplyFlow() = delete;

  using Progress = std::function<void(ApplyStep)>;

  // The application settles for 3 seconds; tests pass zero.
  static Result<ApplyOutcome, ApplyError> run(HomeScreenDevice& device, const DeviceInfo& info,
                                              const WritePlan& plan, const BackupStore& backups,
                                              std::chrono::steady_clock::duration settle,
                                              const Progress& progress, std::stop_token stop = {});
};

}  // namespace velloray::core
