/*
 * Checks how LaunchOptions::parse turns an argument list into flags, an optional color scheme and
 * text values. There are two pairs of slots: the one ending in _data fills a table, and QtTest
 * then runs its partner once for each row. The partner fetches the row's columns, parses the
 * arguments and compares the fields that its table covers. The rows start with the program name,
 * as a real command line does.
 */
#include <QTest>

#include "VellorayApp/LaunchOptions.h"

using namespace Qt::StringLiterals;
using velloray::app::ColorScheme;
using velloray::app::LaunchOptions;

// Makes the optional known to the meta-type system, which a test table column needs.
Q_DECLARE_METATYPE(std::optional<ColorScheme>)

class LaunchOptionsTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void flags_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<bool>("welcome");
    QTest::addColumn<std::optional<ColorScheme>>("scheme");

    // Empty on purpose: no scheme was asked for, which is a different result from Light.
    const std::optional<ColorScheme> system;
    QTest::newRow("none") << QStringList{u"velloray"_s} << false << false << system;
    QTest::newRow("sample") << QStringList{u"velloray"_s, u"--sample"_s} << true << false << system;
    QTest::newRow("welcome light")
        << QStringList{u"velloray"_s, u"--light"_s, u"--welcome"_s} << false << true
        << std::optional<ColorScheme>(ColorScheme::Light);
    // With both scheme flags present the result is Dark.
    QTest::newRow("dark beats light")
        << QStringList{u"velloray"_s, u"--light"_s, u"--dark"_s} << false << false
        << std::optional<ColorScheme>(ColorScheme::Dark);
    // Options are whole arguments; near misses are not options.
    QTest::newRow("near misses") << QStringList{u"velloray"_s, u"--samples"_s, u"-dark"_s} << false
                                 << false << system;
  }

  void flags() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, sample);
    QFETCH(bool, welcome);
    QFETCH(std::optional<ColorScheme>, scheme);
    const LaunchOptions options = LaunchOptions::parse(arguments);
    QCOMPARE(options.sample, sample);
    QCOMPARE(options.welcome, welcome);
    QCOMPARE(options.scheme, scheme);
  }

  void values_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("screenshot");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("frames");

    QTest::newRow("all three")
        << QStringList{u"velloray"_s,          u"--screenshot"_s,  u"/tmp/a.png"_s, u"--do"_s,
                       u"openarrange,color"_s, u"--dump-frames"_s, u"f.json"_s}
        << u"/tmp/a.png"_s << QStringList{u"openarrange"_s, u"color"_s} << u"f.json"_s;
    // A value is the argument after its option; here nothing follows, so the path stays empty.
    QTest::newRow("screenshot last without a path")
        << QStringList{u"velloray"_s, u"--sample"_s, u"--screenshot"_s} << QString()
        << QStringList() << QString();
    // Splitting gives "", "az", "", " undo " and ""; trimming and dropping empties leaves "az" and
    // "undo".
    QTest::newRow("empty entries in the list are dropped")
        << QStringList{u"velloray"_s, u"--do"_s, u",az,, undo ,"_s} << QString()
        << QStringList{u"az"_s, u"undo"_s} << QString();
  }

  void values() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, screenshot);
    QFETCH(QStringList, actions);
    QFETCH(QString, frames);
    const LaunchOptions options = LaunchOptions::parse(arguments);
    QCOMPARE(options.screenshotPath, screenshot);
    // Follows from the path, so a dangling --screenshot must report false.
    QCOMPARE(options.capturesScreenshot(), !screenshot.isEmpty());
    QCOMPARE(options.demoActions, actions);
    QCOMPARE(options.dumpFramesPath, frames);
  }
};

QTEST_APPLESS_MAIN(LaunchOptionsTests)
#include "LaunchOptionsTests.moc"
