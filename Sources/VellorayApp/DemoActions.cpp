#include "VellorayApp/DemoActions.h"

#include <QObject>
#include <memory>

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
  } else if (action == u"apply"_s) {
    model.openApplySheet();
  } else if (action == u"confirm"_s) {
    model.confirmApply();
    // A scripted run shows the outcome and never quits in the middle of a write: wait until
    // the sheet has left the running stage, on the sample and on a device alike.
    if (model.applySheet() && model.applySheet()->isRunning()) {
      auto connection = std::make_shared<QMetaObject::Connection>();
      *connection = QObject::connect(&model, &AppModel::applySheetChanged, &model,
                                     [&model, connection, done = std::move(done)] {
                                       if (model.applySheet() && model.applySheet()->isRunning()) {
                                         return;
                                       }
                                       QObject::disconnect(*connection);
                                       done();
                                     });
      return;
    }
  }
  done();
}

}  // namespace velloray::app
