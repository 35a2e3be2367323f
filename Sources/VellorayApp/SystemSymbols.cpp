#include "VellorayApp/SystemSymbols.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace velloray::app {

QString SystemSymbols::glyph(const QString& name) {
  // Material Icons code points of the nearest drawing to each symbol.
  static const QHash<QString, char16_t> table = {
      {u"externaldrive.fill.badge.checkmark"_s, 0xe864},  // backup
      {u"checkmark.seal.fill"_s, 0xef76},                 // verified
      {u"exclamationmark.triangle.fill"_s, 0xe002},       // warning
      {u"iphone.gen3"_s, 0xe325},                         // phone_iphone
      {u"sparkles"_s, 0xe65f},                            // auto_awesome
      {u"checkmark.circle.fill"_s, 0xe86c},               // check_circle
      {u"circle"_s, 0xe836},                              // radio_button_unchecked
      {u"xmark.octagon.fill"_s, 0xe5c9},                  // cancel
      {u"hand.raised"_s, 0xe764},                         // back_hand
      {u"eye"_s, 0xe8f4},                                 // visibility
      {u"macwindow"_s, 0xe069},                           // web_asset
      {u"doc.on.doc"_s, 0xe14d},                          // content_copy
      {u"chevron.right"_s, 0xe5cc},                       // chevron_right
      {u"chevron.down"_s, 0xe5cf},                        // expand_more
      {u"questionmark.app"_s, 0xe8fd},                    // help_outline
  };
  const auto found = table.constFind(name);
  return found == table.constEnd() ? QString() : QString(QChar(*found));
}

}  // namespace velloray::app
