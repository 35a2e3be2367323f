/*
 * Turns the visible marked items below a root into JSON, for tools outside the window. One
 * recursive walk fills a single object keyed by marker name, which is then paired with the
 * window's size and, on request, printed as text. Positions are scene coordinates, so the size
 * passed in must be that of the window showing the root, or the fractions come out wrong.
 */
#include "VellorayApp/automation/ControlFrames.h"

#include <QJsonDocument>
#include <QQuickItem>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

double roundTo3(double value) { return std::round(value * 1000.0) / 1000.0; }

qint64 rounded(double value) { return static_cast<qint64>(std::llround(value)); }

void collect(const QQuickItem& item, QSizeF window, QJsonObject& controls) {
  // A hidden item ends the walk here, so nothing below it is reported either.
  if (!item.isVisible()) {
    return;
  }
  const QString name = item.property("demoAnchor").toString();
  if (!name.isEmpty()) {
    const QRectF frame = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    const QPointF centre = frame.center();
    QJsonObject entry;
    // A centre at 400 in a window 1200 wide gives 0.333; a window without width gives 0 instead of
    // dividing by zero.
    entry[u"x"_s] = window.width() > 0 ? roundTo3(centre.x() / window.width()) : 0.0;
    entry[u"y"_s] = window.height() > 0 ? roundTo3(centre.y() / window.height()) : 0.0;
    entry[u"px"_s] = rounded(centre.x());
    entry[u"py"_s] = rounded(centre.y());
    entry[u"w"_s] = rounded(frame.width());
    entry[u"h"_s] = rounded(frame.height());
    controls[name] = entry;
  }
  for (const QQuickItem* child : item.childItems()) {
    collect(*child, window, controls);
  }
}

}  // namespace

QJsonObject controlFrames(const QQuickItem& root, QSizeF window) {
  QJsonObject controls;
  collect(root, window, controls);
  QJsonObject size;
  size[u"width"_s] = rounded(window.width());
  size[u"height"_s] = rounded(window.height());
  QJsonObject result;
  result[u"window"_s] = size;
  result[u"controls"_s] = controls;
  return result;
}

QByteArray controlFramesJSON(const QQuickItem& root, QSizeF window) {
  // QJsonObject keeps its keys sorted, so the document comes out in key order.
  return QJsonDocument(controlFrames(root, window)).toJson(QJsonDocument::Indented);
}

}  // namespace velloray::app
