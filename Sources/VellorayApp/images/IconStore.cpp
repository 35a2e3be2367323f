#include "VellorayApp/images/IconStore.h"

#include <algorithm>
#include <memory>

#include "VellorayApp/images/IconCache.h"
#include "VellorayApp/images/IconColor.h"
#include "VellorayApp/images/ImageAddress.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/model/SampleData.h"

namespace velloray::app {

IconStore::IconStore(AppModel& model, Workers& workers)
    : QObject(&model), m_model(model), m_workers(workers) {}

bool IconStore::hasIcon(const QString& identifier) const { return m_icons.contains(identifier); }

QString IconStore::iconSource(const QString& identifier) const {
  return ImageAddress::icon(IconRequest::icon(identifier, m_iconRevision));
}

QString IconStore::faceSource(const QString& identifier, const QString& name) const {
  if (!identifier.isEmpty() && hasIcon(identifier)) {
    return ImageAddress::icon(IconRequest::icon(identifier, m_iconRevision, true));
  }
  if (!identifier.isEmpty() && SampleData::art().contains(identifier)) {
    return ImageAddress::icon(IconRequest::art(identifier));
  }
  return ImageAddress::icon(IconRequest::placeholder(name.left(1).toUpper()));
}

std::optional<core::ColorKey> IconStore::colorKey(const core::Item& item) {
  const std::optional<std::string> identifier = item.iconIdentifier();
  if (!identifier) {
    return std::nullopt;  // only apps and web clips have a colour
  }
  const QString key = QString::fromStdString(*identifier);
  if (const auto cached = m_colorCache.constFind(key); cached != m_colorCache.cend()) {
    return *cached;
  }
  std::optional<core::ColorKey> color;
  if (const auto icon = m_icons.constFind(key); icon != m_icons.cend()) {
    color = IconColor::key(*icon);
  } else if (const auto art = SampleData::art().constFind(key); art != SampleData::art().cend()) {
    color = core::ColorKey{art->hue, 0.7, 0.9};
  }
  // A missing key is not remembered, so it is computed again once the icon has arrived.
  if (color) {
    m_colorCache.insert(key, *color);
  } else {
    m_colorCache.remove(key);
  }
  return color;
}

void IconStore::loadIcons(const AttachedRecord& device, int generation) {
  // Reading and decoding a few hundred PNGs takes long enough to hold up the first picture of
  // the device, so the cache is read on a worker and its images come back in one batch.
  auto found = std::make_shared<CachedIcons>();
  const core::Draft& draft = m_model.editor()->draft();
  found->wanted = wantedIconIdentifiers(draft.layout, draft.library);
  for (const core::InstalledApp& app : m_model.installed()) {
    if (!app.version.empty()) {
      found->versions.insert(QString::fromStdString(app.bundleID),
                             QString::fromStdString(app.version));
    }
  }
  ++m_iconCacheReads;
  m_workers.start([this, device, generation, found,
                   support = m_model.options().applicationSupport] {
    // The model outlives this job (its destructor waits for the pool); a call queued while it is
    // being destroyed is dropped with it. Only `found` is touched here.
    found->cache = std::make_shared<const IconCache>(support, device.udid);
    for (const std::string& identifier : found->wanted) {
      const QString key = QString::fromStdString(identifier);
      if (auto image = found->cache->read(key, found->versions.value(key))) {
        found->images.insert(key, std::move(*image));
      } else {
        found->missing.push_back(identifier);
      }
    }
    QMetaObject::invokeMethod(
        this, [this, device, generation, found] { takeCachedIcons(device, generation, *found); },
        Qt::QueuedConnection);
  });
}

void IconStore::takeCachedIcons(const AttachedRecord& device, int generation, CachedIcons& found) {
  --m_iconCacheReads;
  DeviceAccess* access = m_model.options().deviceAccess;
  // A load that another device or the sample overtook shows nothing and asks the device for
  // nothing more: nobody is looking at it now.
  if (generation != m_model.session()->loadGeneration() || found.missing.empty() ||
      access == nullptr) {
    if (generation == m_model.session()->loadGeneration()) {
      takeIcons(std::move(found.images));
    }
    Q_EMIT iconsLoaded(generation);
    return;
  }
  takeIcons(std::move(found.images));
  ++m_iconFetches;
  setFetchProgress(0, static_cast<int>(found.missing.size()));
  setIconsLoading(true);
  m_workers.start([this, access, device, missing = std::move(found.missing),
                   cache = std::move(found.cache), versions = std::move(found.versions),
                   generation] {
    // Runs on the device link's thread for each icon: the file is written there, and only the
    // bytes travel to the main thread, which shows them only while this load still counts.
    auto deliver = [this, cache, versions, generation](const std::string& identifier,
                                                       const std::vector<std::uint8_t>& png) {
      const QString key = QString::fromStdString(identifier);
      cache->write(key, versions.value(key), png);
      QByteArray bytes(reinterpret_cast<const char*>(png.data()),
                       static_cast<qsizetype>(png.size()));
      QMetaObject::invokeMethod(
          this, [this, generation, key, bytes] { receiveIcon(generation, key, bytes); },
          Qt::QueuedConnection);
    };
    // A failed fetch is not reported: the items without icons keep their placeholders.
    (void)access->icons(device, missing, deliver);
    QMetaObject::invokeMethod(
        this, [this, generation] { finishIconFetch(generation); }, Qt::QueuedConnection);
  });
}

void IconStore::takeIcons(QHash<QString, QImage> images) {
  if (images.isEmpty()) {
    return;
  }
  // A colour computed on another picture for the same identifier (an earlier build's icon, or
  // another device's) is computed again.
  for (auto image = images.cbegin(); image != images.cend(); ++image) {
    m_colorCache.remove(image.key());
  }
  if (m_icons.isEmpty()) {
    m_icons = std::move(images);
  } else {
    m_icons.insert(images);
  }
  noteIconsChanged();
}

void IconStore::receiveIcon(int generation, const QString& identifier, const QByteArray& png) {
  if (generation != m_model.session()->loadGeneration()) {
    return;  // another device or the sample is showing now
  }
  setFetchProgress(m_iconsFetched + 1, m_iconsToFetch);
  QImage image;
  if (image.loadFromData(png)) {
    m_colorCache.remove(identifier);
    m_icons.insert(identifier, std::move(image));
    noteIconsChanged();
  }
}

void IconStore::finishIconFetch(int generation) {
  // Loading stays on while any fetch runs, also an older one that a newer load overtook.
  if (--m_iconFetches == 0) {
    setIconsLoading(false);
    setFetchProgress(0, 0);
  }
  Q_EMIT iconsLoaded(generation);
}

void IconStore::setIcons(QHash<QString, QImage> icons) {
  if (icons.isEmpty() && m_icons.isEmpty()) {
    return;
  }
  m_icons = std::move(icons);
  noteIconsChanged();
}

void IconStore::noteIconsChanged() {
  if (m_iconsChangePending) {
    return;
  }
  m_iconsChangePending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_iconsChangePending = false;
        ++m_iconRevision;
        Q_EMIT iconsChanged();
      },
      Qt::QueuedConnection);
}

void IconStore::setFetchProgress(int fetched, int toFetch) {
  fetched = std::min(fetched, toFetch);
  if (fetched == m_iconsFetched && toFetch == m_iconsToFetch) {
    return;
  }
  m_iconsFetched = fetched;
  m_iconsToFetch = toFetch;
  Q_EMIT fetchProgressChanged();
}

void IconStore::setIconsLoading(bool loading) {
  if (loading == m_iconsLoading) {
    return;
  }
  m_iconsLoading = loading;
  Q_EMIT iconsLoadingChanged();
}

}  // namespace velloray::app
