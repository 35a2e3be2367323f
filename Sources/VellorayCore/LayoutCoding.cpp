/*
 * Reading and writing meet here around Item. A state coming in goes through decode, which settles
 * the top-level shape, then pageFrom for each list, then Item::fromRaw for each entry; fromRaw
 * calls pageFrom again for a folder's pages, so nesting of any depth is followed. Going out,
 * listPayload and dictionaryPayload walk the Dock and pages through listForms or storedForms, and
 * a folder's own form calls the same helper for its pages. The only shared state is the set of
 * keys in iconstate, which both directions must agree on.
 */
#include "VellorayCore/LayoutCoding.h"

#include <algorithm>
#include <type_traits>

namespace velloray::core {
namespace {

using Dictionary = PlistValue::Dictionary;

// Only the presence of the key counts: a value of an unexpected type still decides how the entry
// is classified.
bool hasValue(const Dictionary& dict, std::string_view key) { return dict.contains(key); }

// An "iconType" that is not the text "custom" does not rule a widget out; the two other keys are
// still tried, so { "iconType": 3, "gridSize": "small" } is a widget.
bool isWidget(const Dictionary& dict) {
  const auto iconType = dict.find("iconType");
  if (iconType != dict.end()) {
    const auto* text = iconType->second.asString();
    if (text != nullptr && *text == "custom") {
      return true;
    }
  }
  return hasValue(dict, "elementType") || hasValue(dict, "gridSize");
}

Page pageFromEntries(PlistValue::Array&& entries) {
  Page page;
  page.reserve(entries.size());
  for (PlistValue& entry : entries) {
    page.push_back(Item::fromRaw(std::move(entry)));
  }
  return page;
}

Page pageFromEntries(const PlistValue::Array& entries) {
  Page page;
  page.reserve(entries.size());
  for (const PlistValue& entry : entries) {
    page.push_back(Item::fromRaw(entry));
  }
  return page;
}

// Both decoders share one body: `Value` is PlistValue when moving out of the icon state and
// const PlistValue when copying from it.
template <class Value>
Page pageFrom(Value& value) {
  // A value that is not a list becomes an empty page instead of being dropped, so the pages after
  // it keep their positions. In the list form decode has already ruled this out.
  auto* entries = value.asArray();
  if (entries == nullptr) {
    return {};
  }
  if constexpr (std::is_const_v<Value>) {
    return pageFromEntries(*entries);
  } else {
    return pageFromEntries(std::move(*entries));
  }
}

template <class Value>
Result<HomeLayout, PlistError> decode(Value& iconState) {
  HomeLayout layout;
  if (auto* list = iconState.asArray()) {
    // Every page is checked before the first one is decoded. The moving decoder empties the lists
    // it reads, so a bad third page found midway would leave the caller's value half consumed.
    for (std::size_t i = 0; i < list->size(); ++i) {
      if ((*list)[i].asArray() == nullptr) {
        return fail(PlistError::unexpectedShape("a page is not a list"));
      }
    }
    // For [] there is no Dock to read, and size() - 1 would wrap around to a huge reserve.
    if (!list->empty()) {
      layout.dock = pageFrom((*list)[0]);
      layout.pages.reserve(list->size() - 1);
    }
    for (std::size_t i = 1; i < list->size(); ++i) {
      layout.pages.push_back(pageFrom((*list)[i]));
    }
    return layout;
  }
  // A dictionary cannot fail: without "buttonBar" the Dock is empty, and without an array under
  // "iconLists" there are no pages, so {} decodes to an empty layout.
  if (auto* dict = iconState.asDictionary()) {
    const auto buttonBar = dict->find(iconstate::kButtonBar);
    if (buttonBar != dict->end()) {
      layout.dock = pageFrom(buttonBar->second);
    }
    const auto iconLists = dict->find(iconstate::kIconLists);
    if (iconLists != dict->end()) {
      if (auto* pages = iconLists->second.asArray()) {
        layout.pages.reserve(pages->size());
        for (auto& page : *pages) {
          layout.pages.push_back(pageFrom(page));
        }
      }
    }
    return layout;
  }
  return fail(PlistError::unexpectedShape("icon state is neither a list nor a dictionary"));
}

PlistValue::Array listForms(const Page& items) {
  PlistValue::Array forms;
  forms.reserve(items.size());
  for (const Item& item : items) {
    forms.push_back(item.listForm());
  }
  return forms;
}

PlistValue::Array storedForms(const Page& items) {
  PlistValue::Array forms;
  forms.reserve(items.size());
  for (const Item& item : items) {
    forms.push_back(item.storedForm());
  }
  return forms;
}

}  // namespace

// The order of the tests is the classification, since one dictionary can satisfy several: a folder
// that also has "gridSize" is a widget.
Item Item::fromRaw(PlistValue raw) {
  const Uuid id = Uuid::random();
  if (raw.kind() == PlistValue::Kind::string) {
    return AppIcon(id, std::move(raw));
  }
  // `dict` points into `raw`, so a branch moves either the dictionary or the whole value and
  // returns at once; nothing may read either afterwards.
  Dictionary* dict = raw.asDictionary();
  if (dict == nullptr) {
    return UnknownItem(id, std::move(raw));
  }
  if (isWidget(*dict)) {
    return WidgetItem(id, std::move(*dict));
  }
  // An "iconLists" that is not an array does not make a folder. The entry goes on to the tests
  // below with that key still in place.
  const auto iconLists = dict->find(iconstate::kIconLists);
  if (iconLists != dict->end() && iconLists->second.asArray() != nullptr) {
    std::vector<Page> pages;
    PlistValue::Array& lists = *iconLists->second.asArray();
    pages.reserve(lists.size());
    for (PlistValue& list : lists) {
      pages.push_back(pageFrom(list));
    }
    // The pages were moved out of this entry above, so it can go only now. Folder::raw holds no
    // pages of its own, and both written forms put the key back from Folder::pages.
    dict->erase(iconLists);
    return Folder(id, std::move(*dict), std::move(pages));
  }
  if (hasValue(*dict, "webClipURL") || hasValue(*dict, "webClipIdentifier")) {
    return WebClip(id, std::move(*dict));
  }
  if (hasValue(*dict, "bundleIdentifier") || hasValue(*dict, "displayIdentifier")) {
    return AppIcon(id, std::move(raw));
  }
  return UnknownItem(id, std::move(raw));
}

// Being const, this uses the const accessors, so writing an item never makes it copy a shared
// record.
PlistValue Item::listForm() const {
  switch (kind()) {
    case Kind::app:
      return app()->raw;
    case Kind::folder: {
      Dictionary form = folder()->raw;
      PlistValue::Array pages;
      pages.reserve(folder()->pages.size());
      for (const Page& page : folder()->pages) {
        pages.emplace_back(listForms(page));
      }
      form.insert_or_assign(std::string(iconstate::kIconLists), PlistValue(std::move(pages)));
      return form;
    }
    case Kind::widget:
      return widget()->raw;
    case Kind::webClip:
      return webClip()->raw;
    case Kind::unknown:
      return unknown()->raw;
  }
  return unknown()->raw;
}

// Apps and web clips shrink to plain text here. Fed back to fromRaw, such text becomes an app, so
// a web clip's kind does not survive this form.
PlistValue Item::storedForm() const {
  switch (kind()) {
    case Kind::app:
      return app()->storedIdentifier();
    case Kind::webClip:
      return webClip()->identifier();
    case Kind::widget: {
      Dictionary form = widget()->raw;
      // The widget test comes before the folder test in fromRaw, so a widget's dictionary may
      // still carry this key.
      form.erase(std::string(iconstate::kIconLists));
      // Newer systems find a widget by "uniqueIdentifier"; a single widget that carries only
      // the element the person picked gets that value under the key the device looks for.
      if (!form.contains("uniqueIdentifier") && !form.contains("elements")) {
        const auto selected = form.find("userSelectedElementIdentifier");
        if (selected != form.end()) {
          // The value is copied, so the picked element also stays under its own key.
          PlistValue copy = selected->second;
          form.emplace("uniqueIdentifier", std::move(copy));
        }
      }
      return form;
    }
    case Kind::folder: {
      Dictionary form = folder()->raw;
      PlistValue::Array pages;
      for (const Page& page : folder()->pages) {
        // Pages [[a], [], [b]] are written as [[a], [b]]. A folder with nothing in it still gets
        // an empty list, which keeps it a folder when read back.
        if (!page.empty()) {
          pages.emplace_back(storedForms(page));
        }
      }
      form.insert_or_assign(std::string(iconstate::kIconLists), PlistValue(std::move(pages)));
      return form;
    }
    case Kind::unknown:
      return unknown()->raw;
  }
  return unknown()->raw;
}

Result<HomeLayout, PlistError> HomeLayout::fromIconState(const PlistValue& iconState) {
  return decode(iconState);
}

// The named parameter is an lvalue, so decode is instantiated with a non-const PlistValue and
// moves the entries out. On success the caller's value is left with moved-from contents; on
// failure it is untouched.
Result<HomeLayout, PlistError> HomeLayout::fromIconState(PlistValue&& iconState) {
  return decode(iconState);
}

// The Dock takes the first slot even when empty, because readers go by position: two pages give
// three lists, and an empty layout gives [[]].
PlistValue HomeLayout::listPayload() const {
  PlistValue::Array payload;
  payload.reserve(pages.size() + 1);
  payload.emplace_back(listForms(dock));
  for (const Page& page : pages) {
    payload.emplace_back(listForms(page));
  }
  return payload;
}

// Empty top-level pages are written as empty lists, unlike the empty pages inside a folder.
PlistValue HomeLayout::dictionaryPayload(const std::vector<std::string>& libraryOnly) const {
  PlistValue::Array iconLists;
  iconLists.reserve(pages.size());
  for (const Page& page : pages) {
    iconLists.emplace_back(storedForms(page));
  }
  // `libraryOnly` is written as given apart from the order: duplicates stay, and identifiers that
  // are also placed on a page are not filtered out.
  std::vector<std::string> ignored = libraryOnly;
  // Byte order of UTF-8 text is code-point order.
  std::sort(ignored.begin(), ignored.end());
  PlistValue::Array ignoredValues(ignored.begin(), ignored.end());
  Dictionary payload;
  payload.emplace(std::string(iconstate::kButtonBar), PlistValue(storedForms(dock)));
  payload.emplace(std::string(iconstate::kIconLists), PlistValue(std::move(iconLists)));
  payload.emplace(std::string(iconstate::kIgnored), PlistValue(std::move(ignoredValues)));
  return payload;
}

}  // namespace velloray::core
