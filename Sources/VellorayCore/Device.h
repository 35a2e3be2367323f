// The plain records that describe one device as read from it: its identity, its home-screen
// grid, its installed apps, and everything read in one go; and the App Library rule that finds
// the installed apps that are not on the home screen.
//
// The device link fills these records; the draft, the packer, the write planner, the agent tools
// and the views read them. All are values.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::core {

// The home-screen grid as SpringBoard reports it. `raw` is kept whole; every figure is derived
// on demand with a default for what the device did not report, so an empty map is valid.
//
// A number is read from `raw` when it is an integer, or a real truncated toward zero (finite and
// within the signed 64-bit range); anything else counts as not reported.
struct GridMetrics {
  PlistValue::Dictionary raw;

  GridMetrics() = default;
  explicit GridMetrics(PlistValue::Dictionary metrics) : raw(std::move(metrics)) {}
  // Integers under the five "homeScreenIcon…" keys; how the sample device describes itself.
  GridMetrics(std::int64_t columns, std::int64_t rows, std::int64_t dockMax,
              std::int64_t folderColumns, std::int64_t folderRows);

  // Between 2 and 12: as reported, or a total-cell count divided by the rows; otherwise 4.
  [[nodiscard]] int columns() const;
  // Between 2 and 12 as reported; otherwise 6.
  [[nodiscard]] int rows() const;
  [[nodiscard]] int iconsPerPage() const { return columns() * rows(); }
  // As reported, unchecked; defaults 4, 3, 3 and 15.
  [[nodiscard]] std::int64_t dockMaxCount() const;
  [[nodiscard]] std::int64_t folderColumns() const;
  [[nodiscard]] std::int64_t folderRows() const;
  [[nodiscard]] std::int64_t maxPages() const;
  // In points; a real as is, an integer converted.
  [[nodiscard]] std::optional<double> screenWidth() const;
  [[nodiscard]] std::optional<double> screenHeight() const;
  // Whether widget footprints on the page grid can be trusted: the device reported a sane column
  // count and is not a wide (iPad-sized) screen.
  [[nodiscard]] bool widgetSizesKnown() const;

  friend bool operator==(const GridMetrics&, const GridMetrics&) = default;
};

struct DeviceInfo {
  std::string udid;            // the device's unique identifier
  std::string name;            // the name the user gave the device
  std::string productType;     // hardware model code, such as "iPad13,4"
  std::string productVersion;  // system version, dot-separated
  std::string deviceClass;     // device family name

  // The first non-empty dot-separated piece as a decimal integer; 0 when there is none.
  [[nodiscard]] std::int64_t majorVersion() const;
  // deviceClass is exactly "iPad", or productType begins with "iPad".
  [[nodiscard]] bool isPad() const;

  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

struct InstalledApp {
  std::string bundleID;
  std::string name;
  std::string type;
  std::vector<std::string> tags;
  bool launchProhibited = false;
  bool isAppClip = false;
  // The build the device reports ("CFBundleShortVersionString" and "CFBundleVersion", joined by
  // "/"); empty when it reports neither. An app update may bring a new icon, so the icon cache
  // keys an app's icon by it.
  std::string version = {};

  // From an installation-proxy record; nothing when "CFBundleIdentifier" is not text.
  static std::optional<InstalledApp> fromRecord(const PlistValue::Dictionary& record);

  // Tagged "hidden".
  [[nodiscard]] bool isHidden() const;

  friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

// Everything read from a device in one go.
struct DeviceSnapshot {
  DeviceInfo info;
  PlistValue iconState;  // exactly as read; kept for backups and comparisons
  HomeLayout layout;     // iconState decoded
  GridMetrics metrics;
  std::vector<InstalledApp> apps;  // in the order the device listed them

  // Decodes `layout` from `iconState`; fails with the decoding error and then makes nothing.
  static Result<DeviceSnapshot, PlistError> make(DeviceInfo info, PlistValue iconState,
                                                 GridMetrics metrics,
                                                 std::vector<InstalledApp> apps);
};

struct AppLibrary {
  // System apps that are never offered as App Library entries.
  static const std::set<std::string, std::less<>>& neverShown();

  // Installed apps that are not placed on the home screen, not never-shown and not hidden,
  // sorted by bundle identifier in code-point order.
  static std::vector<InstalledApp> libraryOnly(const std::vector<InstalledApp>& installed,
                                               const HomeLayout& layout);
  // Apps placed in `layout` (folders included) that are not among `installed`, each once, in
  // layout order: what a backup holds that the device can no longer show.
  static std::vector<const AppIcon*> notInstalled(const HomeLayout& layout,
                                                  const std::vector<InstalledApp>& installed);
};

}  // namespace velloray::core
