// A backup file is outside input: anything may sit in a device's backup folder. Listing and
// restoring must never crash on it, and whatever list() accepts must restore.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "VellorayCore/Backups.h"

namespace {

const std::filesystem::path& root() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("velloray-backup-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "device");
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velloray::core;
  const auto file = root() / "device" / "backup-20240131-094512-037.plist";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const BackupStore store(root());
  for (const BackupRecord& record : store.list("device")) {
    if (!store.iconState(record)) {
      std::abort();
    }
  }
  return 0;
}
