/*
 * Turns core items into the texts, icon owners and menu flags the views show, without keeping
 * state. The widget functions ask first whether the widget is a stack: a stack is described by its
 * elements, a single widget by its owner and size. The menu rules look at the targets' kinds
 * together with the container they stand in.
 */
#include "VellorayApp/canvas/ItemPresentation.h"

#include <algorithm>
#include <cctype>

namespace velloray::app {

using core::Item;
using core::WidgetItem;

std::string cellLabel(const Item& item) {
  std::string name = item.displayName();
  if (name.empty() && item.kind() == Item::Kind::folder) {
    return "Folder";
  }
  return name;
}

// Elements without the key, or with a value that is not a string, are skipped. Owners A, B, A give
// A, B, so the result can be shorter than the element count in the subtitle.
std::vector<std::string> stackOwners(const WidgetItem& widget) {
  std::vector<std::string> owners;
  for (const core::PlistValue& element : widget.stackElements()) {
    const core::PlistValue* value = element["containerBundleIdentifier"];
    if (value == nullptr || value->asString() == nullptr) {
      continue;
    }
    const std::string& owner = *value->asString();
    if (std::find(owners.begin(), owners.end(), owner) == owners.end()) {
      owners.push_back(owner);
    }
  }
  return owners;
}

std::string widgetTitle(const WidgetItem& widget,
                        const std::function<std::string(const std::string&)>& nameFor) {
  if (widget.isStack()) {
    return "Smart Stack";
  }
  const auto owner = widget.ownerBundleID();
  // An empty nameFor is allowed and skips the lookup, since calling an empty std::function throws.
  if (owner && nameFor) {
    if (std::string name = nameFor(*owner); !name.empty()) {
      return name;
    }
  }
  return "Widget";
}

std::string widgetSubtitle(const WidgetItem& widget) {
  if (widget.isStack()) {
    return std::to_string(widget.stackElements().size()) + " widgets";
  }
  std::string size(WidgetItem::rawValue(widget.size()));
  for (std::size_t i = 0; i < size.size(); ++i) {
    // The cast is needed because toupper and tolower are undefined for negative char values.
    const auto letter = static_cast<unsigned char>(size[i]);
    size[i] = static_cast<char>(i == 0 ? std::toupper(letter) : std::tolower(letter));
  }
  return "Widget \u00B7 " + size;
}

std::vector<std::string> widgetIconOwners(const WidgetItem& widget) {
  if (widget.isStack()) {
    std::vector<std::string> owners = stackOwners(widget);
    if (owners.size() > 3) {
      owners.resize(3);
    }
    return owners;
  }
  if (auto owner = widget.ownerBundleID()) {
    return {*owner};
  }
  return {};
}

ItemMenu itemMenu(std::span<const Item* const> targets, const core::Container& container) {
  // std::all_of is true for an empty range, so the emptiness check keeps these entries off when no
  // target is left.
  const auto all = [&](auto accept) {
    return !targets.empty() && std::all_of(targets.begin(), targets.end(), accept);
  };
  const bool anyWidget = std::any_of(targets.begin(), targets.end(), [](const Item* item) {
    return item->kind() == Item::Kind::widget;
  });
  ItemMenu menu;
  menu.moveToShelf = container.kind() != core::Container::Kind::shelf;
  // One widget among the targets is enough to withhold the Dock for the whole group.
  menu.moveToDock = container.kind() != core::Container::Kind::dock && !anyWidget;
  menu.sendToLibrary = all([](const Item* item) { return item->kind() == Item::Kind::app; });
  menu.newFolder = targets.size() >= 2 && all([](const Item* item) {
                     return item->kind() == Item::Kind::app || item->kind() == Item::Kind::webClip;
                   });
  return menu;
}

}  // namespace velloray::app
