/*
 * Holds the sheet's inputs and works out the rest on each read, so the sentence, set-ups and
 * selection can't go stale. A setter ignores an equal value, otherwise stores the new one and then
 * signals, so a binding that reads back during the signal sees it.
 */
#include "VellorayApp/agents/AgentsSheetState.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include "VellorayApp/agents/AgentsSheetRules.h"
#include "VellorayApp/controls/QmlValueList.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

// applicationDirPath needs an application object; without one the empty folder yields the bare
// tool name.
AgentsSheetState::AgentsSheetState(QObject* parent)
    : QObject(parent),
      m_task(agentTaskPresets().front().task),
      m_toolPath(mcpServerPath(QCoreApplication::instance() != nullptr
                                   ? QCoreApplication::applicationDirPath()
                                   : QString())) {
  // The sentence has no setter of its own, so a change to either input is passed on as its signal.
  connect(this, &AgentsSheetState::taskChanged, this, &AgentsSheetState::sentenceChanged);
  connect(this, &AgentsSheetState::toolPathChanged, this, &AgentsSheetState::sentenceChanged);
}

QString AgentsSheetState::sentence() const { return agentSentence(m_task, m_toolPath); }

QVariantList AgentsSheetState::presets() { return qmlValueList(agentTaskPresets()); }

// Compares the exact text, so one added space gives -1 even though agentSentence would trim it
// away.
int AgentsSheetState::selectedPreset() const {
  const auto& all = agentTaskPresets();
  for (std::size_t index = 0; index < all.size(); ++index) {
    if (all[index].task == m_task) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

QVariantList AgentsSheetState::setups() const { return qmlValueList(mcpSetups(m_toolPath)); }

void AgentsSheetState::setTask(const QString& task) {
  if (task == m_task) {
    return;
  }
  m_task = task;
  Q_EMIT taskChanged();
}

void AgentsSheetState::setShowingMCP(bool showing) {
  if (showing == m_showingMCP) {
    return;
  }
  m_showingMCP = showing;
  Q_EMIT showingMCPChanged();
}

void AgentsSheetState::setToolPath(const QString& path) {
  if (path == m_toolPath) {
    return;
  }
  m_toolPath = path;
  Q_EMIT toolPathChanged();
}

void AgentsSheetState::copy(const QString& id, const QString& text) {
  // The clipboard belongs to the GUI application; under a plain QCoreApplication the text goes
  // nowhere, but the id is still recorded.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
  }
  setCopied(id);
}

QString AgentsSheetState::caption(const QString& copied, const QString& id) {
  // Without the empty check, an empty id would read "Copied" before anything was copied.
  return !copied.isEmpty() && id == copied ? u"Copied"_s : u"Copy"_s;
}

void AgentsSheetState::choosePreset(int index) {
  const auto& all = agentTaskPresets();
  // An index outside the table, such as the -1 from selectedPreset, changes neither the task nor
  // the copied mark.
  if (index < 0 || static_cast<std::size_t>(index) >= all.size()) {
    return;
  }
  setTask(all[static_cast<std::size_t>(index)].task);
  // Runs even when the chosen task is already current and setTask returned early.
  setCopied({});
}

QString AgentsSheetState::lastProposal(const QDateTime& when) { return lastProposalText(when); }

void AgentsSheetState::setCopied(const QString& id) {
  if (id == m_copied) {
    return;
  }
  m_copied = id;
  Q_EMIT copiedChanged();
}

}  // namespace velloray::app
