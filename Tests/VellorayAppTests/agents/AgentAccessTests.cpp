// The model's agent side (its agents object), asked the way agents ask: the built velloray-mcp
// talking to the model's socket, and raw socket requests where the tool cannot send them (unknown
// tools).
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "AgentBridge/AgentSocket.h"
#include "Support/DraftText.h"
#include "Support/FakeDeviceAccess.h"
#include "Support/TestClocks.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/model/SampleData.h"
#include "VellorayCore/AgentTools.h"

using namespace Qt::StringLiterals;
using nlohmann::json;

// JSON values compared, both printed when they differ.
#define COMPARE_JSON(actual, expected)                                                 \
  do {                                                                                 \
    const json actualValue = (actual);                                                 \
    const json expectedValue = (expected);                                             \
    QVERIFY2(actualValue == expectedValue,                                             \
             (actualValue.dump() + "\n   expected: " + expectedValue.dump()).c_str()); \
  } while (false)
using velloray::app::AppModel;
using velloray::app::DeviceSession;
using velloray::app::SampleData;
using velloray::core::AgentTools;

namespace {

// Tests compare these sentences whole, so a change of wording in the program has to be repeated
// here.
const std::string kNoDeviceOpen =
    "No device is open in Velloray. Connect an iPhone or iPad (unlocked, trusted), or open the "
    "sample, then try again.";
const std::string kSampleReason = "This is a sample. Plug in an iPhone or iPad to apply a layout.";
const std::string kAgentsCannotApply =
    "The person can apply the draft from the Velloray window. Agents cannot.";
const QString kProposedNotice =
    u"Your agent proposed a layout. Look it over, then Apply — or Undo."_s;

// "news" is a web clip, "clock" a widget, "?" an entry of a kind nobody knows; "tv" is installed
// but only in the App Library.
constexpr const char* kPhoneLayout =
    "dock[mail maps] p[w:clock:medium notes c:news Games{chess go}] p[music ?]";
// The same with "mail" a second time on the first page.
constexpr const char* kPhoneLayoutWithTwin =
    "dock[mail maps] p[w:clock:medium notes mail c:news Games{chess go}] p[music ?]";
// Identifies the fake phone, and also names its draft file through draftURL.
const std::string kUdid = "00008030-001A2B3C4D5E6F70";

// parseDraft returns more than the layout; a phone holds no Shelf, so just the layout part is
// kept.
velloray::core::HomeLayout phoneLayout(const char* layout) {
  return velloray::testsupport::parseDraft(layout).layout;
}

// One trusted iPhone holding `layout` (kPhoneLayout unless a test says otherwise); it has no
// icons to give.
velloray::apptest::FakeDeviceAccess::Device testPhone(const char* layout) {
  auto phone = velloray::apptest::FakeDeviceAccess::phone(kUdid, "Test iPhone");
  phone.iconState = phoneLayout(layout).listPayload();
  phone.metrics = velloray::core::GridMetrics(4, 6, 4, 3, 3);
  // "news" is missing because a web clip is not an installed app. "tv" is here but in neither test
  // layout, which is what puts it in the App Library.
  for (const char* id : {"mail", "maps", "notes", "chess", "go", "music", "tv"}) {
    velloray::core::InstalledApp app;
    app.bundleID = id;
    // The name differs from the id, so a test can tell which of the two a reply used: "tv" is
    // reported as "tv app".
    app.name = std::string(id) + " app";
    app.type = "User";
    phone.apps.push_back(app);
  }
  return phone;
}

struct ToolRun {
  // Stays -1 when the tool did not finish or its layout file could not be written, so comparing
  // with 0 or 1 fails.
  int status = -1;
  json printed;  // standard output as JSON (null when it is not JSON)
  std::string error;
};

// What an agent would hand back to change nothing: the layout view turned into the layout format.
json layoutFromView(const json& view) {
  // A folder becomes an object and anything else its bare id: Games{chess go} turns into
  // {"folder": "Games", "items": ["chess", "go"]}, while "notes" stays "notes".
  auto entry = [](const json& item) -> json {
    if (item.at("type") == "folder") {
      json ids = json::array();
      for (const json& inside : item.at("items")) {
        ids.push_back(inside.at("id"));
      }
      return {{"folder", item.at("name")}, {"items", ids}};
    }
    return item.at("id");
  };
  // The three keys are created up front, so they are present even when the view has nothing to put
  // in them.
  json layout = {{"dock", json::array()}, {"pages", json::array()}, {"library", json::array()}};
  for (const json& item : view.at("dock")) {
    layout["dock"].push_back(entry(item));
  }
  for (const json& page : view.at("pages")) {
    json entries = json::array();
    for (const json& item : page) {
      // Entries of an unknown kind are not handed back, so the page "music ?" becomes ["music"].
      // Leaving them out does not park them on the Shelf, as evaluateChangesNothing shows with an
      // empty left-out list.
      if (item.at("type") != "other") {
        entries.push_back(entry(item));
      }
    }
    layout["pages"].push_back(entries);
  }
  for (const json& app : view.at("app_library")) {
    layout["library"].push_back(app.at("id"));
  }
  return layout;
}

// Watches the queued calls made to the object it filters, as they are about to run: it counts
// them and either swallows them, as a main thread that never gets to them would, or first runs
// `beforeDelivery` and lets them through.
class QueuedCallWatch : public QObject {
 public:
  // Raised for swallowed and delivered calls alike, so a test can wait for a request to reach the
  // main thread whatever happens to it next.
  std::atomic<int> seen{0};
  bool swallow = true;
  std::function<void()> beforeDelivery;

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // Calls queued from another thread arrive as MetaCall events. Other events pass untouched, so
    // the object otherwise works as usual.
    if (event->type() != QEvent::MetaCall) {
      return false;
    }
    ++seen;
    if (!swallow && beforeDelivery) {
      // The callback is taken out before it runs, so it runs once at most, even if it causes
      // another queued call to pass through this filter.
      std::exchange(beforeDelivery, nullptr)();
    }
    // Returning true stops the event here and the object never sees the call; false lets it be
    // delivered.
    return swallow;
  }
};

// Keeps the order of the reply, so comparing the result checks the order of the icons as well as
// their ids.
std::vector<std::string> idsOf(const json& icons) {
  std::vector<std::string> ids;
  for (const json& icon : icons) {
    ids.push_back(icon.at("id").get<std::string>());
  }
  return ids;
}

}  // namespace

// Each test builds its own AppModel from options(), with the socket and support files in a
// temporary folder that init() renews. Requests take one of three ways: run() starts the built
// tool, ask() writes to the socket, and some tests call handleAgent directly. The first two need
// this thread to serve events while they wait, because the model answers on it; a plain blocking
// wait would leave the request unanswered.
class AgentAccessTests : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> m_folder;
  // The models get a raw pointer to this, so it has to outlive them. They are locals of the test
  // functions, which guarantees that.
  velloray::apptest::FakeDeviceAccess m_phone;

  // The folder is new for each test, so a socket left by one test cannot be taken for another's.
  QString socketPath() const { return m_folder->filePath(u"agent.sock"_s); }

  AppModel::Options options(bool withPhone) {
    AppModel::Options options;
    // Either the sample alone or the fake phone: sampleOnly and the device access are set as
    // opposites, so a model without a phone has no device access at all.
    options.sampleOnly = !withPhone;
    options.deviceAccess = withPhone ? &m_phone : nullptr;
    options.pollInterval = std::chrono::hours(1);  // one round is enough
    // Drafts are written below the temporary folder, which keeps the tests away from the files of
    // an installed copy.
    options.applicationSupport = m_folder->filePath(u"support"_s).toStdString();
    options.agentSocketPath = socketPath().toStdString();
    return options;
  }

  // Starts the model and waits until the phone is open.
  static void openPhone(AppModel& model) {
    // Starting does not mean the layout has been read. The wait serves events until the session is
    // Ready, and only then are the draft and metrics there to compare.
    model.start();
    QTRY_COMPARE(model.session()->phase(), DeviceSession::Phase::Ready);
  }

  // One request on the socket, as an unknown tool or a malformed request would come. The client
  // waits for the main thread, so it runs on a thread of its own while this one serves events.
  json ask(const json& request) {
    // The request is copied into the thread.
    auto reply = std::async(std::launch::async, [this, request] {
      return velloray::bridge::AgentSocketClient::call(request, socketPath().toStdString());
    });
    QDeadlineTimer deadline(20000);
    // A wait of zero seconds just asks whether the reply is there. Between two looks the loop
    // serves events for up to 20 ms, which is when the model can answer.
    while (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // Given back as JSON, so the caller's comparison fails and prints the reason.
      return {{"test", "no reply in time"}};
    }
    auto answer = reply.get();
    if (!answer) {
      // A failed connection gets a key of its own, so it cannot be mistaken for the "error" that a
      // tool answers with.
      return {{"socket error", answer.error().description()}};
    }
    return *answer;
  }

  // The built tool, as an agent runs it; `layout` (when given) goes in a file named on the line.
  ToolRun run(QStringList arguments, const std::optional<json>& layout = std::nullopt) {
    // The file goes last on the line, after the command. Its name is the same for each run, so
    // opening truncates what an earlier run in the same test left there.
    if (layout) {
      const QString file = m_folder->filePath(u"layout.json"_s);
      QFile out(file);
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
      }
      out.write(QByteArray::fromStdString(layout->dump()));
      out.close();
      arguments << file;
    }
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Leads the tool to this test's socket; the rest of the environment is passed on as it is.
    environment.insert(u"VELLORAY_AGENT_SOCKET"_s, socketPath());
    tool.setProcessEnvironment(environment);
    // Created before the start, so the signal cannot be missed however quickly the tool ends.
    QSignalSpy finished(&tool, &QProcess::finished);
    tool.start(QStringLiteral(VELLORAY_MCP_PROGRAM), arguments);
    // The model answers on this thread, so the wait must serve its events.
    if (!finished.wait(20000)) {
      // A QProcess should not be destroyed while its program runs, so the tool is killed and
      // awaited first. The empty result has status -1.
      tool.kill();
      tool.waitForFinished();
      return {};
    }
    ToolRun result;
    result.status = tool.exitCode();
    // The false turns exceptions off: a refused command prints its sentence on standard error, and
    // standard output need not be JSON then.
    result.printed = json::parse(tool.readAllStandardOutput().toStdString(), nullptr, false);
    result.error = tool.readAllStandardError().toStdString();
    return result;
  }

  // Gives null when the tool fails. Reading a key of null with at() throws, so the calling test
  // stops there instead of comparing with nothing.
  json layoutView() {
    const ToolRun layout = run({u"layout"_s});
    return layout.status == 0 ? layout.printed : json();
  }

 private Q_SLOTS:
  // QtTest calls this before each test function and again for each data row, so rows share neither
  // files nor changes to the phone's layout.
  void init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_phone.attach(testPhone(kPhoneLayout));
  }

  // The commands cover reading, checking, proposing and listing backups. "check" and "propose" are
  // given a layout file as well, so that the refusal is about the device and not about a missing
  // argument.
  void everyToolSaysNothingIsOpen_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("withLayout");
    QTest::newRow("layout") << QStringList{u"layout"_s} << false;
    QTest::newRow("icons") << QStringList{u"icons"_s} << false;
    QTest::newRow("icons with ids") << QStringList{u"icons"_s, u"mail"_s} << false;
    QTest::newRow("check") << QStringList{u"check"_s} << true;
    QTest::newRow("propose") << QStringList{u"propose"_s} << true;
    QTest::newRow("backups") << QStringList{u"backups"_s} << false;
  }

  void everyToolSaysNothingIsOpen() {
    QFETCH(QStringList, command);
    QFETCH(bool, withLayout);
    AppModel model(options(false));
    model.start();
    // The channel is open even with no device, so the failure below is the model's answer and not
    // a failed connection.
    QVERIFY(model.agents()->agentBridgeRunning());
    const ToolRun result = run(
        command, withLayout
                     ? std::optional<json>(json{{"dock", json::array()}, {"pages", json::array()}})
                     : std::nullopt);
    // A refusal gives exit status 1, with the sentence and one line break on standard error.
    QCOMPARE(result.status, 1);
    QCOMPARE(result.error, kNoDeviceOpen + "\n");
  }

  // What the tool never sends: the answer to nothing open still comes first.
  void malformedRequestsSayNothingIsOpenFirst() {
    AppModel model(options(false));
    model.start();
    // An unknown name, a number as the name, arguments without a tool, and an empty object. The
    // device is looked at before the request is, so they get the same answer.
    for (const json& request : {json{{"tool", "no_such_tool"}}, json{{"tool", 42}},
                                json{{"arguments", {{"ids", json::array()}}}}, json::object()}) {
      COMPARE_JSON(ask(request), (json{{"error", kNoDeviceOpen}}));
    }
  }

  // With the sample open, requests like those above get as far as the tool's name. A number or a
  // missing name counts as unknown, and so does GET_LAYOUT: names are matched with their case.
  void unknownToolsAreNamedSo() {
    AppModel model(options(false));
    model.start();
    // Selecting this id is what opens the sample; without it the answers would be about having no
    // device.
    model.select(u"sample"_s);
    for (const json& request : {json{{"tool", "no_such_tool"}}, json{{"tool", 42}},
                                json{{"tool", "GET_LAYOUT"}}, json::object()}) {
      COMPARE_JSON(ask(request), (json{{"error", "Unknown tool."}}));
    }
  }

  void theSampleCannotBeApplied() {
    AppModel model(options(false));
    model.start();
    model.select(u"sample"_s);
    const json view = layoutView();
    COMPARE_JSON(view.at("device"),
                 (json{{"kind", "iPhone"}, {"system", "27.0"}, {"sample", true}}));
    COMPARE_JSON(view.at("can_be_applied"), json(false));
    COMPARE_JSON(view.at("apply_note"), json(kSampleReason));
    COMPARE_JSON(view.at("unsaved_edits"), json(0));
    QCOMPARE(view.at("dock").size(), std::size_t{4});
    COMPARE_JSON(view.at("grid").at("columns"), json(4));

    // A proposal on the sample ends with the same reason and leaves no file behind.
    const ToolRun proposed = run({u"propose"_s}, layoutFromView(view));
    QCOMPARE(proposed.status, 0);
    COMPARE_JSON(proposed.printed.at("next"),
                 json("Ask the person to review the draft in Velloray. " + kSampleReason));
    // Even a proposal built from the unchanged view leaves a step to undo.
    QVERIFY(model.editor()->canUndo());
    QVERIFY(!QFileInfo::exists(m_folder->filePath(u"support/Velloray/devices"_s)));
  }

  void emptyPagesOfAProposalAreDroppedAndSaidSo() {
    AppModel model(options(false));
    model.select(u"sample"_s);
    // Stands in for the member of the same name: it calls the model directly, so this test needs
    // neither start() nor a socket nor a second thread.
    auto ask = [&model](const char* tool, const json& arguments) {
      return model.agents()->handleAgent(json{{"tool", tool}, {"arguments", arguments}});
    };
    json layout = layoutFromView(ask("get_layout", json::object()).at("result"));
    const std::size_t filled = layout["pages"].size();
    // With the page put in front below, 601 empty pages surround the filled ones. The reply must
    // count 601 dropped and report the filled pages alone, so pages are dropped at both ends and
    // not just after the last filled one.
    for (int i = 0; i < 600; ++i) {
      layout["pages"].push_back(json::array());
    }
    layout["pages"].insert(layout["pages"].begin(), json::array());
    const json reply = ask("propose_layout", layout).at("result");
    COMPARE_JSON(reply.at("empty_pages_dropped"), json(601));
    COMPARE_JSON(reply.at("pages"), json(filled));
    // The page count and the list of pages are read separately, because both have to follow the
    // proposal.
    QCOMPARE(static_cast<std::size_t>(model.editor()->pageCount()), filled);
    QCOMPARE(static_cast<std::size_t>(model.editor()->pages()->rowCount()), filled);
  }

  void noProposalWhileTheSheetConfirmsOrWrites() {
    AppModel::Options sampleOptions = options(false);
    // The walk-through stays at its first step: its clock never moves.
    velloray::apptest::ManualClock clock;
    // The model keeps using this clock through the pointer, so the clock is declared before the
    // model and is destroyed after it.
    sampleOptions.clock = &clock;
    AppModel model(sampleOptions);
    model.select(u"sample"_s);
    auto ask = [&model](const char* tool, const json& arguments) {
      return model.agents()->handleAgent(json{{"tool", tool}, {"arguments", arguments}});
    };
    json layout = layoutFromView(ask("get_layout", json::object()).at("result"));
    // The first proposal reverses the Dock, which gives the sheet something to apply. Reversing
    // again restores the original order, and that now differs from the draft, so a later proposal
    // that slipped through would be visible.
    std::reverse(layout["dock"].begin(), layout["dock"].end());
    QVERIFY(ask("propose_layout", layout).contains("result"));  // something to apply
    std::reverse(layout["dock"].begin(), layout["dock"].end());

    const json busy = {{"error",
                        "The person is applying a layout in Velloray right now, so the draft "
                        "can't change. Try again when that is done."}};
    auto* flow = model.applyController();
    // From here the person is deciding about a certain draft. The text taken next is compared
    // after each refusal to show that the draft under the open sheet did not move.
    flow->openApplySheet();
    const std::string confirming = velloray::testsupport::describe(model.editor()->draft());
    COMPARE_JSON(ask("propose_layout", layout), busy);
    QCOMPARE(velloray::testsupport::describe(model.editor()->draft()), confirming);
    // Checking a layout changes nothing, so it is still answered.
    COMPARE_JSON(ask("evaluate_layout", layout).at("result").at("ok"), json(true));

    // With the clock standing still the run cannot finish, so the stage is still Running when the
    // proposal comes.
    flow->confirmApply();
    QCOMPARE(flow->applyStage(), velloray::app::ApplyController::ApplyStage::Running);
    COMPARE_JSON(ask("propose_layout", layout), busy);
    QCOMPARE(velloray::testsupport::describe(model.editor()->draft()), confirming);

    // Once the sheet is closed the draft is the person's again, and the agent's.
    flow->closeApplySheet();
    // The same layout that was refused twice is now accepted, so the refusal came from the open
    // sheet and not from the layout.
    COMPARE_JSON(ask("propose_layout", layout).at("result").at("changed_the_draft"), json(true));
    QVERIFY(velloray::testsupport::describe(model.editor()->draft()) != confirming);
  }

  void aPhoneReportsWhatItIs() {
    AppModel model(options(true));
    openPhone(model);
    const json view = layoutView();
    // The kind and the system version come from the fake phone's defaults; testPhone does not set
    // them.
    COMPARE_JSON(view.at("device"),
                 (json{{"kind", "iPhone"}, {"system", "17.4"}, {"sample", false}}));
    COMPARE_JSON(view.at("can_be_applied"), json(true));
    COMPARE_JSON(view.at("apply_note"), json(kAgentsCannotApply));
    COMPARE_JSON(view.at("unsaved_edits"), json(0));
    // Of the seven installed apps, "tv" is the one that the layout does not place.
    COMPARE_JSON(view.at("app_library"), (json{{{"id", "tv"}, {"name", "tv app"}}}));
  }

  void proposeThenUndoRestoresTheDraft() {
    AppModel model(options(true));
    openPhone(model);
    const std::string before = velloray::testsupport::describe(model.editor()->draft());
    // Taken before the proposal, because the test expects the token to rise by exactly one.
    const int popToken = model.canvas()->popToken();
    QVERIFY(!model.agents()->lastAgentProposal().isValid());

    // The Dock swapped and the web clip left out.
    json layout = layoutFromView(layoutView());
    layout["dock"] = json::array({"maps", "mail"});
    // A reference into the layout, so the erase below changes what is sent. "news" has to be on
    // this page, since the end position that a failed search returns must not be erased.
    json& firstPage = layout["pages"][0];
    firstPage.erase(std::find(firstPage.begin(), firstPage.end(), json("news")));

    // Status 0 means that the draft took the layout, not that it can be applied: "ok" is false
    // below because the web clip now waits on the Shelf, and that is the one problem listed.
    const ToolRun proposed = run({u"propose"_s}, layout);
    QVERIFY2(proposed.status == 0, proposed.error.c_str());
    const json& reply = proposed.printed;
    COMPARE_JSON(reply.at("changed_the_draft"), json(true));
    COMPARE_JSON(reply.at("ok"), json(false));  // the Shelf must be emptied before applying
    COMPARE_JSON(reply.at("left_out_and_parked_on_shelf"), json::array({"news"}));
    QCOMPARE(reply.at("problems").size(), std::size_t{1});
    COMPARE_JSON(reply.at("pages"), json(2));
    COMPARE_JSON(reply.at("next"),
                 json("Ask the person to review the draft in Velloray. " + kAgentsCannotApply));

    // "dock[maps mail]" is 15 characters long, so this compares the Dock alone and leaves the rest
    // of the draft out.
    QCOMPARE(velloray::testsupport::describe(model.editor()->draft()).substr(0, 15),
             std::string("dock[maps mail]"));
    QCOMPARE(model.editor()->draft().shelf.size(), std::size_t{1});
    // One proposal moves the token once, however many icons it moves.
    QCOMPARE(model.canvas()->popToken(), popToken + 1);
    QVERIFY(model.agents()->lastAgentProposal().isValid());
    QCOMPARE(model.notice()->text(), kProposedNotice);
    const QString draftFile = QString::fromStdString(model.editor()->draftURL(kUdid).string());
    model.editor()->waitForDraftFile();  // the file is written on the model's writer thread
    QVERIFY(QFileInfo::exists(draftFile));
    QVERIFY(layoutView().at("unsaved_edits").get<int>() > 0);

    // The whole proposal is a single step: one undo brings back both Dock places and the web clip,
    // and nothing is left to undo.
    model.editor()->undo();
    QCOMPARE(velloray::testsupport::describe(model.editor()->draft()), before);
    QVERIFY(!model.editor()->canUndo());
    // A draft equal to the phone's layout keeps no file. The removal may still be queued on the
    // writer thread, so wait before looking.
    model.editor()->waitForDraftFile();
    QVERIFY(!QFileInfo::exists(draftFile));
  }

  void evaluateChangesNothing() {
    AppModel model(options(true));
    openPhone(model);
    // An earlier proposal, so there is a history and a file that must stay as they are.
    json layout = layoutFromView(layoutView());
    layout["dock"] = json::array({"maps", "mail"});
    QCOMPARE(run({u"propose"_s}, layout).status, 0);
    const QString draftFile = QString::fromStdString(model.editor()->draftURL(kUdid).string());
    // Without this wait the file might not exist yet or might hold an older state.
    model.editor()->waitForDraftFile();
    QFile file(draftFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray savedBefore = file.readAll();
    file.close();
    const std::string before = velloray::testsupport::describe(model.editor()->draft());
    // History, canvas token and proposal time are noted along with the draft, since a proposal
    // changes them too and a check must not.
    const auto depth = model.editor()->history().depth();
    const int popToken = model.canvas()->popToken();
    const QDateTime proposedAt = model.agents()->lastAgentProposal();

    // "maps" moves from the Dock to the second page. This differs from the draft, so a check that
    // wrote anything would show. Each icon still has a place, so the answer is ok with nothing
    // left out.
    layout["dock"] = json::array({"mail"});
    layout["pages"][1].push_back("maps");
    const ToolRun checked = run({u"check"_s}, layout);
    QCOMPARE(checked.status, 0);
    // The whole reply is compared, so an added or missing key fails the test as well.
    COMPARE_JSON(
        checked.printed,
        (json{{"ok", true},
              {"changed_the_draft", false},
              {"pages", 2},
              {"left_out_and_parked_on_shelf", json::array()},
              {"problems", json::array()},
              {"next", "Nothing was changed. Call propose_layout to put this in the draft."}}));

    QCOMPARE(velloray::testsupport::describe(model.editor()->draft()), before);
    QCOMPARE(model.editor()->history().depth(), depth);
    QCOMPARE(model.canvas()->popToken(), popToken);
    QCOMPARE(model.agents()->lastAgentProposal(), proposedAt);
    // Gives a write caused by the check the time to land, so that the comparison below would catch
    // it.
    model.editor()->waitForDraftFile();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), savedBefore);
  }

  // The agent learns which of its folder names the draft holds in another form.
  void cleanedFolderNamesAreReported() {
    AppModel model(options(true));
    openPhone(model);
    json layout = layoutFromView(layoutView());
    // "maps" leaves the Dock because it goes into the new folder, and the layout should name it
    // once.
    layout["dock"] = json::array({"mail"});
    // The name starts with U+202E, a control character that reverses the text direction, and ends
    // with a line break. Both are removed, which leaves "Travel".
    layout["pages"][0].push_back(
        json{{"folder", "\u202eTravel\n"}, {"items", json::array({"maps"})}});
    const ToolRun proposed = run({u"propose"_s}, layout);
    QCOMPARE(proposed.status, 0);
    // The reply pairs the name as it was sent with the name the draft holds, so the agent can find
    // its own folder again.
    COMPARE_JSON(proposed.printed["folder_names_changed"],
                 json::array({json{{"asked", "\u202eTravel\n"}, {"now", "Travel"}}}));
    QVERIFY(proposed.printed["folder_names_note"].is_string());
    QVERIFY(velloray::testsupport::describe(model.editor()->draft()).find("Travel{") !=
            std::string::npos);

    // Names that need no cleaning leave the reply as it was.
    layout["pages"][0].back()["folder"] = "Travel";
    const ToolRun again = run({u"check"_s}, layout);
    QCOMPARE(again.status, 0);
    QVERIFY(!again.printed.contains("folder_names_changed"));
  }

  // Three kinds of refusal: a wrong JSON type, an unknown app, and an item in a place it may not
  // have. The second goes through "check", so that command is shown to refuse as well.
  void refusedProposalsChangeNothing_data() {
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QString>("command");
    QTest::newRow("propose, Dock not a list") << R"({"dock": 5, "pages": []})"_ba << u"propose"_s;
    QTest::newRow("check, app not on the device")
        << R"({"dock": ["mail", "com.example.nowhere"], "pages": []})"_ba << u"check"_s;
    QTest::newRow("propose, widget in the Dock")
        << R"({"dock": ["WIDGET"], "pages": []})"_ba << u"propose"_s;
  }

  void refusedProposalsChangeNothing() {
    QFETCH(QByteArray, layout);
    QFETCH(QString, command);
    AppModel model(options(true));
    openPhone(model);
    const std::string before = velloray::testsupport::describe(model.editor()->draft());
    json sent = json::parse(layout.toStdString());
    // "WIDGET" is a placeholder, because the id a widget gets is known only from the view. The
    // first page of the phone starts with the clock widget, so its id is put in here.
    if (sent["dock"] == json::array({"WIDGET"})) {
      sent["dock"] = json::array({layoutView().at("pages")[0][0].at("id")});
    }
    // The core's own sentence for the same layout is what the agent reads, unchanged.
    const auto expected = velloray::core::AgentTools::propose(sent, model.editor()->draft(),
                                                              model.session()->metrics());
    // Has to hold before error() is read: a result that succeeded has no error to describe.
    QVERIFY(!expected);
    const ToolRun refused = run({command}, sent);
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.error, expected.error().description() + "\n");
    QCOMPARE(velloray::testsupport::describe(model.editor()->draft()), before);
    QVERIFY(!model.editor()->canUndo());
    // Waits for the writer thread first, so a missing file means that none was written and not
    // that it is late.
    model.editor()->waitForDraftFile();
    QVERIFY(!QFileInfo::exists(QString::fromStdString(model.editor()->draftURL(kUdid).string())));
  }

  void iconsAreFilteredAndUnknownColoursSaidSo_data() {
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QStringList>("ids");
    // The order of the replies: Dock first, then page by page, with a folder's contents in the
    // folder's place. The widget and the unknown entry are not listed.
    const QStringList all{u"mail"_s,  u"maps"_s, u"notes"_s, u"news"_s,
                          u"chess"_s, u"go"_s,   u"music"_s};
    QTest::newRow("no filter") << "{}"_ba << all;
    // An "ids" value that is not a list of texts counts as no filter and gives all icons. A valid
    // but empty list does filter, and gives none.
    QTest::newRow("ids not a list") << R"({"ids": "mail"})"_ba << all;
    QTest::newRow("ids not all text") << R"({"ids": ["mail", 3]})"_ba << all;
    QTest::newRow("empty filter") << R"({"ids": []})"_ba << QStringList{};
    // The filter picks from the home screen in its own order, so "news" comes before "music"
    // although it was asked for later. The repeated "music" appears once, and "tv" drops out
    // because it is only in the App Library.
    QTest::newRow("widget, unknown and repeated ids")
        << R"({"ids": ["music", "widget:clock", "nope", "news", "music", "tv"]})"_ba
        << QStringList{u"news"_s, u"music"_s};
    // The phone's layout in this test holds "mail" in the Dock and on the first page, yet the
    // reply has it once.
    QTest::newRow("an app twice on the home screen")
        << R"({"ids": ["mail"]})"_ba << QStringList{u"mail"_s};
  }

  void iconsAreFilteredAndUnknownColoursSaidSo() {
    QFETCH(QByteArray, arguments);
    QFETCH(QStringList, ids);
    // Replaces the layout from init() before the model opens the phone, so the doubled icon is
    // there from the first read.
    m_phone.setLayout(kUdid, phoneLayout(kPhoneLayoutWithTwin));
    AppModel model(options(true));
    openPhone(model);
    const json reply =
        ask({{"tool", "get_icons"}, {"arguments", json::parse(arguments.toStdString())}});
    const json& icons = reply.at("result").at("icons");
    std::vector<std::string> expected;
    for (const QString& id : ids) {
      expected.push_back(id.toStdString());
    }
    QCOMPARE(idsOf(icons), expected);
    // The name expected here is the id itself, not the "mail app" kind of name from the list of
    // installed apps.
    for (const json& icon : icons) {
      // The phone gives no icons, so no colour is known: the word alone, no numbers.
      COMPARE_JSON(icon,
                   (json{{"id", icon.at("id")}, {"name", icon.at("id")}, {"color", "unknown"}}));
    }
  }

  // The sample's icons are drawn from its art, so every colour is known.
  void knownColoursAreNamedWithTwoDecimals() {
    AppModel model(options(false));
    model.start();
    model.select(u"sample"_s);
    // The id that the sample does not have is passed over: the tool still succeeds and the reply
    // holds one icon.
    const ToolRun icons = run({u"icons"_s, u"sample.tunes"_s, u"sample.nowhere"_s});
    QCOMPARE(icons.status, 0);
    const SampleData::Art art = SampleData::art().value(u"sample.tunes"_s);
    // The color name is taken from the unrounded hue, while the reply carries the hue rounded to
    // two decimals: 0.583 would be sent as 0.58.
    const velloray::core::ColorKey key{art.hue, 0.7, 0.9};
    COMPARE_JSON(icons.printed, (json{{"icons",
                                       {{{"id", "sample.tunes"},
                                         {"name", "Tunes"},
                                         {"color", AgentTools::colorName(key)},
                                         {"hue", std::round(art.hue * 100) / 100},
                                         {"saturation", 0.7},
                                         {"brightness", 0.9}}}}}));

    // As printed: never more than two decimals.
    const ToolRun all = run({u"icons"_s});
    QCOMPARE(all.status, 0);
    QVERIFY(all.printed.at("icons").size() > 40);
    for (const json& icon : all.printed.at("icons")) {
      QVERIFY2(icon.at("color") != "unknown", icon.dump().c_str());
      for (const char* number : {"hue", "saturation", "brightness"}) {
        // Measures the number as text, since that is what an agent reads: "0.58" has a length of 4
        // and its point at 1, so 4 - 1 - 1 gives 2 decimals. A value with rounding noise, such as
        // 0.5800000000000001, would fail.
        const std::string text = icon.at(number).dump();
        const auto point = text.find('.');
        QVERIFY2(point == std::string::npos || text.size() - point - 1 <= 2, text.c_str());
      }
    }
  }

  void iconsOnTheShelfAreListedAfterThePages() {
    AppModel model(options(true));
    openPhone(model);
    json layout = layoutFromView(layoutView());
    // An empty Dock is accepted; what was in it is kept and moves to the Shelf.
    layout["dock"] = json::array();  // mail and maps go to the Shelf
    QCOMPARE(run({u"propose"_s}, layout).status, 0);
    const ToolRun icons = run({u"icons"_s});
    QCOMPARE(icons.status, 0);
    // Shelf icons come last, so "mail" and "maps" move from the front of the list to its end.
    QCOMPARE(idsOf(icons.printed.at("icons")),
             (std::vector<std::string>{"notes", "news", "chess", "go", "music", "mail", "maps"}));
  }

  void agentsTalkToTheModelThroughTheSocket() {
    // The "agents" folder does not exist yet, so the model also has to create the way to its
    // socket.
    const QString socket = m_folder->filePath(u"agents/agent.sock"_s);
    AppModel::Options withSocket = options(false);
    withSocket.agentSocketPath = socket.toStdString();
    AppModel model(withSocket);
    model.start();
    QVERIFY(model.agents()->agentBridgeRunning());
    QVERIFY(QFileInfo::exists(socket));

    // The client blocks until the main thread has answered, so it runs on its own thread.
    auto call = [&socket](const char* tool) -> QJsonObject {
      // The thread reads the path by reference. That holds because a future from std::async waits
      // for its thread when it is destroyed, and the path outlives both.
      auto reply = std::async(std::launch::async, [&socket, tool] {
        return velloray::bridge::AgentSocketClient::call({{"tool", tool}}, socket.toStdString());
      });
      QDeadlineTimer deadline(10000);
      while (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
             !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      }
      if (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return {{u"test"_s, u"no reply in time"_s}};  // the socket is closed at teardown
      }
      auto answer = reply.get();
      if (!answer) {
        return {{u"socket error"_s, QString::fromStdString(answer.error().description())}};
      }
      // Goes from one JSON library to the other through text, so the checks below can use Qt's
      // comparisons and their printed differences.
      return QJsonDocument::fromJson(QByteArray::fromStdString(answer->dump())).object();
    };
    // Both sides are cut to 27 characters, so this compares just the start of the sentence.
    QCOMPARE(call("get_layout").value(u"error"_s).toString().left(27),
             u"No device is open in Velloray"_s.left(27));

    model.select(u"sample"_s);
    // The list is empty but still an array, and the note tells the agent that restoring is not its
    // to do.
    const QJsonObject backups = call("list_backups");
    QCOMPARE(
        backups.value(u"result"_s).toObject(),
        (QJsonObject{{u"backups"_s, QJsonArray()},
                     {u"note"_s, u"Restoring a backup is done by the person in Velloray."_s}}));
    QCOMPARE(call("no_such_tool").value(u"error"_s).toString(), u"Unknown tool."_s);

    // The built tool reaches the same model.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VELLORAY_AGENT_SOCKET"_s, socket);
    tool.setProcessEnvironment(environment);
    QSignalSpy finished(&tool, &QProcess::finished);
    tool.start(QStringLiteral(VELLORAY_MCP_PROGRAM), {u"backups"_s});
    // Waiting on the spy runs an event loop, which the model needs to answer the tool;
    // waitForFinished would block this thread instead.
    QVERIFY(finished.wait(10000));
    QCOMPARE(tool.exitCode(), 0);
    const QJsonObject printed = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    QCOMPARE(printed.value(u"note"_s).toString(),
             u"Restoring a backup is done by the person in Velloray."_s);

    // A second copy finds the channel taken and says so.
    AppModel second(withSocket);
    second.start();
    QVERIFY(!second.agents()->agentBridgeRunning());
    QCOMPARE(second.notice()->text(),
             u"Another copy of Velloray is already talking to AI agents. Quit it to use agents "
             u"here."_s);

    // Turning access off closes the channel.
    model.agents()->setAgentAccess(false);
    QVERIFY(!model.agents()->agentBridgeRunning());
    // The socket file goes with the channel; the next copy to start finds the path free.
    QVERIFY(!QFileInfo::exists(socket));
  }

  // The model is never started, so this checks the answer itself, apart from the socket. The
  // unknown tool gets it too, because the device question comes first.
  void agentsHearThatNothingIsOpen() {
    AppModel model(options(false));
    for (const char* tool :
         {"get_layout", "get_icons", "list_backups", "propose_layout", "no_such_tool"}) {
      const auto reply = model.agents()->handleAgent({{"tool", tool}});
      // The empty default turns a reply without an "error" into a failed comparison instead of an
      // exception.
      QCOMPARE(QString::fromStdString(reply.value("error", std::string())),
               u"No device is open in Velloray. Connect an iPhone or iPad (unlocked, trusted), "
               u"or open the sample, then try again."_s);
    }
  }

  // Stopping the channel while a request waits for the main thread neither waits for it nor
  // leaves the agent without an answer; the model stays whole for what comes after.
  void stoppingAnswersAnAgentStillWaiting_data() {
    // The first column decides whether the queued call is let through after the channel has
    // stopped or is swallowed, the second whether stopping happens by destroying the model.
    QTest::addColumn<bool>("mainThreadAnswersLater");
    QTest::addColumn<bool>("destroyModel");
    QTest::newRow("switched off, never answered") << false << false;
    QTest::newRow("switched off, answered after stopping") << true << false;
    QTest::newRow("model destroyed, never answered") << false << true;
  }
  void stoppingAnswersAnAgentStillWaiting() {
    QFETCH(bool, mainThreadAnswersLater);
    QFETCH(bool, destroyModel);
    // Held by pointer, so that one row can destroy it in the middle of the test.
    auto model = std::make_unique<AppModel>(options(false));
    model->start();
    model->select(u"sample"_s);
    // A full round trip first, so a failure further down is not simply a channel that never
    // worked.
    COMPARE_JSON(ask({{"tool", "list_backups"}}).contains("result"), json(true));

    QueuedCallWatch watch;
    watch.swallow = !mainThreadAnswersLater;
    AppModel* const stopped = model.get();
    // Used by the row that delivers the call: access is switched off inside the filter, just
    // before the call runs, so the call arrives at an object whose channel has already stopped.
    // The rows that swallow calls never run it.
    watch.beforeDelivery = [stopped] { stopped->agents()->setAgentAccess(false); };
    // The agents object is the target of the queued calls. Installing the filter after the first
    // request means that the count covers just the one that follows.
    model->agents()->installEventFilter(&watch);
    auto reply = std::async(std::launch::async, [this] {
      return velloray::bridge::AgentSocketClient::call({{"tool", "get_layout"}},
                                                       socketPath().toStdString());
    });
    QTRY_VERIFY_WITH_TIMEOUT(watch.seen > 0, 20000);  // the request reached the main thread
    if (destroyModel) {
      model.reset();  // would hang if stopping waited for the main thread
    } else if (!mainThreadAnswersLater) {
      model->agents()->setAgentAccess(false);
    }
    // This wait serves no events, so the answer cannot depend on the main thread getting to the
    // request. It has to come from the stopping itself.
    QVERIFY(reply.wait_for(std::chrono::seconds(20)) == std::future_status::ready);
    const auto answer = reply.get();
    QVERIFY(answer.has_value());
    // The agent gets the same sentence in all three rows; the call that is delivered late does not
    // replace it.
    COMPARE_JSON(*answer, (json{{"error", velloray::bridge::AgentSocketServer::kStoppedText}}));
    QVERIFY(!QFileInfo::exists(socketPath()));
    if (model == nullptr) {
      return;
    }
    // Left in place, a swallowing filter would also eat the request made below, and that one would
    // never be answered.
    model->agents()->removeEventFilter(&watch);
    QVERIFY(!model->agents()->agentBridgeRunning());
    // Shows that stopping in the middle of a request leaves nothing behind that blocks a new
    // channel on the same path.
    model->agents()->setAgentAccess(true);
    COMPARE_JSON(ask({{"tool", "list_backups"}}).contains("result"), json(true));
  }

  void accessRetriesAfterAFailedStart() {
    AppModel first(options(false));
    first.start();
    QVERIFY(first.agents()->agentBridgeRunning());
    AppModel second(options(false));
    second.start();
    QVERIFY(!second.agents()->agentBridgeRunning());
    // The setting and the running channel are separate: a failed start leaves access on while
    // nothing is listening.
    QVERIFY(second.agents()->agentAccess());

    // Frees the path that both models share, which is what lets the second one succeed now.
    first.agents()->setAgentAccess(false);
    QVERIFY(!QFileInfo::exists(socketPath()));
    second.agents()->setAgentAccess(true);  // already on: asking again tries again
    QVERIFY(second.agents()->agentBridgeRunning());
    // Only the second model has the sample open, so a view of the sample through the tool shows
    // that this model now answers on the shared path.
    second.select(u"sample"_s);
    COMPARE_JSON(layoutView().at("device").at("sample"), json(true));
  }
};

// Creates the application object that the event loops, processes and queued calls in these tests
// need.
QTEST_MAIN(AgentAccessTests)
#include "AgentAccessTests.moc"
