// The Help menu's destinations: the website, the privacy policy and a new e-mail to support.
// The addresses are fixed when the application is built.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QUrl>

namespace velloray::app {

class HelpLinks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application provides the help links.")

  Q_PROPERTY(QUrl website READ website CONSTANT)
  Q_PROPERTY(QUrl privacyPolicy READ privacyPolicy CONSTANT)
  Q_PROPERTY(QUrl contactSupport READ contactSupport CONSTANT)

 public:
  // Empty arguments take the build's addresses.
  explicit HelpLinks(QObject* parent = nullptr);
  HelpLinks(QUrl website, QUrl privacyPolicy, QString supportEmail, QObject* parent = nullptr);

  [[nodiscard]] QUrl website() const { return m_website; }
  [[nodiscard]] QUrl privacyPolicy() const { return m_privacyPolicy; }
  // A mailto address with the subject "Velloray".
  [[nodiscard]] QUrl contactSupport() const;

  Q_INVOKABLE void openWebsite() const;
  Q_INVOKABLE void openPrivacyPolicy() const;
  Q_INVOKABLE void openContactSupport() const;

 private:
  QUrl m_website;
  QUrl m_privacyPolicy;
  QString m_supportEmail;
};

}  // namespace velloray::app
