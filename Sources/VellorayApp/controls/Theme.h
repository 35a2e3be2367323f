// The visual constants every view uses, in a dark and a light appearance.
//
// One process-wide instance serves as the QML singleton `Theme`. Launch options can force an
// appearance; otherwise it follows the system palette and switches when that palette changes.
// Lives on the main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <optional>

#include "VellorayApp/program/LaunchOptions.h"

class QQmlEngine;
class QJSEngine;

namespace velloray::app {

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(bool dark READ dark NOTIFY schemeChanged)
  Q_PROPERTY(QColor canvas READ canvas NOTIFY schemeChanged)
  Q_PROPERTY(QColor card READ card NOTIFY schemeChanged)
  Q_PROPERTY(QColor cardRaised READ cardRaised NOTIFY schemeChanged)
  Q_PROPERTY(QColor ink READ ink NOTIFY schemeChanged)
  Q_PROPERTY(QColor inkSoft READ inkSoft NOTIFY schemeChanged)
  Q_PROPERTY(QColor hairline READ hairline NOTIFY schemeChanged)
  Q_PROPERTY(QColor bar READ bar NOTIFY schemeChanged)
  Q_PROPERTY(QColor barText READ barText CONSTANT)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
  // Status: a problem the person should look at, one that stops the work, and a success.
  Q_PROPERTY(QColor warning READ warning CONSTANT)
  Q_PROPERTY(QColor danger READ danger CONSTANT)
  Q_PROPERTY(QColor success READ success CONSTANT)
  // Neutral tints over any surface: a hovered and a pressed control, a quiet button's fill
  // (at rest and hovered), a badge, and the switch's track and knob.
  Q_PROPERTY(QColor hoverTint READ hoverTint CONSTANT)
  Q_PROPERTY(QColor pressTint READ pressTint CONSTANT)
  Q_PROPERTY(QColor quietFill READ quietFill CONSTANT)
  Q_PROPERTY(QColor quietFillHover READ quietFillHover CONSTANT)
  Q_PROPERTY(QColor badgeFill READ badgeFill CONSTANT)
  Q_PROPERTY(QColor switchTrack READ switchTrack CONSTANT)
  Q_PROPERTY(QColor switchTrackHover READ switchTrackHover CONSTANT)
  Q_PROPERTY(QColor switchKnob READ switchKnob CONSTANT)
  Q_PROPERTY(QColor switchKnobBorder READ switchKnobBorder CONSTANT)
  // On the always-dark bar: its rim, separators, a hovered control, a disabled button's fill and a
  // quiet chip's outline.
  Q_PROPERTY(QColor barBorder READ barBorder CONSTANT)
  Q_PROPERTY(QColor barSeparator READ barSeparator CONSTANT)
  Q_PROPERTY(QColor barHover READ barHover CONSTANT)
  Q_PROPERTY(QColor barDisabledFill READ barDisabledFill CONSTANT)
  Q_PROPERTY(QColor barOutline READ barOutline CONSTANT)
  // What dims the window behind a panel, the base of layered shadows, and the rim of a panel's
  // card.
  Q_PROPERTY(QColor scrim READ scrim CONSTANT)
  Q_PROPERTY(QColor shadow READ shadow CONSTANT)
  Q_PROPERTY(QColor cardRim READ cardRim CONSTANT)
  // On the wallpaper: labels and their shadow, softer text, the page's outline, and the shadows
  // under icons (a wide halo and a close contact shadow).
  Q_PROPERTY(QColor onWallpaper READ onWallpaper CONSTANT)
  Q_PROPERTY(QColor onWallpaperSoft READ onWallpaperSoft CONSTANT)
  Q_PROPERTY(QColor labelShadow READ labelShadow CONSTANT)
  Q_PROPERTY(QColor pageEdge READ pageEdge CONSTANT)
  Q_PROPERTY(QColor shadowAmbient READ shadowAmbient CONSTANT)
  Q_PROPERTY(QColor shadowContact READ shadowContact CONSTANT)
  // The glass of the Dock (its fill differs by appearance), of a folder and of a widget.
  Q_PROPERTY(QColor dockGlass READ dockGlass NOTIFY schemeChanged)
  Q_PROPERTY(QColor dockGlassBorder READ dockGlassBorder NOTIFY schemeChanged)
  Q_PROPERTY(QColor folderShadow READ folderShadow CONSTANT)
  Q_PROPERTY(QColor folderGlass READ folderGlass CONSTANT)
  Q_PROPERTY(QColor folderGlassBorder READ folderGlassBorder CONSTANT)
  Q_PROPERTY(QColor folderGlassTint READ folderGlassTint CONSTANT)
  Q_PROPERTY(QColor widgetShadow READ widgetShadow CONSTANT)
  Q_PROPERTY(QColor widgetGlass READ widgetGlass CONSTANT)
  Q_PROPERTY(QColor widgetGlassBorder READ widgetGlassBorder CONSTANT)
  Q_PROPERTY(QColor widgetSheenTop READ widgetSheenTop CONSTANT)
  Q_PROPERTY(QColor widgetSheenBottom READ widgetSheenBottom CONSTANT)
  Q_PROPERTY(QColor widgetDragFill READ widgetDragFill CONSTANT)
  Q_PROPERTY(QColor widgetDragBorder READ widgetDragBorder CONSTANT)
  Q_PROPERTY(QColor onGlassSoft READ onGlassSoft CONSTANT)
  // The accent at low alpha: a section that takes a drop, a selection, and a tile about to take
  // one.
  Q_PROPERTY(QColor accentTint READ accentTint CONSTANT)
  Q_PROPERTY(QColor selectionTint READ selectionTint CONSTANT)
  Q_PROPERTY(QColor dropFill READ dropFill CONSTANT)
  // The inner edge of the focus ring on a canvas item, which keeps the ring apart from the
  // wallpaper's colours and from the accent of a selection.
  Q_PROPERTY(QColor itemFocusEdge READ itemFocusEdge NOTIFY schemeChanged)
  // The small pages of the apply sheet: page, cell kinds, and their rims and label shadow; and the
  // veil of raised card they sit on.
  Q_PROPERTY(QColor miniPageFill READ miniPageFill CONSTANT)
  Q_PROPERTY(QColor miniPageBorder READ miniPageBorder CONSTANT)
  Q_PROPERTY(QColor miniFolder READ miniFolder CONSTANT)
  Q_PROPERTY(QColor miniWidget READ miniWidget CONSTANT)
  Q_PROPERTY(QColor miniApp READ miniApp CONSTANT)
  Q_PROPERTY(QColor miniCellBorder READ miniCellBorder CONSTANT)
  Q_PROPERTY(QColor miniLabelShadow READ miniLabelShadow CONSTANT)
  Q_PROPERTY(QColor cardVeil READ cardVeil NOTIFY schemeChanged)
  // The ring around the control the keyboard is on. Not the accent: it must stand out beside the
  // accent-filled buttons and selected rows as well as on every surface and the bar.
  Q_PROPERTY(QColor focusRing READ focusRing NOTIFY schemeChanged)
  // The type scale (pixels): captions and secondary lines, compact text, body text, titles.
  Q_PROPERTY(int fontCaption READ fontCaption CONSTANT)
  Q_PROPERTY(int fontFootnote READ fontFootnote CONSTANT)
  Q_PROPERTY(int fontBody READ fontBody CONSTANT)
  Q_PROPERTY(int fontTitle READ fontTitle CONSTANT)
  // The spacing scale (pixels) of margins, paddings and gaps between items.
  Q_PROPERTY(int spacingTiny READ spacingTiny CONSTANT)
  Q_PROPERTY(int spacingSmall READ spacingSmall CONSTANT)
  Q_PROPERTY(int spacingMedium READ spacingMedium CONSTANT)
  Q_PROPERTY(int spacingLarge READ spacingLarge CONSTANT)
  Q_PROPERTY(int spacingXLarge READ spacingXLarge CONSTANT)
  // The standard animation of every edit, sheet change and entrance: a spring with this
  // response (seconds) and damping fraction. springDuration is the settling time in
  // milliseconds for views that approximate it with an eased animation.
  Q_PROPERTY(double springResponse READ springResponse CONSTANT)
  Q_PROPERTY(double springDampingFraction READ springDampingFraction CONSTANT)
  Q_PROPERTY(int springDuration READ springDuration CONSTANT)
  // How long the pointer rests on a control before its tooltip shows (milliseconds): one value,
  // so that every tooltip of the window answers alike.
  Q_PROPERTY(int toolTipDelay READ toolTipDelay CONSTANT)
  // Device pixels per point on the sharpest screen: pictures prepared in C++ are asked at this
  // many pixels per point, sharp on every screen and no larger than they need to be.
  Q_PROPERTY(double pixelRatio READ pixelRatio CONSTANT)

 public:
  // The process's instance; QML receives this one.
  static Theme& shared();
  static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

  // Forces an appearance, or follows the system again with std::nullopt.
  void setScheme(std::optional<ColorScheme> scheme);

  [[nodiscard]] bool dark() const { return m_dark; }
  [[nodiscard]] static double pixelRatio();
  [[nodiscard]] QColor canvas() const;
  [[nodiscard]] QColor card() const;
  [[nodiscard]] QColor cardRaised() const;
  [[nodiscard]] QColor ink() const;
  [[nodiscard]] QColor inkSoft() const;
  [[nodiscard]] QColor hairline() const;
  [[nodiscard]] QColor bar() const;
  [[nodiscard]] QColor barText() const;
  [[nodiscard]] QColor accent() const;
  [[nodiscard]] QColor onAccent() const;
  [[nodiscard]] QColor warning() const;
  [[nodiscard]] QColor danger() const;
  [[nodiscard]] QColor success() const;
  [[nodiscard]] QColor hoverTint() const;
  [[nodiscard]] QColor pressTint() const;
  [[nodiscard]] QColor quietFill() const;
  [[nodiscard]] QColor quietFillHover() const;
  [[nodiscard]] QColor badgeFill() const;
  [[nodiscard]] QColor switchTrack() const;
  [[nodiscard]] QColor switchTrackHover() const;
  [[nodiscard]] QColor switchKnob() const;
  [[nodiscard]] QColor switchKnobBorder() const;
  [[nodiscard]] QColor barBorder() const;
  [[nodiscard]] QColor barSeparator() const;
  [[nodiscard]] QColor barHover() const;
  [[nodiscard]] QColor barDisabledFill() const;
  [[nodiscard]] QColor barOutline() const;
  [[nodiscard]] QColor scrim() const;
  [[nodiscard]] QColor shadow() const;
  [[nodiscard]] QColor cardRim() const;
  [[nodiscard]] QColor onWallpaper() const;
  [[nodiscard]] QColor onWallpaperSoft() const;
  [[nodiscard]] QColor labelShadow() const;
  [[nodiscard]] QColor pageEdge() const;
  [[nodiscard]] QColor shadowAmbient() const;
  [[nodiscard]] QColor shadowContact() const;
  [[nodiscard]] QColor dockGlass() const;
  [[nodiscard]] QColor dockGlassBorder() const;
  [[nodiscard]] QColor folderShadow() const;
  [[nodiscard]] QColor folderGlass() const;
  [[nodiscard]] QColor folderGlassBorder() const;
  [[nodiscard]] QColor folderGlassTint() const;
  [[nodiscard]] QColor widgetShadow() const;
  [[nodiscard]] QColor widgetGlass() const;
  [[nodiscard]] QColor widgetGlassBorder() const;
  [[nodiscard]] QColor widgetSheenTop() const;
  [[nodiscard]] QColor widgetSheenBottom() const;
  [[nodiscard]] QColor widgetDragFill() const;
  [[nodiscard]] QColor widgetDragBorder() const;
  [[nodiscard]] QColor onGlassSoft() const;
  [[nodiscard]] QColor accentTint() const;
  [[nodiscard]] QColor selectionTint() const;
  [[nodiscard]] QColor itemFocusEdge() const;
  [[nodiscard]] QColor dropFill() const;
  [[nodiscard]] QColor miniPageFill() const;
  [[nodiscard]] QColor miniPageBorder() const;
  [[nodiscard]] QColor miniFolder() const;
  [[nodiscard]] QColor miniWidget() const;
  [[nodiscard]] QColor miniApp() const;
  [[nodiscard]] QColor miniCellBorder() const;
  [[nodiscard]] QColor miniLabelShadow() const;
  [[nodiscard]] QColor cardVeil() const;
  [[nodiscard]] QColor focusRing() const;
  [[nodiscard]] int fontCaption() const { return 11; }
  [[nodiscard]] int fontFootnote() const { return 12; }
  [[nodiscard]] int fontBody() const { return 13; }
  [[nodiscard]] int fontTitle() const { return 20; }
  [[nodiscard]] int spacingTiny() const { return 4; }
  [[nodiscard]] int spacingSmall() const { return 6; }
  [[nodiscard]] int spacingMedium() const { return 8; }
  [[nodiscard]] int spacingLarge() const { return 10; }
  [[nodiscard]] int spacingXLarge() const { return 12; }
  // The contrast of two opaque colours as accessibility guidelines measure it, from 1 (the same
  // luminance) to 21 (black on white); body text needs at least 4.5.
  [[nodiscard]] static double contrastRatio(const QColor& first, const QColor& second);
  [[nodiscard]] double springResponse() const { return 0.35; }
  [[nodiscard]] double springDampingFraction() const { return 0.75; }
  [[nodiscard]] int springDuration() const { return 420; }
  [[nodiscard]] int toolTipDelay() const { return 500; }

 Q_SIGNALS:
  void schemeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Not default-constructible, so that QML takes the shared instance from create().
  explicit Theme(std::optional<ColorScheme> scheme);

  void applyDark(bool dark);
  [[nodiscard]] static bool systemIsDark();

  std::optional<ColorScheme> m_forced;
  bool m_dark = false;
};

}  // namespace velloray::app
