// Home-screen items and the layout that holds them.
//
// An Item is one entry of a home screen: an app, a folder, a widget (or a stack of widgets), a
// web clip, or an entry of a kind the system does not recognise. Every item keeps the property-
// list value it was read from (`raw`), so that keys the system does not interpret go back to the
// device unchanged. HomeLayout is a whole home screen: the Dock and the pages.
//
// Items have no equality of their own: two items are the same item only when their ids are
// equal. Ids are random, made whenever an item is made, and never written out.
//
// Making items from the icon state and writing them back (Item::fromRaw, listForm, storedForm,
// HomeLayout::fromIconState, listPayload, dictionaryPayload) is the icon-state coding in
// LayoutCoding.cpp; the format is described in LayoutCoding.h.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"
#include "VellorayCore/Uuid.h"

namespace velloray::core {

class Item;
using Page = std::vector<Item>;

// An app. `raw` is either a string (the app's identifier alone) or a dictionary.
struct AppIcon {
  Uuid id;
  PlistValue raw;

  AppIcon(Uuid itemId, PlistValue itemRaw);
  // raw = { "bundleIdentifier": bundleID, "displayIdentifier": bundleID, "displayName": name }
  AppIcon(Uuid itemId, const std::string& bundleID, const std::string& displayName);

  // The text of a string raw; else "bundleIdentifier", failing that "displayIdentifier".
  [[nodiscard]] std::string bundleID() const;
  // The identifier written back in the stored form and checked after a write: the text of a
  // string raw; else "displayIdentifier", failing that "bundleIdentifier" (bundleID's reverse).
  [[nodiscard]] std::string storedIdentifier() const;
  // "displayName", otherwise bundleID.
  [[nodiscard]] std::string displayName() const;
};

// A folder: its dictionary without the pages, and the pages themselves.
struct Folder {
  Uuid id;
  PlistValue::Dictionary raw;
  std::vector<Page> pages;

  Folder(Uuid itemId, PlistValue::Dictionary itemRaw, std::vector<Page> itemPages);
  // raw = { "displayName": name, "listType": "folder" }; one page holding `items`, even if empty.
  Folder(Uuid itemId, const std::string& name, Page items);

  // "displayName", otherwise empty.
  [[nodiscard]] std::string name() const;
  // All pages concatenated in order. The pointers live as long as this folder is unchanged.
  [[nodiscard]] std::vector<const Item*> items() const;
};

// A widget, or a stack of widgets the device cycles through.
struct WidgetItem {
  enum class Size { small, medium, large, extraLarge };
  struct Cells {
    int columns;
    int rows;
    friend bool operator==(const Cells&, const Cells&) = default;
  };

  Uuid id;
  PlistValue::Dictionary raw;

  WidgetItem(Uuid itemId, PlistValue::Dictionary itemRaw);

  // "small", "medium", "large", "extraLarge"; conversion back is an exact match.
  static std::string_view rawValue(Size size);
  static std::optional<Size> sizeFromRawValue(std::string_view name);
  // small 2 × 2, medium 4 × 2, large 4 × 4, extraLarge 8 × 4.
  static Cells cells(Size size);

  // The size named under "gridSize"; small when missing, not text or not one of the names.
  [[nodiscard]] Size size() const;
  // The text under "gridSize", whatever it says.
  [[nodiscard]] std::optional<std::string> gridSizeName() const;
  // Any value under "elements" makes a stack.
  [[nodiscard]] bool isStack() const;
  // The elements of the array under "elements"; empty when missing or not an array.
  [[nodiscard]] PlistValue::Array stackElements() const;
  // "containerBundleIdentifier", failing that the first stack element's.
  [[nodiscard]] std::optional<std::string> ownerBundleID() const;
  // "Smart Stack" for a stack, "Widget" otherwise.
  [[nodiscard]] std::string displayName() const;
};

// A web page saved to the home screen.
struct WebClip {
  Uuid id;
  PlistValue::Dictionary raw;

  WebClip(Uuid itemId, PlistValue::Dictionary itemRaw);

  // "displayIdentifier", failing that "webClipIdentifier", otherwise empty.
  [[nodiscard]] std::string identifier() const;
  // "displayName", otherwise empty.
  [[nodiscard]] std::string displayName() const;
};

// An entry of a kind the system does not recognise, kept verbatim.
struct UnknownItem {
  Uuid id;
  PlistValue raw;

  UnknownItem(Uuid itemId, PlistValue itemRaw);
};

// An Item shares its record with its copies until one of them is changed: copying a page, a
// layout or a whole draft copies only pointers, and an edit copies just the records it changes
// (a record is copied on the first mutable access while another Item still holds it). To the
// caller it is a plain value.
class Item {
 public:
  // The cases, in this order; kindName gives each one's text.
  enum class Kind { app, folder, widget, webClip, unknown };
  using Value = std::variant<AppIcon, Folder, WidgetItem, WebClip, UnknownItem>;

  Item(AppIcon app) : m_value(std::make_shared<Value>(std::move(app))) {}              // NOLINT
  Item(Folder folder) : m_value(std::make_shared<Value>(std::move(folder))) {}         // NOLINT
  Item(WidgetItem widget) : m_value(std::make_shared<Value>(std::move(widget))) {}     // NOLINT
  Item(WebClip webClip) : m_value(std::make_shared<Value>(std::move(webClip))) {}      // NOLINT
  Item(UnknownItem unknown) : m_value(std::make_shared<Value>(std::move(unknown))) {}  // NOLINT

  // Moving shares like copying, so that a moved-from Item is still the same valid item.
  Item(const Item&) = default;
  Item(Item&& other) noexcept : m_value(other.m_value) {}
  Item& operator=(const Item&) = default;
  Item& operator=(Item&& other) noexcept {
    m_value = other.m_value;
    return *this;
  }
  ~Item() = default;

  // An entry of the icon state, classified; never fails. Every item made gets a fresh id.
  static Item fromRaw(PlistValue itemRaw);

  // "app", "folder", "widget", "webclip", "other".
  static std::string_view kindName(Kind kind);
  static std::optional<Kind> kindFromName(std::string_view name);

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_value->index()); }
  [[nodiscard]] const Uuid& id() const;

  [[nodiscard]] const AppIcon* app() const { return std::get_if<AppIcon>(m_value.get()); }
  [[nodiscard]] const Folder* folder() const { return std::get_if<Folder>(m_value.get()); }
  [[nodiscard]] const WidgetItem* widget() const { return std::get_if<WidgetItem>(m_value.get()); }
  [[nodiscard]] const WebClip* webClip() const { return std::get_if<WebClip>(m_value.get()); }
  [[nodiscard]] const UnknownItem* unknown() const {
    return std::get_if<UnknownItem>(m_value.get());
  }
  // The mutable accessors give this Item its own record first (only when the case matches).
  [[nodiscard]] AppIcon* app() { return mutableCase<AppIcon>(); }
  [[nodiscard]] Folder* folder() { return mutableCase<Folder>(); }
  [[nodiscard]] WidgetItem* widget() { return mutableCase<WidgetItem>(); }
  [[nodiscard]] WebClip* webClip() { return mutableCase<WebClip>(); }
  [[nodiscard]] UnknownItem* unknown() { return mutableCase<UnknownItem>(); }
  [[nodiscard]] const Value& value() const { return *m_value; }
  [[nodiscard]] Value& value() { return ownValue(); }

  // App: its displayName; folder: its name; widget: its displayName; web clip: its
  // displayName; unknown: empty.
  [[nodiscard]] std::string displayName() const;
  // What icons and colours are looked up by: an app's bundleID, a web clip's identifier.
  [[nodiscard]] std::optional<std::string> iconIdentifier() const;

  // Whether both are copies of one record that neither has changed since.
  [[nodiscard]] bool sharesRecordWith(const Item& other) const { return m_value == other.m_value; }

  // The entry as written in the list form (raw values as read) and in the stored form
  // (bare identifiers for apps and web clips; folders without empty pages).
  [[nodiscard]] PlistValue listForm() const;
  [[nodiscard]] PlistValue storedForm() const;

 private:
  Value& ownValue() {
    if (m_value.use_count() != 1) {
      m_value = std::make_shared<Value>(*m_value);
    } else {
      // The last other holder may have let go on another thread, and its reads must come
      // before our writes: the count is read relaxed, so an acquire fence orders them (GCC's
      // ThreadSanitizer does not model fences and warns about them).
#if !defined(__SANITIZE_THREAD__)
      std::atomic_thread_fence(std::memory_order_acquire);
#endif
    }
    return *m_value;
  }
  template <class Case>
  Case* mutableCase() {
    return std::holds_alternative<Case>(*m_value) ? &std::get<Case>(ownValue()) : nullptr;
  }

  std::shared_ptr<Value> m_value;  // never null; changed in place only while not shared
};

struct HomeLayout {
  Page dock;                // left to right
  std::vector<Page> pages;  // in order; items of a page in reading order

  // Decodes an icon state in either form. Fails with unexpectedShape when the top level is
  // neither a list nor a dictionary, or a list's Dock or page is not a list; nothing partial.
  static Result<HomeLayout, PlistError> fromIconState(const PlistValue& iconState);
  static Result<HomeLayout, PlistError> fromIconState(PlistValue&& iconState);

  // [Dock, page, page, …] of list forms, empty pages included.
  [[nodiscard]] PlistValue listPayload() const;
  // { "buttonBar", "iconLists", "ignored" } of stored forms; `libraryOnly` is written sorted by
  // code point as "ignored".
  [[nodiscard]] PlistValue dictionaryPayload(const std::vector<std::string>& libraryOnly) const;

  // Every item, folder contents included, each folder followed at once by its contents.
  // The pointers live as long as this layout is unchanged.
  [[nodiscard]] std::vector<const Item*> allItems() const;
  // The Dock's items, then every page's; folder contents not included.
  [[nodiscard]] std::vector<const Item*> topLevelItems() const;
  // Identifiers that count as placed: string apps' text, app dictionaries' "bundleIdentifier"
  // and "displayIdentifier", web clips' non-empty identifier.
  [[nodiscard]] std::set<std::string, std::less<>> placedIdentifiers() const;
};

}  // namespace velloray::core
