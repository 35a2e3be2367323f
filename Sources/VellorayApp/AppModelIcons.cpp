// The model's icons: the per-device cache, fetching what it lacks, and colour keys.
#include <QByteArray>
#include <memory>

#include "VellorayApp/AppModel.h"
#include "VellorayApp/IconCache.h"
#include "VellorayApp/IconColor.h"
#include "VellorayApp/SampleData.h"

namespace velloray::app {

bool AppModel::hasIcon(const QString& identifier) const { return m_icons.contains(identifier); }

std::optional<core::ColorKey> AppModel::colorKey(const core::Item& item) {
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

void AppModel::loadIcons(const AttachedRecord& device, int generation) {
  const std::vector<std::string> wanted = wantedIconIdentifiers(draft().layout, draft().library);
  auto cache = std::make_shared<const IconCache>(m_options.applicationSupport, device.udid);
  std::vector<std::string> missing;
  bool found = false;
  for (const std::string& identifier : wanted) {
    const QString key = QString::fromStdString(identifier);
    if (auto image = cache->read(key)) {
      m_icons.insert(key, std::move(*image));
      found = true;
    } else {
      missing.push_back(identifier);
    }
  }
  if (found) {
    noteIconsChanged();
  }
  DeviceAccess* access = m_options.deviceAccess;
  if (missing.empty() || access == nullptr) {
    Q_EMIT iconsLoaded(generation);
    return;
  }
  ++m_iconFetches;
  setIconsLoading(true);
  m_workers.start([this, access, device, missing = std::move(missing), cache, generation] {
    // Runs on the device link's thread for each icon: the file is written there, and only the
    // bytes travel to the main thread, which shows them only while this load still counts.
    auto deliver = [this, cache, generation](const std::string& identifier,
                                             const std::vector<std::uint8_t>& png) {
      const QString key = QString::fromStdString(identifier);
      cache->write(key, png);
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

void AppModel::receiveIcon(int generation, const QString& identifier, const QByteArray& png) {
  if (generation != m_loadGeneration) {
    return;  // another device or the sample is showing now
  }
  QImage image;
  if (image.loadFromData(png)) {
    m_icons.insert(identifier, std::move(image));
    noteIconsChanged();
  }
}

void AppModel::finishIconFetch(int generation) {
  // Loading stays on while any fetch runs, also an older one that a newer load overtook.
  if (--m_iconFetches == 0) {
    setIconsLoading(false);
  }
  Q_EMIT iconsLoaded(generation);
}

void AppModel::setIcons(QHash<QString, QImage> icons) {
  if (icons.isEmpty() && m_icons.isEmpty()) {
    return;
  }
  m_icons = std::move(icons);
  noteIconsChanged();
}

void AppModel::noteIconsChanged() {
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

}  // namespace velloray::app
