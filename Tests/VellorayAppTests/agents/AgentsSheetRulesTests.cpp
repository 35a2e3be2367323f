// The agents sheet's texts: the sentence, the tool's path and each client's set-up.
#include <QTest>

#include "VellorayApp/agents/AgentsSheetRules.h"

using namespace Qt::StringLiterals;
using namespace velloray::app;

// Pins the wording of the agents sheet by comparing whole strings, so a changed blank or quote
// fails a row. Each _data slot fills a table, and Qt Test then runs the slot of the same name once
// per row, which fetches its columns by name and calls the function under test. The other two
// slots have one fixed case each and need no table. No state is shared between slots, so they can
// run in any order or alone.
class AgentsSheetRulesTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sentence_data() {
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("sentence");
    const QString tool = u"/opt/velloray/velloray-mcp"_s;
    QTest::newRow("a preset") << u"arrange my home screen by icon color, like a rainbow"_s
                              << u"Use Velloray on my computer to arrange my home screen by icon "
                                 u"color, like a rainbow. First run \"/opt/velloray/velloray-mcp\" "
                                 u"guide in the terminal and follow it."_s;
    const QString fallback =
        u"Use Velloray on my computer to tidy up my home screen. First run "
        u"\"/opt/velloray/velloray-mcp\" guide in the terminal and follow it."_s;
    // Without a task the sentence still has to ask for something, so "tidy up my home screen"
    // takes its place.
    QTest::newRow("empty") << QString() << fallback;
    // Trimming comes before the check for empty, so a task of blanks and line breaks gets the same
    // fallback.
    QTest::newRow("blanks and line breaks") << u"  \n\t \n"_s << fallback;
    QTest::newRow("trimmed at both ends")
        << u"\n  sort by name \n"_s
        << u"Use Velloray on my computer to sort by name. First run "
           u"\"/opt/velloray/velloray-mcp\" guide in the terminal and follow it."_s;
  }
  void sentence() {
    QFETCH(QString, task);
    QFETCH(QString, sentence);
    QCOMPARE(agentSentence(task, u"/opt/velloray/velloray-mcp"_s), sentence);
  }

  void toolPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::newRow("program folder")
        << u"/opt/velloray/bin"_s << u"/opt/velloray/bin/velloray-mcp"_s;
    // The folder's own slash is reused, so no double slash appears.
    QTest::newRow("trailing slash") << u"/opt/velloray/"_s << u"/opt/velloray/velloray-mcp"_s;
    // With no folder the bare program name is left, without a slash before it, so a shell looks it
    // up on its PATH.
    QTest::newRow("unknown") << QString() << u"velloray-mcp"_s;
  }
  void toolPath() {
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(mcpServerPath(folder), path);
  }

  void setups() {
    // The folder has a blank in its name, so the terminal commands work only with the path in
    // quotes.
    const QString configuration =
        u"{\n  \"mcpServers\": {\n    \"velloray\": { \"command\": \"/x y/velloray-mcp\" }\n  }\n}"_s;
    const std::vector<McpSetup> expected = {
        {u"Claude Code"_s, u"Run this in a terminal."_s,
         u"claude mcp add velloray -- \"/x y/velloray-mcp\""_s},
        {u"Codex"_s, u"Run this in a terminal."_s,
         u"codex mcp add velloray -- \"/x y/velloray-mcp\""_s},
        {u"Cursor"_s, u"Add to ~/.cursor/mcp.json"_s, configuration},
        {u"Claude desktop app"_s, u"Settings → Developer → Edit Config"_s, configuration},
    };
    // Comparing the vectors also fixes the order and number of clients, not just their texts.
    QVERIFY(mcpSetups(u"/x y/velloray-mcp"_s) == expected);
  }

  void lastProposal() {
    // An invalid time stands for no proposal yet and gives an empty text.
    QCOMPARE(lastProposalText(QDateTime()), QString());
    // The locale is passed in so the result doesn't hang on the machine's settings: 14:05 becomes
    // 2:05 PM, and the date stays out.
    const QDateTime when(QDate(2026, 12, 13), QTime(14, 5), Qt::LocalTime);
    QCOMPARE(lastProposalText(when, QLocale(QLocale::English, QLocale::UnitedStates)),
             u"Last proposal 2:05 PM"_s);
  }
};

QTEST_GUILESS_MAIN(AgentsSheetRulesTests)
#include "AgentsSheetRulesTests.moc"
