// Durable, all-or-nothing file writes for everything Velloray keeps on disk
// (layout backups, saved drafts, cached icons).
//
// The bytes go to a temporary file in the target's folder, which is synced, renamed over the
// target, and then the folder itself is synced. Rename is atomic, so a crash or a failed write
// leaves either the old file or the new one, never a mix; syncing the folder makes the rename
// survive a power loss. On failure the temporary file is removed and the target is untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "VellorayCore/Result.h"

namespace velloray::core {

// A failed file-system call, worded for the person: "Couldn't save <file>: <reason>." or, for
// a file that could not be read, "Couldn't read <file>: <reason>."
struct FileError {
  enum class Operation { save, read };

  std::filesystem::path path;
  std::string reason;  // strerror text of the failing call
  Operation operation = Operation::save;

  [[nodiscard]] std::string description() const;
  friend bool operator==(const FileError&, const FileError&) = default;
};

// Writes `bytes` to `target` atomically and durably. The folder must exist.
Result<void, FileError> writeFileAtomically(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes);
Result<void, FileError> writeFileAtomically(const std::filesystem::path& target,
                                            std::string_view bytes);

// Reads a whole file; fails with the file system's reason.
Result<std::string, FileError> readWholeFile(const std::filesystem::path& path);

}  // namespace velloray::core
