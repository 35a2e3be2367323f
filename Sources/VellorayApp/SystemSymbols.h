// The system symbols the views name, drawn with the Material Icons font: one table from each
// symbol name to its glyph, so a view writes the name the design uses and never a code point.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace velloray::app {

class SystemSymbols : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

 public:
  explicit SystemSymbols(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] static QString fontFamily() { return QStringLiteral("Material Icons"); }
  // The glyph of a symbol name such as "checkmark.seal.fill"; empty for a name not in the table.
  Q_INVOKABLE static QString glyph(const QString& name);
};

}  // namespace velloray::app
