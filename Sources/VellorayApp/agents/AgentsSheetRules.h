// What the agents sheet says: the sentence the person pastes into an agent, the tool's path and
// how each client registers it. Pure functions on values, tested in a table.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <vector>

namespace velloray::app {

// The task used when the person leaves theirs blank.
inline constexpr const char* kDefaultAgentTask = "tidy up my home screen";

// The tool shipped beside the running program: `executableDir` joined with "velloray-mcp", or
// the bare name when the program's folder is unknown (empty).
[[nodiscard]] QString mcpServerPath(const QString& executableDir);

// The one sentence the person pastes into an agent.
[[nodiscard]] QString agentSentence(const QString& task, const QString& toolPath);

struct AgentTaskPreset {
  Q_GADGET
  QML_VALUE_TYPE(agentTaskPreset)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString task MEMBER task)

 public:
  QString label;
  QString task;
};
[[nodiscard]] const std::vector<AgentTaskPreset>& agentTaskPresets();

// How a client registers the tool as an MCP server.
struct McpSetup {
  Q_GADGET
  QML_VALUE_TYPE(mcpSetup)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString hint MEMBER hint)
  Q_PROPERTY(QString text MEMBER text)

 public:
  QString name;
  QString hint;
  QString text;
  friend bool operator==(const McpSetup&, const McpSetup&) = default;
};
[[nodiscard]] std::vector<McpSetup> mcpSetups(const QString& toolPath);

// "Last proposal 14:05" in the locale's short time; empty without a proposal.
[[nodiscard]] QString lastProposalText(const QDateTime& when, const QLocale& locale = QLocale());

}  // namespace velloray::app
