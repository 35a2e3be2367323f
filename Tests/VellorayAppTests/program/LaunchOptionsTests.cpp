/*
 * Checks how the program reads its argument list, from two sides: LaunchOptions::parse turns the
 * list into settings for a run, and CommandLineRequest::of decides whether to run, answer help or
 * version, or reject an option. Each test function has a _data twin whose rows Qt Test feeds to it
 * one at a time; QFETCH finds a value by column name, so names and types must match on both sides.
 * Every argument list begins with the program name, as a real one does.
 */
#include <QTest>

#include "VellorayApp/program/LaunchOptions.h"

using namespace Qt::StringLiterals;
using velloray::app::ColorScheme;
using velloray::app::CommandLineRequest;
using velloray::app::LaunchOptions;

// addColumn only accepts types declared as meta types, so the optional and the enum have to be
// declared here before they can serve as columns.
Q_DECLARE_METATYPE(std::optional<ColorScheme>)
Q_DECLARE_METATYPE(CommandLineRequest::Action)

class LaunchOptionsTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void flags_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<bool>("welcome");
    QTest::addColumn<std::optional<ColorScheme>>("scheme");

    // Left empty: the expected result when neither --light nor --dark is given.
    const std::optional<ColorScheme> system;
    QTest::newRow("none") << QStringList{u"velloray"_s} << false << false << system;
    QTest::newRow("sample") << QStringList{u"velloray"_s, u"--sample"_s} << true << false << system;
    QTest::newRow("welcome light")
        << QStringList{u"velloray"_s, u"--light"_s, u"--welcome"_s} << false << true
        << std::optional<ColorScheme>(ColorScheme::Light);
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

    // Each of the three options takes the argument after it as its value, and the value of --do is
    // then split at the commas into two actions.
    QTest::newRow("all three")
        << QStringList{u"velloray"_s,          u"--screenshot"_s,  u"/tmp/a.png"_s, u"--do"_s,
                       u"openarrange,color"_s, u"--dump-frames"_s, u"f.json"_s}
        << u"/tmp/a.png"_s << QStringList{u"openarrange"_s, u"color"_s} << u"f.json"_s;
    // With nothing after --screenshot the path stays empty, and values() then expects
    // capturesScreenshot() to be false, so the run goes on without a picture.
    QTest::newRow("screenshot last without a path")
        << QStringList{u"velloray"_s, u"--sample"_s, u"--screenshot"_s} << QString()
        << QStringList() << QString();
    // The four commas make five parts: "", "az", "", " undo " and "". Blanks around an entry are
    // trimmed and empty entries dropped, which leaves az and undo in their order.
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
    QCOMPARE(options.capturesScreenshot(), !screenshot.isEmpty());
    QCOMPARE(options.demoActions, actions);
    QCOMPARE(options.dumpFramesPath, frames);
  }

  void request_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineRequest::Action>("action");
    QTest::addColumn<QString>("unknown");

    using enum CommandLineRequest::Action;
    // Adds the program name in front, so the rows list just what follows it. A row without an
    // unknown option gets a null string, which QCOMPARE treats as equal to an empty one.
    auto row = [](const char* name, QStringList arguments, CommandLineRequest::Action action,
                  const QString& unknown = {}) {
      arguments.prepend(u"velloray"_s);
      QTest::newRow(name) << arguments << action << unknown;
    };
    row("nothing", {}, Run);
    row("ours", {u"--sample"_s, u"--dark"_s, u"--screenshot"_s, u"a.png"_s, u"--do"_s, u"az"_s},
        Run);
    row("help", {u"--sample"_s, u"--help"_s}, Help);
    // The first deciding argument wins: --version comes before --help here, so the answer is
    // Version.
    row("version", {u"--version"_s, u"--help"_s}, Version);
    row("unknown", {u"--sample"_s, u"--bogus"_s}, UnknownOption, u"--bogus"_s);
    // The same rule applies to errors: the unknown option stands first and is reported, although
    // --help follows. The parser simply ignores --samples, as the near misses row shows, so
    // rejecting it is up to this check.
    row("unknown before help", {u"--samples"_s, u"--help"_s}, UnknownOption, u"--samples"_s);
    row("a bare double dash", {u"--"_s}, UnknownOption, u"--"_s);
    // Values are not options, even when they look like one.
    row("value of ours", {u"--screenshot"_s, u"--odd.png"_s}, Run);
    // A missing value is not an unknown option, so the program still runs.
    row("value of ours at the end", {u"--dump-frames"_s}, Run);
    // Qt's own options, with one dash or two, and their values.
    row("qt with one dash", {u"-platform"_s, u"offscreen"_s, u"-reverse"_s}, Run);
    row("qt with two dashes", {u"--platform"_s, u"offscreen"_s, u"--style"_s, u"Fusion"_s}, Run);
    // The value of a Qt option has to be skipped together with its option; otherwise --x would be
    // reported as unknown.
    row("qt value that looks like an option", {u"-qwindowtitle"_s, u"--x"_s}, Run);
    // With an equals sign the value is part of the same argument, so the name has to be compared
    // up to the sign.
    row("qt with equals", {u"--qmljsdebugger=port:1234"_s, u"-style=Basic"_s}, Run);
    row("equals on a flag of ours is unknown", {u"--sample=1"_s}, UnknownOption, u"--sample=1"_s);
    // Single-dash arguments that are not Qt's are left to Qt.
    row("single dash", {u"-dark"_s, u"-x"_s}, Run);
  }

  void request() {
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineRequest::Action, action);
    QFETCH(QString, unknown);
    const CommandLineRequest request = CommandLineRequest::of(arguments);
    QCOMPARE(request.action, action);
    QCOMPARE(request.unknownOption, unknown);
  }
};

// Runs without an application object, which is enough because no test here needs an event loop.
QTEST_APPLESS_MAIN(LaunchOptionsTests)
#include "LaunchOptionsTests.moc"
