/*
 * Stores icon files under names built from identifier and version, and works out which identifiers
 * need icons. Both read() and write() get their path from url(), which joins the folder and
 * fileName(); an empty path means there is no folder, and both stop there. After a successful
 * write, the folder is swept for the identifier's other files. The list of wanted identifiers is
 * built separately and does not touch the disk.
 */
#include "VellorayApp/images/IconCache.h"

#include <QStringView>
#include <optional>
#include <set>
#include <system_error>

#include "VellorayCore/AppSupport.h"
#include "VellorayCore/AtomicFile.h"

namespace velloray::app {

namespace {

// "~", "%" and "/" are not letters or digits, so they get encoded: "~" stays free as the version
// mark, and no identifier can add a path separator.
bool staysAsIs(char32_t codePoint) {
  if (codePoint == U'.' || codePoint == U'-' || codePoint == U'_') {
    return true;
  }
  return QChar::isLetterOrNumber(codePoint);
}

void appendPercentEncoded(QString& out, const QString& character) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char byte : character.toUtf8()) {
    // Plain char may be signed, and a byte such as 0xE2 would then give a negative index. "€" is
    // E2 82 AC in UTF-8 and becomes "%E2%82%AC".
    const auto value = static_cast<unsigned char>(byte);
    out += u'%';
    out += QLatin1Char(kHex[value >> 4]);
    out += QLatin1Char(kHex[value & 0xF]);
  }
}

}  // namespace

IconCache::IconCache(const std::filesystem::path& applicationSupport, const std::string& udid) {
  // Returning early leaves m_folder empty, which is the sign url() checks for.
  if (!core::isSafePathComponent(udid)) {
    return;
  }
  m_folder = applicationSupport / "Velloray" / "devices" / udid / "icons";
  std::error_code ignored;
  std::filesystem::create_directories(m_folder, ignored);
}

namespace {

// Percent-encoded as fileName() describes; none for text that is not valid Unicode.
std::optional<QString> encodedName(const QString& text) {
  QString encoded;
  encoded.reserve(text.size() + 4);
  for (qsizetype at = 0; at < text.size(); ++at) {
    const QChar unit = text.at(at);
    char32_t codePoint = unit.unicode();
    qsizetype length = 1;
    // A surrogate pair is taken as one code point of two units; the loop's end then skips the
    // second unit.
    if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
      codePoint = QChar::surrogateToUcs4(unit, text.at(at + 1));
      length = 2;
    } else if (unit.isSurrogate()) {
      return std::nullopt;  // half of a pair: no UTF-8 for it
    }
    const QString character = text.mid(at, length);
    if (staysAsIs(codePoint)) {
      encoded += character;
    } else {
      appendPercentEncoded(encoded, character);
    }
    at += length - 1;
  }
  return encoded;
}

}  // namespace

// "com.example.app" with version "1.2" gives "com.example.app~1.2.png". Versions that cannot be
// encoded all share the word "version".
QString IconCache::fileName(const QString& identifier, const QString& version) {
  const std::optional<QString> name = encodedName(identifier);
  if (!name) {
    return QStringLiteral("icon.png");
  }
  if (version.isEmpty()) {
    return *name + QStringLiteral(".png");
  }
  // "~" is always encoded in the identifier, so it marks where the version starts.
  const std::optional<QString> build = encodedName(version);
  return *name + u'~' + build.value_or(QStringLiteral("version")) + QStringLiteral(".png");
}

std::filesystem::path IconCache::url(const QString& identifier, const QString& version) const {
  if (m_folder.empty()) {
    return {};
  }
  return m_folder / fileName(identifier, version).toStdU16String();
}

std::optional<QImage> IconCache::read(const QString& identifier, const QString& version) const {
  const std::filesystem::path path = url(identifier, version);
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

void IconCache::write(const QString& identifier, const QString& version,
                      std::span<const std::uint8_t> png) const {
  const std::filesystem::path path = url(identifier, version);
  // A failed write returns before the sweep, so the older files stay.
  if (path.empty() || !core::writeFileAtomically(path, png)) {
    return;
  }
  // The pictures of the app's earlier builds are never read again.
  const std::optional<QString> name = encodedName(identifier);
  // Identifiers that cannot be encoded share "icon.png" and have no prefix of their own to sweep
  // by.
  if (!name) {
    return;
  }
  const std::u16string unversioned = (*name + QStringLiteral(".png")).toStdU16String();
  const std::u16string versionedPrefix = (*name + u'~').toStdU16String();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
    const std::u16string file = entry.path().filename().u16string();
    // Since the prefix ends in "~", sweeping for "com.example.app" leaves "com.example.app2~1.png"
    // alone. The comparison with path below spares the file just written.
    const bool earlier =
        file == unversioned || (file.starts_with(versionedPrefix) && file.ends_with(u".png"));
    if (earlier && entry.path() != path) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

std::vector<std::string> wantedIconIdentifiers(const core::HomeLayout& layout,
                                               const std::vector<core::InstalledApp>& library) {
  std::vector<std::string> wanted;
  std::set<std::string, std::less<>> seen;
  // The set rejects repeats while the vector keeps first-seen order: A, B, A from the layout and
  // B, C from the library give A, B, C.
  auto add = [&](const std::string& identifier) {
    if (!identifier.empty() && seen.insert(identifier).second) {
      wanted.push_back(identifier);
    }
  };
  for (const core::Item* item : layout.allItems()) {
    if (const auto identifier = item->iconIdentifier()) {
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
