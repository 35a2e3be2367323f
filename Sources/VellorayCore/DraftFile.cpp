/*
 * Turns a draft into a property-list value and back, tying it to a home screen by a hash of that
 * layout. encode stores the draft's parts beside the signature of the base; decode checks the
 * version, then the signature, then the layout, so the refusal it reports is that of the first
 * check to fail. Both directions use signature, so the text hashed there is part of the stored
 * format: a change to it stops saved drafts from matching their own home screen. The rules on
 * nesting are tested last, on the assembled draft.
 */
#include "VellorayCore/DraftFile.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "VellorayCore/LayoutFingerprint.h"

namespace velloray::core {
namespace {

// Stored in each saved draft and compared for equality on reading, so raising it makes decode
// refuse drafts saved under the old number as otherVersion.
constexpr std::int64_t kVersion = 1;

// Whether a list holds only what edits can put there: no folder inside a folder, no widget in
// the Dock or in a folder.
bool holdsOnlyAllowed(const Page& items, bool isDock) {
  for (const Item& item : items) {
    if (isDock && item.kind() == Item::Kind::widget) {
      return false;
    }
    // A folder may itself sit in the Dock. Looking one level down is enough, because a folder
    // found inside already fails the check.
    if (const Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        for (const Item& inside : page) {
          if (inside.kind() == Item::Kind::folder || inside.kind() == Item::Kind::widget) {
            return false;
          }
        }
      }
    }
  }
  return true;
}

bool isSound(const Draft& draft) {
  // The Shelf is held to the rules of a page, not of the Dock, so widgets may lie on it.
  if (!holdsOnlyAllowed(draft.layout.dock, true) || !holdsOnlyAllowed(draft.shelf, false)) {
    return false;
  }
  for (const Page& page : draft.layout.pages) {
    if (!holdsOnlyAllowed(page, false)) {
      return false;
    }
  }
  return true;
}

// Null stands both for a missing key and for a value that is not text; decode treats the two
// alike.
const std::string* textUnder(const PlistValue::Dictionary& dict, std::string_view key) {
  const auto found = dict.find(key);
  return found == dict.end() ? nullptr : found->second.asString();
}

}  // namespace

std::string DraftFile::signature(const HomeLayout& layout) {
  std::string text;
  bool first = true;
  const LayoutFingerprint fingerprint(layout);
  for (const LayoutFingerprint::Entry& entry : fingerprint.entries()) {
    // The separator goes before each entry but the first, so the hashed text has no trailing line
    // break.
    if (!first) {
      text += '\n';
    }
    first = false;
    text += entry.position;
    text += '|';
    text += entry.identifier;
    text += '|';
    text += entry.kind;
  }

  // The buffer has room for the largest digest OpenSSL produces; length then says how much of it
  // was filled, 32 bytes for SHA-256.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    // SHA-256 is always built into libcrypto; without it no signature could be trusted.
    std::abort();
  }
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // Two digits and the terminating null that snprintf writes; only the digits are appended. A
    // byte of 10 gives "0a", and the padding keeps the result at 64 characters.
    std::array<char, 3> pair{};
    std::snprintf(pair.data(), pair.size(), "%02x", digest[i]);
    hex.append(pair.data(), 2);
  }
  return hex;
}

PlistValue DraftFile::encode(const Draft& draft, const HomeLayout& base) {
  return encode(draft, base, nullptr);
}

PlistValue DraftFile::encode(const Draft& draft, const HomeLayout& base,
                             const HomeLayout* written) {
  PlistValue::Array shelf;
  shelf.reserve(draft.shelf.size());
  for (const Item& item : draft.shelf) {
    shelf.push_back(item.listForm());
  }
  PlistValue::Array library;
  library.reserve(draft.library.size());
  for (const InstalledApp& app : draft.library) {
    PlistValue::Dictionary entry;
    entry.emplace("id", app.bundleID);
    entry.emplace("name", app.name);
    entry.emplace("type", app.type);
    library.emplace_back(std::move(entry));
  }
  PlistValue::Dictionary saved;
  saved.emplace("version", kVersion);
  saved.emplace("base", signature(base));
  saved.emplace("layout", draft.layout.listPayload());
  saved.emplace("shelf", std::move(shelf));
  saved.emplace("library", std::move(library));
  // Without a sent layout the key is left out altogether, which decode reads as nothing written.
  if (written != nullptr) {
    saved.emplace("written", signature(*written));
  }
  return PlistValue(std::move(saved));
}

Result<Draft, DraftRefusal> DraftFile::decode(const PlistValue& value, const HomeLayout& base) {
  const PlistValue::Dictionary* saved = value.asDictionary();
  if (saved == nullptr) {
    return fail(DraftRefusal::unreadable);
  }
  const PlistValue* version = value["version"];
  if (version == nullptr || !version->intValue()) {
    return fail(DraftRefusal::unreadable);
  }
  // Comes before the signature check, so a draft of another version is reported as such even when
  // its base differs too.
  if (version->intValue() != kVersion) {
    return fail(DraftRefusal::otherVersion);
  }
  const PlistValue* baseSignature = value["base"];
  if (baseSignature == nullptr || baseSignature->asString() == nullptr) {
    return fail(DraftRefusal::unreadable);
  }
  const std::string current = signature(base);
  const PlistValue* written = value["written"];
  // A "written" value that is missing or not text counts as no match. With base A and sent layout
  // B, the draft is restored while the device shows A or B and refused as otherLayout when it
  // shows C.
  const bool showsWritten =
      written != nullptr && written->asString() != nullptr && *written->asString() == current;
  if (*baseSignature->asString() != current && !showsWritten) {
    return fail(DraftRefusal::otherLayout);
  }
  const PlistValue* stored = value["layout"];
  if (stored == nullptr) {
    return fail(DraftRefusal::unreadable);
  }
  auto layout = HomeLayout::fromIconState(*stored);
  if (!layout) {
    return fail(DraftRefusal::unreadable);
  }

  Draft draft;
  draft.layout = std::move(*layout);
  // Unlike the layout, a missing or mistyped shelf or library is no reason to refuse; that part of
  // the draft just stays empty.
  if (const PlistValue* shelf = value["shelf"]; shelf != nullptr && shelf->asArray() != nullptr) {
    for (const PlistValue& entry : *shelf->asArray()) {
      draft.shelf.push_back(Item::fromRaw(entry));
    }
  }
  if (const PlistValue* library = value["library"];
      library != nullptr && library->asArray() != nullptr) {
    for (const PlistValue& element : *library->asArray()) {
      const PlistValue::Dictionary* entry = element.asDictionary();
      const std::string* id = entry != nullptr ? textUnder(*entry, "id") : nullptr;
      // An app without an id is skipped and the rest are kept. A missing name falls back to the
      // id, a missing type to "User".
      if (id == nullptr) {
        continue;
      }
      InstalledApp app;
      app.bundleID = *id;
      const std::string* name = textUnder(*entry, "name");
      app.name = name != nullptr ? *name : *id;
      const std::string* type = textUnder(*entry, "type");
      app.type = type != nullptr ? *type : "User";
      draft.library.push_back(std::move(app));
    }
  }
  if (!isSound(draft)) {
    return fail(DraftRefusal::unreadable);
  }
  return draft;
}

}  // namespace velloray::core
