// Lists of typed values for the views. Each element travels as its registered value type (a
// Q_GADGET), so a view reads fields the type declares instead of keys a map may or may not hold.
#pragma once

#include <QVariant>
#include <QVariantList>
#include <iterator>

namespace velloray::app {

template <class Range>
[[nodiscard]] QVariantList qmlValueList(const Range& values) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(std::size(values)));
  for (const auto& value : values) {
    list.append(QVariant::fromValue(value));
  }
  return list;
}

}  // namespace velloray::app
