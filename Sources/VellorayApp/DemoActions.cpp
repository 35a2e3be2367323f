#include "VellorayApp/DemoActions.h"

#include "VellorayApp/AppModel.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

void runDemoAction(AppModel& model, const QString& action, std::function<void()> done) {
  if (action == u"openarrange"_s) {
    model.setArrangeOpen(true);
  } else if (action == u"agents"_s) {
    model.setShowingAgents(true);
  } else if (action == u"undo"_s) {
    model.undo();
  } else if (action == u"untrusted"_s) {
    model.addUntrustedDemoDevice();
  }
  done();
}

}  // namespace velloray::app
