// Editing through the draft editor: refusals as notices, the selection rules, drag and drop onto
// items and onto the App Library, menu commands, arrangement, the searches and the change count.
//
// Most cases run on the sample, whose layout is fixed (kSample below, written as `encoded`
// writes drafts: Dock | pages | Shelf | App Library, "w" for a widget).
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>

#include "Support/FakeDeviceAccess.h"
#include "Support/TestClocks.h"
#include "VellorayApp/automation/DemoActions.h"
#include "VellorayApp/canvas/ItemFacts.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayCore/LayoutFingerprint.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::CanvasSelection;
using velloray::app::DeviceSession;
using velloray::app::DraftEditor;
using velloray::apptest::FakeDeviceAccess;
using velloray::core::Container;
using velloray::core::Draft;
using velloray::core::Item;
using velloray::core::LayoutFingerprint;
using velloray::core::Uuid;
using Ids = std::vector<Uuid>;

namespace {

// These sentences are compared whole with the notice text, so rewording one in the app means
// changing it here too.
const QString kWidgetsOnPages = u"Widgets can only sit on a page."_s;
const QString kNoNesting = u"A folder can't go inside another folder."_s;
const QString kOnlyApps = u"Only apps can be sent to the App Library."_s;
const QString kGone = u"That item is no longer there."_s;

// The table rows replace pieces of this text, so it has to match the output of `encoded` to the
// blank, including the two blanks that an empty Shelf leaves between its bars. The "Shelf" on the
// second page is an item of that name, not the Shelf container.
const std::string kSample =
    "Calls Browse Chat Tunes | [w w Snap Album Post Days Jot Todo Sky Route Tick Dials Pulse "
    "Purse][w Shelf Cast Flick Shop Sprout Orbit Ember Bolt Play{Paws Dice Pad Puzzle} Draw Count "
    "Lingo Fit Sleep Brew][Fork Wing Ride Keys Trips{Scan Files Voice}] |  | News Stock Home Find "
    "Tips Gift Star";

// Finds items by label anywhere in the draft (folder contents included): an app by its name,
// a folder by its name, "widget1"/"widget2"/… for the widgets in layout order.
const Item* find(const Draft& draft, const std::string& label) {
  // Widgets are numbered by position, not identity: after a move, "widget1" can mean another
  // widget. Take the ids before the edit when a case needs the same widget afterwards.
  int widgets = 0;
  const Item* found = nullptr;
  // The lambda is handed to itself as an argument because a lambda stored in `auto` cannot name
  // itself in its own body.
  const auto visit = [&](const Item& item, const auto& self) -> void {
    // The first match wins, and the rest of the walk falls through here. A folder is compared
    // before its contents, so it wins over an app of the same name inside it.
    if (found != nullptr) {
      return;
    }
    if (item.kind() == Item::Kind::widget) {
      // The count goes up for a widget that does not match too. In the sample the first page has
      // two, so "widget3" is the one that opens the second page.
      if (label == "widget" + std::to_string(++widgets)) {
        found = &item;
      }
    } else if (item.displayName() == label) {
      found = &item;
      return;
    }
    if (const auto* folder = item.folder()) {
      for (const auto& page : folder->pages) {
        for (const Item& inner : page) {
          self(inner, self);
        }
      }
    }
  };
  // The walk goes Dock, pages, Shelf, which fixes the widget numbers. The App Library is not
  // searched, so an app that was sent there gives null.
  for (const Item& item : draft.layout.dock) {
    visit(item, visit);
  }
  for (const auto& page : draft.layout.pages) {
    for (const Item& item : page) {
      visit(item, visit);
    }
  }
  for (const Item& item : draft.shelf) {
    visit(item, visit);
  }
  return found;
}

// Returns the id by value, so it can be kept across edits, unlike the pointer that `find` gives
// into a draft.
Uuid idOf(const AppModel& model, const std::string& label) {
  const Item* item = find(model.editor()->draft(), label);
  if (item == nullptr) {
    // A label that is not in the draft is a mistake in the test itself, so the run stops instead
    // of carrying on with a null item.
    qFatal("no item labelled %s", label.c_str());
  }
  return item->id();
}

// Keeps the order of the labels, which lets a case pass ids in a scrambled order on purpose and
// check that the layout order comes out.
Ids idsOf(const AppModel& model, std::initializer_list<std::string> labels) {
  Ids ids;
  for (const std::string& label : labels) {
    ids.push_back(idOf(model, label));
  }
  return ids;
}

// The names of a container's items, as one line: "Snap Album Folder{Post Days}".
std::string names(const std::vector<Item>& items) {
  std::string line;
  for (const Item& item : items) {
    if (!line.empty()) {
      line += ' ';
    }
    // All widgets look alike in this text, so two widgets trading places leave it unchanged.
    line += item.kind() == Item::Kind::widget ? "w" : item.displayName();
    if (const auto* folder = item.folder()) {
      line += '{';
      bool first = true;
      // The contents are written in one run, so a page break inside a folder does not show.
      for (const Item* inner : folder->items()) {
        line += (first ? "" : " ") + inner->displayName();
        first = false;
      }
      line += '}';
    }
  }
  return line;
}

// Writes the apps in the order given, so a comparison also checks the order of the library.
std::string libraryNames(const std::vector<velloray::core::InstalledApp>& apps) {
  std::string line;
  for (const auto& app : apps) {
    line += (line.empty() ? "" : " ") + app.name;
  }
  return line;
}

// Empty parts keep their separators: an empty page is "[]" and an empty Shelf gives "|  |". The
// rows that fill the Shelf search for exactly that piece.
std::string encoded(const Draft& draft) {
  return names(draft.layout.dock) + " | " +
         [&] {
           // Called on the spot, so that the loop over the pages can stand inside the one
           // expression.
           std::string pages;
           for (const auto& page : draft.layout.pages) {
             pages += "[" + names(page) + "]";
           }
           return pages;
         }() +
         " | " + names(draft.shelf) + " | " + libraryNames(draft.library);
}

// The sample's encoding with each "before => after" piece replaced once.
std::string edited(const QStringList& changes) {
  // The changes apply one after another, so a later piece is searched for in the text the earlier
  // ones have already altered.
  QString text = QString::fromStdString(kSample);
  for (const QString& change : changes) {
    // The blanks around the arrow belong to the separator. A further blank is part of the piece: "
    // Gift Star =>  Gift" replaces " Gift Star" with " Gift".
    const auto parts = change.split(u" => "_s);
    const auto at = text.indexOf(parts.at(0));
    // Splitting gives at least one part, so at(0) above is valid, while at(1) below needs this
    // check first. A piece that is not found stops the run, since the expectation would otherwise
    // be the unedited text.
    if (parts.size() != 2 || at < 0) {
      qFatal("the change does not fit the sample: %s", qPrintable(change));
    }
    // Replaces at the found position, so a second occurrence of the same piece stays as it is.
    text.replace(at, parts.at(0).size(), parts.at(1));
  }
  return text.toStdString();
}

}  // namespace

// Each case, and each row of a table, gets a new model from `init` with the sample selected and an
// empty support folder. The phone is attached but not loaded; a case that needs it calls
// `loadPhone`.
class DraftEditorTests : public QObject {
  Q_OBJECT

  QTemporaryDir m_support;
  // The phone and the clock are handed to the model by address. They are declared before it so
  // that they are destroyed after it.
  FakeDeviceAccess m_phone;
  // Stands still unless a case advances it, so a notice cannot expire while the case is still
  // checking its text.
  velloray::apptest::ManualClock m_clock;
  std::unique_ptr<AppModel> m_model;

  AppModel& model() { return *m_model; }

  // Lists the phone and loads it instead of the sample.
  void loadPhone() {
    // Two waits in a row, one for the list of devices and one for the load that selecting starts.
    // Each wait runs the event loop, and each spy is attached before the call that triggers its
    // signal.
    QSignalSpy refreshed(m_model->session(), &DeviceSession::devicesRefreshed);
    m_model->session()->refreshDevices();
    QVERIFY(refreshed.wait(5000));
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    m_model->select(QString::fromUtf8(FakeDeviceAccess::kPhoneUDID));
    QVERIFY(loaded.wait(5000));
    QCOMPARE(m_model->session()->phase(), DeviceSession::Phase::Ready);
  }

  // The refused operations, by name.
  std::map<QString, std::function<void(AppModel&)>> refusals() {
    // The lambdas look labels up when they are run, not when the map is built, so the ids come
    // from the layout loaded at that moment. That matters because the refusal case loads the phone
    // first.
    return {
        {u"a widget into the Dock"_s,
         [](AppModel& m) { m.editor()->move(idsOf(m, {"widget1"}), Container::dock()); }},
        {u"a widget dropped into a folder"_s,
         [](AppModel& m) {
           // Takes the drag route of the canvas where the row above calls the editor directly.
           // Pages count from zero, so page(1) is the second one, and the last member of the
           // target names the item dropped onto.
           m.canvas()->beginDrag(idOf(m, "widget1"));
           m.canvas()->setDropTarget(
               CanvasSelection::DropTarget{Container::page(1), std::nullopt, idOf(m, "Play")});
           m.canvas()->performDrop();
         }},
        {u"a folder into a folder"_s,
         [](AppModel& m) {
           m.editor()->move(idsOf(m, {"Play"}), Container::folder(idOf(m, "Trips")));
         }},
        {u"a folder sent to the App Library"_s,
         [](AppModel& m) {
           // Snap alone could go. Together with a folder the request is refused as a whole, so
           // Snap has to stay where it is.
           m.editor()->sendToLibrary(idsOf(m, {"Snap", "Play"}));
         }},
        {u"a widget dropped on the App Library"_s,
         [](AppModel& m) {
           // Dropping on the library needs no drop target, just the running drag.
           m.canvas()->beginDrag(idOf(m, "widget2"));
           m.canvas()->dropOnLibrary();
         }},
        {u"an item that is gone"_s,
         [](AppModel& m) { m.editor()->move({Uuid::random()}, Container::page(0)); }},
        {u"a library app that is gone"_s,
         [](AppModel& m) { m.editor()->addFromLibrary("sample.nothing", Container::shelf()); }},
    };
  }

 private Q_SLOTS:
  void init() {
    QVERIFY(m_support.isValid());
    // Empties the folder but keeps its path, which QTemporaryDir goes on owning. A draft file left
    // by an earlier case would spoil the check that a refusal writes none.
    std::filesystem::remove_all(m_support.path().toStdString());
    std::filesystem::create_directories(m_support.path().toStdString());
    m_phone.attach(FakeDeviceAccess::adasPhone());
    AppModel::Options options;
    options.deviceAccess = &m_phone;
    options.applicationSupport = m_support.path().toStdString();
    // Puts the notices on the test's clock, so three seconds pass by calling advance.
    options.clock = &m_clock;
    m_model = std::make_unique<AppModel>(options);
    // Nothing is waited for here: the sample is ready when this call returns, and the cases use
    // its draft at once.
    m_model->select(u"sample"_s);
  }

  // Ends the model while the phone and the clock still exist, and before the next `init` clears
  // the folder it works in.
  void cleanup() { m_model.reset(); }

  // Qt Test runs the cases in the order they are declared, so a changed sample is reported here
  // before the table rows fail because of it.
  void theSampleIsWhatTheTableRowsAssume() {
    QCOMPARE(encoded(model().editor()->draft()), kSample);
  }

  // The first column is the key into `refusals`, so it has to match a name there letter for
  // letter.
  void aRefusalIsANoticeAndChangesNothing_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("widget to Dock") << u"a widget into the Dock"_s << kWidgetsOnPages;
    QTest::newRow("widget into folder") << u"a widget dropped into a folder"_s << kWidgetsOnPages;
    QTest::newRow("folder into folder") << u"a folder into a folder"_s << kNoNesting;
    QTest::newRow("folder to library") << u"a folder sent to the App Library"_s << kOnlyApps;
    QTest::newRow("widget dropped on library")
        << u"a widget dropped on the App Library"_s << kOnlyApps;
    QTest::newRow("gone item") << u"an item that is gone"_s << kGone;
    QTest::newRow("gone library app") << u"a library app that is gone"_s << kGone;
  }

  void aRefusalIsANoticeAndChangesNothing() {
    QFETCH(QString, operation);
    QFETCH(QString, sentence);
    loadPhone();  // a real device, so a wrongly written file would show
    const std::string before = encoded(model().editor()->draft());
    // Attached after the phone is loaded, so that signals from the loading do not count.
    QSignalSpy history(m_model->editor(), &DraftEditor::historyChanged);

    // at() throws on an unknown name, where operator[] would insert an empty function.
    refusals().at(operation)(model());

    QCOMPARE(model().notice()->text(), sentence);
    QCOMPARE(encoded(model().editor()->draft()), before);
    QCOMPARE(history.count(), 0);
    QVERIFY(!model().editor()->canUndo());
    // The wait comes before the look at the disk; otherwise a write still under way could be
    // missed and the check would pass too early.
    model().editor()->waitForDraftFile();
    QVERIFY(!std::filesystem::exists(model().editor()->draftURL(FakeDeviceAccess::kPhoneUDID)));
    // For the rows that drag, a refused drop has to end the drag just as an accepted one does.
    QVERIFY(!model().canvas()->dragging());
    // Dismissed after its three seconds.
    m_clock.advance(std::chrono::milliseconds(2999));
    QCOMPARE(model().notice()->text(), sentence);
    m_clock.advance(std::chrono::milliseconds(1));
    QCOMPARE(model().notice()->text(), QString());
  }

  // The counterpart of the refusals: one move gives one animation signal, one step of history, no
  // notice, and a draft file for the phone.
  void aSuccessfulEditIsAnimatedCommittedAndSaved() {
    loadPhone();
    QSignalSpy animating(m_model->editor(), &DraftEditor::draftAnimating);
    model().editor()->move(idsOf(model(), {"Purse"}), Container::shelf());
    QCOMPARE(animating.count(), 1);
    QCOMPARE(model().notice()->text(), QString());
    QCOMPARE(names(model().editor()->draft().shelf), std::string("Purse"));
    QCOMPARE(model().editor()->history().depth(), std::size_t{1});
    model().editor()->waitForDraftFile();
    QVERIFY(std::filesystem::exists(model().editor()->draftURL(FakeDeviceAccess::kPhoneUDID)));
  }

  void clickingSelects() {
    const Ids ids = idsOf(model(), {"Snap", "Album", "Post"});
    // The second argument tells whether the click extends the selection. Without it the clicked
    // item replaces whatever was selected.
    model().canvas()->click(ids[1], false);
    QCOMPARE(model().canvas()->selection(), (Ids{ids[1]}));
    model().canvas()->click(ids[0], true);
    model().canvas()->click(ids[2], true);
    QCOMPARE(model().canvas()->selection().size(), std::size_t{3});
    model().canvas()->click(ids[1], true);  // extending with a selected item takes it out
    QCOMPARE(model().canvas()->selection().size(), std::size_t{2});
    // Album is already out, so Snap and Post are selected here. A plain click on a selected item
    // still reduces the selection to that item.
    model().canvas()->click(ids[2], false);
    QCOMPARE(model().canvas()->selection(), (Ids{ids[2]}));
  }

  void menuCommandsActOnTheSelectionInLayoutOrder() {
    // Selected back to front, across the Dock, two pages and a folder.
    const Ids layoutOrder = idsOf(model(), {"Chat", "Album", "Dice", "Wing"});
    for (auto id = layoutOrder.rbegin(); id != layoutOrder.rend(); ++id) {
      model().canvas()->click(*id, true);
    }
    // Asked for Dice, which is selected, so the answer is the whole selection. It comes in layout
    // order although the clicks ran from Wing to Chat.
    QCOMPARE(model().canvas()->actionTargets(layoutOrder[2]), layoutOrder);
    const Uuid outside = idOf(model(), "Snap");
    // An item outside the selection is acted on alone, and asking about it leaves the four
    // selected items as they were.
    QCOMPARE(model().canvas()->actionTargets(outside), (Ids{outside}));
    QCOMPARE(model().canvas()->selection().size(), std::size_t{4});
  }

  void draggingFollowsTheSelection() {
    // Listed against the layout order, so that a drag which merely repeated the order of the
    // clicks would fail the comparison.
    const Ids selected = idsOf(model(), {"Post", "Album", "Snap"});
    for (const Uuid& id : selected) {
      model().canvas()->click(id, true);
    }
    // A selected item drags the whole selection, in layout order.
    QCOMPARE(model().canvas()->beginDrag(selected[0]), (idsOf(model(), {"Snap", "Album", "Post"})));
    QCOMPARE(model().canvas()->selection().size(), std::size_t{3});
    // An unselected one drags alone and becomes the only selection.
    const Uuid other = idOf(model(), "Jot");
    QCOMPARE(model().canvas()->beginDrag(other), (Ids{other}));
    QCOMPARE(model().canvas()->selection(), (Ids{other}));
    // The drag keeps the same ids that beginDrag returned.
    QCOMPARE(model().canvas()->dragging()->ids, (Ids{other}));
    // A drag out of the App Library empties the selection.
    model().canvas()->beginLibraryDrag(std::string("sample.news"));
    QVERIFY(model().canvas()->selection().empty());
    QCOMPARE(model().canvas()->dragging()->kind, CanvasSelection::Dragging::Kind::libraryApp);
  }

  // In these rows a drop is allowed when everything dragged is an app from the layout, the target
  // is not among the dragged items, and the target is an app or a folder that does not sit in a
  // folder itself. The row for a library app refuses another app as target; the drop table below
  // shows that a folder takes one.
  void whatMayBeDroppedOntoAnItem_data() {
    QTest::addColumn<QStringList>("dragged");  // "library:<id>" for a library drag
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("apps onto an app") << QStringList{u"Snap"_s, u"Album"_s} << u"Jot"_s << true;
    QTest::newRow("app onto a folder") << QStringList{u"Snap"_s} << u"Play"_s << true;
    QTest::newRow("Dock app onto a page app") << QStringList{u"Chat"_s} << u"Jot"_s << true;
    QTest::newRow("onto itself") << QStringList{u"Snap"_s, u"Album"_s} << u"Album"_s << false;
    QTest::newRow("a widget") << QStringList{u"widget1"_s} << u"Jot"_s << false;
    QTest::newRow("a widget among apps")
        << QStringList{u"Snap"_s, u"widget1"_s} << u"Jot"_s << false;
    QTest::newRow("a folder onto an app") << QStringList{u"Play"_s} << u"Jot"_s << false;
    QTest::newRow("onto an app in a folder") << QStringList{u"Snap"_s} << u"Dice"_s << false;
    QTest::newRow("onto a widget") << QStringList{u"Snap"_s} << u"widget3"_s << false;
    QTest::newRow("a library app") << QStringList{u"library:sample.news"_s} << u"Jot"_s << false;
    // The dragged id belongs to no item, as if it had been removed while the drag was running.
    QTest::newRow("nothing left of the drag") << QStringList{u"gone"_s} << u"Jot"_s << false;
  }

  void whatMayBeDroppedOntoAnItem() {
    QFETCH(QStringList, dragged);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    if (dragged.front().startsWith(u"library:"_s)) {
      // "library:" has eight characters, so "library:sample.news" leaves the id "sample.news".
      model().canvas()->beginLibraryDrag(dragged.front().mid(8).toStdString());
    } else {
      Ids ids;
      for (const QString& label : dragged) {
        ids.push_back(label == u"gone"_s ? Uuid::random() : idOf(model(), label.toStdString()));
      }
      for (const Uuid& id : ids) {
        // Selects all the dragged items first. The drag then begins on one of them and takes the
        // whole selection along.
        model().canvas()->click(id, true);
      }
      model().canvas()->beginDrag(ids.front());
    }
    const Item* item = find(model().editor()->draft(), target.toStdString());
    QVERIFY(item != nullptr);
    // The same question is asked twice, once with the item and once with its id as text, and both
    // forms have to agree.
    QCOMPARE(model().canvas()->canDrop(*item), allowed);
    QCOMPARE(model().canvas()->canDropOnto(QString::fromStdString(item->id().string())), allowed);
  }

  void nothingIsDroppedWithoutADrag() {
    QVERIFY(!model().canvas()->canDrop(*find(model().editor()->draft(), "Jot")));
    // With a target but no drag, performing the drop makes no history step, yet it still clears
    // the target.
    model().canvas()->setDropTarget(
        CanvasSelection::DropTarget{Container::page(0), std::nullopt, std::nullopt});
    model().canvas()->performDrop();
    QVERIFY(!model().editor()->canUndo());
    QVERIFY(!model().canvas()->dropTarget());
  }

  // The first label in `dragged` is the item the drag begins on. The order of the labels does not
  // decide the result: the rows expect the items to arrive in layout order.
  void drops_data() {
    QTest::addColumn<QStringList>("dragged");  // labels; "library:<id>" for a library drag
    QTest::addColumn<QString>("container");    // "dock", "shelf", "page:<i>", "folder:<label>"
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("onto");  // "gone" for an item that vanished
    // What changes against the sample, as "before => after" pieces of its encoding.
    QTest::addColumn<QStringList>("changes");

    // Post is grabbed first, yet Snap comes before it in the layout, so the folder reads Jot,
    // Snap, Post. It stands where Jot stood, after the two apps that remain in front.
    QTest::newRow("apps onto an app make a folder with the target first")
        << QStringList{u"Post"_s, u"Snap"_s} << u"page:0"_s << QString() << u"Jot"_s
        << QStringList{u"Snap Album Post Days Jot => Album Days Folder{Jot Snap Post}"_s};
    // Chat leaves the Dock and Ride the third page. Both follow Puzzle, the Dock app first.
    QTest::newRow("apps onto a folder go to its end")
        << QStringList{u"Chat"_s, u"Ride"_s} << u"page:1"_s << QString() << u"Play"_s
        << QStringList{u"Calls Browse Chat Tunes => Calls Browse Tunes"_s,
                       u"Play{Paws Dice Pad Puzzle} => Play{Paws Dice Pad Puzzle Chat Ride}"_s,
                       u"Fork Wing Ride Keys => Fork Wing Keys"_s};
    // The position is empty too, which means the end of the container, so Calls lands after the
    // Trips folder on the third page.
    QTest::newRow("onto an item that vanished moves before the position")
        << QStringList{u"Calls"_s} << u"page:2"_s << QString() << u"gone"_s
        << QStringList{u"Calls Browse Chat Tunes => Browse Chat Tunes"_s,
                       u"Trips{Scan Files Voice}] => Trips{Scan Files Voice} Calls]"_s};
    // Two pieces change because the widget leaves the start of the second page and appears before
    // Jot on the first. Both widgets already there stay ahead of the apps.
    QTest::newRow("a widget between apps moves")
        << QStringList{u"widget3"_s} << u"page:0"_s << u"Jot"_s << QString()
        << QStringList{u"Days Jot => Days w Jot"_s, u"[w Shelf => [Shelf"_s};
    // The app moves rather than being copied: it appears before Chat and leaves the library list.
    QTest::newRow("a library app before an app")
        << QStringList{u"library:sample.home"_s} << u"dock"_s << u"Chat"_s << QString()
        << QStringList{u"Calls Browse Chat Tunes => Calls Browse Home Chat Tunes"_s,
                       u"Stock Home Find => Stock Find"_s};
    // The app joins the end of the folder. The blank before "Gift" is part of both pieces, so the
    // blank after "Tips" survives.
    QTest::newRow("a library app onto a folder")
        << QStringList{u"library:sample.star"_s} << u"page:2"_s << QString() << u"Trips"_s
        << QStringList{u"Trips{Scan Files Voice} => Trips{Scan Files Voice Star}"_s,
                       u" Gift Star =>  Gift"_s};
    // Dice is grabbed first, but Tunes is in the Dock and so comes earlier in the layout, which
    // makes the Shelf "Tunes Dice".
    QTest::newRow("items to the Shelf")
        << QStringList{u"Dice"_s, u"Tunes"_s} << u"shelf"_s << QString() << QString()
        << QStringList{u"Calls Browse Chat Tunes => Calls Browse Chat"_s,
                       u"Play{Paws Dice Pad Puzzle} => Play{Paws Pad Puzzle}"_s,
                       u"|  | => | Tunes Dice |"_s};
  }

  void drops() {
    QFETCH(QStringList, dragged);
    QFETCH(QString, container);
    QFETCH(QString, before);
    QFETCH(QString, onto);
    QFETCH(QStringList, changes);
    if (dragged.front().startsWith(u"library:"_s)) {
      model().canvas()->beginLibraryDrag(dragged.front().mid(8).toStdString());
    } else {
      for (const QString& label : dragged) {
        // Clicking with extend gathers the items into one selection, so beginning the drag on the
        // first label takes them all.
        model().canvas()->click(idOf(model(), label.toStdString()), true);
      }
      model().canvas()->beginDrag(idOf(model(), dragged.front().toStdString()));
    }
    // The table names a folder by its label, but the drop target expects an id. After the seven
    // characters of "folder:" the label is looked up and its id put in its place; other containers
    // pass through as written.
    const QString place =
        container.startsWith(u"folder:"_s)
            ? u"folder:"_s +
                  QString::fromStdString(idOf(model(), container.mid(7).toStdString()).string())
            : container;
    // An empty label stays empty, meaning no such item, while "gone" becomes a well-formed id that
    // belongs to nothing. The two lead to different paths and must not be mixed up.
    const auto text = [&](const QString& label) {
      if (label.isEmpty()) {
        return QString();
      }
      return QString::fromStdString(
          (label == u"gone"_s ? Uuid::random() : idOf(model(), label.toStdString())).string());
    };
    model().canvas()->setDropTarget(place, text(before), text(onto));
    // Makes sure the text was accepted as a target, so that a failure further down points at the
    // drop and not at a misread place.
    QVERIFY(model().canvas()->dropTarget().has_value());
    model().canvas()->performDrop();

    QCOMPARE(model().notice()->text(), QString());
    QCOMPARE(encoded(model().editor()->draft()), edited(changes));
    // After a successful drop neither the drag nor its target may linger, or a later drop could
    // act on them.
    QVERIFY(!model().canvas()->dragging());
    QVERIFY(!model().canvas()->dropTarget());
    QVERIFY(model().editor()->canUndo());
  }

  void aNewFolderFromADropIsNamedFolder() {
    model().canvas()->beginDrag(idOf(model(), "Snap"));
    model().canvas()->setDropTarget(
        CanvasSelection::DropTarget{Container::page(0), std::nullopt, idOf(model(), "Jot")});
    model().canvas()->performDrop();
    // Nothing in the sample is called "Folder", so a match can only be the one the drop created.
    const Item* folder = find(model().editor()->draft(), "Folder");
    QVERIFY(folder != nullptr && folder->folder() != nullptr);
  }

  void droppingOnTheAppLibrary() {
    // Apps go to the library and the selection empties.
    const Ids apps = idsOf(model(), {"Snap", "Keys"});
    model().canvas()->click(apps[0], true);
    model().canvas()->click(apps[1], true);
    // Begun on a selected app, so Keys from the third page travels with Snap.
    model().canvas()->beginDrag(apps[0]);
    model().canvas()->dropOnLibrary();
    QVERIFY(model().canvas()->selection().empty());
    QVERIFY(!model().canvas()->dragging());
    QVERIFY(find(model().editor()->draft(), "Snap") == nullptr);
    // Sent apps join the end of the library, Snap before Keys as in the layout. The draft keeps
    // this order; sorting by name belongs to the filtered list.
    QCOMPARE(libraryNames(model().editor()->draft().library),
             std::string("News Stock Home Find Tips Gift Star Snap Keys"));

    // A library app dropped back on the library is not accepted.
    const std::string before = encoded(model().editor()->draft());
    model().canvas()->beginLibraryDrag(std::string("sample.news"));
    model().canvas()->dropOnLibrary();
    QCOMPARE(encoded(model().editor()->draft()), before);
    QVERIFY(!model().canvas()->dragging());
  }

  void sendingAFolderToTheLibraryStillDeselects() {
    const Ids chosen = idsOf(model(), {"Snap", "Play", "Album"});
    for (const Uuid& id : chosen) {
      model().canvas()->click(id, true);
    }
    // Goes to the editor directly with two of the three selected items. Play makes the whole
    // request fail, so there is no step to undo, yet both named items leave the selection and
    // Album alone remains.
    model().editor()->sendToLibrary(Ids{chosen[0], chosen[1]});
    QCOMPARE(model().notice()->text(), kOnlyApps);
    QVERIFY(!model().editor()->canUndo());
    QCOMPARE(model().canvas()->selection(), (Ids{chosen[2]}));
  }

  void aFolderFromItemsSpreadOverTheLayout() {
    // Selected in another order; the folder stands where the first in layout order stood.
    const Ids items = idsOf(model(), {"Wing", "Album", "Browse"});
    for (const Uuid& id : items) {
      model().canvas()->click(id, true);
    }
    // actionTargets turns Wing, Album, Browse into Browse, Album, Wing. Browse is now first, so
    // the folder takes its place in the Dock and holds the three in that order.
    model().editor()->makeFolder(model().canvas()->actionTargets(items[0]));
    QVERIFY(model().canvas()->selection().empty());
    QCOMPARE(names(model().editor()->draft().layout.dock),
             std::string("Calls Folder{Browse Album Wing} Chat Tunes"));
    QCOMPARE(names(model().editor()->draft().layout.pages.at(2)),
             std::string("Fork Ride Keys Trips{Scan Files Voice}"));

    // Fewer than two items still there: nothing happens.
    model().editor()->makeFolder(Ids{idOf(model(), "Snap"), Uuid::random()});
    // Snap is the only one of the two ids that exists, so the history still has just the step of
    // the first folder.
    QCOMPARE(model().editor()->history().depth(), std::size_t{1});
  }

  void renamingAFolder() {
    const Uuid play = idOf(model(), "Play");
    model().editor()->renameFolder(play, "Play");
    QVERIFY(!model().editor()->canUndo());  // the same name is no step
    // Nothing visible, or the same name once cleaned: no step either, and the name stays.
    for (const char* name : {"", "   ", "\u200b\n", " Play\t"}) {
      // Covers an empty name, plain blanks, a zero width space with a line break, and the present
      // name with blanks around it. The last one counts as unchanged once it is cleaned.
      model().editor()->renameFolder(play, name);
      QVERIFY2(!model().editor()->canUndo(), name);
    }
    model().editor()->renameFolder(play, "Games");
    QVERIFY(model().editor()->canUndo());
    QVERIFY(find(model().editor()->draft(), "Games") != nullptr);
  }

  void pageOperations() {
    model().editor()->addPage(std::nullopt);
    QCOMPARE(model().editor()->pageCount(), 4);
    // With four pages the new one has index 3. Moving it to 0 pushes the old first page to index
    // 1, which is why the next call deletes page 1.
    model().editor()->movePage(3, 0);
    QVERIFY(model().editor()->draft().layout.pages.front().empty());
    model().editor()->deletePage(1);  // the old first page: its items wait on the Shelf
    QCOMPARE(model().editor()->pageCount(), 3);
    QCOMPARE(names(model().editor()->draft().shelf),
             std::string("w w Snap Album Post Days Jot Todo Sky Route Tick Dials Pulse Purse"));
    // Given an index, the new page is inserted there; without one, as at the start, it goes to the
    // end.
    model().editor()->addPage(1);
    QCOMPARE(model().editor()->pageCount(), 4);
    QVERIFY(model().editor()->draft().layout.pages.at(1).empty());
    // Adding, moving, deleting and adding again make one step each.
    QCOMPARE(model().editor()->history().depth(), std::size_t{4});
  }

  void menuMoveAndAddFromLibrary() {
    // The sample has pages 0 to 2, so index 3 lies one past the last and the move creates that
    // page. Sleep is named first, but Calls arrives first because the Dock comes before the pages.
    model().editor()->move(idsOf(model(), {"Sleep", "Calls"}), Container::page(3));  // "New Page"
    QCOMPARE(model().editor()->pageCount(), 4);
    QCOMPARE(names(model().editor()->draft().layout.pages.at(3)), std::string("Calls Sleep"));
    model().editor()->addFromLibrary("sample.gift", Container::shelf());
    QCOMPARE(names(model().editor()->draft().shelf), std::string("Gift"));
    QCOMPARE(model().notice()->text(), QString());
  }

  // After an arrangement every item hides at once and pops back in its order, 12 ms apart.
  void itemsPopBackInTheirOrderAfterAnArrangement() {
    std::vector<std::unique_ptr<velloray::app::ItemFacts>> cells;
    std::vector<int> poppedOrders;
    // The orders are deliberately unsorted, so cells that came back in the order they were created
    // would give 20, 0, 5 and fail the comparison below.
    for (const int order : {20, 0, 5}) {
      auto facts = std::make_unique<velloray::app::ItemFacts>();
      facts->setAppModel(m_model.get());
      facts->setOrder(order);
      QVERIFY(facts->popped());
      // The lambda keeps the plain pointer because `facts` is moved into the vector afterwards.
      // Moving the unique_ptr leaves the cell at its address, so the pointer stays valid as long
      // as the vector holds it.
      connect(facts.get(), &velloray::app::ItemFacts::poppedChanged, this,
              [&poppedOrders, cell = facts.get()] {
                // The signal also fires when a cell hides, so only the change back to popped is
                // recorded.
                if (cell->popped()) {
                  poppedOrders.push_back(cell->order());
                }
              });
      cells.push_back(std::move(facts));
    }
    model().editor()->arrangeAlphabetically();
    // Checked straight after the call with no event loop in between, so the hiding must already
    // have happened inside the arrangement.
    for (const auto& cell : cells) {
      QVERIFY(!cell->popped());
    }
    // The cells return in real time, without the test clock being moved. At 12 ms a place, order
    // 20 comes in after about 240 ms, well within the time QTRY_COMPARE allows.
    QTRY_COMPARE(poppedOrders.size(), std::size_t{3});
    QCOMPARE(poppedOrders, (std::vector<int>{0, 5, 20}));
    // A second arrangement while they come in starts the entrance again.
    model().editor()->arrangeByColor();
    // The front cell has order 20 and so returns last of the three.
    QVERIFY(!cells.front()->popped());
    QTRY_VERIFY(cells.front()->popped());
  }

  void arrangingKeepsTheDockAndFolderContents() {
    QSignalSpy popped(m_model->canvas(), &CanvasSelection::popTokenChanged);

    // Widgets stay first on their pages; everything else, a folder as one item, is refilled in
    // name order into the room the widgets leave (16 cells on each page), and the emptied last
    // page disappears.
    model().editor()->arrangeAlphabetically();
    QCOMPARE(popped.count(), 1);
    // Cuts from the first "[" to the last "]" with both brackets, so the page section can be
    // replaced as one piece while the Dock, Shelf and library stay in the comparison.
    const std::string pages =
        kSample.substr(kSample.find('['), kSample.rfind(']') + 1 - kSample.find('['));
    // The three pages hold 12, 15 and 5 items besides widgets, with each folder counted once. That
    // makes 32, which fills exactly two pages of 16 and leaves nothing for the third.
    QCOMPARE(encoded(model().editor()->draft()),
             edited({QString::fromStdString(pages) +
                     u" => [w w Album Bolt Brew Cast Count Days Dials Draw Ember Fit Flick Fork "
                     "Jot Keys Lingo Orbit][w Play{Paws Dice Pad Puzzle} Post Pulse Purse Ride "
                     "Route Shelf Shop Sky Sleep Snap Sprout Tick Todo Trips{Scan Files Voice} "
                     "Wing]"_s}));

    model().editor()->arrangeByColor();
    QCOMPARE(popped.count(), 2);
    QCOMPARE(model().editor()->history().depth(), std::size_t{2});
    // The order by color is not spelled out; the checks cover what an arrangement must leave
    // alone. Everything before the first "[" is the Dock.
    const std::string afterColor = encoded(model().editor()->draft());
    // The Dock as it was, and both folders with their contents.
    QCOMPARE(afterColor.substr(0, afterColor.find('[')), kSample.substr(0, kSample.find('[')));
    QVERIFY(afterColor.find("Play{Paws Dice Pad Puzzle}") != std::string::npos);
    QVERIFY(afterColor.find("Trips{Scan Files Voice}") != std::string::npos);
  }

  // Blanks around the search and upper or lower case do not matter, and part of a name is enough.
  // A folder matches by its own name or by an app inside it, a widget by the word for widgets but
  // not by its app. A search of blanks counts as no search, so everything matches.
  void theCanvasSearch_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("matches");
    QTest::newRow("name in lower case with blanks") << u"  dice "_s << u"Dice"_s << true;
    QTest::newRow("a folder holding a match") << u"  dice "_s << u"Play"_s << true;
    QTest::newRow("another app") << u"  dice "_s << u"Snap"_s << false;
    QTest::newRow("another folder") << u"dice"_s << u"Trips"_s << false;
    QTest::newRow("a folder by its name") << u"TRIP"_s << u"Trips"_s << true;
    QTest::newRow("part of a name") << u"ap"_s << u"Snap"_s << true;
    QTest::newRow("a widget by its word") << u"widg"_s << u"widget1"_s << true;
    QTest::newRow("a widget by its app") << u"Sky"_s << u"widget1"_s << false;
    QTest::newRow("blanks only dim nothing") << u"   "_s << u"widget2"_s << true;
    QTest::newRow("empty") << QString() << u"Trips"_s << true;
  }

  void theCanvasSearch() {
    QFETCH(QString, search);
    QFETCH(QString, item);
    QFETCH(bool, matches);
    model().editor()->setSearch(search);
    const Item* found = find(model().editor()->draft(), item.toStdString());
    QVERIFY(found != nullptr);
    QCOMPARE(model().editor()->matchesSearch(*found), matches);
  }

  void theLibraryListIsSortedAndFiltered() {
    using velloray::core::InstalledApp;
    // Works on a copy of the draft; the editor sees the new library only once the copy is
    // committed.
    Draft draft = model().editor()->draft();
    // The two apples are listed with "a2" before "a1", so a sort that settled equal names by id
    // would turn them round and be noticed.
    draft.library = {InstalledApp{"b", "banana", "User", {}, false, false},
                     InstalledApp{"a2", "Apple", "User", {}, false, false},
                     InstalledApp{"c", "Cherry", "User", {}, false, false},
                     InstalledApp{"a1", "apple", "User", {}, false, false}};
    model().editor()->commitDraft(draft);
    // Case does not decide the order, and equal names keep theirs.
    QCOMPARE(libraryNames(model().editor()->filteredLibrary()),
             std::string("Apple apple banana Cherry"));
    QCOMPARE(model().editor()->filteredLibraryModel()->rowCount(), 4);
    // Trimmed and folded this is "an", which only banana contains. The row count is checked beside
    // the list because the model has to follow the search as well.
    model().editor()->setLibrarySearch(u" AN "_s);
    QCOMPARE(libraryNames(model().editor()->filteredLibrary()), std::string("banana"));
    QCOMPARE(model().editor()->filteredLibraryModel()->rowCount(), 1);
    model().editor()->setLibrarySearch(u"  "_s);
    QCOMPARE(model().editor()->filteredLibraryModel()->rowCount(), 4);
  }

  // The last column lists the app names expected in the library, separated by blanks, so a name
  // used here must not contain a blank itself.
  void searchesFoldCaseAlikeInEveryLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("libraryMatches");
    QTest::newRow("Turkish: a capital I in the name")
        << u"tr_TR"_s << u"ins"_s << u"Instagram instant"_s;
    QTest::newRow("Turkish: a capital I in the search")
        << u"tr_TR"_s << u"INS"_s << u"Instagram instant"_s;
    // The dotless letter is not folded together with the ordinary i, so Instagram and instant must
    // stay out of the result.
    QTest::newRow("Turkish: dotless ı finds only itself") << u"tr_TR"_s << u"ıs"_s << u"Kıs"_s;
    QTest::newRow("English") << u"en_US"_s << u"iNs"_s << u"Instagram instant"_s;
    QTest::newRow("Greek: final sigma folds like sigma") << u"el_GR"_s << u"ος"_s << u"ΚΟΣ"_s;
  }

  // The library list and the canvas search fold case alike; under Turkish rules "TRIP" would
  // lower to "trıp" and miss the folder "Trips".
  void searchesFoldCaseAlikeInEveryLanguage() {
    QFETCH(QString, locale);
    QFETCH(QString, search);
    QFETCH(QString, libraryMatches);
    // A default-constructed QLocale takes the current default, so this keeps the one to go back
    // to.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    // The default locale applies to the whole process. A failing check returns from the function
    // early, and the guard restores the locale on that way out too, so later cases are not
    // affected.
    auto restore = qScopeGuard([&] { QLocale::setDefault(before); });

    using velloray::core::InstalledApp;
    Draft draft = model().editor()->draft();
    draft.library = {InstalledApp{"i", "Instagram", "User", {}, false, false},
                     InstalledApp{"t", "instant", "User", {}, false, false},
                     InstalledApp{"k", "Kıs", "User", {}, false, false},
                     InstalledApp{"g", "ΚΟΣ", "User", {}, false, false}};
    model().editor()->commitDraft(draft);
    model().editor()->setLibrarySearch(search);
    QStringList found;
    for (const InstalledApp& app : model().editor()->filteredLibrary()) {
      found.append(QString::fromStdString(app.name));
    }
    // This case is about which apps are found and not about their order, so both lists are sorted
    // before they are compared.
    found.sort();
    QStringList expected = libraryMatches.split(u' ');
    expected.sort();
    QCOMPARE(found, expected);

    model().editor()->setSearch(u"TRIP"_s);
    const Item* trips = find(model().editor()->draft(), "Trips");
    QVERIFY(trips != nullptr);
    QVERIFY(model().editor()->matchesSearch(*trips));
  }

  void theChangeCount() {
    QCOMPARE(model().editor()->changeCount(), 0);

    // The two widgets trade places: the summary follows no widget, the fingerprint does.
    const Uuid second = idOf(model(), "widget2");
    // Both ids are taken before the move, because afterwards "widget1" would name the other
    // widget.
    const Uuid first = idOf(model(), "widget1");
    const auto grid = model().session()->metrics();
    // Moves the second widget in front of the first by changing the draft inside `edit`, whose
    // result tells whether the change was accepted.
    QVERIFY(model().editor()->edit([&](Draft& draft) {
      return draft.move({second}, velloray::core::Destination{Container::page(0), first}, grid);
    }));
    // The two measures differ on purpose here: the diff lists nothing, yet the count still reports
    // one change, so a layout that differs only in its widgets does not pass as unchanged.
    QVERIFY(model().editor()->diff().isEmpty());
    QCOMPARE(model().editor()->changeCount(), 1);
    model().editor()->undo();
    QCOMPARE(model().editor()->changeCount(), 0);

    // An empty page at the end changes nothing that would be written.
    model().editor()->addPage(std::nullopt);
    // Having a step to undo and having a change to count are separate things: the added page gives
    // the first but not the second.
    QVERIFY(model().editor()->canUndo());
    QCOMPARE(model().editor()->changeCount(), 0);
    model().editor()->undo();

    // One app to another page: one change.
    model().editor()->move(idsOf(model(), {"Purse"}), Container::page(2));
    QCOMPARE(model().editor()->changeCount(), 1);
    // Then a folder from the first two of that page: Purse, the two moved in, the two that
    // moved up, and the folder itself.
    model().editor()->makeFolder(idsOf(model(), {"Fork", "Wing"}));
    QCOMPARE(model().editor()->changeCount(), 6);
  }

  void theDemoEditsAreOrdinaryEdits() {
    // The actions run one after another on the same draft, so each starts from the layout the
    // previous one left.
    for (const QString& action :
         {u"az"_s, u"color"_s, u"shelf"_s, u"folder"_s, u"library"_s, u"deletepage"_s}) {
      const std::size_t depth = model().editor()->history().depth();
      bool done = false;
      // `done` is checked right after the call without waiting, so an action has to report its end
      // before runDemoAction returns.
      velloray::app::runDemoAction(model(), action, [&] { done = true; });
      QVERIFY2(done, qPrintable(action));
      // Exactly one step per action, so that a single undo takes back a whole demo edit.
      QVERIFY2(model().editor()->history().depth() == depth + 1, qPrintable(action));
      QVERIFY2(model().notice()->text().isEmpty(),
               qPrintable(action + u": "_s + model().notice()->text()));
    }
    // The six actions left six steps, so one undo brings the depth to five.
    velloray::app::runDemoAction(model(), u"undo"_s, [] {});
    QCOMPARE(model().editor()->history().depth(), std::size_t{5});
  }
};

QTEST_GUILESS_MAIN(DraftEditorTests)
#include "DraftEditorTests.moc"
