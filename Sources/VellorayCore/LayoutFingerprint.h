// LayoutFingerprint: what must be true on a device after a layout is written.
//
// A fingerprint reduces a layout to one entry per position (Dock, pages and the first level of
// folder contents): which item sits there and what kind of item it is. Everything else in the
// items' raw data is left out, because the device may change those details on its own. The apply
// flow compares the planned fingerprint with the one read back; the same value tells whether a
// draft differs from the device's layout at all and underlies a saved draft's signature.
//
// Positions read "dock/0", "p2/13" and, inside a folder, "p1/4:f0/2" (folder pages are counted
// among the non-empty ones only). Page numbers count every page of the layout, empty ones
// included; callers that must not count empty pages remove them first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "VellorayCore/HomeLayout.h"

namespace velloray::core {

class LayoutFingerprint {
 public:
  struct Entry {
    std::string position;
    std::string identifier;  // the app's stored identifier, "folder:<name>", "widget:<id>", "?"
    std::string kind;        // "icon", "folder", "widget:<gridSize>", "other"
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // No entries: the fingerprint of an empty layout.
  LayoutFingerprint() = default;
  explicit LayoutFingerprint(const HomeLayout& layout);

  // In layout order: container by container, each folder followed by its contents.
  [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }

  // The number of positions at which the two differ: present on one side only, or holding a
  // different identifier or kind. Symmetric; 0 means the same items in the same places.
  [[nodiscard]] std::size_t differences(const LayoutFingerprint& other) const;

  friend bool operator==(const LayoutFingerprint&, const LayoutFingerprint&) = default;

 private:
  std::vector<Entry> m_entries;
};

}  // namespace velloray::core
