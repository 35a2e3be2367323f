/*
 * Translates the symbol names that views use into the ligature names that the icon font draws.
 * Both public functions read one constant hash, which is built on first use and not changed
 * afterwards. One looks up a single name and the other lists the names that can be looked up, so a
 * new entry in the table reaches both without further changes.
 */
#include "VellorayApp/controls/Symbols.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

// A function-local static is initialised once, on the first call, even when several threads arrive
// together. After that the hash is only read, which is what lets the lookups run on any thread
// without a lock.
const QHash<QString, QString>& table() {
  // Keys must be unique, because QHash keeps only one value per key. Values may repeat: "iphone"
  // and "iphone.gen3" both give "phone_iphone", and "ellipsis" and "ellipsis.circle" both give
  // "more_horiz". The mapping therefore cannot be reversed to find the system name from a
  // ligature.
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
      // The built-in sample's app pictures and the canvas's own marks.
      {u"airplane"_s, u"flight"_s},
      {u"alarm.fill"_s, u"alarm"_s},
      {u"bag.fill"_s, u"shopping_bag"_s},
      {u"bolt.fill"_s, u"bolt"_s},
      {u"books.vertical.fill"_s, u"menu_book"_s},
      {u"bubble.left.fill"_s, u"chat_bubble"_s},
      {u"calendar"_s, u"calendar_today"_s},
      {u"camera.fill"_s, u"photo_camera"_s},
      {u"car.fill"_s, u"directions_car"_s},
      {u"character.bubble.fill"_s, u"translate"_s},
      {u"chart.line.uptrend.xyaxis"_s, u"show_chart"_s},
      {u"checklist"_s, u"checklist"_s},
      {u"cloud.sun.fill"_s, u"wb_sunny"_s},
      {u"creditcard.fill"_s, u"credit_card"_s},
      {u"cup.and.saucer.fill"_s, u"local_cafe"_s},
      {u"dice.fill"_s, u"casino"_s},
      {u"envelope.fill"_s, u"email"_s},
      {u"figure.run"_s, u"directions_run"_s},
      {u"flame.fill"_s, u"local_fire_department"_s},
      {u"fork.knife"_s, u"restaurant"_s},
      {u"gamecontroller.fill"_s, u"sports_esports"_s},
      {u"gearshape.fill"_s, u"settings"_s},
      {u"gift.fill"_s, u"card_giftcard"_s},
      {u"globe.americas.fill"_s, u"public"_s},
      {u"heart.fill"_s, u"favorite"_s},
      {u"house.fill"_s, u"home"_s},
      {u"key.fill"_s, u"vpn_key"_s},
      {u"leaf.fill"_s, u"eco"_s},
      {u"lightbulb.fill"_s, u"lightbulb"_s},
      {u"location.fill"_s, u"near_me"_s},
      {u"map.fill"_s, u"map"_s},
      {u"mic.fill"_s, u"mic"_s},
      {u"moon.stars.fill"_s, u"nights_stay"_s},
      {u"music.note"_s, u"music_note"_s},
      {u"newspaper.fill"_s, u"article"_s},
      {u"note.text"_s, u"notes"_s},
      {u"paintbrush.pointed.fill"_s, u"brush"_s},
      {u"pawprint.fill"_s, u"pets"_s},
      {u"phone.fill"_s, u"phone"_s},
      {u"photo.fill"_s, u"photo"_s},
      {u"play.tv.fill"_s, u"live_tv"_s},
      {u"plus.forwardslash.minus"_s, u"calculate"_s},
      {u"puzzlepiece.fill"_s, u"extension"_s},
      {u"qrcode.viewfinder"_s, u"qr_code_scanner"_s},
      {u"safari.fill"_s, u"explore"_s},
      {u"star.fill"_s, u"star"_s},
      {u"waveform"_s, u"graphic_eq"_s},
      {u"square.dashed"_s, u"crop_free"_s},
      {u"ellipsis"_s, u"more_horiz"_s},
      {u"ellipsis.circle"_s, u"more_horiz"_s},
      {u"folder"_s, u"folder"_s},
      {u"square.grid.2x2"_s, u"apps"_s},
      {u"app.fill"_s, u"crop_square"_s},
  };
  // The reference stays valid after the return because the hash has static storage, so callers
  // share it instead of copying it.
  return kTable;
}

}  // namespace

// The match is exact, including the suffix: "lock.fill" gives "lock", while plain "lock" is not a
// key and gives an empty string. value() does not insert a missing name, so a failed lookup leaves
// the table as it was.
QString symbolGlyph(const QString& systemName) { return table().value(systemName); }

QStringList knownSymbols() {
  // keys() returns a separate list, so sorting it leaves the table alone. QHash promises no
  // iteration order, and without the sort the result could differ from one run to the next.
  QStringList names = table().keys();
  names.sort();
  return names;
}

}  // namespace velloray::app
