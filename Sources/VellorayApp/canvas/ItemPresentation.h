// What the item views show of an item and which context-menu entries they offer: the labels,
// a widget block's title, subtitle and owners, and the menu's show rules. Pure functions on the
// core's items.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "VellorayCore/Draft.h"
#include "VellorayCore/HomeLayout.h"

namespace velloray::app {

// A cell's label: the display name, "Folder" for a folder without a name.
[[nodiscard]] std::string cellLabel(const core::Item& item);

// The bundle identifiers under "containerBundleIdentifier" of a stack's dictionary elements,
// in order, each once.
[[nodiscard]] std::vector<std::string> stackOwners(const core::WidgetItem& widget);

// "Smart Stack" for a stack; else the owner app's name, or "Widget" without owner or name.
[[nodiscard]] std::string widgetTitle(
    const core::WidgetItem& widget, const std::function<std::string(const std::string&)>& nameFor);

// "<n> widgets" for a stack; else "Widget · " and the size's raw value with only its first
// letter in upper case ("Widget · Extralarge").
[[nodiscard]] std::string widgetSubtitle(const core::WidgetItem& widget);

// The icons a widget block shows: the owner of a single widget, up to three owners of a stack.
[[nodiscard]] std::vector<std::string> widgetIconOwners(const core::WidgetItem& widget);

// The context menu of a cell standing in `container`, for the targets still in the draft.
struct ItemMenu {
  bool moveToShelf = false;
  bool moveToDock = false;
  bool sendToLibrary = false;
  bool newFolder = false;  // "New Folder with <n> Items"
  friend bool operator==(const ItemMenu&, const ItemMenu&) = default;
};
[[nodiscard]] ItemMenu itemMenu(std::span<const core::Item* const> targets,
                                const core::Container& container);

}  // namespace velloray::app
