// Anonymous usage events, sent fire-and-forget to an analytics collector.
//
// Whether an event may go out is decided on every send: the person's consent
// ("shareUsageStatistics", on unless switched off), then VELLORAY_TELEMETRY ("0" never, "1"
// always), else only a bundled application that was not launched for a demo or a picture.
// Our builds configure no collector, so nothing is sent unless a build (or a test) names one.
// Lives on the main thread; sending never blocks and never reports a failure.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QDate>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace velloray::app {

struct TelemetryConfig {
  QUrl collector;  // empty: nothing is ever sent
  QString siteID;
  QString hostName;
  QString bundleVersion;        // the bundle's short version; empty gives "dev"
  bool runsFromBundle = false;  // the executable sits in an application bundle
  QStringList launchArguments;
  std::optional<QString> environmentSwitch;  // the value of VELLORAY_TELEMETRY, if set
  std::function<QDate()> today = [] { return QDate::currentDate(); };  // local time zone
  std::chrono::milliseconds timeout{10000};

  // The build's collector, this process's arguments, environment and bundle.
  [[nodiscard]] static TelemetryConfig forThisProcess();
};

class Telemetry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application creates its telemetry.")

  Q_PROPERTY(bool shareUsageStatistics READ shareUsageStatistics WRITE setShareUsageStatistics
                 NOTIFY shareUsageStatisticsChanged)

 public:
  // `settings` holds the consent, the installation id and the last day an "open" was sent;
  // it must outlive this object.
  Telemetry(TelemetryConfig config, QSettings& settings, QObject* parent = nullptr);

  [[nodiscard]] bool shareUsageStatistics() const;
  void setShareUsageStatistics(bool share);

  // Both the consent and the environment allow sending.
  [[nodiscard]] bool maySend() const;

  // Sends one event if allowed; property values are cut to 40 characters.
  void send(const QString& name, const QMap<QString, QString>& properties = {});

  // "first_open" on the very first launch, then "open" once per calendar day.
  void appLaunched();

  // The JSON body of one event.
  [[nodiscard]] QByteArray body(const QString& name,
                                const QMap<QString, QString>& properties) const;

  // The label an error is reported under: a device error's message up to its first "("
  // (all of it when there is none).
  [[nodiscard]] static QString kindOfDeviceError(const QString& message);
  static inline const QString kOtherKind = QStringLiteral("other");

  static inline const QString kConsentKey = QStringLiteral("shareUsageStatistics");
  static inline const QString kInstallIDKey = QStringLiteral("telemetryInstallID");
  static inline const QString kLastOpenDayKey = QStringLiteral("telemetryLastOpenDay");

 Q_SIGNALS:
  void shareUsageStatisticsChanged();
  // An event was handed to the network (whatever becomes of it).
  void posted(const QString& name);

 private:
  // Creates and stores the installation id on first use.
  void ensureInstallID();

  TelemetryConfig m_config;
  QSettings& m_settings;
  QNetworkAccessManager m_network;
};

}  // namespace velloray::app
