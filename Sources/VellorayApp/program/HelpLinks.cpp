/*
 * Keeps three addresses, taken from the build configuration or passed in by the caller, and hands
 * them to the desktop's own handlers through QDesktopServices.
 */
#include "VellorayApp/program/HelpLinks.h"

#include <QDesktopServices>
#include <QUrlQuery>

#include "VellorayApp/BuildConfig.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

HelpLinks::HelpLinks(QObject* parent)
    : HelpLinks(QUrl(QString::fromUtf8(build::kWebsiteURL)),
                QUrl(QString::fromUtf8(build::kPrivacyURL)),
                QString::fromUtf8(build::kSupportEmail), parent) {}

HelpLinks::HelpLinks(QUrl website, QUrl privacyPolicy, QString supportEmail, QObject* parent)
    : QObject(parent),
      m_website(std::move(website)),
      m_privacyPolicy(std::move(privacyPolicy)),
      m_supportEmail(std::move(supportEmail)) {}

// Sets scheme, path and query separately so that QUrl puts in the separators and any escaping. The
// result has the form mailto:ADDRESS?subject=Velloray, and openContactSupport() opens this same
// URL.
QUrl HelpLinks::contactSupport() const {
  QUrl url;
  url.setScheme(u"mailto"_s);
  url.setPath(m_supportEmail);
  QUrlQuery query;
  query.addQueryItem(u"subject"_s, u"Velloray"_s);
  url.setQuery(query);
  return url;
}

void HelpLinks::openWebsite() const { QDesktopServices::openUrl(m_website); }

void HelpLinks::openPrivacyPolicy() const { QDesktopServices::openUrl(m_privacyPolicy); }

void HelpLinks::openContactSupport() const { QDesktopServices::openUrl(contactSupport()); }

}  // namespace velloray::app
