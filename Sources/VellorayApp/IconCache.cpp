/*
 * Stores one image file per icon in a folder of its own for each device, and works out which
 * identifiers need an icon. The constructor fixes the folder once; a device identifier that fails
 * the path check leaves it empty. Reading and writing both get their path from url, so an empty
 * folder turns every read into a miss and every write into nothing.
 */
#include "VellorayApp/IconCache.h"

#include <QStringView>
#include <set>
#include <system_error>

#include "VellorayCore/AppSupport.h"
#include "VellorayCore/AtomicFile.h"

namespace velloray::app {

namespace {

// The percent sign is not kept, so it becomes %25 itself and cannot be mistaken for an escape.
// Letters and digits outside ASCII stay as they are.
bool staysAsIs(char32_t codePoint) {
  if (codePoint == U'.' || codePoint == U'-' || codePoint == U'_') {
    return true;
  }
  return QChar::isLetterOrNumber(codePoint);
}

// Each UTF-8 byte becomes a percent sign and two hex digits: "/" is 0x2F and gives "%2F". The cast
// to unsigned matters because a negative char would index before the table.
void appendPercentEncoded(QString& out, const QString& character) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char byte : character.toUtf8()) {
    const auto value = static_cast<unsigned char>(byte);
    out += u'%';
    out += QLatin1Char(kHex[value >> 4]);
    out += QLatin1Char(kHex[value & 0xF]);
  }
}

}  // namespace

IconCache::IconCache(const std::filesystem::path& applicationSupport, const std::string& udid) {
  if (!core::isSafePathComponent(udid)) {
    return;
  }
  m_folder = applicationSupport / "Velloray" / "devices" / udid / "icons";
  // With the error code the call does not throw; the cache is optional, so a failure here must not
  // stop the caller.
  std::error_code ignored;
  std::filesystem::create_directories(m_folder, ignored);
}

// Turns an identifier into a single path component: "a/b" becomes "a%2Fb.png". The text is walked
// by code point, as a surrogate pair has to be encoded as one character.
QString IconCache::fileName(const QString& identifier) {
  QString encoded;
  encoded.reserve(identifier.size() + 4);
  for (qsizetype at = 0; at < identifier.size(); ++at) {
    const QChar unit = identifier.at(at);
    char32_t codePoint = unit.unicode();
    qsizetype length = 1;
    if (unit.isHighSurrogate() && at + 1 < identifier.size() &&
        identifier.at(at + 1).isLowSurrogate()) {
      codePoint = QChar::surrogateToUcs4(unit, identifier.at(at + 1));
      length = 2;
    } else if (unit.isSurrogate()) {
      return QStringLiteral("icon.png");  // half of a pair: no UTF-8 for it
    }
    const QString character = identifier.mid(at, length);
    if (staysAsIs(codePoint)) {
      encoded += character;
    } else {
      appendPercentEncoded(encoded, character);
    }
    // Skips the second half of a pair; the loop adds the other step.
    at += length - 1;
  }
  return encoded + QStringLiteral(".png");
}

std::filesystem::path IconCache::url(const QString& identifier) const {
  if (m_folder.empty()) {
    return {};
  }
  return m_folder / fileName(identifier).toStdU16String();
}

// A missing, unreadable or undecodable file gives the same empty result, so the caller can treat
// them all as a miss.
std::optional<QImage> IconCache::read(const QString& identifier) const {
  const std::filesystem::path path = url(identifier);
  if (path.empty()) {
    return std::nullopt;
  }
  auto bytes = core::readWholeFile(path);
  if (!bytes) {
    return std::nullopt;
  }
  QImage image;
  if (!image.loadFromData(QByteArray::fromStdString(*bytes))) {
    return std::nullopt;
  }
  return image;
}

// A failed write is dropped on purpose: the icon is then just not found at the next read.
void IconCache::write(const QString& identifier, std::span<const std::uint8_t> png) const {
  const std::filesystem::path path = url(identifier);
  if (!path.empty()) {
    (void)core::writeFileAtomically(path, png);
  }
}

// Lists each identifier once, in order of first appearance, with the layout before the library. An
// app that is in both keeps its place from the layout.
std::vector<std::string> wantedIconIdentifiers(const core::HomeLayout& layout,
                                               const std::vector<core::InstalledApp>& library) {
  std::vector<std::string> wanted;
  std::set<std::string, std::less<>> seen;
  auto add = [&](const std::string& identifier) {
    if (!identifier.empty() && seen.insert(identifier).second) {
      wanted.push_back(identifier);
    }
  };
  for (const core::Item* item : layout.allItems()) {
    if (const auto identifier = item->iconIdentifier()) {
      // The widget branch is reached only for items without an icon identifier; such a widget
      // needs the icons of its owner and of the apps in its stack.
      add(*identifier);
    } else if (const core::WidgetItem* widget = item->widget()) {
      if (const auto owner = widget->ownerBundleID()) {
        add(*owner);
      }
      for (const core::PlistValue& element : widget->stackElements()) {
        if (const core::PlistValue* app = element["containerBundleIdentifier"]) {
          if (const std::string* text = app->asString()) {
            add(*text);
          }
        }
      }
    }
  }
  for (const core::InstalledApp& app : library) {
    add(app.bundleID);
  }
  return wanted;
}

}  // namespace velloray::app
