// The draft's undo history inside the model and the per-device draft file that carries work
// across loads.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <mutex>

#include "VellorayApp/AppModel.h"
#include "VellorayApp/SampleData.h"
#include "VellorayCore/LayoutFingerprint.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::AttachedRecord;
using velloray::app::DeviceAccess;
using velloray::app::DeviceFailure;
using velloray::app::SampleData;
using velloray::core::Container;
using velloray::core::Destination;
using velloray::core::DeviceInfo;
using velloray::core::DeviceSnapshot;
using velloray::core::Draft;
using velloray::core::HomeLayout;
using velloray::core::LayoutFingerprint;
using velloray::core::Result;

namespace {

// The tests compare notices as whole strings, so these two must match the model's wording exactly.
const QString kRestored =
    u"Picked up where you left off. Undo to go back to what's on the device."_s;
const QString kDropped =
    u"The home screen changed on the device, so the saved draft was dropped."_s;

// One attached phone whose home screen the test can change between loads.
class OnePhone : public DeviceAccess {
 public:
  static constexpr const char* kUDID = "00008110-000A1B2C3D4E";

  OnePhone() : m_layout(SampleData::layout()) {}

  // The lock is shared with snapshot(), so a load on another thread sees either the old layout or
  // the new one, not a half-moved one.
  void setLayout(HomeLayout layout) {
    std::lock_guard lock(m_mutex);
    m_layout = std::move(layout);
  }

  Result<std::vector<AttachedRecord>, DeviceFailure> listDevices() override {
    return std::vector<AttachedRecord>{record()};
  }
  Result<DeviceInfo, DeviceFailure> info(const AttachedRecord& /*device*/) override {
    return phoneInfo();
  }
  Result<DeviceSnapshot, DeviceFailure> snapshot(const AttachedRecord& /*device*/) override {
    std::lock_guard lock(m_mutex);
    // Every read decodes afresh, so items get new ids as they do from a real device.
    return DeviceSnapshot::make(phoneInfo(), m_layout.listPayload(), SampleData::metrics(), {})
        .value();
  }
  Result<void, DeviceFailure> icons(const AttachedRecord& /*device*/,
                                    std::vector<std::string> /*identifiers*/,
                                    IconDelivery /*deliver*/) override {
    // Reports success without delivering a single icon.
    return {};
  }
  std::unique_ptr<velloray::core::HomeScreenDevice> homeScreen(
      const AttachedRecord& /*device*/) override {
    return nullptr;
  }

  // Uses the same kUDID as phoneInfo(), which is also the key by which draftFile() finds the
  // draft.
  static AttachedRecord record() { return AttachedRecord{7, kUDID, "USB"}; }

 private:
  static DeviceInfo phoneInfo() {
    DeviceInfo info;
    info.udid = kUDID;
    info.name = "Ada's iPhone";
    info.productType = "iPhone15,2";
    info.productVersion = "17.4";
    info.deviceClass = "iPhone";
    return info;
  }

  std::mutex m_mutex;
  HomeLayout m_layout;
};

// The draft with the first app of page 1 moved to the end of page 2.
Draft movedOne(const AppModel& model) {
  // Works on a copy: the model doesn't change until the result goes through edit().
  Draft draft = model.draft();
  const auto id = draft.layout.pages.at(0).at(2).id();
  // QVERIFY's bare return doesn't fit a function that returns a Draft, so a refused move ends the
  // program.
  if (!draft.move({id}, Destination{Container::page(1), std::nullopt}, model.metrics())) {
    qFatal("the fixture's move was refused");
  }
  return draft;
}

// Items get new ids with every read, so layouts from two loads are matched by fingerprint.
bool sameLayout(const HomeLayout& a, const HomeLayout& b) {
  return LayoutFingerprint(a) == LayoutFingerprint(b);
}

}  // namespace

class DraftHistoryTests : public QObject {
  Q_OBJECT

  QTemporaryDir m_support;
  // Declared before m_model, which holds a pointer to it: fields are destroyed in reverse order,
  // so the phone outlives the model.
  OnePhone m_phone;
  std::unique_ptr<AppModel> m_model;

  std::filesystem::path draftFile() const { return m_model->draftURL(OnePhone::kUDID); }

  // Polls once, which selects and loads the phone.
  void loadPhone() {
    // wait() counts only signals that arrive after it begins, so the load has to finish from the
    // event loop and not inside refreshDevices().
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    m_model->refreshDevices();
    QVERIFY(loaded.wait(5000));
    QCOMPARE(m_model->phase(), AppModel::Phase::Ready);
  }

  // Loads the selected phone again, with whatever layout setLayout() last gave it.
  void reloadPhone() {
    QSignalSpy loaded(m_model.get(), &AppModel::loadFinished);
    m_model->reload();
    QVERIFY(loaded.wait(5000));
    QCOMPARE(m_model->phase(), AppModel::Phase::Ready);
  }

  // An edit as the model's edit wrapper records it.
  void edit(Draft draft) {
    // Committed first, so that the file receives the new draft and not the one before.
    m_model->commitDraft(std::move(draft));
    m_model->saveDraft();
  }

 private Q_SLOTS:
  void init() {
    QVERIFY(m_support.isValid());
    // The folder lives as long as the test object, so it is emptied before each test. Otherwise a
    // draft saved by one test would be picked up by the next.
    std::filesystem::remove_all(m_support.path().toStdString());
    std::filesystem::create_directories(m_support.path().toStdString());
    m_phone.setLayout(SampleData::layout());
    AppModel::Options options;
    options.deviceAccess = &m_phone;
    options.applicationSupport = m_support.path().toStdString();
    m_model = std::make_unique<AppModel>(options);
  }

  void cleanup() { m_model.reset(); }

  void aSavedDraftIsPickedUpAndOneUndoReturnsToTheDevice() {
    loadPhone();
    QVERIFY(!m_model->canUndo());
    const Draft edited = movedOne(*m_model);
    edit(edited);
    QVERIFY(std::filesystem::exists(draftFile()));

    // The next load of the unchanged device picks the draft up, on top of the device's layout.
    QSignalSpy history(m_model.get(), &AppModel::historyChanged);
    reloadPhone();
    QVERIFY(!history.isEmpty());
    QCOMPARE(m_model->notice(), kRestored);
    // The one step is the device's layout lying beneath the restored draft, and the undo below
    // returns to it.
    QCOMPARE(m_model->history().depth(), std::size_t{1});
    QVERIFY(sameLayout(m_model->draft().layout, edited.layout));
    QVERIFY(!sameLayout(m_model->draft().layout, m_model->baseLayout()));
    QVERIFY(m_model->changeCount() > 0);

    m_model->undo();
    QVERIFY(!m_model->canUndo());
    QVERIFY(m_model->canRedo());
    QVERIFY(sameLayout(m_model->draft().layout, m_model->baseLayout()));
    QCOMPARE(m_model->changeCount(), 0);
    // Back at the device's layout there is nothing left to pick up next time.
    QVERIFY(!std::filesystem::exists(draftFile()));

    // Redo leaves the device's layout again, so the deleted file has to come back.
    m_model->redo();
    QVERIFY(sameLayout(m_model->draft().layout, edited.layout));
    QVERIFY(std::filesystem::exists(draftFile()));
  }

  void aDraftFromAnOlderDeviceLayoutIsDropped() {
    loadPhone();
    edit(movedOne(*m_model));
    QVERIFY(std::filesystem::exists(draftFile()));

    // Someone rearranged the phone itself meanwhile.
    HomeLayout changed = SampleData::layout();
    // The same apps stay in the dock and only their order changes, which must be enough to make
    // the saved draft stale.
    std::swap(changed.dock.at(0), changed.dock.at(1));
    m_phone.setLayout(changed);
    reloadPhone();

    QCOMPARE(m_model->notice(), kDropped);
    QVERIFY(!std::filesystem::exists(draftFile()));
    QVERIFY(!m_model->canUndo());
    QVERIFY(sameLayout(m_model->draft().layout, changed));
  }

  void anUnreadableFileIsLeftAloneAndChangesNothing() {
    loadPhone();
    // Nothing has been saved in this test, so the draft's folder may not exist yet.
    std::filesystem::create_directories(draftFile().parent_path());
    {
      // The inner block closes the file, which puts the text on disk before the reload looks for
      // it.
      QFile file(QString::fromStdString(draftFile().string()));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("not a property list");
    }
    reloadPhone();
    // No notice means the file counted neither as a draft picked up nor as one dropped.
    // reloadPhone() has already checked that the load ended in Ready.
    QCOMPARE(m_model->notice(), QString());
    QVERIFY(!m_model->canUndo());
  }

  void undoingEveryEditDeletesTheFile() {
    loadPhone();
    edit(movedOne(*m_model));
    // movedOne() starts from the current draft, so this moves a second item on top of the first
    // move and the depth becomes 2.
    edit(movedOne(*m_model));
    QCOMPARE(m_model->history().depth(), std::size_t{2});

    QSignalSpy history(m_model.get(), &AppModel::historyChanged);
    m_model->undo();
    // One of the two edits is still in place, so the draft differs from the device and the file
    // stays.
    QVERIFY(std::filesystem::exists(draftFile()));
    QVERIFY(m_model->canUndo());
    m_model->undo();
    QVERIFY(!std::filesystem::exists(draftFile()));
    QCOMPARE(history.count(), 2);

    // With nothing left to undo the history stays, and nothing is written.
    m_model->undo();
    // Still 2, one for each undo that had a step to take back: the third emits nothing.
    QCOMPARE(history.count(), 2);
    QVERIFY(!std::filesystem::exists(draftFile()));
    QVERIFY(sameLayout(m_model->draft().layout, m_model->baseLayout()));
  }

  void aNewEditForgetsWhatCouldBeRedone() {
    loadPhone();
    edit(movedOne(*m_model));
    m_model->undo();
    QVERIFY(m_model->canRedo());
    // This repeats the move just undone, so even an edit that leads to the same layout clears the
    // redo steps.
    edit(movedOne(*m_model));
    QVERIFY(!m_model->canRedo());
    QVERIFY(m_model->canUndo());
  }

  void theHistoryKeepsAtMostTwoHundredSteps() {
    loadPhone();
    // 205 commits go five past the 200 in the test's name, so the depth must stop at the limit.
    // Each step adds a page, which makes it differ from the one before.
    for (int step = 0; step < 205; ++step) {
      Draft next = m_model->draft();
      next.addPage();
      m_model->commitDraft(std::move(next));
    }
    QCOMPARE(m_model->history().depth(), AppModel::kHistoryLimit);
  }

  void theSampleNeverWritesADraft() {
    m_model->select(u"sample"_s);
    QCOMPARE(m_model->phase(), AppModel::Phase::Ready);
    // edit() asks for a save outright, and undo and redo follow, so each of these paths must leave
    // the disk alone for the sample.
    edit(movedOne(*m_model));
    QVERIFY(m_model->canUndo());
    m_model->undo();
    m_model->redo();
    // Checks the folder and not just a file: not even the directory may be made.
    QVERIFY(!std::filesystem::exists(std::filesystem::path(m_support.path().toStdString()) /
                                     "Velloray" / "devices"));
  }

  void loadingForgetsTheHistory() {
    m_model->select(u"sample"_s);
    edit(movedOne(*m_model));
    QVERIFY(m_model->canUndo());
    QSignalSpy history(m_model.get(), &AppModel::historyChanged);
    // Called directly because selecting the sample while it is loaded does nothing.
    m_model->loadSample();
    QVERIFY(!m_model->canUndo());
    QVERIFY(!m_model->canRedo());
    // The spy was made after the edit, so the one signal counted is the load's own.
    QCOMPARE(history.count(), 1);
    QCOMPARE(m_model->changeCount(), 0);
  }
};

QTEST_GUILESS_MAIN(DraftHistoryTests)
#include "DraftHistoryTests.moc"
