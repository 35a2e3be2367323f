// Which in-window panel shows and what one press of Escape closes (or clears): one enum each, the
// same for C++ and QML (`WindowPanels.ApplyPanel`, `WindowPanels.ClosePopover`).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace velloray::app::WindowPanels {
Q_NAMESPACE
QML_ELEMENT

// At most one in-window panel shows at a time.
enum class Panel { NoPanel, ApplyPanel, AgentsPanel, ReloadPanel };
Q_ENUM_NS(Panel)

// The topmost of the panel, the text of the search field being typed in, a popover and the
// arrange chips.
enum class EscapeTarget { CloseNothing, ClosePanel, ClearSearch, ClosePopover, CloseArrangeChips };
Q_ENUM_NS(EscapeTarget)

}  // namespace velloray::app::WindowPanels
