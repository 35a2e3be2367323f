// The application's single view model and its main loop.
//
// One instance serves the program for the life of the process (shared()); tests create their
// own. Every member is read and written on the main thread only: device work runs elsewhere and
// its results come back with queued calls, dropped when the load generation has moved on.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace velloray::app {

class Telemetry;

// What differs between the program and a test.
struct AppModelOptions {
  bool sampleOnly = false;  // launched with "--sample": the poll never asks usbmuxd
  std::chrono::milliseconds pollInterval{2000};
  // Multiplies every notice's display time; tests shorten it instead of sleeping.
  double noticeTimeScale = 1.0;
  Telemetry* telemetry = nullptr;  // usage events; none in most tests
};

class AppModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application creates the one model.")

  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
  Q_PROPERTY(QString selectedID READ selectedID NOTIFY selectedIDChanged)
  Q_PROPERTY(QString deviceName READ deviceName NOTIFY infoChanged)
  Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
  Q_PROPERTY(
      bool noticeHovered READ noticeHovered WRITE setNoticeHovered NOTIFY noticeHoveredChanged)
  Q_PROPERTY(bool arrangeOpen READ arrangeOpen WRITE setArrangeOpen NOTIFY arrangeOpenChanged)
  Q_PROPERTY(
      bool showingAgents READ showingAgents WRITE setShowingAgents NOTIFY showingAgentsChanged)
  Q_PROPERTY(int popToken READ popToken NOTIFY popTokenChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(
      QString librarySearch READ librarySearch WRITE setLibrarySearch NOTIFY librarySearchChanged)
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
  Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
  Q_PROPERTY(bool iconsLoading READ iconsLoading NOTIFY iconsLoadingChanged)
  Q_PROPERTY(int loadGeneration READ loadGeneration NOTIFY loadGenerationChanged)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)

 public:
  enum class Phase { Welcome, Loading, Ready, Failed };
  Q_ENUM(Phase)

  using Options = AppModelOptions;

  explicit AppModel(Options options, QObject* parent = nullptr);
  ~AppModel() override;

  // The program's instance. Created on first use with the options given then.
  static AppModel& shared(const Options& options = {});

  [[nodiscard]] Phase phase() const { return m_phase; }
  [[nodiscard]] QString failureMessage() const { return m_failureMessage; }
  [[nodiscard]] QString selectedID() const { return m_selectedID; }
  [[nodiscard]] QString deviceName() const { return m_deviceName; }
  [[nodiscard]] QString notice() const { return m_notice; }
  [[nodiscard]] bool noticeHovered() const { return m_noticeHovered; }
  [[nodiscard]] bool arrangeOpen() const { return m_arrangeOpen; }
  [[nodiscard]] bool showingAgents() const { return m_showingAgents; }
  [[nodiscard]] int popToken() const { return m_popToken; }
  [[nodiscard]] QString search() const { return m_search; }
  [[nodiscard]] QString librarySearch() const { return m_librarySearch; }
  [[nodiscard]] bool canUndo() const { return false; }
  [[nodiscard]] bool canRedo() const { return false; }
  [[nodiscard]] bool iconsLoading() const { return m_iconsLoading; }
  [[nodiscard]] int loadGeneration() const { return m_loadGeneration; }
  [[nodiscard]] bool started() const { return m_started; }
  [[nodiscard]] const Options& options() const { return m_options; }

  void setNoticeHovered(bool hovered);
  void setArrangeOpen(bool open);
  void setShowingAgents(bool showing);
  void setSearch(const QString& text);
  void setLibrarySearch(const QString& text);

  // Starts the device poll; called once when the window first appears.
  Q_INVOKABLE void start();
  // Selects a device by UDID, or the built-in sample by "sample".
  Q_INVOKABLE void select(const QString& id);
  Q_INVOKABLE void reload();
  Q_INVOKABLE void loadSample();
  Q_INVOKABLE void undo();
  Q_INVOKABLE void redo();

  // Shows a message in the notice banner; it is dismissed after `seconds` unless hovered.
  void showNotice(const QString& text, double seconds);
  void scheduleNoticeDismissal(double seconds);

 Q_SIGNALS:
  void phaseChanged();
  void selectedIDChanged();
  void infoChanged();
  void noticeChanged();
  void noticeHoveredChanged();
  void arrangeOpenChanged();
  void showingAgentsChanged();
  void popTokenChanged();
  void searchChanged();
  void librarySearchChanged();
  void historyChanged();
  void iconsLoadingChanged();
  void loadGenerationChanged();
  void startedChanged();

 private:
  void setPhase(Phase phase, const QString& failureMessage = {});
  void setSelectedID(const QString& id);
  void setNotice(const QString& text);
  void bumpLoadGeneration();
  void report(const QString& event, const QMap<QString, QString>& properties = {});

  Options m_options;
  Phase m_phase = Phase::Welcome;
  QString m_failureMessage;
  QString m_selectedID;
  QString m_deviceName;
  QString m_notice;
  bool m_noticeHovered = false;
  bool m_arrangeOpen = false;
  bool m_showingAgents = false;
  int m_popToken = 0;
  QString m_search;
  QString m_librarySearch;
  bool m_iconsLoading = false;
  int m_loadGeneration = 0;
  bool m_started = false;
  QTimer m_noticeTimer;
};

}  // namespace velloray::app
