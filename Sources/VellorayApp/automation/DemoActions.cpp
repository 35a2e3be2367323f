#include "VellorayApp/automation/DemoActions.h"

#include <QObject>
#include <algorithm>
#include <memory>

#include "VellorayApp/device/DeviceLinkAccess.h"
#include "VellorayApp/model/AppModel.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

// The ids of up to `count` items of a page that satisfy `wanted`, from its start or its end.
template <class Wanted>
std::vector<core::Uuid> pick(const core::Page& page, std::size_t count, bool fromEnd,
                             Wanted wanted) {
  std::vector<core::Uuid> ids;
  auto take = [&](const core::Item& item) {
    if (ids.size() < count && wanted(item)) {
      ids.push_back(item.id());
    }
  };
  if (fromEnd) {
    std::for_each(page.rbegin(), page.rend(), take);
  } else {
    std::for_each(page.begin(), page.end(), take);
  }
  return ids;
}

bool isApp(const core::Item& item) { return item.kind() == core::Item::Kind::app; }
bool isNotWidget(const core::Item& item) { return item.kind() != core::Item::Kind::widget; }

// An extra device that does not trust this computer, listed until the next poll round.
DeviceEntry untrustedDevice() {
  const DeviceFailure failure = DeviceLinkAccess::notTrustedFailure();
  return DeviceEntry{"demo-untrusted", placeholderInfo("demo-untrusted"),
                     AttachedRecord{0, "demo-untrusted", "USB"}, failure.message, failure};
}

// The editing scenes of the screenshots, each one ordinary edit of the sample's draft.
bool runEditingAction(AppModel& model, const QString& action) {
  const auto& pages = model.editor()->draft().layout.pages;
  if (action == u"color"_s) {
    model.editor()->arrangeByColor();
  } else if (action == u"az"_s) {
    model.editor()->arrangeAlphabetically();
  } else if (action == u"shelf"_s) {
    if (!pages.empty()) {
      model.editor()->move(pick(pages.back(), 3, false, isNotWidget), core::Container::shelf());
    }
  } else if (action == u"folder"_s) {
    if (!pages.empty()) {
      model.editor()->makeFolder(pick(pages.front(), 4, false, isApp));
    }
  } else if (action == u"library"_s) {
    if (!pages.empty()) {
      model.editor()->sendToLibrary(pick(pages.front(), 2, true, isApp));
    }
  } else if (action == u"refuse"_s) {
    // A widget can't go into the Dock: the refusal's notice shows in the banner.
    if (!pages.empty()) {
      model.editor()->move(
          pick(pages.front(), 1, false, [](const core::Item& item) { return !isNotWidget(item); }),
          core::Container::dock());
    }
  } else if (action == u"deletepage"_s) {
    if (!pages.empty()) {
      model.editor()->deletePage(static_cast<int>(pages.size()) - 1);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

void runDemoAction(AppModel& model, const QString& action, std::function<void()> done) {
  if (runEditingAction(model, action)) {
    done();
    return;
  }
  if (action == u"running"_s) {
    // Confirms and returns at once, so a screenshot shows the sheet while it is running.
    model.applyController()->confirmApply();
  } else if (action == u"restore"_s) {
    model.applyController()->askToRestoreBackup(0);
  } else if (action == u"openarrange"_s) {
    model.editor()->setArrangeOpen(true);
  } else if (action == u"agents"_s) {
    model.agents()->setShowingAgents(true);
  } else if (action == u"undo"_s) {
    model.editor()->undo();
  } else if (action == u"focus"_s || action == u"lift"_s) {
    // The keyboard's focus on the first page's third item; "lift" carries it two places on,
    // with the drop marker where it would land.
    CanvasKeyboard& keyboard = *model.canvas()->keyboard();
    const auto& pages = model.editor()->draft().layout.pages;
    if (!pages.empty() && pages.front().size() > 2) {
      // As Tab brings the keyboard there: with the focus ring.
      keyboard.setFocus(pages.front()[2].id());
      keyboard.enter(0);
      if (action == u"lift"_s) {
        for (const int key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_Right}) {
          keyboard.press(key, Qt::NoModifier);
        }
      }
    }
  } else if (action == u"untrusted"_s) {
    model.session()->listDevice(untrustedDevice());
  } else if (action == u"apply"_s) {
    model.applyController()->openApplySheet();
  } else if (action == u"confirm"_s) {
    ApplyController& flow = *model.applyController();
    flow.confirmApply();
    // A scripted run shows the outcome and never quits in the middle of a write: wait until
    // the sheet has left the running stage, on the sample and on a device alike.
    if (flow.applySheet() && flow.applySheet()->isRunning()) {
      auto connection = std::make_shared<QMetaObject::Connection>();
      *connection = QObject::connect(&flow, &ApplyController::applySheetChanged, &flow,
                                     [&flow, connection, done = std::move(done)] {
                                       if (flow.applySheet() && flow.applySheet()->isRunning()) {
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
