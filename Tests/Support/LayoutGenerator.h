// Deterministic icon states that look like real devices', for tests, benchmarks and randomized
// tests of every library that works on layouts.
//
// The same seed gives the same bytes on every machine: the generator uses its own random number
// sequence, never the standard library's distributions (whose results differ between libraries).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VellorayCore/Device.h"
#include "VellorayCore/PlistValue.h"

namespace velloray::testsupport {

// What a generated device holds.
struct LayoutShape {
  core::DeviceInfo info;
  core::GridMetrics metrics;
  int dockCount = 4;
  int pageCount = 15;
  int folderCount = 12;
  int minFolderApps = 4;
  int maxFolderApps = 16;
  std::vector<std::string> widgetSizes;  // used in turn, at the top of two pages in three
  int maxWidgetsPerPage = 2;
  int webClipCount = 4;
  int libraryOnlyCount = 40;  // installed apps that are on no page

  // Dock of 4, 15 pages of 4 × 6, folders, widgets and web clips: about 500 entries.
  static LayoutShape iPhone();
  // Dock of 6, 15 pages of 6 × 5, 20 folders of up to 60 apps, widgets of every size: about
  // 1,500 entries.
  static LayoutShape maximalIPad();
};

// One device as the device link would read it.
struct GeneratedDevice {
  core::DeviceInfo info;
  core::PlistValue iconState;  // list form, rich dictionaries as SpringBoard sends them
  core::GridMetrics metrics;
  std::vector<core::PlistValue::Dictionary> appRecords;  // installation-proxy records
  std::vector<core::InstalledApp> apps;                  // the same, read
};

class LayoutGenerator {
 public:
  explicit LayoutGenerator(std::uint64_t seed) : m_state(seed) {}

  GeneratedDevice device(const LayoutShape& shape);

  // A random icon state of any size and mixture, in either top-level form, with the odd entries
  // real devices and old backups hold: bare identifiers, numbers, unknown dictionaries, folders
  // with empty or non-list pages, widgets with unknown sizes, stacks, non-ASCII names.
  // It always decodes.
  core::PlistValue randomIconState();

  // Uniform in [low, high].
  int between(int low, int high);

 private:
  std::uint64_t next();
  bool chance(int percent) { return between(1, 100) <= percent; }

  std::string appName();
  core::PlistValue appEntry(const std::string& bundleID, const std::string& name);
  core::PlistValue widgetEntry(const std::string& size);
  core::PlistValue webClipEntry(int index);
  core::PlistValue randomEntry(int depth);

  std::uint64_t m_state;
  int m_appSerial = 0;
};

// Entries of an icon state in the way HomeLayout::allItems counts items.
std::size_t entryCount(const core::PlistValue& iconState);

}  // namespace velloray::testsupport
