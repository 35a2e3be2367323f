// A compact text form of drafts, so that tests can state a whole layout on one line and compare
// the result of an edit with what they expect.
//
//   dock[a b] p[c Games{d e|f}] p[] shelf[w:clock:medium] lib[x y]
//
// `dock[…]` is the Dock, each `p[…]` the next page, `shelf[…]` the Shelf, `lib[…]` the App
// Library's identifiers; sections may be left out. Inside a list, items are separated by spaces:
//   a            an app whose raw value is the text "a" (bundle identifier and name "a")
//   w:u / w:u:s  a widget with uniqueIdentifier u and gridSize s (default "small")
//   c:u          a web clip with identifier and name u
//   ?            an unknown entry (the integer 0)
//   Name{…|…}    a folder named Name whose pages are separated by "|"
// describe() writes the same form (every section, always), so it reads back to an equal layout.
#pragma once

#include <string>
#include <string_view>

#include "VellorayCore/Draft.h"

namespace velloray::testsupport {

// Aborts the test program on text it cannot read: fixtures are written by hand.
core::Draft parseDraft(std::string_view text);
std::string describe(const core::Draft& draft);

// The label of an item in the text form: an app's bundle identifier, a widget's unique
// identifier, a web clip's identifier, a folder's name, "?" for an unknown entry.
std::string labelOf(const core::Item& item);
// The id of the first item with this label, folder contents and Shelf included; aborts when
// there is none.
core::Uuid idOf(const core::Draft& draft, std::string_view label);

}  // namespace velloray::testsupport
