/*
 * Translates the symbol names used by the views into icon names through one fixed table. The
 * lookup and the list of known names both read that table, so a new entry shows up in both.
 */
#include "VellorayApp/Symbols.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

// Built on the first call and shared from then on; the language makes that first build
// thread-safe. Several symbols may share an icon ("iphone" and "iphone.gen3" both give
// "phone_iphone"), so the table cannot be read backwards.
const QHash<QString, QString>& table() {
  static const QHash<QString, QString> kTable = {
      {u"sparkles"_s, u"auto_awesome"_s},
      {u"iphone"_s, u"phone_iphone"_s},
      {u"ipad"_s, u"tablet_mac"_s},
      {u"exclamationmark.triangle.fill"_s, u"warning"_s},
      {u"lock.fill"_s, u"lock"_s},
      {u"lock.open.fill"_s, u"lock_open"_s},
      {u"cable.connector"_s, u"cable"_s},
      {u"cable.connector.slash"_s, u"usb_off"_s},
      {u"hand.tap.fill"_s, u"touch_app"_s},
      {u"clock.arrow.circlepath"_s, u"history"_s},
      {u"bubble.left.and.text.bubble.right"_s, u"forum"_s},
      {u"sidebar.left"_s, u"view_sidebar"_s},
      {u"magnifyingglass"_s, u"search"_s},
      {u"xmark.circle.fill"_s, u"cancel"_s},
      {u"xmark"_s, u"close"_s},
      {u"eye"_s, u"visibility"_s},
      {u"arrow.uturn.backward"_s, u"undo"_s},
      {u"arrow.uturn.forward"_s, u"redo"_s},
      {u"wand.and.stars"_s, u"auto_fix_high"_s},
      {u"paintpalette.fill"_s, u"palette"_s},
      {u"line.3.horizontal.decrease"_s, u"sort_by_alpha"_s},
      {u"tray.and.arrow.down.fill"_s, u"move_to_inbox"_s},
      {u"square.grid.2x2.fill"_s, u"grid_view"_s},
      {u"arrow.down.to.line"_s, u"download"_s},
      {u"checkmark.circle.fill"_s, u"check_circle"_s},
      {u"chevron.right"_s, u"chevron_right"_s},
      {u"chevron.down"_s, u"expand_more"_s},
      {u"folder.fill"_s, u"folder"_s},
      {u"plus"_s, u"add"_s},
      {u"externaldrive.fill.badge.checkmark"_s, u"backup"_s},
      {u"checkmark.seal.fill"_s, u"verified"_s},
      {u"iphone.gen3"_s, u"phone_iphone"_s},
      {u"circle"_s, u"radio_button_unchecked"_s},
      {u"xmark.octagon.fill"_s, u"cancel"_s},
      {u"hand.raised"_s, u"back_hand"_s},
      {u"macwindow"_s, u"web_asset"_s},
      {u"doc.on.doc"_s, u"content_copy"_s},
  };
  return kTable;
}

}  // namespace

// A name that is not in the table gives an empty string, not an error.
QString symbolGlyph(const QString& systemName) { return table().value(systemName); }

QStringList knownSymbols() {
  QStringList names = table().keys();
  // A hash has no stable key order, so sorting is what makes the list the same on each run.
  names.sort();
  return names;
}

}  // namespace velloray::app
