// How QML names the draft's containers and items: a container is "dock", "shelf", "page:<index>"
// or "folder:<id>", an item is its id's text. The one codec for both directions; views build
// addresses through the `Addresses` singleton and never spell them.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

#include "VellorayCore/Draft.h"
#include "VellorayCore/Uuid.h"

namespace velloray::app::address {

// None for text that names no container (a negative or malformed page index, a bad folder id).
[[nodiscard]] std::optional<core::Container> container(const QString& text);
[[nodiscard]] QString text(const core::Container& container);

// None for empty or malformed text.
[[nodiscard]] std::optional<core::Uuid> itemID(const QString& text);
// The ids of the texts that are ids, in order; the others are left out.
[[nodiscard]] std::vector<core::Uuid> itemIDs(const QStringList& texts);
[[nodiscard]] QStringList texts(std::span<const core::Uuid> ids);

}  // namespace velloray::app::address

namespace velloray::app {

class Addresses : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QString dock READ dock CONSTANT)
  Q_PROPERTY(QString shelf READ shelf CONSTANT)

 public:
  using QObject::QObject;

  [[nodiscard]] static QString dock();
  [[nodiscard]] static QString shelf();
  Q_INVOKABLE static QString page(int index);
  Q_INVOKABLE static QString folder(const QString& folderID);
};

}  // namespace velloray::app
