// The page canvas's geometry: cell figures, drop targets under a point, the insertion marker,
// marquee hits, the header's status and the wallpaper choice.
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "VellorayApp/canvas/PageGeometry.h"
#include "VellorayApp/images/WallpaperImage.h"

using velloray::app::CanvasPoint;
using velloray::app::CanvasRect;
using velloray::app::PageGeometry;
using velloray::app::PagePlace;
using velloray::app::Wallpaper;
using velloray::core::GridMetrics;
using velloray::core::Item;
using velloray::core::Page;
using velloray::core::PlistValue;
using velloray::core::Uuid;

// Lets a QVariant carry a CanvasRect, which is how the marquee column of marqueeHits_data travels
// to its test.
Q_DECLARE_METATYPE(CanvasRect)

namespace {

// A page from a line of labels: a word is an app of that name, "w:<size>" a widget.
Page page(const std::string& line) {
  Page items;
  std::size_t at = 0;
  while (at < line.size()) {
    // Splits at single spaces. A last word without a space after it ends at the line's end, and
    // the step to end + 1 then finishes the loop.
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) {
      end = line.size();
    }
    const std::string word = line.substr(at, end - at);
    if (word.starts_with("w:")) {
      // "w:medium" becomes a dictionary with "gridSize" alone, which fromRaw takes as a widget.
      // The text after the prefix is passed on unchecked.
      items.push_back(Item::fromRaw(PlistValue::Dictionary{{"gridSize", word.substr(2)}}));
    } else if (!word.empty()) {
      // Empty words from doubled or trailing spaces are skipped, so "A B " gives two items. The
      // word serves as both the identifier's ending and the display name.
      items.push_back(Item::fromRaw(
          PlistValue::Dictionary{{"bundleIdentifier", "test." + word}, {"displayName", word}}));
    }
    at = end + 1;
  }
  return items;
}

// The label of the item with `id`, "widget" for a widget; "end" for none.
QString label(const Page& items, const std::optional<Uuid>& id) {
  if (!id) {
    return QStringLiteral("end");
  }
  for (const Item& item : items) {
    if (item.id() == *id) {
      return item.kind() == Item::Kind::widget ? QStringLiteral("widget")
                                               : QString::fromStdString(item.displayName());
    }
  }
  // An id that is not on the page gives "?", which no row expects, so a wrong id fails the
  // comparison instead of passing as "end".
  return QStringLiteral("?");
}

// Keeps the order of the ids, so comparing the joined text checks the order of a result as well as
// its content.
QString labels(const Page& items, const std::vector<Uuid>& ids) {
  QStringList names;
  for (const Uuid& id : ids) {
    names << label(items, id);
  }
  return names.join(u' ');
}

// The two answers to whether an item takes the drop: kAppsOnly for dragged apps, kNothing for a
// dragged widget.
const auto kAppsOnly = [](const Item& item) { return item.kind() == Item::Kind::app; };
const auto kNothing = [](const Item&) { return false; };

// Where in a slot's frame a point lies, in fractions of the frame.
CanvasPoint inSlot(const PageGeometry& geometry, std::size_t index, double fx, double fy) {
  // The slot is read with at(), so a row with a wrong index throws instead of reading past the
  // end.
  const CanvasRect frame = geometry.frame(geometry.slots.at(index));
  return {frame.x + frame.width * fx, frame.y + frame.height * fy};
}

}  // namespace

class PageGeometryTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The figures follow from the page size: (390 - 2 * 23.4) / 4 = 85.8 for the width of a cell,
  // and (844 - 46.42 - 37.98) / 6 = 126.6 for its height.
  void phoneGridFigures() {
    const Page items = page("A B C D E");
    const auto geometry = PageGeometry::make(items, 4, 6, 390, 844);
    QCOMPARE(geometry.rows, 6);
    QCOMPARE(geometry.sideInset(), 23.4);
    QCOMPARE(geometry.cellWidth(), 85.8);
    QCOMPARE(geometry.topInset(), 46.42);
    QCOMPARE(geometry.cellHeight(), 126.6);
    QCOMPARE(geometry.iconSize(), 63.492);
    QCOMPARE(geometry.blockTop(), 25.054);
    // E wraps to the second row.
    const CanvasRect e = geometry.frame(geometry.slots.at(4));
    // E is slot 4, so on four columns it stands in column 0 of row 1: its x is the side inset and
    // its y is one cell height below the top inset.
    QCOMPARE(e.x, 23.4);
    QCOMPARE(e.y, 46.42 + 126.6);
    QCOMPARE(e.width, 85.8);
  }

  void overfullPageShrinksItsCells() {
    // 32 apps on 4 columns need 8 rows.
    std::string line;
    for (int i = 0; i < 32; ++i) {
      // Leaves a space after the last label, which page() skips, so exactly 32 items result.
      line += "A" + std::to_string(i) + " ";
    }
    const Page items = page(line);
    const auto geometry = PageGeometry::make(items, 4, 6, 390, 844);
    // The row count grows past the 6 asked for, so the same usable height is shared by 8 rows:
    // 759.6 / 8 = 94.95 instead of 126.6.
    QCOMPARE(geometry.rows, 8);
    QCOMPARE(geometry.cellHeight(), (844 - 46.42 - 37.98) / 8);
    // The last slot must still end above the bottom inset. The small allowance covers rounding in
    // the sums.
    QVERIFY(geometry.frame(geometry.slots.back()).bottom() <= 844 - 37.98 + 1e-9);
    QCOMPARE(
        QString::fromStdString(velloray::app::pageStatus(items, GridMetrics(4, 6, 4, 3, 3)).text),
        u"Too full");
    // The flag is checked beside the text because callers can read it without comparing words. The
    // grid holds 4 * 6 = 24 spots, fewer than the 32 apps.
    QVERIFY(velloray::app::pageStatus(items, GridMetrics(4, 6, 4, 3, 3)).tooFull);
  }

  void pageStatus_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("wideScreen");
    QTest::addColumn<QString>("status");
    QTest::newRow("apps count their spots") << "A B C" << false << "3 of 24 spots";
    // The medium widget covers 8 cells and the app 1, which makes 9.
    QTest::newRow("a widget counts its cells") << "w:medium A" << false << "9 of 24 spots";
    // The same page as in the row above, but on the wide screen the status falls back to counting
    // items, with no total.
    QTest::newRow("untrusted widget sizes count items") << "w:medium A" << true << "2 items";
    // The fallback needs a widget on the page. Apps take one spot each on a screen of any width,
    // so the count of spots stays.
    QTest::newRow("untrusted sizes without widgets") << "A B" << true << "2 of 24 spots";
    QTest::newRow("empty page") << "" << false << "0 of 24 spots";
  }
  void pageStatus() {
    QFETCH(QString, line);
    QFETCH(bool, wideScreen);
    QFETCH(QString, status);
    GridMetrics grid(4, 6, 4, 3, 3);
    if (wideScreen) {
      // A screen as wide as an iPad's: widget footprints on the grid are not to be trusted.
      grid.raw["homeScreenWidth"] = 1024.0;
      grid.raw["homeScreenHeight"] = 1366.0;
    }
    const Page items = page(line.toStdString());
    QCOMPARE(QString::fromStdString(velloray::app::pageStatus(items, grid).text), status);
  }

  void dropPlace_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("slot");  // -1: the point is given in grid cells instead
    // fx and fy are fractions of the slot's frame when a slot is given; with slot -1 they count
    // cells from the grid's top left corner.
    QTest::addColumn<double>("fx");
    QTest::addColumn<double>("fy");
    QTest::addColumn<bool>("appsDragged");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("onto");
    // Slots: "A B C D E" fills row 0 with A–D, E at row 1.
    QTest::newRow("centre of an app, apps dragged")
        << "A B C D E" << 1 << 0.5 << 0.5 << true << "end"
        << "B";
    // This row and the next enclose the left edge of the centre zone: 0.28 still drops onto B,
    // 0.26 already inserts before it.
    QTest::newRow("edge of the centre zone") << "A B C D E" << 1 << 0.28 << 0.5 << true << "end"
                                             << "B";
    QTest::newRow("left of the centre zone") << "A B C D E" << 1 << 0.26 << 0.5 << true << "B"
                                             << "end";
    // The zone is bounded in height as well. At 0.1 the point is above it, so the half decides:
    // 0.6 is right of the middle, which means before the next item, C.
    QTest::newRow("above the centre zone, right half")
        << "A B C D E" << 1 << 0.6 << 0.1 << true << "C"
        << "end";
    // The predicate refuses B, so the centre zone does not count and the two halves meet at the
    // middle: 0.45 gives B, 0.55 gives C.
    QTest::newRow("centre, a widget dragged: left of middle")
        << "A B C D E" << 1 << 0.45 << 0.5 << false << "B"
        << "end";
    QTest::newRow("centre, a widget dragged: right of middle")
        << "A B C D E" << 1 << 0.55 << 0.5 << false << "C"
        << "end";
    // After the last item there is no next one to name, and an absent "before" stands for the end
    // of the page.
    QTest::newRow("right half of the last item") << "A B C D E" << 4 << 0.8 << 0.5 << true << "end"
                                                 << "end";
    // Apps are dragged, but kAppsOnly refuses a widget as the target. The halves are those of the
    // whole widget's frame, not of a single cell in it.
    QTest::newRow("centre of a widget, left")
        << "w:medium A B" << 0 << 0.45 << 0.5 << true << "widget"
        << "end";
    QTest::newRow("centre of a widget, right") << "w:medium A B" << 0 << 0.55 << 0.5 << true << "A"
                                               << "end";
    // "A B C w:medium": the widget cannot share row 0, leaving column 3 of row 0 empty.
    QTest::newRow("empty area right of a row's last item")
        << "A B C w:medium" << -1 << 3.5 << 0.5 << true << "widget"
        << "end";
    // Row 4 lies far below E in row 1, and the drop still goes to the end of the page.
    QTest::newRow("below the last row") << "A B C D E" << -1 << 1.5 << 4.5 << true << "end"
                                        << "end";
    QTest::newRow("empty page") << "" << -1 << 1.5 << 1.5 << true << "end"
                                << "end";
    // The point is left of E's cell in row 1. It counts as column 0, so E is already passed and
    // the place is before F.
    QTest::newRow("in the side inset: column 0 by its whole part")
        << "A B C D E F" << -1 << -0.1 << 1.5 << true << "F"
        << "end";
  }
  void dropPlace() {
    QFETCH(QString, line);
    QFETCH(int, slot);
    QFETCH(double, fx);
    QFETCH(double, fy);
    QFETCH(bool, appsDragged);
    QFETCH(QString, before);
    QFETCH(QString, onto);
    const Page items = page(line.toStdString());
    const auto geometry = PageGeometry::make(items, 4, 6, 390, 844);
    // Both ways give a point in page coordinates, which is what dropPlace takes. The second can
    // reach empty cells and insets, where there is no slot to refer to.
    const CanvasPoint point = slot >= 0
                                  ? inSlot(geometry, static_cast<std::size_t>(slot), fx, fy)
                                  : CanvasPoint{geometry.sideInset() + geometry.cellWidth() * fx,
                                                geometry.topInset() + geometry.cellHeight() * fy};
    // The two lambdas have different types, so each is wrapped in CanDropOnto to give the
    // conditional expression a single type.
    const PagePlace place = velloray::app::dropPlace(
        geometry, items, point,
        appsDragged ? velloray::app::CanDropOnto(kAppsOnly) : velloray::app::CanDropOnto(kNothing));
    // Both halves of the place are compared. In the rows that drop onto an item, "before" is
    // expected to be absent.
    QCOMPARE(label(items, place.before), before);
    QCOMPARE(label(items, place.onto), onto);
  }

  void markerPosition() {
    const Page items = page("A B C D E");
    const auto geometry = PageGeometry::make(items, 4, 6, 390, 844);
    // The marker is centred on the icon, not on the cell: 25.054 + 31.746 = 56.8 below the top of
    // the row.
    const double iconMiddle = 25.054 + 63.492 / 2;
    const auto beforeC = velloray::app::markerPosition(geometry, items, {items[2].id(), {}});
    QVERIFY(beforeC);
    // C is in column 2, so its left edge is at 23.4 + 171.6 = 195. The marker stands 1 inside it,
    // at 196.
    QCOMPARE(beforeC->x, 23.4 + 85.8 * 2 + 1);
    QCOMPARE(beforeC->y, 46.42 + iconMiddle);
    // A place without "before" puts the marker at the right edge of the last item, again 1 inside:
    // E ends at 109.2, the marker is at 108.2.
    const auto atEnd = velloray::app::markerPosition(geometry, items, {});
    QVERIFY(atEnd);
    QCOMPARE(atEnd->x, 23.4 + 85.8 - 1);
    QCOMPARE(atEnd->y, 46.42 + 126.6 + iconMiddle);
    const Page none;
    const auto empty =
        velloray::app::markerPosition(PageGeometry::make(none, 4, 6, 390, 844), none, {});
    QVERIFY(empty);
    // With no items to stand beside, the marker goes to the left edge of the first cell.
    QCOMPARE(empty->x, 23.4 + 1);
    QCOMPARE(empty->y, 46.42 + iconMiddle);
    // A full row's last item: the marker stays inside the page's usable width.
    const Page four = page("A B C D");
    const auto fourGeometry = PageGeometry::make(four, 4, 6, 390, 844);
    // D ends at 23.4 + 4 * 85.8 = 366.6, which is also where the usable width ends, so stepping 1
    // inward keeps the marker within it.
    QCOMPARE(velloray::app::markerPosition(fourGeometry, four, {})->x, 390 - 23.4 - 1);
    // An id that is not on the page yields no marker at all, rather than one at the end.
    QVERIFY(!velloray::app::markerPosition(geometry, items, {Uuid::random(), {}}));
  }

  void marqueeHits_data() {
    QTest::addColumn<CanvasRect>("marquee");  // in grid cells
    QTest::addColumn<QString>("hits");
    // The marquee runs from 0.5 to 2.5 cells across, so it touches the icons of columns 0, 1 and 2
    // and stops short of D.
    QTest::newRow("over three icons") << CanvasRect{0.5, 0.5, 2.0, 0.1} << "A B C";
    QTest::newRow("only the outer 15% of a cell") << CanvasRect{0.0, 0.0, 0.14, 0.9} << "";
    QTest::newRow("just past the inset") << CanvasRect{0.0, 0.0, 0.16, 0.9} << "A";
    // It covers 0.86 to 1.14 in height. Row 0's hit area ends at 0.85 and row 1's begins at 1.15,
    // so neither is touched.
    QTest::newRow("the gap between two rows") << CanvasRect{0.0, 0.86, 4.0, 0.28} << "";
    QTest::newRow("across two rows") << CanvasRect{0.5, 0.5, 0.1, 1.0} << "A E";
    // The height is zero, as in a drag straight across. A test that asked for a shared area above
    // zero would miss A.
    QTest::newRow("a line across a cell") << CanvasRect{0.1, 0.5, 0.8, 0.0} << "A";
  }
  void marqueeHits() {
    QFETCH(CanvasRect, marquee);
    QFETCH(QString, hits);
    const Page items = page("A B C D E");
    const auto geometry = PageGeometry::make(items, 4, 6, 390, 844);
    // Position and size are scaled alike, but the insets are added to the position alone.
    const CanvasRect rect{geometry.sideInset() + marquee.x * geometry.cellWidth(),
                          geometry.topInset() + marquee.y * geometry.cellHeight(),
                          marquee.width * geometry.cellWidth(),
                          marquee.height * geometry.cellHeight()};
    QCOMPARE(labels(items, velloray::app::marqueeHits(geometry, items, rect)), hits);
  }

  void marqueeSpansItsCorners() {
    // The corners are given right to left: x starts at the smaller 20 with width 50 - 20, y at 10
    // with height 40 - 10. Width and height never come out negative here.
    QCOMPARE(CanvasRect::spanning({50, 10}, {20, 40}), (CanvasRect{20, 10, 30, 30}));
  }

  void marqueeSelection() {
    const Page items = page("A B C D");
    const std::vector<Uuid> selected{items[3].id(), items[0].id()};
    const std::vector<Uuid> hits{items[0].id(), items[1].id()};
    // Without adding, the hits replace the selection, and D is dropped.
    QCOMPARE(labels(items, velloray::app::marqueeSelection(selected, hits, false)), "A B");
    // When adding, the old selection keeps its own order, D before A, and just the hits not yet in
    // it follow. A is not repeated.
    QCOMPARE(labels(items, velloray::app::marqueeSelection(selected, hits, true)), "D A B");
  }

  void wallpaper_data() {
    QTest::addColumn<QString>("udid");
    QTest::addColumn<int>("palette");
    QTest::newRow("empty") << "" << 0;
    // 97 + 98 + 99 = 294, and 294 % 4 = 2.
    QTest::newRow("abc: 294") << "abc" << 2;
    // The scalar counts as one number, 128512, which leads to palette 0. Summing its two UTF-16
    // halves would give palette 2.
    QTest::newRow("one scalar beyond the BMP")
        << QString::fromUcs4(U"\U0001F600") << 128512 % 9973 % 4;
    // 10000 + 5 wraps to 32, which is palette 0. Without the wrap, 10005 % 4 would be 1.
    QTest::newRow("sum wraps at 9973") << QStringLiteral(u"\u2710\u0005") << (10000 + 5) % 9973 % 4;
  }
  void wallpaper() {
    QFETCH(QString, udid);
    QFETCH(int, palette);
    // toUcs4 joins surrogate pairs into one scalar. Its temporary list lives until the end of this
    // declaration, by which time the string has copied the values.
    const std::u32string scalars(reinterpret_cast<const char32_t*>(udid.toUcs4().constData()),
                                 static_cast<std::size_t>(udid.toUcs4().size()));
    QCOMPARE(Wallpaper::paletteIndex(scalars), palette);
    // colors() has to pick the same palette as paletteIndex(), so callers may use either.
    QCOMPARE(Wallpaper::colors(scalars)[0],
             Wallpaper::all.at(static_cast<std::size_t>(palette))[0]);
    QCOMPARE(Wallpaper::all[2][1], (Wallpaper::Color{0.96, 0.62, 0.36}));
  }

  // The prepared picture: transparent beyond the rounded corners, the palette inside, the shadow
  // only below and beside the screen, never over it.
  void wallpaperPicture() {
    // Within this test the name hides the page() helper above. It is the screen's size, without
    // the shadow's margins.
    const QSize page(200, 400);
    const QImage picture = velloray::app::wallpaperImage(Wallpaper::all[2], page);
    // The picture is larger than the screen by the margins, so screen positions below are shifted
    // by origin before a pixel is read.
    QCOMPARE(picture.size(), page.grownBy(velloray::app::kWallpaperShadowMargins));
    const QPoint origin(velloray::app::kWallpaperShadowMargins.left(),
                        velloray::app::kWallpaperShadowMargins.top());
    QCOMPARE(qAlpha(picture.pixel(origin + QPoint(1, 1))), 0);
    QCOMPARE(qAlpha(picture.pixel(origin + QPoint(page.width() - 2, 1))), 0);
    // Inside the screen, even at its corners' edge of the shadow, the wallpaper is opaque.
    for (const QPoint inside : {QPoint(100, 200), QPoint(28, 398), QPoint(1, 200)}) {
      // The three points are the middle, a spot near the bottom edge just clear of the rounded
      // corner, and one by the left edge.
      QCOMPARE(qAlpha(picture.pixel(origin + inside)), 255);
    }
    // This point is below the screen, inside the bottom margin. The shadow there must be visible
    // but faint, under a quarter of full opacity, and pure black.
    const QRgb shadow = picture.pixel(origin + QPoint(100, page.height() + 6));
    QVERIFY(qAlpha(shadow) > 0 && qAlpha(shadow) < 64);
    QCOMPARE(qRed(shadow) + qGreen(shadow) + qBlue(shadow), 0);
    // The bottom of the screen is the palette's third colour, lightened at most a little.
    const QColor bottom = picture.pixelColor(origin + QPoint(page.width() - 4, page.height() - 40));
    // Channels are compared as fractions from 0 to 1, and the message names the colour actually
    // found.
    QVERIFY2(std::abs(bottom.redF() - Wallpaper::all[2][2].red) < 0.15, qPrintable(bottom.name()));
    // Two palettes must differ at the same point, which would fail if the palette argument were
    // ignored.
    QVERIFY(
        velloray::app::wallpaperImage(Wallpaper::all[0], page).pixel(origin + QPoint(100, 200)) !=
        picture.pixel(origin + QPoint(100, 200)));
  }

  void wallpaperProviderFallsBackToTheFirstPaletteAndAPhonesSize() {
    velloray::app::WallpaperImageProvider provider;
    QSize size;
    // The id is no number and the requested size is empty, so both fallbacks apply at once. The
    // size reported back is that of the whole picture, margins included.
    const QImage unknown = provider.requestImage(QStringLiteral("not a palette"), &size, QSize());
    QCOMPARE(size, QSize(390, 844).grownBy(velloray::app::kWallpaperShadowMargins));
    QCOMPARE(unknown, velloray::app::wallpaperImage(Wallpaper::all[0], QSize(390, 844)));
    // The number 7 also falls back to palette 0; it is not wrapped by four, which would give 3.
    // The requested size means the page, so the margins come on top of it.
    QCOMPARE(provider.requestImage(QStringLiteral("7"), &size, QSize(100, 200)),
             velloray::app::wallpaperImage(Wallpaper::all[0], QSize(100, 200)));
  }
};

// No application object is created. The picture tests work on QImage, which does not need one,
// unlike QPixmap.
QTEST_APPLESS_MAIN(PageGeometryTests)
#include "PageGeometryTests.moc"
