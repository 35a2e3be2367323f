// The Qt Quick Test program for the views. Each tst_*.qml file is its own CTest entry (the file
// is passed with -input), so the views are tested in parallel; every test makes its own model
// on the sample through the singleton `ViewTest` (import VellorayTest).
#include <QtQml/qqml.h>
#include <QtQuickTest/quicktest.h>

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

#include "ViewTestSupport.h"

Q_IMPORT_QML_PLUGIN(VellorayPlugin)

using namespace Qt::StringLiterals;

class ViewTestSetup : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void applicationAvailable() {
    // The program's style, so that the views draw as they do in the window.
    QQuickStyle::setStyle(u"Basic"_s);
  }

  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(u"qrc:/qt/qml"_s);
    auto* support = new velloray::viewtests::ViewTestSupport(engine, engine);
    qmlRegisterSingletonInstance("VellorayTest", 1, 0, "ViewTest", support);
  }
};

QUICK_TEST_MAIN_WITH_SETUP(VellorayViewTests, ViewTestSetup)

#include "ViewTests.moc"
