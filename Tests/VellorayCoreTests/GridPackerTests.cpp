/*
 * Checks where a page's items land on a grid, how many cells they take and when a page counts as
 * overfull. Pages are built from raw values through Item::fromRaw, so the tests also rely on bare
 * text being classed as an app and a gridSize entry as a widget. Expected slots read column, row,
 * width, height.
 */
#include <gtest/gtest.h>

#include "VellorayCore/GridPacker.h"

namespace velloray::core {
namespace {

using P = PlistValue;

Item app() { return Item::fromRaw(P("com.example.app")); }
Item widget(const char* size) { return Item::fromRaw(P::dictionary({{"gridSize", size}})); }
Page apps(int count) {
  Page page;
  for (int i = 0; i < count; ++i) {
    page.push_back(app());
  }
  return page;
}
Page concat(Page a, const Page& b) {
  for (const Item& item : b) {
    a.push_back(item);
  }
  return a;
}

// Each item takes the first free spot in row order, and later items may fall back into earlier
// holes. With 4 columns, an app at (0, 0) leaves 3 cells, so a medium widget 4 wide starts at row
// 1; the next app returns to (1, 0).
TEST(GridPackerTest, PacksInOrderFillingHoles) {
  // An 8-wide widget is cut to 4 columns, and 0 columns pack as 1, so two apps stack.
  const struct {
    const char* name;
    Page items;
    int columns;
    std::vector<GridSlot> slots;
    int rowsUsed;
  } cases[] = {
      {"nothing", {}, 4, {}, 0},
      {"small widget then apps",
       concat({widget("small")}, apps(4)),
       4,
       {{0, 0, 2, 2}, {2, 0, 1, 1}, {3, 0, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}},
       2},
      {"medium widget that does not fit beside an app",
       {app(), widget("medium"), app()},
       4,
       {{0, 0, 1, 1}, {0, 1, 4, 2}, {1, 0, 1, 1}},
       3},
      {"extra large clamped to the grid", {widget("extraLarge")}, 4, {{0, 0, 4, 4}}, 4},
      {"widget on a wider grid",
       concat(apps(5), {widget("small"), app()}),
       6,
       {{0, 0, 1, 1},
        {1, 0, 1, 1},
        {2, 0, 1, 1},
        {3, 0, 1, 1},
        {4, 0, 1, 1},
        {0, 1, 2, 2},
        {5, 0, 1, 1}},
       3},
      {"unrecognised size packs as small",
       {widget("Large"), widget("huge")},
       4,
       {{0, 0, 2, 2}, {2, 0, 2, 2}},
       2},
      {"columns below one", {app(), app()}, 0, {{0, 0, 1, 1}, {0, 1, 1, 1}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto packing = GridPacker::pack(c.items, c.columns);
    EXPECT_EQ(packing.slots, c.slots);
    EXPECT_EQ(packing.rowsUsed, c.rowsUsed);
  }
}

// Width is cut to the column count but height is kept: a medium widget in 2 columns takes 2 x 2 =
// 4 cells, and 3 apps bring it to 7.
TEST(GridPackerTest, CellsUsedClampsColumnsOnly) {
  EXPECT_EQ(GridPacker::cellsUsed(Page{widget("extraLarge")}, 4), 16);
  EXPECT_EQ(GridPacker::cellsUsed(Page{widget("extraLarge")}, 8), 32);
  EXPECT_EQ(GridPacker::cellsUsed(concat({widget("medium")}, apps(3)), 2), 7);
}

// The known grid holds 24 cells, and exactly full is allowed: a large widget's 16 plus 8 apps is
// 24, while two large widgets need 32. Without a column count, 40 apps are overfull but 40 items
// including a widget are not.
TEST(GridPackerTest, Overfull) {
  const GridMetrics known(4, 6, 4, 3, 3);
  const GridMetrics unknown;  // no column count reported
  const GridMetrics wide({{"homeScreenIconColumns", P(4)},
                          {"homeScreenIconRows", P(6)},
                          {"homeScreenWidth", P(1024)}});
  const struct {
    const char* name;
    Page items;
    const GridMetrics& grid;
    bool overfull;
  } cases[] = {
      {"25 apps", apps(25), known, true},
      {"24 apps", apps(24), known, false},
      {"40 items with a widget, sizes unknown", concat(apps(39), {widget("small")}), unknown,
       false},
      {"40 apps, sizes unknown", apps(40), unknown, true},
      {"24 apps on a wide screen", apps(24), wide, false},
      {"four large widgets",
       {widget("large"), widget("large"), widget("large"), widget("large")},
       known,
       true},
      {"two large widgets", {widget("large"), widget("large")}, known, true},
      {"one large widget and eight apps", concat({widget("large")}, apps(8)), known, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GridPacker::isOverfull(c.items, c.grid), c.overfull);
  }
}

TEST(GridPackerTest, LargePagesPackQuickly) {
  // A pathological page from outside input must not take quadratic time in its rows.
  Page items = apps(20000);
  // 20000 apps fill 5000 rows of 4, so the widget starts at row 5000 and its 4 rows end the page
  // at 5004.
  items.push_back(widget("large"));
  const auto packing = GridPacker::pack(items, 4);
  EXPECT_EQ(packing.rowsUsed, 5004);
  EXPECT_EQ(packing.slots.back(), (GridSlot{0, 5000, 4, 4}));
}

}  // namespace
}  // namespace velloray::core
