// The agents sheet's own state: the task the person types or picks, which copy button was used
// last, and whether the MCP set-ups are shown; with the sentence and set-ups made from them.
//
// Created with the sheet, so every opening starts from the first preset with nothing copied.
// Main thread; copying writes the system clipboard.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace velloray::app {

class AgentsSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QString task READ task WRITE setTask NOTIFY taskChanged)
  // The id of the copy button used last ("sentence" or a set-up's name); empty for none.
  Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)
  Q_PROPERTY(bool showingMCP READ showingMCP WRITE setShowingMCP NOTIFY showingMCPChanged)
  // The tool the sentence and set-ups name; the program's own folder unless set.
  Q_PROPERTY(QString toolPath READ toolPath WRITE setToolPath NOTIFY toolPathChanged)
  Q_PROPERTY(QString sentence READ sentence NOTIFY sentenceChanged)
  // [{label, task}] in order; the selected one is the one whose task is the current task.
  Q_PROPERTY(QVariantList presets READ presets CONSTANT)
  Q_PROPERTY(int selectedPreset READ selectedPreset NOTIFY taskChanged)
  // [{name, hint, text}] in order.
  Q_PROPERTY(QVariantList setups READ setups NOTIFY toolPathChanged)

 public:
  explicit AgentsSheetState(QObject* parent = nullptr);

  [[nodiscard]] QString task() const { return m_task; }
  [[nodiscard]] QString copied() const { return m_copied; }
  [[nodiscard]] bool showingMCP() const { return m_showingMCP; }
  [[nodiscard]] QString toolPath() const { return m_toolPath; }
  [[nodiscard]] QString sentence() const;
  [[nodiscard]] static QVariantList presets();
  [[nodiscard]] int selectedPreset() const;
  [[nodiscard]] QVariantList setups() const;

  void setTask(const QString& task);
  void setShowingMCP(bool showing);
  void setToolPath(const QString& path);

  // Puts `text` on the clipboard as plain text (replacing whatever was there) and remembers
  // `id` as the button last used.
  Q_INVOKABLE void copy(const QString& id, const QString& text);
  // "Copied" on the button last used (`copied`), "Copy" on every other. Takes `copied` so that
  // a binding calling it follows the property.
  Q_INVOKABLE static QString caption(const QString& copied, const QString& id);
  // A preset's task becomes the task; every button reads "Copy" again.
  Q_INVOKABLE void choosePreset(int index);
  // "Last proposal 14:05", or empty without a proposal.
  Q_INVOKABLE static QString lastProposal(const QDateTime& when);

 Q_SIGNALS:
  void taskChanged();
  void copiedChanged();
  void showingMCPChanged();
  void toolPathChanged();
  void sentenceChanged();

 private:
  void setCopied(const QString& id);

  QString m_task;
  QString m_copied;
  bool m_showingMCP = false;
  QString m_toolPath;
};

}  // namespace velloray::app
