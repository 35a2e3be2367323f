// The words of the platform the program runs on, for every sentence that names it.
//
// Velloray's texts were first written for macOS. Elsewhere the same sentences hold character for
// character with these words in place: the computer instead of the Mac, the desktop's file
// manager ("Files") instead of Finder, and the system's device service without "macOS". A macOS
// build answers with the original words. Header-only and free of dependencies, so the agent tool
// uses it as the app does.
#pragma once

#include <string>
#include <string_view>

namespace velloray::platform {

#ifdef __APPLE__
// The computer as sentences name it: "this Mac", "from the Mac", "on my Mac".
inline constexpr std::string_view kComputer = "Mac";
// What Velloray is, with its article: "Velloray is a Mac app that …".
inline constexpr std::string_view kDesktopApp = "a Mac app";
// The service that lists the devices attached by cable.
inline constexpr std::string_view kDeviceService = "the macOS device service (usbmuxd)";
// The desktop's file manager, where choosing the device can also bring up the Trust prompt.
inline constexpr std::string_view kFileManager = "Finder";
// The button, and the advice, that opens it.
inline constexpr std::string_view kOpenFileManager = "Open Finder";
#else
inline constexpr std::string_view kComputer = "computer";
inline constexpr std::string_view kDesktopApp = "a desktop app";
inline constexpr std::string_view kDeviceService = "the device service (usbmuxd)";
inline constexpr std::string_view kFileManager = "Files";
inline constexpr std::string_view kOpenFileManager = "Open Files";
#endif

// One sentence from its parts, so that a text reads in one piece where it is written.
template <class... Parts>
[[nodiscard]] std::string sentence(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

// A folder as a sentence names it: "~" for the home folder `home` and "~/…" for what lies inside
// it; any other path in full.
[[nodiscard]] inline std::string homeRelative(std::string_view path, std::string_view home) {
  while (home.size() > 1 && home.back() == '/') {
    home.remove_suffix(1);
  }
  if (home.empty() || home == "/" || !path.starts_with(home)) {
    return std::string(path);
  }
  const std::string_view rest = path.substr(home.size());
  if (rest.empty()) {
    return "~";
  }
  if (rest.front() != '/') {
    return std::string(path);  // "/home/ada2" is not inside "/home/ada"
  }
  return sentence("~", rest);
}

}  // namespace velloray::platform
