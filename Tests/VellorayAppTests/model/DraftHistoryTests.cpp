// The draft's undo history inside the model and the per-device draft file that carries work
// across loads.
#include <unistd.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Support/FakeDeviceAccess.h"
#include "Support/TestClocks.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/model/SampleData.h"
#include "VellorayCore/LayoutFingerprint.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::DeviceSession;
using velloray::app::DraftEditor;
using velloray::app::SampleData;
using velloray::apptest::FakeDeviceAccess;
using velloray::core::Container;
using velloray::core::Destination;
using velloray::core::Draft;
using velloray::core::HomeLayout;
using velloray::core::LayoutFingerprint;

namespace {

// Both texts are compared word for word with the model's notice, so a change of wording in the app
// has to be made here too.
const QString kRestored =
    u"Picked up where you left off. Undo to go back to what's on the device."_s;
const QString kSetAside =
    u"The home screen changed on the device, so the saved draft was set aside and the device's "
    u"layout is shown."_s;

// The draft with the first app of page 1 moved to the end of page 2.
Draft movedOne(const AppModel& model) {
  // Works on a copy, so the model sees nothing until the result goes through edit(). In the sample
  // layout page 1 opens with two widgets, which makes index 2 its first app. Called again after an
  // edit, it finds the next app at that index.
  Draft draft = model.editor()->draft();
  const auto id = draft.layout.pages.at(0).at(2).id();
  if (!draft.move({id}, Destination{Container::page(1), std::nullopt},
                  model.session()->metrics())) {
    // QVERIFY returns without a value on failure and so can't be used in a function that returns a
    // Draft; a refused move ends the run instead.
    qFatal("the fixture's move was refused");
  }
  return draft;
}

bool sameLayout(const HomeLayout& a, const HomeLayout& b) {
  return LayoutFingerprint(a) == LayoutFingerprint(b);
}

}  // namespace

// Each test runs a whole AppModel against a fake phone and a temporary folder. The checks look at
// the editor's history, the model's notice and the files in the draft's folder.
class DraftHistoryTests : public QObject {
  Q_OBJECT

  QTemporaryDir m_support;
  // The model gets plain pointers to the phone and, in one test, the clock, so both are declared
  // before m_model and outlive it.
  FakeDeviceAccess m_phone;
  velloray::apptest::ManualClock m_clock;
  std::unique_ptr<AppModel> m_model;

  std::filesystem::path draftFile() const {
    return m_model->editor()->draftURL(FakeDeviceAccess::kPhoneUDID);
  }

  // Whether the draft file exists once every write the model started has finished.
  bool draftFileExists() const {
    // The file is written and deleted by a writer that may still be busy when saveDraft() or
    // undo() returns; without the wait the check could see the state before.
    m_model->editor()->waitForDraftFile();
    return std::filesystem::exists(draftFile());
  }

  // Polls once, which selects and loads the phone.
  void loadPhone() {
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    m_model->session()->refreshDevices();
    // wait() counts only signals that arrive after it is called, so this needs the load to finish
    // from the event loop, not inside refreshDevices(). A failed check here leaves this helper
    // only; the calling test goes on.
    QVERIFY(loaded.wait(5000));
    QCOMPARE(m_model->session()->phase(), DeviceSession::Phase::Ready);
  }

  void reloadPhone() {
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    m_model->reload();
    QVERIFY(loaded.wait(5000));
    QCOMPARE(m_model->session()->phase(), DeviceSession::Phase::Ready);
  }

  // Lets the model take in what its draft writer reported.
  void settle() {
    // The order matters: the wait makes sure the writer has reported, and only then is there
    // something for processEvents() to deliver. The other way round, the notice and
    // draftSaveFailed() could still be the old ones.
    m_model->editor()->waitForDraftFile();
    QCoreApplication::processEvents();
  }

  // An edit as the model's edit wrapper records it.
  void edit(Draft draft) {
    // The commit adds a step to the history in memory, the save brings the file up to date. undo()
    // and redo() need no such second call; the tests below check the file straight after them.
    m_model->editor()->commitDraft(std::move(draft));
    m_model->editor()->saveDraft();
  }

 private Q_SLOTS:
  // Qt Test calls this before each test and each data row. m_support outlives them, so its folder
  // is emptied by hand, or a draft from one test could be picked up by the next.
  void init() {
    QVERIFY(m_support.isValid());
    std::filesystem::remove_all(m_support.path().toStdString());
    std::filesystem::create_directories(m_support.path().toStdString());
    m_phone.attach(FakeDeviceAccess::adasPhone());
    AppModel::Options options;
    options.deviceAccess = &m_phone;
    options.applicationSupport = m_support.path().toStdString();
    m_model = std::make_unique<AppModel>(options);
  }

  void cleanup() { m_model.reset(); }

  void aSavedDraftIsPickedUpAndOneUndoReturnsToTheDevice() {
    loadPhone();
    QVERIFY(!m_model->editor()->canUndo());
    const Draft edited = movedOne(*m_model);
    edit(edited);
    QVERIFY(draftFileExists());

    // The next load of the unchanged device picks the draft up, on top of the device's layout.
    QSignalSpy history(m_model->editor(), &DraftEditor::historyChanged);
    reloadPhone();
    QVERIFY(!history.isEmpty());
    QCOMPARE(m_model->notice()->text(), kRestored);
    // Picking up a draft is a single step, with the device's layout below it and the saved draft
    // on top. That is why the depth is 1 and one undo keeps the notice's promise.
    QCOMPARE(m_model->editor()->history().depth(), std::size_t{1});
    QVERIFY(sameLayout(m_model->editor()->draft().layout, edited.layout));
    QVERIFY(!sameLayout(m_model->editor()->draft().layout, m_model->editor()->baseLayout()));
    QVERIFY(m_model->editor()->changeCount() > 0);

    m_model->editor()->undo();
    QVERIFY(!m_model->editor()->canUndo());
    QVERIFY(m_model->editor()->canRedo());
    QVERIFY(sameLayout(m_model->editor()->draft().layout, m_model->editor()->baseLayout()));
    QCOMPARE(m_model->editor()->changeCount(), 0);
    // Back at the device's layout there is nothing left to pick up next time.
    QVERIFY(!draftFileExists());

    m_model->editor()->redo();
    QVERIFY(sameLayout(m_model->editor()->draft().layout, edited.layout));
    QVERIFY(draftFileExists());
  }

  // The draft no longer applies to what the device shows, but it is the person's work: it is moved
  // aside, not deleted.
  void aDraftFromAnOlderDeviceLayoutIsSetAside() {
    loadPhone();
    edit(movedOne(*m_model));
    QVERIFY(draftFileExists());

    // Someone rearranged the phone itself meanwhile.
    HomeLayout changed = SampleData::layout();
    // The swap touches only the dock, not the app the draft moved. That the device no longer has
    // the layout the draft began from is enough to set it aside.
    std::swap(changed.dock.at(0), changed.dock.at(1));
    m_phone.setLayout(FakeDeviceAccess::kPhoneUDID, changed);
    reloadPhone();

    QCOMPARE(m_model->notice()->text(), kSetAside);
    QVERIFY(!draftFileExists());
    QVERIFY(!m_model->editor()->canUndo());
    QVERIFY(sameLayout(m_model->editor()->draft().layout, changed));
    int setAside = 0;
    // The old draft lands beside the original path under another name; a count of exactly one
    // rules out both a lost draft and a second copy.
    for (const auto& entry : std::filesystem::directory_iterator(draftFile().parent_path())) {
      setAside += entry.path().filename().string().starts_with("draft.set-aside-") ? 1 : 0;
    }
    QCOMPARE(setAside, 1);
  }

  // A saved draft that cannot be read is moved aside, never deleted, and the person is told; the
  // device's layout shows and the next edit saves a fresh draft.
  void anUnreadableDraftIsKeptAside_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a property list") << u"garbage"_s;
    QTest::newRow("cut off") << u"truncated"_s;
    QTest::newRow("a property list but no draft") << u"foreign"_s;
    QTest::newRow("larger than 16 MiB") << u"huge"_s;
  }

  void anUnreadableDraftIsKeptAside() {
    QFETCH(QString, damage);
    namespace fs = std::filesystem;
    loadPhone();
    edit(movedOne(*m_model));
    QVERIFY(draftFileExists());
    QFile saved(QString::fromStdString(draftFile().string()));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QByteArray bytes = saved.readAll();
    saved.close();
    if (damage == u"garbage") {
      bytes = "not a property list";
    } else if (damage == u"truncated") {
      bytes.truncate(bytes.size() / 2);
    } else if (damage == u"foreign") {
      bytes =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array/></plist>\n";
    }
    QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    saved.write(bytes);
    saved.close();
    if (damage == u"huge") {
      // 16 << 20 is 16,777,216 bytes, so the file ends up one byte over 16 MiB, padded with zeros.
      fs::resize_file(draftFile(), (std::uintmax_t{16} << 20) + 1);
    }
    const auto size = fs::file_size(draftFile());

    reloadPhone();
    QCOMPARE(m_model->notice()->text(),
             u"Your saved draft couldn't be read, so the device's layout is shown."_s);
    QVERIFY(!m_model->editor()->canUndo());
    QVERIFY(sameLayout(m_model->editor()->draft().layout, m_model->editor()->baseLayout()));
    QVERIFY(!draftFileExists());
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(draftFile().parent_path())) {
      // The prefix takes in set-aside drafts as well as unreadable ones, so an extra copy under
      // another such name would push the count past one.
      if (entry.path().filename().string().starts_with("draft.")) {
        aside.push_back(entry.path());
      }
    }
    QCOMPARE(aside.size(), std::size_t{1});
    const QString name = QString::fromStdString(aside.front().filename().string());
    QVERIFY2(
        QRegularExpression(u"^draft\\.unreadable-\\d{8}-\\d{6}\\.plist$"_s).match(name).hasMatch(),
        qPrintable(name));
    QCOMPARE(fs::file_size(aside.front()), size);

    edit(movedOne(*m_model));
    QVERIFY(draftFileExists());
    QVERIFY(fs::exists(aside.front()));
  }

  // A save that fails is told once, with the system's reason, and not again on every edit; the
  // next successful save clears that, so a later failure is told again. Permission bits do not
  // stop root, so the second row blocks the save with a folder where the file goes.
  void aFailedSaveIsToldOnce_data() {
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("a folder in the file's place") << false;
  }

  void aFailedSaveIsToldOnce() {
    QFETCH(bool, readOnlyFolder);
    if (readOnlyFolder && ::geteuid() == 0) {
      QSKIP("Permission bits do not stop root; the other row shows the notice.");
    }
    // init() gave the model no clock. It is built again with m_clock so that the test can make the
    // notice run out without waiting.
    AppModel::Options options = m_model->options();
    options.clock = &m_clock;
    m_model = std::make_unique<AppModel>(options);
    loadPhone();
    namespace fs = std::filesystem;
    const fs::path file = draftFile();
    const fs::path folder = file.parent_path();
    // Nothing has been saved yet, and permissions() throws on a path that doesn't exist.
    fs::create_directories(folder);
    const auto block = [&] {
      if (readOnlyFolder) {
        // Reading and entering the folder still work; creating or replacing files in it fails,
        // with EACCES.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      } else {
        // On the second block a saved draft is there, and create_directories() can't make a folder
        // below a regular file.
        fs::remove(file);
        fs::create_directories(file / "in the way");
      }
    };
    const auto unblock = [&] {
      if (readOnlyFolder) {
        fs::permissions(folder, fs::perms::owner_all);
      } else {
        fs::remove_all(file);
      }
    };
    const QString told = u"Couldn't save your draft: "_s +
                         QString::fromLocal8Bit(std::strerror(readOnlyFolder ? EACCES : EISDIR));

    block();
    edit(movedOne(*m_model));
    settle();
    QCOMPARE(m_model->notice()->text(), told);
    QVERIFY(m_model->editor()->draftSaveFailed());
    m_clock.advance(std::chrono::seconds(10));
    QCOMPARE(m_model->notice()->text(), QString());

    // This save fails as well, but the failure has been told already, so the notice stays empty.
    edit(movedOne(*m_model));
    settle();
    QCOMPARE(m_model->notice()->text(), QString());

    unblock();
    edit(movedOne(*m_model));
    settle();
    QVERIFY(!m_model->editor()->draftSaveFailed());
    QVERIFY(fs::is_regular_file(file));
    QCOMPARE(m_model->notice()->text(), QString());

    block();
    edit(movedOne(*m_model));
    settle();
    QCOMPARE(m_model->notice()->text(), told);
    // A folder left read-only would keep the next init() from emptying it.
    unblock();
  }

  void undoingEveryEditDeletesTheFile() {
    loadPhone();
    edit(movedOne(*m_model));
    edit(movedOne(*m_model));
    QCOMPARE(m_model->editor()->history().depth(), std::size_t{2});

    QSignalSpy history(m_model->editor(), &DraftEditor::historyChanged);
    m_model->editor()->undo();
    QVERIFY(draftFileExists());
    QVERIFY(m_model->editor()->canUndo());
    m_model->editor()->undo();
    QVERIFY(!draftFileExists());
    QCOMPARE(history.count(), 2);

    // With nothing left to undo the history stays, and nothing is written.
    m_model->editor()->undo();
    QCOMPARE(history.count(), 2);
    QVERIFY(!draftFileExists());
    QVERIFY(sameLayout(m_model->editor()->draft().layout, m_model->editor()->baseLayout()));
  }

  void aNewEditForgetsWhatCouldBeRedone() {
    loadPhone();
    edit(movedOne(*m_model));
    m_model->editor()->undo();
    QVERIFY(m_model->editor()->canRedo());
    // The undo brought the old layout back, so this is the same move again; even so it counts as a
    // new edit and drops the redo.
    edit(movedOne(*m_model));
    QVERIFY(!m_model->editor()->canRedo());
    QVERIFY(m_model->editor()->canUndo());
  }

  void theHistoryKeepsAtMostTwoHundredSteps() {
    loadPhone();
    for (int step = 0; step < 205; ++step) {
      Draft next = m_model->editor()->draft();
      next.addPage();
      // Committed without saveDraft(), since only the depth in memory matters here. The 205 steps
      // are five more than the history holds.
      m_model->editor()->commitDraft(std::move(next));
    }
    QCOMPARE(m_model->editor()->history().depth(), DraftEditor::kHistoryLimit);
  }

  void theSampleNeverWritesADraft() {
    m_model->select(u"sample"_s);
    QCOMPARE(m_model->session()->phase(), DeviceSession::Phase::Ready);
    edit(movedOne(*m_model));
    QVERIFY(m_model->editor()->canUndo());
    m_model->editor()->undo();
    m_model->editor()->redo();
    m_model->editor()->waitForDraftFile();
    // Looks for the folder above the device drafts, as draftFile() knows the phone's path only.
    QVERIFY(!std::filesystem::exists(std::filesystem::path(m_support.path().toStdString()) /
                                     "Velloray" / "devices"));
  }

  void loadingForgetsTheHistory() {
    m_model->select(u"sample"_s);
    edit(movedOne(*m_model));
    QVERIFY(m_model->editor()->canUndo());
    QSignalSpy history(m_model->editor(), &DraftEditor::historyChanged);
    m_model->loadSample();
    QVERIFY(!m_model->editor()->canUndo());
    QVERIFY(!m_model->editor()->canRedo());
    QCOMPARE(history.count(), 1);
    QCOMPARE(m_model->editor()->changeCount(), 0);
  }
};

QTEST_GUILESS_MAIN(DraftHistoryTests)
#include "DraftHistoryTests.moc"
