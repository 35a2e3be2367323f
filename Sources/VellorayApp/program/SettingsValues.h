// Reading the person's settings the same way everywhere.
#pragma once

#include <QSettings>
#include <QString>

namespace velloray::app {

// A value read from the user defaults as a Bool: true or false as stored (the settings file
// may give it back as text), `fallback` when absent or anything else.
[[nodiscard]] bool settingsBool(const QSettings& settings, const QString& key, bool fallback);

}  // namespace velloray::app
