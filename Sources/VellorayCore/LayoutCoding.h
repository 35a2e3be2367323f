// The icon state: how SpringBoard hands over a home screen and takes one back.
//
// Two top-level shapes are read:
//   list form        [Dock, page 1, page 2, …], each an array of entries; [] is an empty screen.
//   dictionary form  { "buttonBar": Dock, "iconLists": [pages], "ignored": [identifiers] };
//                    other top-level keys are not read.
// Entries are classified by Item::fromRaw, in this order: text → app; a widget dictionary
// ("iconType" = "custom", or any "elementType" or "gridSize") → widget; "iconLists" an array →
// folder; "webClipURL" or "webClipIdentifier" → web clip; "bundleIdentifier" or
// "displayIdentifier" → app; anything else → unknown, kept verbatim.
//
// Only the top level can fail: a list whose Dock or page is not a list, or a top level that is
// neither form. Below that, strange content becomes unknown items or empty folder pages.
// Decoding never reorders anything.
//
// Two forms are written: the list form (every raw value as read, every page kept) and the
// dictionary form (bare identifiers for apps and web clips, folders without empty pages, and the
// App-Library-only apps under "ignored"). The operations are members of HomeLayout and Item.
#pragma once

#include <string_view>

#include "VellorayCore/HomeLayout.h"

namespace velloray::core::iconstate {

inline constexpr std::string_view kButtonBar = "buttonBar";
inline constexpr std::string_view kIconLists = "iconLists";
inline constexpr std::string_view kIgnored = "ignored";

}  // namespace velloray::core::iconstate
