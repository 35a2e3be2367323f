// What item views show: labels, widget titles, subtitles and owners, and the context menu's
// show rules.
#include <QTest>
#include <string>
#include <vector>

#include "VellorayApp/canvas/ItemPresentation.h"

using velloray::app::ItemMenu;
using velloray::core::Container;
using velloray::core::Folder;
using velloray::core::Item;
using velloray::core::PlistValue;
using velloray::core::Uuid;
using velloray::core::WebClip;
using velloray::core::WidgetItem;

namespace {

// Takes the dictionary by value and moves it into the item, so a caller can pass a temporary or
// keep its own copy. The id is random, so two widgets made from equal data still have different
// ids.
WidgetItem widget(PlistValue::Dictionary raw) { return WidgetItem(Uuid::random(), std::move(raw)); }

PlistValue element(const std::string& owner) {
  return PlistValue::Dictionary{{"containerBundleIdentifier", owner}};
}

// Plays the part of the app name lookup that widgetTitle calls. An empty result means the name is
// not known, and the title then falls back to "Widget".
std::string nameFor(const std::string& identifier) {
  return identifier == "test.weather" ? "Weather" : "";
}

}  // namespace

class ItemPresentationTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void labels() {
    const auto label = [](const Item& item) {
      return QString::fromStdString(velloray::app::cellLabel(item));
    };
    // An empty folder name gives the general word "Folder" rather than a blank label.
    QCOMPARE(label(Folder(Uuid::random(), "", {})), u"Folder");
    QCOMPARE(label(Folder(Uuid::random(), "Games", {})), u"Games");
    QCOMPARE(label(Item::fromRaw(
                 PlistValue::Dictionary{{"bundleIdentifier", "test.a"}, {"displayName", "Maps"}})),
             u"Maps");
  }

  // The title depends on the owner and the subtitle on the size, so the rows vary the two apart
  // from each other.
  void widgetTexts_data() {
    QTest::addColumn<QString>("size");  // empty: no "gridSize"
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("small with a named owner")
        << "small"
        << "test.weather"
        << "Weather" << QString::fromUtf8("Widget \u00B7 Small");
    // The stored value "extraLarge" has a capital inside. The subtitle keeps a capital at the
    // start alone and so shows "Extralarge".
    QTest::newRow("extra large: one capital")
        << "extraLarge"
        << ""
        << "Widget" << QString::fromUtf8("Widget \u00B7 Extralarge");
    // nameFor returns an empty string for this owner. The raw identifier must not show up as the
    // title.
    QTest::newRow("owner without a name") << "medium"
                                          << "test.unknown"
                                          << "Widget" << QString::fromUtf8("Widget \u00B7 Medium");
    QTest::newRow("missing size counts as small")
        << ""
        << ""
        << "Widget" << QString::fromUtf8("Widget \u00B7 Small");
    QTest::newRow("unrecognised size counts as small")
        << "huge"
        << ""
        << "Widget" << QString::fromUtf8("Widget \u00B7 Small");
  }
  void widgetTexts() {
    QFETCH(QString, size);
    QFETCH(QString, owner);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    PlistValue::Dictionary raw;
    // An empty column leaves the key out of the dictionary instead of storing an empty string, so
    // these rows test a missing key.
    if (!size.isEmpty()) {
      raw["gridSize"] = size.toStdString();
    }
    if (!owner.isEmpty()) {
      raw["containerBundleIdentifier"] = owner.toStdString();
    }
    const WidgetItem item = widget(raw);
    QCOMPARE(QString::fromStdString(velloray::app::widgetTitle(item, nameFor)), title);
    QCOMPARE(QString::fromStdString(velloray::app::widgetSubtitle(item)), subtitle);
  }

  void stackOwnersDropDuplicates() {
    // Seven elements: A appears twice, one is a plain string and one has a number as its owner.
    // The last two give no owner but must not stop the walk, since D after them is still expected.
    const WidgetItem stack = widget(
        {{"elements", PlistValue::Array{element("A"), element("B"), element("A"), element("C"),
                                        PlistValue("not a dictionary"),
                                        PlistValue::Dictionary{{"containerBundleIdentifier", 5}},
                                        element("D")}}});
    QCOMPARE(velloray::app::stackOwners(stack), (std::vector<std::string>{"A", "B", "C", "D"}));
    // The icons stop at three owners, while stackOwners goes on to D.
    QCOMPARE(velloray::app::widgetIconOwners(stack), (std::vector<std::string>{"A", "B", "C"}));
    QCOMPARE(QString::fromStdString(velloray::app::widgetTitle(stack, nameFor)), u"Smart Stack");
    // The subtitle counts the elements, not the owners: 7 here, although just four different
    // owners were found.
    QCOMPARE(QString::fromStdString(velloray::app::widgetSubtitle(stack)), u"7 widgets");
  }

  // The second A is dropped before the limit of three applies. Cutting the list first would leave
  // A and B and lose C.
  void fourWidgetStack() {
    const WidgetItem stack = widget(
        {{"elements", PlistValue::Array{element("A"), element("B"), element("A"), element("C")}}});
    QCOMPARE(velloray::app::widgetIconOwners(stack), (std::vector<std::string>{"A", "B", "C"}));
    QCOMPARE(QString::fromStdString(velloray::app::widgetSubtitle(stack)), u"4 widgets");
    // Without "elements" the widget's own owner is the one icon, and without an owner the list is
    // empty rather than holding an empty string.
    const WidgetItem single = widget({{"containerBundleIdentifier", "A"}});
    QCOMPARE(velloray::app::widgetIconOwners(single), (std::vector<std::string>{"A"}));
    QVERIFY(velloray::app::widgetIconOwners(widget({})).empty());
  }

  void menu_data() {
    QTest::addColumn<QString>("targets");  // a: app, c: web clip, f: folder, w: widget
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("entries");  // S: shelf, D: dock, L: library, F: new folder
    // A single app gets no new folder entry; the rows with two or three apps do.
    QTest::newRow("one app on a page") << "a"
                                       << "page"
                                       << "SDL";
    QTest::newRow("three apps") << "aaa"
                                << "page"
                                << "SDLF";
    // One web clip takes the library entry away for the whole selection but leaves the new folder
    // entry.
    QTest::newRow("apps and a web clip") << "ac"
                                         << "page"
                                         << "SDF";
    // One widget leaves nothing but the Shelf, even with an app beside it.
    QTest::newRow("a widget among them") << "aw"
                                         << "page"
                                         << "S";
    // A folder may still go to the Dock, but it rules out both the library and a new folder.
    QTest::newRow("a folder among apps") << "af"
                                         << "page"
                                         << "SD";
    // The container the items are already in is not offered as a target, so D is missing here and
    // S in the Shelf row.
    QTest::newRow("in the Dock") << "aa"
                                 << "dock"
                                 << "SLF";
    QTest::newRow("on the Shelf") << "a"
                                  << "shelf"
                                  << "DL";
    // With no items there is nothing to forbid the two moves, so they stay on, while library and
    // new folder need a target.
    QTest::newRow("no target left") << ""
                                    << "page"
                                    << "SD";
  }
  void menu() {
    QFETCH(QString, targets);
    QFETCH(QString, container);
    QFETCH(QString, entries);
    std::vector<Item> items;
    for (const QChar kind : targets) {
      if (kind == u'a') {
        items.push_back(Item::fromRaw(PlistValue("test.a")));
      } else if (kind == u'c') {
        items.emplace_back(WebClip(Uuid::random(), {{"displayIdentifier", "clip"}}));
      } else if (kind == u'f') {
        items.emplace_back(Folder(Uuid::random(), "F", {}));
      } else {
        items.emplace_back(widget({}));
      }
    }
    // The pointers are taken in a second pass, once the vector is complete. Taken while items were
    // still being added, they could dangle when the vector reallocates.
    std::vector<const Item*> pointers;
    for (const Item& item : items) {
      pointers.push_back(&item);
    }
    const Container place = container == u"dock"    ? Container::dock()
                            : container == u"shelf" ? Container::shelf()
                                                    : Container::page(0);
    const ItemMenu menu = velloray::app::itemMenu(pointers, place);
    // The letters are added in the fixed order S, D, L, F, so the "entries" column has to use that
    // order too.
    QString shown;
    shown += menu.moveToShelf ? "S" : "";
    shown += menu.moveToDock ? "D" : "";
    shown += menu.sendToLibrary ? "L" : "";
    shown += menu.newFolder ? "F" : "";
    QCOMPARE(shown, entries);
  }
};

QTEST_APPLESS_MAIN(ItemPresentationTests)
#include "ItemPresentationTests.moc"
