/*
 * Saving checks the layout and the device identifier first, then writes a property list, reads it
 * back, compares it and only then prunes older files. Listing narrows the folder by file name,
 * decodes every candidate in full and orders the survivors by stored date. Pruning relies on that
 * order and on both sides building paths the same way, from root, identifier and name. The store's
 * only state is its root and the number to keep, so each call sees the folder as it is at that
 * moment.
 */
#include "VellorayCore/Backups.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "VellorayCore/HomeLayout.h"

namespace velloray::core {
namespace {

constexpr std::string_view kPrefix = "backup-";
constexpr std::string_view kSuffix = ".plist";
constexpr std::string_view kIconStateKey = "iconState";
constexpr std::string_view kDateKey = "date";
constexpr std::string_view kProductTypeKey = "productType";
constexpr std::string_view kProductVersionKey = "productVersion";

// The name must have at least 7 + 6 = 13 characters. What stands between prefix and suffix is not
// checked: "backup-old.plist" passes here, and readRecord decides whether it is a backup.
bool isBackupName(std::string_view name) {
  return name.size() >= kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

bool isTaken(const std::filesystem::path& path) {
  std::error_code error;
  // The link itself is examined, not what it points to, so a dangling symbolic link also counts as
  // taken.
  const auto status = std::filesystem::symlink_status(path, error);
  // A path whose state cannot be learned is not reused either.
  return status.type() != std::filesystem::file_type::not_found;
}

// The first free name for a backup taken at `date`: the plain one, then "-1", "-2", ….
std::filesystem::path freeBackupPath(const std::filesystem::path& folder, PlistValue::Date date) {
  const std::string plain = backupFileName(date);
  std::filesystem::path candidate = folder / plain;
  // The counter goes between the stem and the suffix: if "backup-20240131-094512-037.plist" is
  // taken, the next candidate is "backup-20240131-094512-037-1.plist".
  const std::string stem = plain.substr(0, plain.size() - kSuffix.size());
  for (int suffix = 1; isTaken(candidate); ++suffix) {
    candidate = folder / (stem + "-" + std::to_string(suffix) + std::string(kSuffix));
  }
  return candidate;
}

// A layout that decodes and a date are required; without either the file is no backup and is
// passed over. The two product texts are optional. The identifier comes from the folder the caller
// is listing, not from the file.
std::optional<BackupRecord> readRecord(const std::filesystem::path& file, const std::string& udid) {
  auto document = PlistValue::fromFile(file);
  if (!document || document->asDictionary() == nullptr) {
    return std::nullopt;
  }
  const PlistValue* iconState = (*document)[kIconStateKey];
  const PlistValue* date = (*document)[kDateKey];
  if (iconState == nullptr || date == nullptr || !date->dateValue()) {
    return std::nullopt;
  }
  auto layout = HomeLayout::fromIconState(*iconState);
  if (!layout) {
    return std::nullopt;
  }
  const auto text = [&](std::string_view key) {
    const PlistValue* value = (*document)[key];
    return value != nullptr && value->asString() != nullptr ? *value->asString() : std::string();
  };
  return BackupRecord{
      file,
      *date->dateValue(),
      udid,
      layout->pages.size(),
      layout->allItems().size(),
      text(kProductVersionKey),
      text(kProductTypeKey),
  };
}

}  // namespace

std::string UnsafeDeviceIdentifier::description() const {
  return "Couldn't back up the layout: the device's identifier can't be used as a folder name.";
}

BackupError BackupError::from(PlistReadError error) {
  // Every cause a PlistReadError can hold must also be an alternative of BackupError's variant;
  // otherwise this visit does not compile.
  return std::visit([](auto&& inner) { return BackupError{std::move(inner)}; },
                    std::move(error.cause));
}

std::string BackupError::description() const {
  return std::visit([](const auto& error) { return error.description(); }, cause);
}

std::string backupFileName(PlistValue::Date date) {
  // Rounding down rather than toward zero keeps the milliseconds between 0 and 999 for dates
  // before 1970 too: -0.25 s becomes second -1 plus 750 ms.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date - seconds).count();
  const std::time_t time = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm local{};
  ::localtime_r(&time, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char name[64];
  // The literal start and end must stay equal to kPrefix and kSuffix: list() recognises files by
  // them, and freeBackupPath cuts off the suffix by its length.
  std::snprintf(name, sizeof name, "backup-%s-%03d.plist", stamp, static_cast<int>(millis));
  return name;
}

BackupStore BackupStore::standard() { return standard(processEnvironment); }

BackupStore BackupStore::standard(const EnvironmentLookup& environment) {
  return BackupStore(applicationSupportFolder(environment) / "Velloray" / "backups");
}

Result<BackupRecord, BackupError> BackupStore::save(const PlistValue& iconState,
                                                    const DeviceInfo& info,
                                                    PlistValue::Date date) const {
  // Decoding serves twice: it rejects a bad icon state before the disk is touched, and it supplies
  // the page and item counts of the returned record.
  auto layout = HomeLayout::fromIconState(iconState);
  if (!layout) {
    return fail(BackupError{layout.error()});
  }
  if (!isSafePathComponent(info.udid)) {
    return fail(BackupError{UnsafeDeviceIdentifier{info.udid}});
  }

  const std::filesystem::path folder = m_root / info.udid;
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  // The error code decides, not the return value, which is also false when the folder already
  // exists.
  if (created) {
    return fail(BackupError{FileError{folder, created.message()}});
  }

  // The free name has to be found before writing, because the atomic write replaces whatever
  // already bears the target's name.
  const std::filesystem::path file = freeBackupPath(folder, date);
  const PlistValue document = PlistValue::dictionary({
      {std::string(kIconStateKey), iconState},
      {std::string(kDateKey), date},
      {std::string(kProductTypeKey), info.productType},
      {std::string(kProductVersionKey), info.productVersion},
  });
  auto bytes = document.serialized(PlistFormat::binary);
  if (!bytes) {
    return fail(BackupError{bytes.error()});
  }
  if (auto written = writeFileAtomically(file, *bytes); !written) {
    return fail(BackupError{written.error()});
  }

  // A backup that does not read back as written is no backup; say so before anything is pruned.
  auto readBack = PlistValue::fromFile(file);
  if (!readBack) {
    return fail(BackupError::from(std::move(readBack).error()));
  }
  const PlistValue* saved = (*readBack)[kIconStateKey];
  if (saved == nullptr || !(*saved == iconState)) {
    return fail(BackupError{FileError{file, "the saved file didn't read back as written"}});
  }

  // The date as the file holds it: the reader may round it by a microsecond, and the record
  // returned here must equal the one list() gives for the same file.
  const PlistValue* savedDate = (*readBack)[kDateKey];
  const PlistValue::Date recorded =
      savedDate != nullptr && savedDate->dateValue() ? *savedDate->dateValue() : date;

  // The new file is passed along because its date need not be the newest: after the clock is set
  // back, older backups can sort ahead of it.
  prune(info.udid, file);
  return BackupRecord{file,
                      recorded,
                      info.udid,
                      layout->pages.size(),
                      layout->allItems().size(),
                      info.productVersion,
                      info.productType};
}

void BackupStore::prune(const std::string& udid, const std::filesystem::path& justWritten) const {
  // The new backup takes one of the places, so a limit of 10 leaves 9 for others: with 11 others
  // on disk, the 2 oldest go. Raising the limit to at least 1 before subtracting also keeps a zero
  // or negative setting from turning into a huge unsigned number.
  const std::size_t othersKept = static_cast<std::size_t>(std::max(m_keep, 1) - 1);
  std::size_t kept = 0;
  // The walk depends on list() giving the newest first; the first othersKept records stay and the
  // rest are removed. Files that list() leaves out never reach this loop.
  for (const BackupRecord& record : list(udid)) {
    if (record.url == justWritten) {
      continue;
    }
    if (kept < othersKept) {
      ++kept;
      continue;
    }
    // A failed removal does not fail the save, whose file is already verified. The leftover is
    // considered again at the next prune.
    std::error_code ignored;
    std::filesystem::remove(record.url, ignored);
  }
}

std::vector<BackupRecord> BackupStore::list(const std::string& udid) const {
  if (!isSafePathComponent(udid)) {
    return {};
  }
  const std::filesystem::path folder = m_root / udid;
  std::vector<std::string> names;
  std::error_code error;
  // An error while opening or advancing ends the loop without throwing, and the names gathered so
  // far are still used.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (isBackupName(name)) {
      names.push_back(std::move(name));
    }
  }
  // Directory order is unspecified, so this sort fixes the order that equal dates keep below. As
  // '.' sorts after '-', the plain name comes first, then "-2", then "-1".
  std::sort(names.begin(), names.end(), std::greater<>());

  std::vector<BackupRecord> records;
  for (const std::string& name : names) {
    if (auto record = readRecord(folder / name, udid)) {
      records.push_back(std::move(*record));
    }
  }
  // The names are local time: a time-zone change or a clock set back reorders them, and pruning
  // by name would then delete the backup of the last apply. The stored date is what counts;
  // backups stamped alike keep their name order.
  std::stable_sort(records.begin(), records.end(),
                   [](const BackupRecord& a, const BackupRecord& b) { return a.date > b.date; });
  return records;
}

// The file is read afresh and the value returned as stored, without decoding it into a layout.
Result<PlistValue, BackupError> BackupStore::iconState(const BackupRecord& record) const {
  auto document = PlistValue::fromFile(record.url);
  if (!document) {
    return fail(BackupError::from(std::move(document).error()));
  }
  const PlistValue* saved = (*document)[kIconStateKey];
  if (saved == nullptr) {
    return fail(BackupError{PlistError::unexpectedShape("backup has no layout")});
  }
  return *saved;
}

}  // namespace velloray::core
