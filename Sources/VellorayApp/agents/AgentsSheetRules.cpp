/*
 * Builds the sheet's texts from the values passed in, keeping nothing between calls but a preset
 * table. The path made by mcpServerPath is meant to be fed to both agentSentence and mcpSetups, so
 * the sentence and the registrations name the same tool.
 */
#include "VellorayApp/agents/AgentsSheetRules.h"

#include <QDir>

#include "VellorayBase/PlatformWords.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

// Where the sentence says the agent runs: the platform's word for the person's machine.
const QString kMachineWord = QString::fromUtf8(platform::kComputer.data(),
                                               static_cast<qsizetype>(platform::kComputer.size()));

}  // namespace

QString mcpServerPath(const QString& executableDir) {
  if (executableDir.isEmpty()) {
    return u"velloray-mcp"_s;
  }
  // Joins the text without checking that the file exists: "/opt/app" gives
  // "/opt/app/velloray-mcp".
  return QDir(executableDir).filePath(u"velloray-mcp"_s);
}

QString agentSentence(const QString& task, const QString& toolPath) {
  QString wanted = task.trimmed();
  // Trimming first makes a task of spaces count as blank.
  if (wanted.isEmpty()) {
    wanted = QString::fromUtf8(kDefaultAgentTask);
  }
  // The quotes keep a path with spaces as one argument in the terminal.
  return u"Use Velloray on my "_s + kMachineWord + u" to "_s + wanted + u". First run \""_s +
         toolPath + u"\" guide in the terminal and follow it."_s;
}

const std::vector<AgentTaskPreset>& agentTaskPresets() {
  // Built on the first call and kept, so the returned reference stays valid. It must not become
  // empty: AgentsSheetState starts from its first entry.
  static const std::vector<AgentTaskPreset> presets = {
      {u"By color"_s, u"arrange my home screen by icon color, like a rainbow"_s},
      {u"Folders by category"_s,
       u"group my apps into folders by category, and keep the ones I use most on page 1"_s},
      {u"Clean up"_s, u"move apps I'm unlikely to use to the App Library and close the gaps"_s},
  };
  return presets;
}

std::vector<McpSetup> mcpSetups(const QString& toolPath) {
  // One text serves both clients that are set up through a JSON file.
  const QString configuration = u"{\n  \"mcpServers\": {\n    \"velloray\": { \"command\": \""_s +
                                toolPath + u"\" }\n  }\n}"_s;
  return {
      {u"Claude Code"_s, u"Run this in a terminal."_s,
       u"claude mcp add velloray -- \""_s + toolPath + u'"'},
      {u"Codex"_s, u"Run this in a terminal."_s,
       u"codex mcp add velloray -- \""_s + toolPath + u'"'},
      {u"Cursor"_s, u"Add to ~/.cursor/mcp.json"_s, configuration},
      {u"Claude desktop app"_s, u"Settings \u2192 Developer \u2192 Edit Config"_s, configuration},
  };
}

QString lastProposalText(const QDateTime& when, const QLocale& locale) {
  if (!when.isValid()) {
    return {};
  }
  // A time given in UTC is shown in the machine's zone; the date is left out.
  return u"Last proposal "_s + locale.toString(when.toLocalTime().time(), QLocale::ShortFormat);
}

}  // namespace velloray::app
