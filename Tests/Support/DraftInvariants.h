// Checks that every draft edit must pass, for tests that drive edits (or whole proposed layouts)
// at random or in bulk.
//
// Each check returns the problems it found as readable sentences; an empty list means the draft
// is sound. Tests print them, so a failing seed shows what went wrong and where.
#pragma once

#include <string>
#include <vector>

#include "VellorayCore/Draft.h"
#include "VellorayCore/PlistValue.h"

namespace velloray::testsupport {

// What no draft may hold: an item id twice (anywhere, folder contents and Shelf included), a
// folder inside a folder, a widget in the Dock or in a folder.
std::vector<std::string> structuralProblems(const core::Draft& draft);

// Items duplicated or lost between two drafts, one edit apart. Items are followed by id; an item
// that is not a folder keeps its written form exactly. An item may leave the home screen and the
// Shelf only as an app whose identifier is then in the App Library, and a new item may appear
// only as an app taken out of the App Library. Every library entry stays or becomes an app on the
// home screen or the Shelf; every new entry comes from an app that left. A folder may disappear
// only when it held items (they are followed on their own).
std::vector<std::string> conservationProblems(const core::Draft& before, const core::Draft& after);

// Both of the above for `after`.
std::vector<std::string> editProblems(const core::Draft& before, const core::Draft& after);

// The whole draft as one value, item ids included, so that two drafts are exactly equal when
// their encodings are: every list in order, every item's written form and id, every library
// record with all its fields.
core::PlistValue exactEncoding(const core::Draft& draft);

}  // namespace velloray::testsupport
