// The system symbols the views name, drawn with the Material Icons font.
//
// Views name a symbol by its system name ("lock.fill", "sidebar.left"); this one table maps
// each to the font's ligature, so a view never spells the font's own names. `SymbolIcon.qml`
// draws one. Pure lookups; any thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>

namespace velloray::app {

// The ligature that draws `systemName`; empty for a name the table does not know.
[[nodiscard]] QString symbolGlyph(const QString& systemName);
// Every system name the table knows.
[[nodiscard]] QStringList knownSymbols();

class Symbols : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

 public:
  explicit Symbols(QObject* parent = nullptr) : QObject(parent) {}
  [[nodiscard]] static QString fontFamily() { return QStringLiteral("Material Icons"); }
  Q_INVOKABLE static QString glyph(const QString& systemName) { return symbolGlyph(systemName); }
};

}  // namespace velloray::app
