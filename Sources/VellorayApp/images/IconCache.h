// One device's icons on disk: "Velloray/devices/<UDID>/icons" under the application-support
// folder, one PNG per identifier and app version, holding the bytes exactly as the device sent
// them.
//
// An app update may change its icon, so an app's icon is kept under the version the installation
// proxy reports: a new version finds no file and is fetched, and writing it removes the files of
// the earlier versions (and the unversioned file older releases wrote). What reports no version,
// a web clip or an app on a device that does not say, is kept under its identifier alone and
// never fetched again. Every failure here is silent: a file that cannot be read counts as missing
// (and is fetched), a file that cannot be written is simply not there next time. A UDID that is
// not one plain path component gets no folder at all, so a device cannot steer where files go;
// its icons are then fetched on every load.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VellorayCore/Device.h"
#include "VellorayCore/HomeLayout.h"

namespace velloray::app {

class IconCache {
 public:
  // Creates the folder with any missing parents; a failure is ignored.
  IconCache(const std::filesystem::path& applicationSupport, const std::string& udid);

  // Empty when the UDID cannot name a folder.
  [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
  // Where the identifier's icon of that version is kept; empty when there is no folder.
  [[nodiscard]] std::filesystem::path url(const QString& identifier,
                                          const QString& version = {}) const;
  // The cached icon of that version, or none when the file is missing or does not decode.
  [[nodiscard]] std::optional<QImage> read(const QString& identifier,
                                           const QString& version = {}) const;
  // Stores the bytes atomically, then removes the identifier's files of other versions; a
  // failure is ignored. Safe on any thread.
  void write(const QString& identifier, const QString& version,
             std::span<const std::uint8_t> png) const;

  // The identifier percent-encoded so that only letters, digits (both in the Unicode sense),
  // ".", "-" and "_" stay as they are; with a version, "~" and the version encoded the same way;
  // then ".png". "icon.png" when the identifier cannot be encoded (text that is not valid
  // Unicode).
  [[nodiscard]] static QString fileName(const QString& identifier, const QString& version = {});

 private:
  std::filesystem::path m_folder;
};

// The identifiers whose icons a draft shows, in order, each once, none empty: every item of the
// layout (Dock, then pages, folder contents after their folder) — an app's bundle identifier, a
// web clip's identifier, a widget's owning app and each stacked widget's app — then the
// App-Library-only apps.
[[nodiscard]] std::vector<std::string> wantedIconIdentifiers(
    const core::HomeLayout& layout, const std::vector<core::InstalledApp>& library);

}  // namespace velloray::app
