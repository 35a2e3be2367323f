// What nearly every Qt test program of the app compiles: Qt Test, the Qt headers the app's
// objects declare, and the root model with everything it holds. Precompiled once for all of them.
#pragma once

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "VellorayApp/model/AppModel.h"
