/*
 * Flattens a home layout into a list of position, identifier and kind, then counts the positions
 * at which two such lists disagree. The constructor walks the Dock and then the pages, and
 * appendContainer turns each of their items into an entry, going one level into folders. Two
 * helpers reduce an item to text, so a comparison needs only the stored strings and not the
 * layout. Positions are unique within one list, and the arithmetic in differences relies on that.
 */
#include "VellorayCore/LayoutFingerprint.h"

#include <string_view>
#include <unordered_map>

namespace velloray::core {
namespace {

// A missing key and a value that is not text both give an empty string, so a widget without
// "gridSize" gets the kind "widget:".
std::string textUnder(const PlistValue::Dictionary& raw, std::string_view key) {
  const auto found = raw.find(key);
  if (found == raw.end()) {
    return {};
  }
  const std::string* text = found->second.asString();
  return text != nullptr ? *text : std::string();
}

std::string identifierOf(const Item& item) {
  switch (item.kind()) {
    case Item::Kind::app:
      return item.app()->storedIdentifier();
    case Item::Kind::folder:
      return "folder:" + item.folder()->name();
    case Item::Kind::widget: {
      const PlistValue::Dictionary& raw = item.widget()->raw;
      // "displayIdentifier" wins when it holds text; otherwise the identifier falls back to
      // "widgetIdentifier".
      const auto display = raw.find("displayIdentifier");
      if (display != raw.end() && display->second.asString() != nullptr) {
        return "widget:" + *display->second.asString();
      }
      return "widget:" + textUnder(raw, "widgetIdentifier");
    }
    case Item::Kind::webClip:
      return item.webClip()->identifier();
    case Item::Kind::unknown:
      return "?";
  }
  return "?";
}

std::string kindOf(const Item& item) {
  switch (item.kind()) {
    case Item::Kind::app:
    case Item::Kind::webClip:
      return "icon";
    case Item::Kind::folder:
      return "folder";
    case Item::Kind::widget:
      return "widget:" + textUnder(item.widget()->raw, "gridSize");
    case Item::Kind::unknown:
      return "other";
  }
  return "other";
}

void appendContainer(const Page& items, const std::string& label,
                     std::vector<LayoutFingerprint::Entry>& entries) {
  for (std::size_t index = 0; index < items.size(); ++index) {
    const Item& item = items[index];
    std::string position = label + "/" + std::to_string(index);
    entries.push_back({position, identifierOf(item), kindOf(item)});
    const Folder* folder = item.folder();
    if (folder == nullptr) {
      continue;
    }
    // Only one level: a folder inside a folder is listed, its contents are not.
    std::size_t folderPage = 0;
    for (const Page& page : folder->pages) {
      // Empty folder pages take no number: in a folder at "p1/4" with an empty page followed by a
      // page of two items, those items become "p1/4:f0/0" and "p1/4:f0/1".
      if (page.empty()) {
        continue;
      }
      const std::string pagePrefix = position + ":f" + std::to_string(folderPage) + "/";
      for (std::size_t inner = 0; inner < page.size(); ++inner) {
        entries.push_back(
            {pagePrefix + std::to_string(inner), identifierOf(page[inner]), kindOf(page[inner])});
      }
      ++folderPage;
    }
  }
}

}  // namespace

LayoutFingerprint::LayoutFingerprint(const HomeLayout& layout) {
  appendContainer(layout.dock, "dock", m_entries);
  for (std::size_t page = 0; page < layout.pages.size(); ++page) {
    appendContainer(layout.pages[page], "p" + std::to_string(page + 1), m_entries);
  }
}

std::size_t LayoutFingerprint::differences(const LayoutFingerprint& other) const {
  // The keys are views into the other fingerprint's strings, which outlive this local map.
  std::unordered_map<std::string_view, const Entry*> theirs;
  theirs.reserve(other.m_entries.size());
  for (const Entry& entry : other.m_entries) {
    theirs.emplace(entry.position, &entry);
  }
  std::size_t count = 0;
  std::size_t shared = 0;
  for (const Entry& mine : m_entries) {
    const auto found = theirs.find(mine.position);
    if (found == theirs.end()) {
      ++count;
      continue;
    }
    ++shared;
    if (found->second->identifier != mine.identifier || found->second->kind != mine.kind) {
      ++count;
    }
  }
  // Every position of theirs not matched above exists on their side only.
  return count + (theirs.size() - shared);
}

}  // namespace velloray::core
