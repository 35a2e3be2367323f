// Where Velloray keeps its files, and which names may become part of a path.
//
// The per-user application-support folder is ~/Library/Application Support on macOS and
// $XDG_DATA_HOME (default ~/.local/share) elsewhere. The environment is passed in as a lookup so
// that tests can point it at a temporary folder; the core never reads the user's settings.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velloray::core {

// Returns the value of an environment variable, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> processEnvironment(const char* name);

// The application-support folder. HOME comes from the environment, failing that from the
// password database. An XDG_DATA_HOME that is empty or relative is ignored, as the XDG rules say.
std::filesystem::path applicationSupportFolder(
    const EnvironmentLookup& environment = processEnvironment);

// True when `name` can be used as one folder or file name and means nothing else: not empty, not
// "." or "..", and without "/" or NUL. Identifiers that come from a device (a UDID) pass this
// test before they become part of a path.
bool isSafePathComponent(std::string_view name);

}  // namespace velloray::core
