// The rule for a folder name that comes from a person or an agent, before it goes into the draft
// and from there to the device. SpringBoard shows whatever it is given, so a name with a line
// break, a right-to-left override or nothing visible in it would reach the home screen as is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velloray::core {

// A new folder whose name cleans to nothing is called this.
inline constexpr std::string_view kDefaultFolderName = "Folder";

// Our own limit, in Unicode code points, not one the device states: a home-screen label shows
// about a dozen characters and an open folder's title one line, so 64 keeps every name a person
// types whole while a pasted paragraph never reaches SpringBoard.
inline constexpr std::size_t kFolderNameMaxLength = 64;

// The name as it may be stored: line breaks and tabs become spaces; other control characters,
// bidirectional embeddings, overrides, isolates and marks, and invisible characters (zero-width
// space, word joiner, byte-order mark, soft hyphen) are dropped, as are bytes that are not UTF-8;
// a zero-width joiner or non-joiner stays only between two visible characters, where emoji
// sequences and some scripts need it. Runs of blanks become one space, the ends are trimmed, and
// the result is cut to kFolderNameMaxLength code points. Empty when nothing visible remains.
[[nodiscard]] std::string cleanFolderName(std::string_view name);

}  // namespace velloray::core
