// Layout backups: the device's icon state as it was before each write, so any apply can be undone.
//
// A BackupStore keeps one folder per device under its root, named after the device's UDID, with
// one binary property list per backup:
//   { "iconState": the icon state as read, "date": the backup time,
//     "productType": string, "productVersion": string }
// named "backup-yyyyMMdd-HHmmss-SSS.plist" in local time, with "-1", "-2", … before ".plist"
// when two backups share a time stamp. Listing and pruning go by the date stored in each file,
// not by the name, whose local time moves with the time zone. A save prunes the device's folder
// to the newest `keep` backups; files with other names, or that cannot be read as a backup, are
// never listed and never removed.
//
// Files are written atomically and durably (AtomicFile.h): a crash or a failed write leaves every
// earlier backup intact and never a partial file under a backup's name.
//
// All operations are synchronous, hold no cache and touch only the file system. They are called
// from one task at a time. A UDID becomes a folder name only when it is a safe single path
// component (AppSupport.h); otherwise nothing is written and nothing is listed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "VellorayCore/AppSupport.h"
#include "VellorayCore/AtomicFile.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::core {

// What the rest of the system knows about one backup file. Its identity is its `url`.
struct BackupRecord {
  std::filesystem::path url;
  PlistValue::Date date;      // from the file's "date"
  std::string udid;           // the device folder's name
  std::size_t pageCount = 0;  // pages of the backed-up layout
  std::size_t itemCount = 0;  // Dock, pages, folders and everything inside folders
  std::string systemVersion;  // the file's "productVersion"; empty when missing
  std::string productType;    // the file's "productType" ("iPad13,4"); empty when missing

  friend bool operator==(const BackupRecord&, const BackupRecord&) = default;
};

// A device identifier that cannot be used as a folder name ("", ".", "..", or holding "/" or NUL).
struct UnsafeDeviceIdentifier {
  std::string udid;
  // "Couldn't back up the layout: the device's identifier can't be used as a folder name."
  [[nodiscard]] std::string description() const;
  friend bool operator==(const UnsafeDeviceIdentifier&, const UnsafeDeviceIdentifier&) = default;
};

// Why a backup could not be saved or read back. Each cause keeps its own sentence: an icon state
// that does not decode (PlistError), bytes the plist reader or writer refused (PlistFormatError),
// the file system (FileError; also a saved file that does not read back as written), or a UDID
// that cannot name a folder.
struct BackupError {
  std::variant<PlistError, PlistFormatError, FileError, UnsafeDeviceIdentifier> cause;

  static BackupError from(PlistReadError error);

  [[nodiscard]] std::string description() const;
  friend bool operator==(const BackupError&, const BackupError&) = default;
};

class BackupStore {
 public:
  static constexpr int kDefaultKeep = 10;

  explicit BackupStore(std::filesystem::path root) : m_root(std::move(root)) {}

  // "Velloray/backups" in the user's application-support folder (AppSupport.h).
  static BackupStore standard();
  static BackupStore standard(const EnvironmentLookup& environment);

  [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
  // How many backups per device survive pruning. Below 1 counts as 1: the backup just written is
  // never pruned, because it is the one the user restores after a failed apply.
  [[nodiscard]] int keep() const { return m_keep; }
  void setKeep(int keep) { m_keep = keep; }

  // Decodes the icon state (nothing is written when it does not decode), writes the file,
  // verifies that it reads back equal, then prunes the device's folder. A file that fails the
  // verification stays in place and nothing is pruned. The record is the one list() gives for
  // the file, so its date is `date` as the file format keeps it (to within a microsecond).
  Result<BackupRecord, BackupError> save(const PlistValue& iconState, const DeviceInfo& info,
                                         PlistValue::Date date) const;

  // The device's backups, newest first by their stored date (descending file name among equal
  // dates). Never fails: an unreadable folder lists nothing, and unreadable or malformed files
  // are left out.
  [[nodiscard]] std::vector<BackupRecord> list(const std::string& udid) const;

  // The icon state saved in a backup. Fails with the read or parse error, or with
  // PlistError::unexpectedShape("backup has no layout").
  Result<PlistValue, BackupError> iconState(const BackupRecord& record) const;

 private:
  // Keeps the `keep` newest backups, always including the one just written.
  void prune(const std::string& udid, const std::filesystem::path& justWritten) const;

  std::filesystem::path m_root;
  int m_keep = kDefaultKeep;
};

// The file name of a backup taken at `date`, before any collision suffix:
// "backup-20240131-094512-037.plist" (local time).
std::string backupFileName(PlistValue::Date date);

}  // namespace velloray::core
