/*
 * Checks the stored value's type before converting it, so only a real bool or two exact texts
 * count.
 */
#include "VellorayApp/program/SettingsValues.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace velloray::app {

bool settingsBool(const QSettings& settings, const QString& key, bool fallback) {
  const QVariant value = settings.value(key);
  if (value.typeId() == QMetaType::Bool) {
    return value.toBool();
  }
  // QVariant's own toBool() would turn other texts, such as "no", into true.
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString();
    if (text == u"true"_s) {
      return true;
    }
    if (text == u"false"_s) {
      return false;
    }
  }
  return fallback;
}

}  // namespace velloray::app
