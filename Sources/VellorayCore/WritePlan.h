// What is written to a device, and whether anything may be written at all.
//
// WritePolicy says which encoding of the icon state a device takes (the list form up to system
// version 15, the dictionary form from 16 on) or that nothing may be written. WritePlanner turns
// a layout, or a draft without issues, into a WritePlan: the icon state to send first, the same
// layout in the other encoding to fall back on, and the fingerprint the device must show after
// the write. Empty pages are removed before encoding, so they never reach the device and never
// use up a page number in the fingerprint.
//
// Everything here is a pure function of its arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "VellorayCore/Device.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/DraftIssue.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/LayoutFingerprint.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::core {

class WritePolicy {
 public:
  enum class Kind { readOnly, list, dictionary };

  // Nothing may be written; `reason` is shown to the person.
  static WritePolicy readOnly(std::string reason) {
    return WritePolicy(Kind::readOnly, std::move(reason));
  }
  static WritePolicy list() { return WritePolicy(Kind::list, {}); }
  static WritePolicy dictionary() { return WritePolicy(Kind::dictionary, {}); }

  // The encoding a device takes: list for major versions 1 to 15, dictionary for everything
  // else, an unreadable version (0) included. Never readOnly.
  static WritePolicy policy(const DeviceInfo& info);

  [[nodiscard]] Kind kind() const { return m_kind; }
  // The readOnly case's reason; empty for the others.
  [[nodiscard]] const std::string& reason() const { return m_reason; }
  [[nodiscard]] bool canWrite() const { return m_kind != Kind::readOnly; }
  // The other encoding; nothing for readOnly.
  [[nodiscard]] std::optional<WritePolicy> alternative() const;

  friend bool operator==(const WritePolicy&, const WritePolicy&) = default;

 private:
  WritePolicy(Kind kind, std::string reason) : m_kind(kind), m_reason(std::move(reason)) {}

  Kind m_kind;
  std::string m_reason;
  std::vector<DraftIssue> m_issues;
};

struct WritePlan {
  PlistValue payload;                         // the icon state to send first
  LayoutFingerprint expected;                 // what a correct read-back must match
  std::size_t libraryOnlyCount = 0;           // apps the payload names as App-Library-only
  std::optional<PlistValue> fallbackPayload;  // the same layout in the other encoding
  // The layout the draft was made from. When set, a device that shows anything else just before
  // the write has been rearranged since it was read, and nothing is written over that change.
  std::optional<LayoutFingerprint> base;
};

class WritePlanError {
 public:
  enum class Kind { readOnly, blocked };

  static WritePlanError readOnly(std::string reason) {
    return WritePlanError(Kind::readOnly, std::move(reason), {});
  }
  static WritePlanError blocked(std::vector<DraftIssue> issues) {
    return WritePlanError(Kind::blocked, {}, std::move(issues));
  }

  [[nodiscard]] Kind kind() const { return m_kind; }
  [[nodiscard]] const std::string& reason() const { return m_reason; }
  [[nodiscard]] const std::vector<DraftIssue>& issues() const { return m_issues; }
  // readOnly: the reason itself; blocked: the issues' descriptions joined by single spaces.
  [[nodiscard]] std::string description() const;

  friend bool operator==(const WritePlanError&, const WritePlanError&) = default;

 private:
  WritePlanError(Kind kind, std::string reason, std::vector<DraftIssue> issues)
      : m_kind(kind), m_reason(std::move(reason)), m_issues(std::move(issues)) {}

  Kind m_kind;
  std::string m_reason;
  std::vector<DraftIssue> m_issues;
};

struct WritePlanner {
  WritePlanner() = delete;

  // Refuses a draft with issues for this grid; otherwise plans the draft's layout. The Shelf and
  // the draft's own App-Library list play no part: "ignored" comes from the installed apps.
  static Result<WritePlan, WritePlanError> plan(const Draft& draft, const GridMetrics& grid,
                                                const WritePolicy& policy,
                                                const std::vector<InstalledApp>& installed);
  // The policy's encoding first and the other one as the fallback; both share one fingerprint.
  static Result<WritePlan, WritePlanError> plan(const HomeLayout& layout, const WritePolicy& policy,
                                                const std::vector<InstalledApp>& installed);
  // One encoding, without a fallback.
  static Result<WritePlan, WritePlanError> single(const HomeLayout& layout,
                                                  const WritePolicy& policy,
                                                  const std::vector<InstalledApp>& installed);
};

}  // namespace velloray::core
