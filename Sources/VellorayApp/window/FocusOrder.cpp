/*
 * Keeps one fixed table of Tab stops and checks recorded walks against it by position. The names
 * list is built from the table in the same order, so an index into one is valid in the other. The
 * ring rule is shared by the QML helpers, including the check on a live item.
 */
#include "VellorayApp/window/FocusOrder.h"

#include <algorithm>
#include <array>

namespace velloray::app::window {

namespace {

using enum FocusRegion;

// Position in this array is the Tab order. Names must be distinct, because the walk check looks up
// the first match.
constexpr std::array kStops = {
    FocusStop{u"deviceRow", Sidebar, true},
    FocusStop{u"sampleRow", Sidebar},
    FocusStop{u"backupsButton", Sidebar},
    FocusStop{u"restoreButton", Sidebar, true},
    FocusStop{u"agentsButton", Sidebar},
    FocusStop{u"sidebarToggle", Sidebar},
    FocusStop{u"pageSearch", Header},
    // The welcome view's and the failed read's buttons stand where the canvas stands.
    FocusStop{u"fileManagerButton", Centre},
    FocusStop{u"sampleButton", Centre},
    FocusStop{u"tryAgainButton", Centre},
    FocusStop{u"canvas", Centre},
    FocusStop{u"undoButton", Toolbar},
    FocusStop{u"redoButton", Toolbar},
    FocusStop{u"arrangeButton", Toolbar},
    FocusStop{u"arrangeChip", Toolbar, true},
    FocusStop{u"applyButton", Toolbar},
    FocusStop{u"librarySearch", RightPanel},
};

}  // namespace

std::span<const FocusStop> focusOrder() { return kStops; }

QStringList focusOrderNames() {
  QStringList names;
  for (const FocusStop& stop : kStops) {
    names.append(QString::fromUtf16(stop.name));
  }
  return names;
}

std::optional<qsizetype> focusOrderBreak(const QStringList& walked) {
  const QStringList names = focusOrderNames();
  qsizetype reached = -1;
  for (qsizetype at = 0; at < walked.size(); ++at) {
    // Indexes may jump ahead but not fall back, so passed-over stops are no break. deviceRow,
    // deviceRow, sampleRow gives 0, 0, 1 and passes; sampleRow twice gives 1, 1 and breaks at walk
    // index 1.
    const qsizetype index = names.indexOf(walked[at]);
    // A repeating stop comes again only straight after itself.
    if (index < 0 || index < reached || (index == reached && !kStops[index].repeats)) {
      return at;
    }
    reached = index;
  }
  return std::nullopt;
}

bool showsFocusRing(bool activeFocus, Qt::FocusReason reason) {
  return activeFocus && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                         reason == Qt::ShortcutFocusReason);
}

}  // namespace velloray::app::window

namespace velloray::app {

bool FocusOrder::keyboardOn(QQuickItem* item) {
  if (item == nullptr) {
    return false;
  }
  const QVariant reason = item->property("focusReason");
  // An item without the property yields an invalid variant, which must be ruled out before toInt
  // turns it into a reason of 0.
  return reason.isValid() && window::showsFocusRing(item->hasActiveFocus(),
                                                    static_cast<Qt::FocusReason>(reason.toInt()));
}

}  // namespace velloray::app
