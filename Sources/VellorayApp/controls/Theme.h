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
  // The standard animation of every edit, sheet change and entrance: a spring with this
  // response (seconds) and damping fraction. springDuration is the settling time in
  // milliseconds for views that approximate it with an eased animation.
  Q_PROPERTY(double springResponse READ springResponse CONSTANT)
  Q_PROPERTY(double springDampingFraction READ springDampingFraction CONSTANT)
  Q_PROPERTY(int springDuration READ springDuration CONSTANT)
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
  // The contrast of two opaque colours as accessibility guidelines measure it, from 1 (the same
  // luminance) to 21 (black on white); body text needs at least 4.5.
  [[nodiscard]] static double contrastRatio(const QColor& first, const QColor& second);
  [[nodiscard]] double springResponse() const { return 0.35; }
  [[nodiscard]] double springDampingFraction() const { return 0.75; }
  [[nodiscard]] int springDuration() const { return 420; }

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
