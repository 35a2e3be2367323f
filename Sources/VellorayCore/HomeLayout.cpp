/*
 * Reads names, identifiers and sizes of home-screen items out of the raw property-list values they
 * keep. The item types look a value up on each call and fall back to another key or a default when
 * it is missing or not text, so odd entries still give an answer. Item forwards to whichever type
 * it holds, and HomeLayout walks the Dock and then the pages. Those walks return pointers into the
 * layout, so they must not be used after its lists have changed.
 */
#include "VellorayCore/HomeLayout.h"

namespace velloray::core {
namespace {

// The text under `key` of a dictionary, when it is text.
const std::string* textUnder(const PlistValue::Dictionary& dict, std::string_view key) {
  const auto found = dict.find(key);
  return found == dict.end() ? nullptr : found->second.asString();
}

// The same for a value that need not be a dictionary, such as an app's raw entry, which may be
// plain text.
const std::string* textUnder(const PlistValue& value, std::string_view key) {
  const PlistValue* found = value[key];
  return found == nullptr ? nullptr : found->asString();
}

// Only a null pointer brings in the fallback; text that is present but empty is returned as it is.
std::string textOr(const std::string* text, std::string fallback) {
  return text != nullptr ? *text : std::move(fallback);
}

// A folder comes right before its contents, and folders inside folders are followed to any depth.
// The results are added to out, which is not cleared, so several lists can be gathered in turn.
void appendWithFolderContents(const Page& items, std::vector<const Item*>& out) {
  for (const Item& item : items) {
    out.push_back(&item);
    if (const Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        appendWithFolderContents(page, out);
      }
    }
  }
}

}  // namespace

AppIcon::AppIcon(Uuid itemId, PlistValue itemRaw) : id(itemId), raw(std::move(itemRaw)) {}

// Stores the bundle ID under both keys, so bundleID() and storedIdentifier() agree for an app
// built here.
AppIcon::AppIcon(Uuid itemId, const std::string& bundleID, const std::string& displayName)
    : id(itemId),
      raw(PlistValue::dictionary({{"bundleIdentifier", bundleID},
                                  {"displayIdentifier", bundleID},
                                  {"displayName", displayName}})) {}

// The raw entry may be just the identifier as text, or a dictionary. In a dictionary
// "bundleIdentifier" wins over "displayIdentifier"; the result is empty when neither holds text.
std::string AppIcon::bundleID() const {
  if (const auto* text = raw.asString()) {
    return *text;
  }
  if (const auto* text = textUnder(raw, "bundleIdentifier")) {
    return *text;
  }
  return textOr(textUnder(raw, "displayIdentifier"), "");
}

// Looks at the same two keys as bundleID() but in the opposite order. For an entry with
// "bundleIdentifier" a and "displayIdentifier" b, this gives b and bundleID() gives a.
std::string AppIcon::storedIdentifier() const {
  if (const auto* text = raw.asString()) {
    return *text;
  }
  if (const auto* text = textUnder(raw, "displayIdentifier")) {
    return *text;
  }
  return textOr(textUnder(raw, "bundleIdentifier"), "");
}

std::string AppIcon::displayName() const {
  if (const auto* text = textUnder(raw, "displayName")) {
    return *text;
  }
  // An app without a stored name shows its identifier, so the result is empty only if that is
  // empty or the stored name itself is.
  return bundleID();
}

Folder::Folder(Uuid itemId, PlistValue::Dictionary itemRaw, std::vector<Page> itemPages)
    : id(itemId), raw(std::move(itemRaw)), pages(std::move(itemPages)) {}

// Builds a folder with a single page. The raw dictionary gets just the name and the list type; the
// items live in pages.
Folder::Folder(Uuid itemId, const std::string& name, Page items)
    : id(itemId), raw{{"displayName", PlistValue(name)}, {"listType", PlistValue("folder")}} {
  pages.push_back(std::move(items));
}

std::string Folder::name() const { return textOr(textUnder(raw, "displayName"), ""); }

// Joins the folder's pages in order, one level deep: a folder found inside is listed, but its
// contents are not.
std::vector<const Item*> Folder::items() const {
  std::vector<const Item*> result;
  for (const Page& page : pages) {
    for (const Item& item : page) {
      result.push_back(&item);
    }
  }
  return result;
}

WidgetItem::WidgetItem(Uuid itemId, PlistValue::Dictionary itemRaw)
    : id(itemId), raw(std::move(itemRaw)) {}

// These names are matched against the stored "gridSize" text by sizeFromRawValue(), so changing
// one changes which widgets are recognised.
std::string_view WidgetItem::rawValue(Size size) {
  switch (size) {
    case Size::small:
      return "small";
    case Size::medium:
      return "medium";
    case Size::large:
      return "large";
    case Size::extraLarge:
      return "extraLarge";
  }
  return "small";
}

std::optional<WidgetItem::Size> WidgetItem::sizeFromRawValue(std::string_view name) {
  // Reuses rawValue() so both directions share one set of names; a new size has to be added to
  // this list or it is never found. The match is exact, so "Small" is not recognised.
  for (const Size size : {Size::small, Size::medium, Size::large, Size::extraLarge}) {
    if (rawValue(size) == name) {
      return size;
    }
  }
  return std::nullopt;
}

// Columns come first, then rows: a medium widget is 4 across and 2 down. GridPacker narrows the
// columns to the grid, not this method.
WidgetItem::Cells WidgetItem::cells(Size size) {
  switch (size) {
    case Size::small:
      return {2, 2};
    case Size::medium:
      return {4, 2};
    case Size::large:
      return {4, 4};
    case Size::extraLarge:
      return {8, 4};
  }
  return {2, 2};
}

// Missing, non-text and unrecognised sizes all count as small. With "gridSize" set to "huge", this
// gives small while gridSizeName() still returns "huge".
WidgetItem::Size WidgetItem::size() const {
  const auto* name = textUnder(raw, "gridSize");
  return name != nullptr ? sizeFromRawValue(*name).value_or(Size::small) : Size::small;
}

std::optional<std::string> WidgetItem::gridSizeName() const {
  if (const auto* name = textUnder(raw, "gridSize")) {
    return *name;
  }
  return std::nullopt;
}

// The key alone decides, whatever its value, so a stack can have no elements in stackElements().
bool WidgetItem::isStack() const { return raw.contains("elements"); }

PlistValue::Array WidgetItem::stackElements() const {
  const auto found = raw.find("elements");
  if (found == raw.end() || found->second.asArray() == nullptr) {
    return {};
  }
  return *found->second.asArray();
}

// The widget's own entry comes first. Failing that, only the first element of a stack is asked; an
// owner named further down is not found.
std::optional<std::string> WidgetItem::ownerBundleID() const {
  if (const auto* owner = textUnder(raw, "containerBundleIdentifier")) {
    return *owner;
  }
  const auto found = raw.find("elements");
  if (found != raw.end()) {
    const auto* elements = found->second.asArray();
    if (elements != nullptr && !elements->empty()) {
      if (const auto* owner = textUnder(elements->front(), "containerBundleIdentifier")) {
        return *owner;
      }
    }
  }
  return std::nullopt;
}

std::string WidgetItem::displayName() const { return isStack() ? "Smart Stack" : "Widget"; }

WebClip::WebClip(Uuid itemId, PlistValue::Dictionary itemRaw)
    : id(itemId), raw(std::move(itemRaw)) {}

std::string WebClip::identifier() const {
  if (const auto* text = textUnder(raw, "displayIdentifier")) {
    return *text;
  }
  return textOr(textUnder(raw, "webClipIdentifier"), "");
}

std::string WebClip::displayName() const { return textOr(textUnder(raw, "displayName"), ""); }

UnknownItem::UnknownItem(Uuid itemId, PlistValue itemRaw) : id(itemId), raw(std::move(itemRaw)) {}

// The names differ from the enumerators in places: webClip is "webclip" and unknown is "other".
// kindFromName() compares against these, so the two stay in step.
std::string_view Item::kindName(Kind kind) {
  switch (kind) {
    case Kind::app:
      return "app";
    case Kind::folder:
      return "folder";
    case Kind::widget:
      return "widget";
    case Kind::webClip:
      return "webclip";
    case Kind::unknown:
      return "other";
  }
  return "other";
}

std::optional<Item::Kind> Item::kindFromName(std::string_view name) {
  for (const Kind kind : {Kind::app, Kind::folder, Kind::widget, Kind::webClip, Kind::unknown}) {
    if (kindName(kind) == name) {
      return kind;
    }
  }
  return std::nullopt;
}

const Uuid& Item::id() const {
  // The lambda's return type is spelled out to keep the reference; with a deduced type it would
  // return a copy, and the method would hand out a dangling reference.
  return std::visit([](const auto& record) -> const Uuid& { return record.id; }, *m_value);
}

std::string Item::displayName() const {
  // The kind decides which accessor is used, so the pointer followed in each case is not null.
  switch (kind()) {
    case Kind::app:
      return app()->displayName();
    case Kind::folder:
      return folder()->name();
    case Kind::widget:
      return widget()->displayName();
    case Kind::webClip:
      return webClip()->displayName();
    case Kind::unknown:
      return "";
  }
  return "";
}

// Folders, widgets and unknown items have none. An app or web clip without an identifier gives
// empty text, not an absent value.
std::optional<std::string> Item::iconIdentifier() const {
  if (const auto* icon = app()) {
    return icon->bundleID();
  }
  if (const auto* clip = webClip()) {
    return clip->identifier();
  }
  return std::nullopt;
}

std::vector<const Item*> HomeLayout::allItems() const {
  std::vector<const Item*> result;
  appendWithFolderContents(dock, result);
  for (const Page& page : pages) {
    appendWithFolderContents(page, result);
  }
  return result;
}

// Folders are listed as items of their own, without what is in them; allItems() adds the contents.
std::vector<const Item*> HomeLayout::topLevelItems() const {
  std::vector<const Item*> result;
  for (const Item& item : dock) {
    result.push_back(&item);
  }
  for (const Page& page : pages) {
    for (const Item& item : page) {
      result.push_back(&item);
    }
  }
  return result;
}

std::set<std::string, std::less<>> HomeLayout::placedIdentifiers() const {
  std::set<std::string, std::less<>> placed;
  for (const Item* item : allItems()) {
    if (const auto* icon = item->app()) {
      if (const auto* text = icon->raw.asString()) {
        placed.insert(*text);
      } else {
        // Both identifiers of an app are recorded, since they may differ and a lookup by either
        // should find it. When they are equal the set keeps one.
        for (const char* key : {"bundleIdentifier", "displayIdentifier"}) {
          if (const auto* identifier = textUnder(icon->raw, key)) {
            placed.insert(*identifier);
          }
        }
      }
    } else if (const auto* clip = item->webClip()) {
      std::string identifier = clip->identifier();
      // A web clip with neither identifier yields empty text, which is kept out of the set.
      if (!identifier.empty()) {
        placed.insert(std::move(identifier));
      }
    }
  }
  return placed;
}

}  // namespace velloray::core
