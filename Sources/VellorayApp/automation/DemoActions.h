// The scripted actions of "--do", each run through the model's ordinary operations.
#pragma once

#include <QString>
#include <functional>

namespace velloray::app {

class AppModel;

// Runs one action and calls `done` on the main thread once its effect is in place (at once for
// most; later for actions that wait, such as a confirmed apply). Unknown names do nothing.
void runDemoAction(AppModel& model, const QString& action, std::function<void()> done);

}  // namespace velloray::app
