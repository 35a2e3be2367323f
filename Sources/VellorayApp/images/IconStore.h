// The icons of what the window shows (`appModel.iconStore`): the per-device cache, fetching what
// it lacks from the device, the colour keys the arrangement and the agents use, and the address
// views give the image provider.
//
// It belongs to one AppModel and lives on the main thread. The cache is read and the device asked
// on the model's worker threads; what arrives counts only while its load generation is the
// model's.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VellorayApp/device/DeviceAccess.h"
#include "VellorayCore/Arrange.h"
#include "VellorayCore/HomeLayout.h"

namespace velloray::app {

class AppModel;
class Workers;
class IconCache;

class IconStore : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each AppModel has its own.")

  Q_PROPERTY(bool iconsLoading READ iconsLoading NOTIFY iconsLoadingChanged)
  // Bumped when `icons` changes, so views showing iconSource() ask again.
  Q_PROPERTY(int iconRevision READ iconRevision NOTIFY iconsChanged)
  // How far the current load's fetch from the device is: icons arrived and icons asked for
  // (0 of 0 before a fetch starts).
  Q_PROPERTY(int iconsFetched READ iconsFetched NOTIFY fetchProgressChanged)
  Q_PROPERTY(int iconsToFetch READ iconsToFetch NOTIFY fetchProgressChanged)

 public:
  IconStore(AppModel& model, Workers& workers);

  // The icons known for the loaded device or the sample, by bundle or web-clip identifier.
  [[nodiscard]] const QHash<QString, QImage>& icons() const { return m_icons; }
  Q_INVOKABLE bool hasIcon(const QString& identifier) const;
  [[nodiscard]] int iconRevision() const { return m_iconRevision; }
  [[nodiscard]] bool iconsLoading() const { return m_iconsLoading; }
  [[nodiscard]] int iconsFetched() const { return m_iconsFetched; }
  [[nodiscard]] int iconsToFetch() const { return m_iconsToFetch; }
  // What an Image shows for this identifier: "image://icon/<identifier>?<iconRevision>" (the
  // identifier percent-encoded), so the picture is asked again when the icons change.
  Q_INVOKABLE QString iconSource(const QString& identifier) const;
  // What a home-screen icon view shows, by the first rule that holds: the loaded icon clipped
  // to its rounded square ("…?shape=rounded&revision=<iconRevision>"), else the sample's art
  // for the identifier ("…?face=art"), else the placeholder with the name's first letter
  // ("image://icon/?face=placeholder&letter=<letter>"). Each is one picture from the icon
  // provider, so an icon costs the window one image rather than a stack of shapes and texts.
  Q_INVOKABLE QString faceSource(const QString& identifier, const QString& name) const;

  // Colour keys computed so far; kept across devices, since they are keyed by identifier.
  [[nodiscard]] const QHash<QString, core::ColorKey>& colorCache() const { return m_colorCache; }
  // The colour of an app's or web clip's icon (or a sample app's art); none for other items and
  // for icons that are missing or give no colour.
  [[nodiscard]] std::optional<core::ColorKey> colorKey(const core::Item& item);

  // Replaces every icon (a new device shows none until its own arrive; the sample has its art).
  void setIcons(QHash<QString, QImage> icons);
  // Fills `icons` for the draft from the device's cache (read on a worker, taken in on the next
  // pass of the event loop), then fetches the missing ones from the device; what arrives counts
  // only while `generation` is the load generation, and a load overtaken before its cache was
  // read fetches nothing. Called at the end of a device load; iconsLoaded(generation) tells when
  // it is over.
  void loadIcons(const AttachedRecord& device, int generation);
  // No icons are on their way: the cache has been read and no fetch from a device runs.
  [[nodiscard]] bool iconsSettled() const { return m_iconCacheReads == 0 && !m_iconsLoading; }

 Q_SIGNALS:
  void iconsLoadingChanged();
  void fetchProgressChanged();
  // `icons` changed; several changes in one pass of the event loop give one signal.
  void iconsChanged();
  // The icons of that load have been read from the cache and fetched (or the fetch failed).
  void iconsLoaded(int generation);

 private:
  struct CachedIcons {
    std::vector<std::string> wanted;
    QHash<QString, QString> versions;  // the installed apps' versions, by bundle identifier
    std::shared_ptr<const IconCache> cache;
    QHash<QString, QImage> images;     // decoded from the cache
    std::vector<std::string> missing;  // to fetch from the device, in wanted order
  };
  void takeCachedIcons(const AttachedRecord& device, int generation, CachedIcons& found);
  void takeIcons(QHash<QString, QImage> images);
  void receiveIcon(int generation, const QString& identifier, const QByteArray& png);
  void finishIconFetch(int generation);
  void noteIconsChanged();
  void setIconsLoading(bool loading);
  void setFetchProgress(int fetched, int toFetch);

  AppModel& m_model;
  Workers& m_workers;
  QHash<QString, QImage> m_icons;
  QHash<QString, core::ColorKey> m_colorCache;
  int m_iconRevision = 0;
  bool m_iconsLoading = false;
  bool m_iconsChangePending = false;
  int m_iconFetches = 0;     // device fetches still running, of any load
  int m_iconCacheReads = 0;  // cache reads still running, of any load
  int m_iconsFetched = 0;    // of the current load's fetch
  int m_iconsToFetch = 0;
};

}  // namespace velloray::app
