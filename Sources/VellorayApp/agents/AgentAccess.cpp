/*
 * Runs the local socket through which an AI agent reads the open layout and proposes a new one.
 * The stored setting decides whether the server runs. A request arrives on a connection thread, is
 * queued to the main thread, and passes through handleAgent, which turns exceptions into error
 * replies, to answerAgent, which picks the tool by name. Of the tools only propose_layout changes
 * the draft; applying it to the device is left to the person.
 */
#include "VellorayApp/agents/AgentAccess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "AgentBridge/AgentSocket.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/program/SettingsValues.h"
#include "VellorayApp/program/Telemetry.h"
#include "VellorayCore/AgentTools.h"
#include "VellorayCore/WritePlan.h"

using namespace Qt::StringLiterals;

namespace velloray::app {

namespace {

using bridge::Json;
using core::AgentTools;

constexpr const char* kNoDeviceOpen =
    "No device is open in Velloray. Connect an iPhone or iPad (unlocked, trusted), or open the "
    "sample, then try again.";
constexpr const char* kAgentsCannotApply =
    "The person can apply the draft from the Velloray window. Agents cannot.";
constexpr const char* kProposedNotice =
    "Your agent proposed a layout. Look it over, then Apply — or Undo.";
constexpr const char* kReviewFirst = "Ask the person to review the draft in Velloray. ";
constexpr const char* kApplyUnderWay =
    "The person is applying a layout in Velloray right now, so the draft can't change. Try "
    "again when that is done.";
constexpr const char* kFolderNamesNote =
    "Folder names lose line breaks, control, direction and invisible characters, are trimmed and "
    "cut to 64 characters; a name with nothing left becomes \"Folder\".";
constexpr const char* kNothingChanged =
    "Nothing was changed. Call propose_layout to put this in the draft.";

// Every reply is an object with one key, either "error" or "result", so an agent can tell them
// apart by the key alone.
Json errorReply(std::string message) { return Json{{"error", std::move(message)}}; }
Json resultReply(Json value) { return Json{{"result", std::move(value)}}; }

AgentTools::Names namesOf(const QHash<QString, QString>& names) {
  AgentTools::Names result;
  result.reserve(static_cast<std::size_t>(names.size()));
  for (auto entry = names.cbegin(); entry != names.cend(); ++entry) {
    result.emplace(entry.key().toStdString(), entry.value().toStdString());
  }
  return result;
}

// Two decimals, as an agent reads them (0.57, not 0.5699999).
double twoDecimals(double value) { return QString::number(value, 'f', 2).toDouble(); }

// The agent's "ids" when they are a list of strings; otherwise every icon is wanted.
std::optional<std::unordered_set<std::string>> iconFilter(const Json& arguments) {
  const auto ids = arguments.find("ids");
  if (ids == arguments.end() || !ids->is_array()) {
    return std::nullopt;
  }
  std::unordered_set<std::string> wanted;
  for (const Json& id : *ids) {
    // One entry that is not a string voids the whole filter: ["a", 5] asks for every icon. An
    // empty list is a valid filter and matches none.
    if (!id.is_string()) {
      return std::nullopt;
    }
    wanted.insert(id.get<std::string>());
  }
  return wanted;
}

// The Shelf can hold folders too; what sits in them is on the Shelf as well.
void appendWithContents(const core::Page& page, std::vector<const core::Item*>& items) {
  // The collected pointers lead into the page itself, so they hold only while the draft stays
  // unchanged. A folder comes before its contents.
  for (const core::Item& item : page) {
    items.push_back(&item);
    if (const core::Folder* folder = item.folder()) {
      for (const core::Page& folderPage : folder->pages) {
        appendWithContents(folderPage, items);
      }
    }
  }
}

}  // namespace

// The model is the parent and outlives this object, so keeping a reference to it is sound. Only
// the setting is read here; the server starts with updateAgentBridge.
AgentAccess::AgentAccess(AppModel& model) : QObject(&model), m_model(model) {
  if (const QSettings* settings = model.options().settings; settings != nullptr) {
    m_agentAccess = settingsBool(*settings, kAgentAccessKey, true);
  }
}

AgentAccess::~AgentAccess() { stopAgentBridge(); }

// Expects the tool beside the running executable, and falls back to the bare name when that folder
// is unknown.
QString AgentAccess::mcpServerPath() {
  const QString folder = QCoreApplication::applicationDirPath();
  const QString tool = QStringLiteral("velloray-mcp");
  return folder.isEmpty() ? tool : QDir(folder).filePath(tool);
}

void AgentAccess::setShowingAgents(bool showing) {
  if (showing == m_showingAgents) {
    return;
  }
  m_showingAgents = showing;
  Q_EMIT showingAgentsChanged();
}

// The choice is stored first, even when it equals the current one, so a default becomes an
// explicit setting.
void AgentAccess::setAgentAccess(bool on) {
  if (QSettings* settings = m_model.options().settings; settings != nullptr) {
    settings->setValue(kAgentAccessKey, on);
  }
  if (on != m_agentAccess) {
    m_agentAccess = on;
    Q_EMIT agentAccessChanged();
  }
  // Also when unchanged: switching on again retries a server that failed to start.
  updateAgentBridge();
}

// Brings the server in line with the setting and may be called at any time: a server that already
// runs is left alone, and a standalone run never starts one.
void AgentAccess::updateAgentBridge() {
  if (m_agentAccess && m_agentServer == nullptr && !m_model.options().standalone) {
    // The handler runs on a connection thread and only queues the request for the main thread,
    // which answers between two user actions. The connection's thread waits for that answer or
    // for the server to stop, so stopping (on the main thread) never waits for the main thread.
    // Every connection thread is joined when the server stops, before this object goes; a queued
    // request still pending then is dropped with it, or answers nobody (the server keeps what
    // `respond` needs alive).
    QPointer<AgentAccess> model(this);
    bridge::AgentSocketServer::DeferredHandler handler =
        [model](const Json& request, const bridge::AgentSocketServer::Respond& respond) {
          QMetaObject::invokeMethod(
              model.data(),
              [model, request, respond] {
                if (model != nullptr) {
                  respond(model->handleAgent(request));
                }
              },
              Qt::QueuedConnection);
        };
    auto server = std::make_unique<bridge::AgentSocketServer>(m_model.options().agentSocketPath,
                                                              std::move(handler));
    auto started = server->start();
    // The server is kept only once it has started. After a failure the member stays null, which is
    // what lets the next call try again.
    if (started) {
      m_agentServer = std::move(server);
    } else if (started.error().kind() == bridge::SocketError::Kind::inUse) {
      m_model.notice()->show(
          u"Another copy of Velloray is already talking to AI agents. Quit it to use agents here."_s,
          6);
    } else {
      m_model.notice()->show(u"Couldn't open the channel for AI agents."_s, 3);
    }
    return;
  }
  if (!m_agentAccess && m_agentServer != nullptr) {
    m_agentServer->stop();
    m_agentServer.reset();
  }
}

// Stops the server whatever the setting says and leaves the setting untouched. A second call finds
// null and does nothing.
void AgentAccess::stopAgentBridge() {
  if (m_agentServer != nullptr) {
    m_agentServer->stop();
    m_agentServer.reset();
  }
}

Json AgentAccess::handleAgent(const Json& request) {
  // Nothing an agent sends may escape as an exception into the socket thread's wait.
  try {
    return answerAgent(request);
  } catch (const std::exception& error) {
    return errorReply(error.what());
  } catch (...) {
    return errorReply("Velloray couldn't answer this request.");
  }
}

Json AgentAccess::answerAgent(const Json& request) {
  // The device info is dereferenced further down, so this check has to come before any tool.
  if (m_model.session()->phase() != DeviceSession::Phase::Ready || !m_model.session()->info()) {
    return errorReply(kNoDeviceOpen);
  }
  static const Json kNoArguments = Json::object();
  // Missing or malformed arguments fall back to the shared empty object, so the tools can always
  // dereference the pointer. A missing tool name stays empty and ends as an unknown tool.
  const Json* arguments = &kNoArguments;
  std::string tool;
  if (request.is_object()) {
    if (auto found = request.find("arguments"); found != request.end() && found->is_object()) {
      arguments = &*found;
    }
    if (auto found = request.find("tool"); found != request.end() && found->is_string()) {
      tool = found->get<std::string>();
    }
  }
  const core::WritePolicy policy = m_model.applyController()->writePolicy();
  // Tells the agent why the draft is not applied by it: either that is up to the person, or the
  // policy gives its own reason against writing.
  const std::string applyNote = policy.canWrite() ? kAgentsCannotApply : policy.reason();

  if (tool == "get_layout") {
    const core::DeviceInfo& info = *m_model.session()->info();
    // Describes the draft, not what is on the device, so edits not yet applied are included; their
    // count is added below.
    Json view = AgentTools::describe(m_model.editor()->draft(), m_model.session()->metrics(),
                                     namesOf(m_model.appNames()));
    view["device"] = Json{{"kind", info.isPad() ? "iPad" : "iPhone"},
                          {"system", info.productVersion},
                          {"sample", m_model.session()->isSample()}};
    view["can_be_applied"] = policy.canWrite();
    view["apply_note"] = applyNote;
    view["unsaved_edits"] = m_model.editor()->changeCount();
    return resultReply(std::move(view));
  }
  if (tool == "get_icons") {
    return resultReply(agentIcons(*arguments));
  }
  if (tool == "evaluate_layout" || tool == "propose_layout") {
    const bool commit = tool == "propose_layout";
    // Evaluating stays possible while a layout is being applied, because it leaves the draft
    // alone. Proposing is refused before any work is done.
    if (commit && (m_model.applyController()->holdsTheDraft() || m_model.editor()->draftHeld())) {
      return errorReply(kApplyUnderWay);
    }
    // The proposal carries a draft of its own, built from the current one. Both tools run the same
    // check, so an evaluation reports what a proposal would; it is simply discarded afterwards.
    auto proposal =
        AgentTools::propose(*arguments, m_model.editor()->draft(), m_model.session()->metrics());
    if (!proposal) {
      return errorReply(proposal.error().description());
    }
    Json problems = Json::array();
    for (const core::DraftIssue& issue : proposal->issues) {
      problems.push_back(issue.description());
    }
    // Problems are reported but do not hold back a commit: "ok" can be false while
    // "changed_the_draft" is true. The page count is read here, before the draft is moved away.
    Json result{
        {"ok", proposal->issues.empty()},
        {"changed_the_draft", commit},
        {"pages", proposal->draft.layout.pages.size()},
        {"left_out_and_parked_on_shelf", proposal->movedToShelf},
        {"problems", std::move(problems)},
        {"next", commit ? kReviewFirst + applyNote : std::string(kNothingChanged)},
    };
    // This key, like the folder names below, appears only when there is something to tell.
    if (proposal->droppedEmptyPages > 0) {
      result["empty_pages_dropped"] = proposal->droppedEmptyPages;
    }
    // The agent learns the names the window shows, so it can refer to those folders again.
    if (!proposal->renamedFolders.empty()) {
      Json renamed = Json::array();
      for (const auto& folder : proposal->renamedFolders) {
        renamed.push_back(Json{{"asked", folder.asked}, {"now", folder.used}});
      }
      result["folder_names_changed"] = std::move(renamed);
      result["folder_names_note"] = kFolderNamesNote;
    }
    if (commit) {
      // The commit comes before the save so that the new draft is what gets stored. The selection
      // was made on the old draft and is cleared after it is replaced.
      m_model.editor()->commitDraft(std::move(proposal->draft));
      m_model.editor()->saveDraft();
      m_model.canvas()->clearSelection();
      m_model.canvas()->bumpPopToken();
      m_lastAgentProposal = QDateTime::currentDateTime();
      Q_EMIT lastAgentProposalChanged();
      m_model.notice()->show(QString::fromUtf8(kProposedNotice), 6);
    }
    return resultReply(std::move(result));
  }
  if (tool == "list_backups") {
    return resultReply(listBackups());
  }
  return errorReply("Unknown tool.");
}

// Lists apps and web clips from the layout first and then from the Shelf, each identifier once;
// the first item found supplies the name and colour.
Json AgentAccess::agentIcons(const Json& arguments) {
  const auto filter = iconFilter(arguments);
  const core::Draft& current = m_model.editor()->draft();
  std::vector<const core::Item*> items = current.layout.allItems();
  appendWithContents(current.shelf, items);

  Json icons = Json::array();
  std::unordered_set<std::string> seen;
  for (const core::Item* item : items) {
    std::string id;
    if (const core::AppIcon* app = item->app()) {
      id = app->bundleID();
    } else if (const core::WebClip* clip = item->webClip()) {
      id = clip->identifier();
    } else {
      // Folders, widgets and other items have no identifier to report here and are passed over.
      continue;
    }
    // The filter is tested first, so only wanted identifiers enter the set of those seen.
    if ((filter && !filter->contains(id)) || !seen.insert(id).second) {
      continue;
    }
    Json icon{{"id", id}, {"name", item->displayName()}};
    if (const std::optional<core::ColorKey> key = m_model.iconStore()->colorKey(*item)) {
      icon["color"] = AgentTools::colorName(*key);
      icon["hue"] = twoDecimals(key->hue);
      icon["saturation"] = twoDecimals(key->saturation);
      icon["brightness"] = twoDecimals(key->brightness);
    } else {
      // Without a colour key the three numbers are left out altogether, so an agent cannot mistake
      // a missing value for zero.
      icon["color"] = "unknown";
    }
    icons.push_back(std::move(icon));
  }
  return Json{{"icons", std::move(icons)}};
}

// Gives a summary of each backup for reading only, in the order the model holds them; the note
// tells the agent that restoring is not open to it.
Json AgentAccess::listBackups() const {
  Json backups = Json::array();
  for (const core::BackupRecord& record : m_model.backupRecords()) {
    // Fractions of a second are cut off, and UTC makes the ISO text end in "Z", so it reads the
    // same in any time zone.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(record.date.time_since_epoch());
    const QDateTime date = QDateTime::fromSecsSinceEpoch(seconds.count(), Qt::UTC);
    backups.push_back(Json{
        {"date", date.toString(Qt::ISODate).toStdString()},
        {"pages", record.pageCount},
        {"items", record.itemCount},
        {"system", record.systemVersion},
    });
  }
  return Json{{"backups", std::move(backups)},
              {"note", "Restoring a backup is done by the person in Velloray."}};
}

}  // namespace velloray::app
