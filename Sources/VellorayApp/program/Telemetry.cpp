/*
 * Builds small JSON events and posts them to the configured collector, while the settings store
 * remembers consent, the installation id and the last day counted. The process's bundle, arguments
 * and environment are read once into the config; consent is read from the settings again on each
 * send. An event goes through send, which asks maySend, makes sure an id exists, has body build
 * the JSON and posts it. appLaunched sits on top and uses the stored id and day to decide which
 * launch events are due.
 */
#include "VellorayApp/program/Telemetry.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QTextBoundaryFinder>
#include <QUuid>

#include "VellorayApp/BuildConfig.h"
#include "VellorayApp/program/SettingsValues.h"
#include "VellorayApp/program/Updater.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

constexpr qsizetype kMaxPropertyLength = 40;

const QString kUserAgent =
    u"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    u"Velloray"_s;

// The first `count` characters as a person counts them (grapheme clusters), so a cut never
// splits an emoji or an accented letter.
QString firstCharacters(const QString& text, qsizetype count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype seen = 0;
  // Each pass moves one grapheme on. Text with fewer than count graphemes runs out of boundaries
  // first (-1) and is returned whole; otherwise the finder's position is the cut, in UTF-16 units,
  // which may be more than count.
  while (seen < count) {
    if (finder.toNextBoundary() < 0) {
      return text;
    }
    ++seen;
  }
  return text.left(finder.position());
}

QString operatingSystemMajorVersion() {
  const QOperatingSystemVersion current = QOperatingSystemVersion::current();
  // A system Qt does not know by type, such as a Linux distribution, falls through to the product
  // version.
  if (current.type() != QOperatingSystemVersion::Unknown && current.majorVersion() >= 0) {
    return QString::number(current.majorVersion());
  }
  // Elsewhere the distribution's version stands in ("12" on Debian 12).
  const QString product = QSysInfo::productVersion();
  const qsizetype dot = product.indexOf(u'.');
  bool ok = false;
  // "22.04" is cut at the dot and gives "22", "12" has no dot and is taken whole, and a version
  // that is no number gives "0".
  const int major = (dot < 0 ? product : product.left(dot)).toInt(&ok);
  return ok ? QString::number(major) : u"0"_s;
}

QString preferredLanguage() {
  const QStringList languages = QLocale::system().uiLanguages();
  if (languages.isEmpty() || languages.constFirst() == u"C"_s ||
      languages.constFirst() == u"POSIX"_s) {
    return u"en-US"_s;
  }
  return languages.constFirst();
}

}  // namespace

TelemetryConfig TelemetryConfig::forThisProcess() {
  TelemetryConfig config;
  config.collector = QUrl(QString::fromUtf8(build::kTelemetryCollector));
  config.siteID = QString::fromUtf8(build::kTelemetrySiteID);
  config.hostName = QString::fromUtf8(build::kTelemetryHostName);
  const QString bundle = applicationBundlePath(QCoreApplication::applicationDirPath());
  config.runsFromBundle = !bundle.isEmpty();
  // Outside a bundle the version stays empty, and body then reports "dev".
  if (config.runsFromBundle) {
    config.bundleVersion = QCoreApplication::applicationVersion();
  }
  config.launchArguments = QCoreApplication::arguments();
  // An unset variable leaves the optional empty, so it equals neither "0" nor "1" in maySend.
  if (qEnvironmentVariableIsSet("VELLORAY_TELEMETRY")) {
    config.environmentSwitch = qEnvironmentVariable("VELLORAY_TELEMETRY");
  }
  return config;
}

Telemetry::Telemetry(TelemetryConfig config, QSettings& settings, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_settings(settings) {}

bool Telemetry::shareUsageStatistics() const { return settingsBool(m_settings, kConsentKey, true); }

void Telemetry::setShareUsageStatistics(bool share) {
  // With nothing stored the getter already answers true, so the contains check lets a first
  // explicit "true" through to be written and signalled.
  if (share == shareUsageStatistics() && m_settings.contains(kConsentKey)) {
    return;
  }
  m_settings.setValue(kConsentKey, share);
  Q_EMIT shareUsageStatisticsChanged();
}

// The order of the tests is the precedence: refused consent wins even over "1", while "1" skips
// the bundle and demo tests below. Any other value of the switch, such as "yes", leaves the
// decision to those tests.
bool Telemetry::maySend() const {
  if (!shareUsageStatistics()) {
    return false;
  }
  if (m_config.environmentSwitch == u"0"_s) {
    return false;
  }
  if (m_config.environmentSwitch == u"1"_s) {
    return true;
  }
  if (!m_config.runsFromBundle) {
    return false;
  }
  for (const QString& demo : {u"--sample"_s, u"--screenshot"_s, u"--welcome"_s}) {
    if (m_config.launchArguments.contains(demo)) {
      return false;
    }
  }
  return true;
}

QByteArray Telemetry::body(const QString& name, const QMap<QString, QString>& properties) const {
  QJsonObject data;
  data[u"version"_s] = m_config.bundleVersion.isEmpty() ? u"dev"_s : m_config.bundleVersion;
  data[u"macos"_s] = operatingSystemMajorVersion();
  // Properties go in after the two fixed entries, so one named "version" or "macos" replaces the
  // fixed value.
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
    data[it.key()] = firstCharacters(it.value(), kMaxPropertyLength);
  }
  QJsonObject payload;
  payload[u"website"_s] = m_config.siteID;
  payload[u"hostname"_s] = m_config.hostName;
  payload[u"url"_s] = u"/velloray/app/"_s + name;
  payload[u"title"_s] = u"Velloray app"_s;
  payload[u"language"_s] = preferredLanguage();
  payload[u"screen"_s] = u"1440x900"_s;
  payload[u"name"_s] = u"app-"_s + name;
  // Only read here, so the id must exist before body is called; send sees to that.
  payload[u"id"_s] = m_settings.value(kInstallIDKey).toString();
  payload[u"data"_s] = data;
  QJsonObject event;
  event[u"type"_s] = u"event"_s;
  event[u"payload"_s] = payload;
  return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

void Telemetry::send(const QString& name, const QMap<QString, QString>& properties) {
  if (!m_config.collector.isValid() || m_config.collector.isEmpty() || !maySend()) {
    return;
  }
  ensureInstallID();  // every event carries the installation's id
  QNetworkRequest request(m_config.collector);
  request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
  request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
  request.setTransferTimeout(static_cast<int>(m_config.timeout.count()));
  // The reply arrives later on the event loop and must be freed there, hence deleteLater on its
  // own finished signal, which also comes after a failure or a timeout.
  QNetworkReply* reply = m_network.post(request, body(name, properties));
  // The answer and any failure are of no interest.
  connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
  Q_EMIT posted(name);
}

void Telemetry::appLaunched() {
  // The stored id doubles as the mark of an earlier launch. Any other send would create it too, so
  // this has to run before other events or "first_open" is skipped. A first launch goes on to send
  // "open" as well.
  if (!m_settings.contains(kInstallIDKey)) {
    ensureInstallID();
    send(u"first_open"_s);
  }
  const QString today = m_config.today().toString(Qt::ISODate);
  // Days are compared as ISO text for equality, not order, so a clock set back to another day
  // counts as a new day.
  if (m_settings.value(kLastOpenDayKey).toString() == today) {
    return;
  }
  m_settings.setValue(kLastOpenDayKey, today);
  send(u"open"_s);
}

void Telemetry::ensureInstallID() {
  // An id already stored is kept, which makes repeated calls harmless and ties all events of one
  // settings store together.
  if (m_settings.value(kInstallIDKey).toString().isEmpty()) {
    m_settings.setValue(kInstallIDKey,
                        u"vl-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
  }
}

// "Timeout(3)" gives "Timeout", so errors that differ only in their details share one label.
QString Telemetry::kindOfDeviceError(const QString& message) {
  const qsizetype paren = message.indexOf(u'(');
  return paren < 0 ? message : message.left(paren);
}

}  // namespace velloray::app
