// The apply sheet: the one place from which anything is written to a device.
//
// A sheet either applies the current draft or writes back the layout kept in a backup; both go
// through the same stages. At most one sheet is open at a time (AppModel::applySheet), and each
// opening gets a fresh id so the window presents a new sheet rather than reusing the last one.
//
//   confirm ──▶ running(step) … ──▶ done(matches, mismatches)
//      │                      └──▶ failed(message)
//      └──▶ failed(message)   (planning refused)
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "VellorayCore/Apply.h"
#include "VellorayCore/Backups.h"
#include "VellorayCore/Uuid.h"

namespace velloray::app {

struct ApplySheet {
  // Apply the current draft.
  struct DraftMode {
    friend bool operator==(const DraftMode&, const DraftMode&) = default;
  };
  // Write back the layout stored in a backup.
  struct RestoreMode {
    core::BackupRecord record;
    // The names of apps in the backup the device no longer has: it can't place them.
    std::vector<std::string> notInstalled = {};
    friend bool operator==(const RestoreMode&, const RestoreMode&) = default;
  };
  using Mode = std::variant<DraftMode, RestoreMode>;

  // Waiting for the person to confirm (the initial stage).
  struct Confirm {
    friend bool operator==(const Confirm&, const Confirm&) = default;
  };
  // The flow is at this step.
  struct Running {
    core::ApplyStep step = core::ApplyStep::backingUp;
    friend bool operator==(const Running&, const Running&) = default;
  };
  // Finished; `matches` exactly when no position of the read-back differs. `unanswered`: the
  // first encoding got no answer and the fallback did not take either.
  struct Done {
    bool matches = true;
    std::size_t mismatches = 0;
    bool unanswered = false;
    friend bool operator==(const Done&, const Done&) = default;
  };
  // Planning or the flow failed; the message is shown.
  struct Failed {
    enum class Reason {
      notWritten,      // refused, or failed before anything was sent
      mayHaveWritten,  // failed after a write went out: the device may hold the new layout
      layoutChanged,   // the device was rearranged since it was read; nothing was written
    };
    std::string message;
    Reason reason = Reason::notWritten;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using Stage = std::variant<Confirm, Running, Done, Failed>;

  core::Uuid id;
  Mode mode;
  Stage stage;

  // A new sheet (fresh id) at the confirm stage.
  static ApplySheet forDraft() { return ApplySheet{core::Uuid::random(), DraftMode{}, Confirm{}}; }
  static ApplySheet forRestore(core::BackupRecord record,
                               std::vector<std::string> notInstalled = {}) {
    return ApplySheet{core::Uuid::random(), RestoreMode{std::move(record), std::move(notInstalled)},
                      Confirm{}};
  }
  // The names of the backup's apps the device no longer has; none for a draft sheet.
  [[nodiscard]] std::vector<std::string> notInstalled() const {
    const auto* restore = std::get_if<RestoreMode>(&mode);
    return restore != nullptr ? restore->notInstalled : std::vector<std::string>{};
  }

  [[nodiscard]] bool isDraft() const { return std::holds_alternative<DraftMode>(mode); }
  // The backup being restored; none for a draft sheet.
  [[nodiscard]] const core::BackupRecord* restoring() const {
    const auto* restore = std::get_if<RestoreMode>(&mode);
    return restore != nullptr ? &restore->record : nullptr;
  }
  [[nodiscard]] bool isConfirming() const { return std::holds_alternative<Confirm>(stage); }
  [[nodiscard]] bool isRunning() const { return std::holds_alternative<Running>(stage); }

  friend bool operator==(const ApplySheet&, const ApplySheet&) = default;
};

}  // namespace velloray::app
