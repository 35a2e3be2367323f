/*
 * Checks that, after the first fill, the list models turn a new list into row inserts, removals,
 * moves and changes instead of a reset. A test edits its own copy of the list, hands it to
 * setItems() or setPages() and compares the model's rows with it. An edited copy has to keep an
 * item's id for the model to know it again. Changes is set up after the first fill, which it would
 * otherwise count, while a QAbstractItemModelTester watches that signals and rows agree.
 */
#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "VellorayApp/model/ListModels.h"
#include "VellorayApp/model/SampleData.h"

using namespace Qt::StringLiterals;
using velloray::app::ItemListModel;
using velloray::app::PageListModel;
using velloray::app::SampleData;
using velloray::core::AppIcon;
using velloray::core::Item;
using velloray::core::Page;
using velloray::core::Uuid;

namespace {

// The id is random, so two calls with the same name give two different items.
Item app(const std::string& name) { return AppIcon(Uuid::random(), "id." + name, name); }

QStringList shown(const ItemListModel& model) {
  QStringList names;
  for (int row = 0; row < model.rowCount(); ++row) {
    names.append(model.data(model.index(row), ItemListModel::NameRole).toString());
  }
  return names;
}

QStringList namesOf(const Page& page) {
  QStringList names;
  for (const Item& item : page) {
    names.append(QString::fromStdString(item.displayName()));
  }
  return names;
}

// Counts what a model reported, to tell a follow-by-identity update from a reset.
struct Changes {
  // A spy counts signals, not rows: 500 rows inserted in one run are 1. The counts add up over a
  // whole test unless a spy is cleared.
  explicit Changes(QAbstractItemModel* model)
      : inserted(model, &QAbstractItemModel::rowsInserted),
        removed(model, &QAbstractItemModel::rowsRemoved),
        moved(model, &QAbstractItemModel::rowsMoved),
        changed(model, &QAbstractItemModel::dataChanged),
        resets(model, &QAbstractItemModel::modelReset) {}
  QSignalSpy inserted, removed, moved, changed, resets;
};

}  // namespace

class ListModelsTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void itemsFollowByIdentity() {
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Page page{app("A"), app("B"), app("C"), app("D")};
    model.setItems(page, true);

    Changes changes(&model);
    // D goes from row 3 to row 0 and the others close up behind it, so a single move has to do.
    std::rotate(page.begin(), page.begin() + 3, page.end());  // D A B C
    model.setItems(page);
    QCOMPARE(shown(model), namesOf(page));
    QCOMPARE(changes.moved.count(), 1);
    QCOMPARE(changes.inserted.count() + changes.removed.count() + changes.resets.count(), 0);

    page.erase(page.begin() + 1);  // D B C
    page.push_back(app("E"));      // D B C E
    model.setItems(page);
    QCOMPARE(shown(model), namesOf(page));
    QCOMPARE(changes.removed.count(), 1);
    QCOMPARE(changes.inserted.count(), 1);

    // Same item, new content (a rename): the row stays and reports its change.
    page[0] = AppIcon(page[0].id(), "id.D", "Renamed");
    model.setItems(page);
    QCOMPARE(shown(model), namesOf(page));
    // Counted from the start, so 1 also says that the move, the insert and the removal before
    // reported no changed rows.
    QCOMPARE(changes.changed.count(), 1);
    QCOMPARE(changes.resets.count(), 0);
  }

  void randomEditsAlwaysEndInTheNewListWithoutResets() {
    ItemListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The fixed seed repeats the same run of edits, so a failure can be reproduced.
    QRandomGenerator random(20261213);
    Page page;
    for (int i = 0; i < 12; ++i) {
      page.push_back(app("a" + std::to_string(i)));
    }
    model.setItems(page, true);
    Changes changes(&model);
    int made = 0;
    for (int round = 0; round < 300; ++round) {
      Page next = page;
      std::shuffle(next.begin(), next.end(), std::mt19937(random.generate()));
      // At most 3 items go, and never more than there are: 12 items give bounded(4), so 0 to 3; 2
      // items give bounded(3), so 0 to 2; an empty list gives bounded(1), which is 0.
      const int drop = static_cast<int>(random.bounded(std::min<qsizetype>(4, next.size() + 1)));
      next.erase(next.end() - drop, next.end());
      const int add = static_cast<int>(random.bounded(4));
      for (int i = 0; i < add; ++i) {
        // The 1 added allows a place after the last item and keeps the bound above zero for an
        // empty list.
        const auto at = random.bounded(static_cast<int>(next.size()) + 1);
        next.insert(next.begin() + at, app("n" + std::to_string(made++)));
      }
      model.setItems(next);
      QCOMPARE(shown(model), namesOf(next));
      page = std::move(next);
    }
    QCOMPARE(changes.resets.count(), 0);
  }

  void pagesKeepTheirRowsWhenMovedOrWhenItemsMoveBetweenThem() {
    PageListModel pages;
    QAbstractItemModelTester tester(&pages, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::vector<Page> layout = SampleData::layout().pages;
    pages.setPages(layout, true);
    QCOMPARE(pages.rowCount(), 3);
    // The pointers serve as identity: each page row has its own item model, which must travel with
    // the page and not be rebuilt.
    ItemListModel* first = pages.items(0);
    ItemListModel* third = pages.items(2);

    Changes changes(&pages);
    std::swap(layout[0], layout[2]);  // pages swapped
    pages.setPages(layout);
    QCOMPARE(pages.items(0), third);
    QCOMPARE(pages.items(2), first);
    QVERIFY(changes.moved.count() > 0);
    QCOMPARE(changes.inserted.count() + changes.removed.count(), 0);

    // An item moves from one page to another: both page rows stay.
    Item moved = layout[0].back();
    layout[0].pop_back();
    layout[1].insert(layout[1].begin(), moved);
    pages.setPages(layout);
    QCOMPARE(pages.items(0), third);
    QCOMPARE(shown(*pages.items(1)), namesOf(layout[1]));
    QCOMPARE(shown(*pages.items(0)), namesOf(layout[0]));

    // An empty page is added in front, then deleted again.
    layout.insert(layout.begin(), Page{});
    pages.setPages(layout);
    QCOMPARE(pages.rowCount(), 4);
    QCOMPARE(pages.items(1), third);
    layout.erase(layout.begin());
    pages.setPages(layout);
    QCOMPARE(pages.items(0), third);
    QCOMPARE(changes.inserted.count(), 1);
    QCOMPARE(changes.removed.count(), 1);
    QCOMPARE(changes.resets.count(), 0);
  }

  // A proposal or an edit that adds or removes many pages reports each run of them once, and
  // only the rows whose figures shift hear of it; the views then do work in proportion.
  void pagesComeAndGoInRunsAndShiftOnlyWhatFollows() {
    PageListModel pages;
    QAbstractItemModelTester tester(&pages, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::vector<Page> layout = SampleData::layout().pages;
    pages.setPages(layout, true);
    // Reads for each page how many items the pages before it hold. With the sample's 14, 16 and 5
    // items that is 0, 14 and 30.
    auto itemsBefore = [&pages] {
      QList<int> counts;
      for (int row = 0; row < pages.rowCount(); ++row) {
        counts.append(pages.data(pages.index(row), PageListModel::ItemsBeforeRole).toInt());
      }
      return counts;
    };
    const int first = static_cast<int>(layout[0].size());
    const int second = static_cast<int>(layout[1].size());
    const int third = static_cast<int>(layout[2].size());
    QCOMPARE(itemsBefore(), (QList<int>{0, first, first + second}));

    Changes changes(&pages);
    layout.insert(layout.end(), 500, Page{});
    pages.setPages(layout);
    QCOMPARE(pages.rowCount(), 503);
    QCOMPARE(changes.inserted.count(), 1);
    QCOMPARE(changes.changed.count(), 0);  // the pages already there are left alone
    // 500 empty pages add nothing, so the last row reads 14 + 16 + 5 = 35.
    QCOMPARE(itemsBefore().at(502), first + second + third);

    // A page with items in front shifts the figures of every page after it, and only those.
    layout.insert(layout.begin(), Page{app("New")});
    // One new item in front raises the figures after it by one, to 0, 1, 15 and 31, and the last
    // to 36.
    pages.setPages(layout);
    QCOMPARE(itemsBefore().mid(0, 4), (QList<int>{0, 1, 1 + first, 1 + first + second}));
    QCOMPARE(itemsBefore().last(), 1 + first + second + third);

    changes.removed.clear();
    // Keeps the new page and the three of the sample; the 500 empty ones go in one run, hence one
    // removal.
    layout.erase(layout.begin() + 4, layout.end());
    pages.setPages(layout);
    QCOMPARE(pages.rowCount(), 4);
    QCOMPARE(changes.removed.count(), 1);
    QCOMPARE(changes.resets.count(), 0);
  }
};

QTEST_GUILESS_MAIN(ListModelsTests)
#include "ListModelsTests.moc"
