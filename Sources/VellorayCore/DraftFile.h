// Saved drafts: what is stored so that work on a draft survives quitting, and how it is read
// back.
//
// A saved draft belongs to the home screen it was started from. It carries the signature of that
// base layout and is restored only while the device still shows the same layout. Decoding says why
// it refuses a draft: made from another layout or by another version are the ordinary reasons
// (the caller drops the file and tells the person); anything else means the file is damaged or was
// not written by this system, and the caller keeps it aside. Item ids are not stored: restored
// items get fresh ids.
//
// A draft whose apply may have reached the device without being confirmed also carries the
// signature of the layout that was sent: the draft is then restored against either layout, so an
// unanswered write never costs the person their draft.
//
// The stored value is a dictionary with these keys:
//   "version"  integer 1
//   "base"     the base layout's signature: 64 lowercase hexadecimal characters
//   "layout"   the Dock and the pages in the icon-state list form, empty pages included
//   "shelf"    the Shelf's items in their list forms
//   "library"  one { "id", "name", "type" } dictionary of strings per App Library app
//   "written"  optional: the signature of a layout written to the device since the base was read
#pragma once

#include <cstddef>
#include <string>

#include "VellorayCore/Draft.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::core {

// Why a saved draft is not restored.
enum class DraftRefusal {
  otherLayout,   // made from a home screen the device no longer shows
  otherVersion,  // written by another version of the file
  unreadable,    // not a draft this system wrote: damaged, foreign or holding what no edit makes
};

struct DraftFile {
  // The largest saved draft that is read. A draft of a real home screen is a few hundred
  // kilobytes; decoding anything near this would hold up the window for seconds.
  static constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;

  static PlistValue encode(const Draft& draft, const HomeLayout& base);
  // The same, for a draft whose layout `written` may have reached the device since `base` was
  // read (none: nothing was written).
  static PlistValue encode(const Draft& draft, const HomeLayout& base, const HomeLayout* written);

  // The draft stored in `value`, when it was made from a layout with the same signature as
  // `base`, or when `base` is the layout it records as written. A stored draft that holds what no
  // edit can make (a folder inside a folder, a widget in the Dock or in a folder) was not written
  // by this system: unreadable.
  static Result<Draft, DraftRefusal> decode(const PlistValue& value, const HomeLayout& base);

  // SHA-256 over the layout's fingerprint, one "position|identifier|kind" line per entry, in
  // lowercase hexadecimal. The same for every read of an unchanged home screen.
  static std::string signature(const HomeLayout& layout);
};

}  // namespace velloray::core
