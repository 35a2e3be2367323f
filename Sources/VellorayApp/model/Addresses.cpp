/*
 * Turns containers and item ids into text and back from one set of constants, so a changed word or
 * prefix changes reading and writing together. Parsing tries the two fixed words first, then the
 * two prefixes, and hands what follows a folder prefix to the item id parser. Nothing here keeps
 * state between calls.
 */
#include "VellorayApp/model/Addresses.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

const QString kDock = u"dock"_s;
const QString kShelf = u"shelf"_s;
const QString kPagePrefix = u"page:"_s;
const QString kFolderPrefix = u"folder:"_s;

}  // namespace

namespace address {

std::optional<core::Container> container(const QString& text) {
  if (text == kDock) {
    return core::Container::dock();
  }
  if (text == kShelf) {
    return core::Container::shelf();
  }
  if (text.startsWith(kPagePrefix)) {
    bool ok = false;
    const int index = text.mid(kPagePrefix.size()).toInt(&ok);
    // The index is checked only for being a whole number from 0 up, not against the pages a draft
    // has: "page:2" gives page 2, "page:-1" and "page:x" give none.
    return ok && index >= 0 ? std::optional(core::Container::page(index)) : std::nullopt;
  }
  if (text.startsWith(kFolderPrefix)) {
    // An empty or malformed id falls through to the none at the end, so "folder:" alone names no
    // container.
    if (auto id = itemID(text.mid(kFolderPrefix.size()))) {
      return core::Container::folder(*id);
    }
  }
  return std::nullopt;
}

QString text(const core::Container& container) {
  switch (container.kind()) {
    case core::Container::Kind::page:
      return Addresses::page(container.pageIndex());
    case core::Container::Kind::folder:
      return kFolderPrefix + QString::fromStdString(container.folderID().string());
    case core::Container::Kind::dock:
      return kDock;
    case core::Container::Kind::shelf:
      return kShelf;
  }
  return {};
}

std::optional<core::Uuid> itemID(const QString& text) {
  return text.isEmpty() ? std::nullopt : core::Uuid::fromString(text.toStdString());
}

std::vector<core::Uuid> itemIDs(const QStringList& texts) {
  std::vector<core::Uuid> ids;
  ids.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& text : texts) {
    // Skipped texts make the result shorter than the input, so positions in the two lists need not
    // match.
    if (auto id = itemID(text)) {
      ids.push_back(*id);
    }
  }
  return ids;
}

QStringList texts(std::span<const core::Uuid> ids) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(ids.size()));
  for (const core::Uuid& id : ids) {
    texts.append(QString::fromStdString(id.string()));
  }
  return texts;
}

}  // namespace address

QString Addresses::dock() { return kDock; }
QString Addresses::shelf() { return kShelf; }
QString Addresses::page(int index) { return kPagePrefix + QString::number(index); }
QString Addresses::folder(const QString& folderID) { return kFolderPrefix + folderID; }

}  // namespace velloray::app
