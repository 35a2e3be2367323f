// Saved drafts: what is stored so that work on a draft survives quitting, and how it is read
// back.
//
// A saved draft belongs to the home screen it was started from. It carries the signature of that
// base layout and is restored only while the device still shows the same layout; otherwise, or
// when the value is foreign, outdated or damaged, decoding yields nothing (the caller drops the
// file and tells the person). Item ids are not stored: restored items get fresh ids.
//
// The stored value is a dictionary with exactly these keys:
//   "version"  integer 1
//   "base"     the base layout's signature: 64 lowercase hexadecimal characters
//   "layout"   the Dock and the pages in the icon-state list form, empty pages included
//   "shelf"    the Shelf's items in their list forms
//   "library"  one { "id", "name", "type" } dictionary of strings per App Library app
#pragma once

#include <optional>
#include <string>

#include "VellorayCore/Draft.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/PlistValue.h"

namespace velloray::core {

struct DraftFile {
  static PlistValue encode(const Draft& draft, const HomeLayout& base);

  // The draft stored in `value`, when it was made from a layout with the same signature as
  // `base`. Also nothing when the stored draft holds what no edit can make (a folder inside a
  // folder, a widget in the Dock or in a folder): such a file was not written by this system.
  static std::optional<Draft> decode(const PlistValue& value, const HomeLayout& base);

  // SHA-256 over the layout's fingerprint, one "position|identifier|kind" line per entry, in
  // lowercase hexadecimal. The same for every read of an unchanged home screen.
  static std::string signature(const HomeLayout& layout);
};

}  // namespace velloray::core
