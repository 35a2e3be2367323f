// The agent side of the window (`appModel.agents`): agent access on and off, the socket server
// that follows it, the answers to the tools, and what the agents sheet shows.
//
// Agents read the draft the person sees and may replace it with a complete layout of their own;
// they never reach the device. Every answer is built on the main thread from the model's state
// at that moment, so a request and the person's own edits never interleave; the socket threads
// wait for it and write the reply themselves.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace velloray::bridge {
class AgentSocketServer;
}

namespace velloray::app {

class AppModel;

class AgentAccess : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each AppModel has its own.")

  Q_PROPERTY(bool agentAccess READ agentAccess WRITE setAgentAccess NOTIFY agentAccessChanged)
  Q_PROPERTY(QDateTime lastAgentProposal READ lastAgentProposal NOTIFY lastAgentProposalChanged)
  Q_PROPERTY(
      bool showingAgents READ showingAgents WRITE setShowingAgents NOTIFY showingAgentsChanged)
  Q_PROPERTY(QString mcpServerPath READ mcpServerPath CONSTANT)

 public:
  // The user-defaults key that remembers agentAccess.
  static inline const QString kAgentAccessKey = QStringLiteral("agentAccess");

  explicit AgentAccess(AppModel& model);
  ~AgentAccess() override;

  [[nodiscard]] bool agentAccess() const { return m_agentAccess; }
  [[nodiscard]] QDateTime lastAgentProposal() const { return m_lastAgentProposal; }
  [[nodiscard]] bool showingAgents() const { return m_showingAgents; }
  [[nodiscard]] bool agentBridgeRunning() const { return m_agentServer != nullptr; }
  // The command-line tool beside the running executable; just "velloray-mcp" when the
  // executable's folder is unknown.
  [[nodiscard]] static QString mcpServerPath();

  // Remembers the choice and starts or stops the server to match.
  void setAgentAccess(bool on);
  void setShowingAgents(bool showing);

  // Starts or stops the agent socket server to match agentAccess.
  void updateAgentBridge();
  // Stops the server, removing its socket file, without touching agentAccess (at quit).
  void stopAgentBridge();
  // Answers one agent request ({"tool": name, "arguments": object}) from the current state with
  // {"result": value} or {"error": sentence}; never throws (main thread).
  [[nodiscard]] nlohmann::json handleAgent(const nlohmann::json& request);

 Q_SIGNALS:
  void agentAccessChanged();
  void lastAgentProposalChanged();
  void showingAgentsChanged();

 private:
  [[nodiscard]] nlohmann::json answerAgent(const nlohmann::json& request);
  [[nodiscard]] nlohmann::json agentIcons(const nlohmann::json& arguments);
  [[nodiscard]] nlohmann::json listBackups() const;

  AppModel& m_model;
  std::unique_ptr<bridge::AgentSocketServer> m_agentServer;
  bool m_agentAccess = true;
  QDateTime m_lastAgentProposal;
  bool m_showingAgents = false;
};

}  // namespace velloray::app
