/*
 * Works out the per-user data folder from the environment, with the account's password entry as
 * the last source of a home, and vets single path components. The folder is only named, neither
 * created nor checked for existence.
 */
#include "VellorayCore/AppSupport.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velloray::core {
namespace {

std::optional<std::string> homeFromPasswordDatabase() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives a return of 0 with `found` null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  // `pw_dir` points into `buffer`, which dies on return, hence the copy.
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  // A variable set to nothing yields an empty string, not nullopt, so callers test for both.
  return std::string(value);
}

std::filesystem::path applicationSupportFolder(const EnvironmentLookup& environment) {
#ifndef __APPLE__
  if (auto dataHome = environment("XDG_DATA_HOME");
      dataHome && !dataHome->empty() && std::filesystem::path(*dataHome).is_absolute()) {
    return std::filesystem::path(*dataHome);
  }
#endif
  std::optional<std::string> home = environment("HOME");
  if (!home || home->empty()) {
    home = homeFromPasswordDatabase();
  }
  // Without any home the folder is relative to the working directory; no real account lacks one.
  const std::filesystem::path base = home.value_or(std::string());
#ifdef __APPLE__
  return base / "Library" / "Application Support";
#else
  return base / ".local" / "share";
#endif
}

bool isSafePathComponent(std::string_view name) {
  // A NUL would cut the name short in C path calls; "..a" passes, "a/b" does not.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace velloray::core
