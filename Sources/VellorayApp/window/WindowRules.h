// What the main window says and allows: the device rows and their problem cards, the header,
// the floating toolbar, the backups list, the column widths and which in-window panel shows.
// The views bind to these and decide nothing themselves, so every text and enabled state is
// tested here in a table.
//
// The pure functions work on values and touch no state. `WindowRules` hands them to QML as the
// singleton `WindowRules`; it lives on the main thread. What follows the model (the toolbar's
// and the welcome view's values) is worked out by ToolbarState and WelcomeState, which call them.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayApp/window/WindowPanels.h"
#include "VellorayCore/Device.h"

namespace velloray::app {

namespace window {

// The columns, in points: sidebar, centre card and right panel side by side with 10 points
// between and around them, 22 at the top under the hidden title bar.
inline constexpr double kSidebarExpandedWidth = 232;
inline constexpr double kSidebarCollapsedWidth = 64;
inline constexpr double kRightPanelWidth = 208;
inline constexpr double kCenterMinimumWidth = 520;
inline constexpr double kSpacing = 10;
inline constexpr double kTopPadding = 22;
inline constexpr double kCenterRadius = 22;
inline constexpr int kMinimumWidth = 960;
inline constexpr int kMinimumHeight = 720;
inline constexpr int kDefaultWidth = 1360;
inline constexpr int kDefaultHeight = 840;

// Whether the sidebar shows names: the person's setting, except where the expanded sidebar
// would squeeze the centre below its minimum (under 1000 points of window width).
[[nodiscard]] bool sidebarShowsNames(double windowWidth, bool sidebarExpanded);
[[nodiscard]] double sidebarWidth(bool showsNames);
// What is left for the centre card.
[[nodiscard]] double centerWidth(double windowWidth, bool showsNames);

// Where the window opens: where it was left (`remembered`, its area without the frame) when that
// still lies wholly on one of the screens (`screens`: their areas free of panels and docks) and
// is no smaller than the window's minimum; otherwise none, and the window opens at its default
// size wherever the system puts it. A screen unplugged or a resolution lowered since then would
// leave the window out of reach, and a settings file edited by hand could make it unusable.
[[nodiscard]] std::optional<QRect> restoredGeometry(const std::optional<QRect>& remembered,
                                                    const QList<QRect>& screens);
// Whether the command line places the window itself (Qt's "-qwindowgeometry", or "-geometry"
// under X11, with one dash or two); then it wins over the remembered place. Qt takes these out
// of the arguments it keeps, so this reads the arguments as the process received them.
[[nodiscard]] bool commandLinePlacesWindow(const QStringList& arguments);

// The sample's row: always listed after the attached devices.
[[nodiscard]] DeviceEntry sampleEntry();
// The row's symbol (a system symbol name), its subtitle and whether it shows the warning.
[[nodiscard]] QString deviceSymbol(const DeviceEntry& entry);
[[nodiscard]] QString deviceSubtitle(const DeviceEntry& entry);
// "iPadOS 17.4" or "iOS 17.4", as the header and the device row name the system.
[[nodiscard]] QString systemText(const core::DeviceInfo& info);
[[nodiscard]] QString systemText(bool isPad, const QString& productVersion);

// What a device row of the sidebar shows.
struct DeviceRowText {
  Q_GADGET
  QML_VALUE_TYPE(deviceRowText)
  Q_PROPERTY(QString deviceId MEMBER deviceId)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString subtitle MEMBER subtitle)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(bool hasProblem MEMBER hasProblem)

 public:
  QString deviceId;
  QString name;
  QString subtitle;
  QString symbol;
  bool hasProblem{};
  friend bool operator==(const DeviceRowText&, const DeviceRowText&) = default;
};
[[nodiscard]] DeviceRowText deviceRowText(const DeviceEntry& entry);

// What the welcome view says about a device that cannot be read yet.
struct ProblemCard {
  Q_GADGET
  QML_VALUE_TYPE(problemCard)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QStringList advice MEMBER advice)
  Q_PROPERTY(bool offersFileManager MEMBER offersFileManager)

 public:
  QString title;
  QStringList advice;        // numbered lines
  bool offersFileManager{};  // the "Open Finder" / "Open Files" button
  friend bool operator==(const ProblemCard&, const ProblemCard&) = default;
};
[[nodiscard]] ProblemCard problemCard(const DeviceEntry& entry);
// The button that opens the file manager, where choosing the device can bring up Trust.
[[nodiscard]] QString fileManagerButtonTitle();
// The first listed device with a problem, which the welcome view explains; none when every
// device can be read.
[[nodiscard]] std::optional<std::size_t> firstProblem(const std::vector<DeviceEntry>& entries);

// The welcome view's three steps.
struct StepCard {
  Q_GADGET
  QML_VALUE_TYPE(stepCard)
  Q_PROPERTY(int number MEMBER number)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(double hue MEMBER hue)

 public:
  int number{};
  QString symbol;
  QString title;
  QString text;
  double hue{};
  friend bool operator==(const StepCard&, const StepCard&) = default;
};
[[nodiscard]] std::vector<StepCard> stepCards();
// "Your layout stays on this computer", under the sidebar.
[[nodiscard]] QString privacyNote();

// Header and toolbar texts.
[[nodiscard]] QString pagesText(int pageCount);          // "5 pages"
[[nodiscard]] QString gridText(int columns, int rows);   // "4 × 6 grid"
[[nodiscard]] QString changeCountText(int changeCount);  // "1 change", "3 changes"
[[nodiscard]] QString selectionHint(int selectedCount, bool noticeShowing);  // empty: none
[[nodiscard]] QString issuesHelp(const QStringList& descriptions);           // one per line

// The toolbar's arrange chips, in their order; each arrives after its own delay.
struct ArrangeChip {
  Q_GADGET
  QML_VALUE_TYPE(arrangeChip)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(int order MEMBER order)
  Q_PROPERTY(bool quiet MEMBER quiet)
  Q_PROPERTY(QString anchor MEMBER anchor)
  Q_PROPERTY(QString action MEMBER action)

 public:
  QString symbol;
  QString title;
  int order{};
  bool quiet{};    // drawn in the bar's text colour instead of the accent colour
  QString anchor;  // demo anchor name
  QString action;  // "color", "az" or "close"
  friend bool operator==(const ArrangeChip&, const ArrangeChip&) = default;
};
[[nodiscard]] std::vector<ArrangeChip> arrangeChips();
// 0.06 + order × 0.07 seconds, in milliseconds.
[[nodiscard]] int chipDelayMs(int order);

// The toolbar's Apply button.
struct ApplyButtonState {
  int changeCount = 0;
  bool isSample = false;
  bool readOnly = true;  // the write policy allows no writing
  QString readOnlyReason;
  QString deviceWord = QStringLiteral("iPhone");
};
struct ApplyButton {
  Q_GADGET
  QML_VALUE_TYPE(applyButton)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(bool enabled MEMBER enabled)
  Q_PROPERTY(QString help MEMBER help)

 public:
  QString title;
  bool enabled{};
  QString help;
  friend bool operator==(const ApplyButton&, const ApplyButton&) = default;
};
[[nodiscard]] ApplyButton applyButton(const ApplyButtonState& state);

// The backups list: "Mar 1, 2025, 9:30 AM" (abbreviated date, short time) and "3 pages · 41
// items".
[[nodiscard]] QString backupDateText(const QDateTime& date, const QLocale& locale = QLocale());
// A backup row's line, short enough for the popover and never the same for two backups of one
// day: "Today, 11:16", "Yesterday, 18:02", "Dec 3, 09:30" within the year of `now`, else the
// locale's short date and time ("12/3/25, 9:30 AM"). Times are the locale's short time.
[[nodiscard]] QString backupRowText(const QDateTime& date, const QDateTime& now,
                                    const QLocale& locale = QLocale());
// The row's tooltip: the long date and the long time ("Wednesday, December 3, 2025, 9:30:12 AM
// UTC").
[[nodiscard]] QString backupFullDateText(const QDateTime& date, const QLocale& locale = QLocale());
[[nodiscard]] QString backupSummary(int pageCount, int itemCount);

// The App Library panel's empty text: none when apps show; otherwise why none do. With no
// layout loaded (the welcome, loading and failed views) there is no library to describe.
[[nodiscard]] QString libraryEmptyText(int appCount, const QString& librarySearch,
                                       bool layoutLoaded = true);
[[nodiscard]] QString libraryEmptySymbol(const QString& librarySearch, bool layoutLoaded = true);
// The Shelf's empty text, the same way.
[[nodiscard]] QString shelfEmptyText(bool layoutLoaded);

// The header while icons come from the device: "Fetching icons", and once the number to fetch
// is known "Fetching icons 120 of 500" (a full iPad takes a while).
[[nodiscard]] QString fetchingIconsText(int fetched, int total);

// At most one in-window panel: the apply sheet before the agents sheet, and either before the
// question Reload asks.
using WindowPanels::Panel;
[[nodiscard]] Panel shownPanel(bool applySheetOpen, bool showingAgents, bool askingReload = false);
// Whether a click outside the panel or Escape closes it: not while an apply runs.
[[nodiscard]] bool panelDismissible(Panel panel, bool applyRunning);

// What Reload asks before it reads the device (or the sample) again over a draft with changes;
// none when there is nothing to lose. A device's saved draft comes back when its home screen is
// as it was, and is set aside, not deleted, when it changed; the sample simply starts over.
struct ReloadQuestion {
  Q_GADGET
  QML_VALUE_TYPE(reloadQuestion)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString confirmTitle MEMBER confirmTitle)

 public:
  QString title;
  QString text;
  QString confirmTitle;
  friend bool operator==(const ReloadQuestion&, const ReloadQuestion&) = default;
};
[[nodiscard]] std::optional<ReloadQuestion> reloadQuestion(int changeCount, bool isSample,
                                                           const QString& deviceWord);

// What one press of Escape closes: the topmost of the panel, a popover and the arrange chips;
// but a search field being typed in gives up its text first, as search fields do, so the next
// Escape goes on to the rest.
using WindowPanels::EscapeTarget;
struct EscapeState {
  Panel panel = Panel::NoPanel;
  bool panelDismissible = false;
  bool searchHasText = false;  // the focused control is a search field with text in it
  bool popoverOpen = false;
  bool arrangeOpen = false;
};
[[nodiscard]] EscapeTarget escapeTarget(const EscapeState& state);

}  // namespace window

// The rules above for QML, with the model's values passed in.
class WindowRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(double sidebarExpandedWidth READ sidebarExpandedWidth CONSTANT)
  Q_PROPERTY(double sidebarCollapsedWidth READ sidebarCollapsedWidth CONSTANT)
  Q_PROPERTY(double rightPanelWidth READ rightPanelWidth CONSTANT)
  Q_PROPERTY(double centerMinimumWidth READ centerMinimumWidth CONSTANT)
  Q_PROPERTY(QVariantList arrangeChips READ arrangeChipList CONSTANT)
  Q_PROPERTY(QString privacyNote READ privacyNote CONSTANT)
  Q_PROPERTY(QString fileManagerButtonTitle READ fileManagerButtonTitle CONSTANT)
  // The sample's row for the sidebar.
  Q_PROPERTY(velloray::app::window::DeviceRowText sampleRow READ sampleRow CONSTANT)

 public:
  using Panel = WindowPanels::Panel;
  using EscapeTarget = WindowPanels::EscapeTarget;

  explicit WindowRules(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] static double sidebarExpandedWidth() { return window::kSidebarExpandedWidth; }
  [[nodiscard]] static double sidebarCollapsedWidth() { return window::kSidebarCollapsedWidth; }
  [[nodiscard]] static double rightPanelWidth() { return window::kRightPanelWidth; }
  [[nodiscard]] static double centerMinimumWidth() { return window::kCenterMinimumWidth; }
  [[nodiscard]] static QVariantList arrangeChipList();
  [[nodiscard]] static QString privacyNote() { return window::privacyNote(); }
  [[nodiscard]] static QString fileManagerButtonTitle() { return window::fileManagerButtonTitle(); }
  [[nodiscard]] static window::DeviceRowText sampleRow() {
    return window::deviceRowText(window::sampleEntry());
  }

  Q_INVOKABLE static bool sidebarShowsNames(double windowWidth, bool sidebarExpanded) {
    return window::sidebarShowsNames(windowWidth, sidebarExpanded);
  }
  Q_INVOKABLE static int chipDelayMs(int order) { return window::chipDelayMs(order); }
  Q_INVOKABLE static QString pagesText(int pageCount) { return window::pagesText(pageCount); }
  Q_INVOKABLE static QString gridText(int columns, int rows) {
    return window::gridText(columns, rows);
  }
  Q_INVOKABLE static QString changeCountText(int count) { return window::changeCountText(count); }
  Q_INVOKABLE static QString selectionHint(int count, bool noticeShowing) {
    return window::selectionHint(count, noticeShowing);
  }
  Q_INVOKABLE static QString backupDateText(const QDateTime& date) {
    return window::backupDateText(date);
  }
  Q_INVOKABLE static QString backupRowText(const QDateTime& date) {
    return window::backupRowText(date, QDateTime::currentDateTime());
  }
  Q_INVOKABLE static QString backupFullDateText(const QDateTime& date) {
    return window::backupFullDateText(date);
  }
  Q_INVOKABLE static QString backupSummary(int pageCount, int itemCount) {
    return window::backupSummary(pageCount, itemCount);
  }
  Q_INVOKABLE static QString libraryEmptyText(int appCount, const QString& search,
                                              bool layoutLoaded) {
    return window::libraryEmptyText(appCount, search, layoutLoaded);
  }
  Q_INVOKABLE static QString libraryEmptySymbol(const QString& search, bool layoutLoaded) {
    return window::libraryEmptySymbol(search, layoutLoaded);
  }
  Q_INVOKABLE static QString shelfEmptyText(bool layoutLoaded) {
    return window::shelfEmptyText(layoutLoaded);
  }
  Q_INVOKABLE static QString fetchingIconsText(int fetched, int total) {
    return window::fetchingIconsText(fetched, total);
  }
  Q_INVOKABLE static Panel shownPanel(bool applySheetOpen, bool showingAgents, bool askingReload);
  // The question before a reload; one without a title when none is needed.
  Q_INVOKABLE static velloray::app::window::ReloadQuestion reloadQuestion(int changeCount,
                                                                          bool isSample,
                                                                          bool isPad);
  Q_INVOKABLE static bool panelDismissible(Panel panel, bool applyRunning);
  Q_INVOKABLE static EscapeTarget escapeTarget(Panel panel, bool panelDismissible,
                                               bool searchHasText, bool popoverOpen,
                                               bool arrangeOpen);

  // The loaded device's system as the header names it: "iPadOS 17.4"; empty for the sample.
  Q_INVOKABLE static QString headerSystemText(bool isSample, bool isPad,
                                              const QString& productVersion);
  // Opens the desktop's file manager.
  Q_INVOKABLE static void openFileManager();
};

}  // namespace velloray::app
