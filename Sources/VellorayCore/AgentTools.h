// AgentTools: the draft as AI agents see it, and the checking of the layouts they propose.
//
// Agents never see the application's own structures. They read the draft as one JSON document,
// the agent layout view, and name things only by handles: an app's bundle identifier, a web
// clip's identifier, or "widget:" followed by a widget's identifier. Folders and unknown entries
// have no handle. Widgets of one kind share an identifier, so within a draft a widget whose
// handle an earlier widget already has gets "#2", "#3", … appended, earlier meaning the order in
// which proposals collect the draft (the Dock, the pages with folder contents in place, the
// Shelf); the view and the check use these same handles. An agent changes the draft only by
// sending one complete new layout, which propose() checks against the draft and turns into a
// whole new Draft; it can rearrange what the draft already holds (Dock, pages, folders, Shelf,
// App Library) but never invent an app. The layout diff follows apps and web clips only, whose
// handles need no number.
//
// Every function is pure: no state, no side effects, and the draft passed in is never changed.
// Describing a draft and proposing a layout are linear in the number of items, apart from
// sorting the App Library by name.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VellorayCore/Arrange.h"
#include "VellorayCore/Device.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/DraftIssue.h"
#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/Result.h"

namespace velloray::core {

struct AgentTools {
  AgentTools() = delete;

  // Bundle identifier → display name, for naming the app a widget belongs to.
  using Names = std::unordered_map<std::string, std::string>;

  // Why a proposed layout was refused; description() is the sentence the agent reads.
  class ProposalError {
   public:
    // `place` is where the entry at fault stands: "Dock", "page 2", "folder Games", "library".
    static ProposalError dockNotAList();
    static ProposalError pagesNotAList();
    // More pages that hold something than the grid's maxPages.
    static ProposalError tooManyPages(std::int64_t filled, std::int64_t max);
    static ProposalError onlyAppsInLibrary(const std::string& id);
    static ProposalError appearsTwice(const std::string& id, const std::string& place);
    static ProposalError notOnDevice(const std::string& id, const std::string& place);
    static ProposalError widgetOffPage(const std::string& place);
    static ProposalError folderNeedsItems(const std::string& name);
    static ProposalError onlyAppsInFolder(const std::string& id, const std::string& name);
    static ProposalError badEntry(const std::string& place);

    [[nodiscard]] const std::string& description() const { return m_description; }

    friend bool operator==(const ProposalError&, const ProposalError&) = default;

   private:
    explicit ProposalError(std::string description) : m_description(std::move(description)) {}
    std::string m_description;
  };

  // A folder name the agent gave that was cleaned (FolderName.h) before it went into the draft.
  struct RenamedFolder {
    std::string asked;
    std::string used;
    friend bool operator==(const RenamedFolder&, const RenamedFolder&) = default;
  };

  // An accepted layout: the whole new draft, what was left out, and what still blocks applying.
  struct Proposal {
    Draft draft;
    // The display name (or, without one, the handle) of each item parked on the Shelf because
    // the agent left it out, in Shelf order.
    std::vector<std::string> movedToShelf;
    std::vector<DraftIssue> issues;             // the new draft's issues on the grid
    std::vector<RenamedFolder> renamedFolders;  // in the order the layout names them
    // Pages of the layout that held no entry; the draft leaves them out.
    std::size_t droppedEmptyPages = 0;
  };

  // The item's agent id: an app's bundleID, a web clip's identifier, or "widget:" followed by
  // the widget's "displayIdentifier", else its "widgetIdentifier", else its id in upper case.
  // Folders and unknown entries have none. This is the item's handle on its own; describe() and
  // propose() number repeated widget handles as described above.
  static std::optional<std::string> handle(const Item& item);

  // The entry object of one item. `names` only names a widget's owning app.
  static nlohmann::json describe(const Item& item, const Names& names);
  // The agent layout view: "grid", "dock", "pages", "shelf", "app_library" (sorted by name in
  // code-point order) and "issues".
  static nlohmann::json describe(const Draft& draft, const GridMetrics& grid, const Names& names);

  // One of "black", "gray", "white", "red", "orange", "yellow", "green", "teal", "blue",
  // "purple", "pink".
  static std::string colorName(const ColorKey& key);

  // Checks an agent layout ({"dock": [entries], "pages": [[entries]], "library": [ids]}, where an
  // entry is a handle or {"folder": name, "items": [handles]}) against the draft and builds the
  // new draft from it. Errors are found in processing order: the Dock, then each page, then the
  // library. Items the layout leaves out go to the Shelf; unknown entries of the draft, which
  // have no handle, are dropped, and so are empty pages. Errors name pages by their place in
  // the layout as sent. More non-empty pages than the grid's maxPages are refused.
  static Result<Proposal, ProposalError> propose(const nlohmann::json& layout, const Draft& draft,
                                                 const GridMetrics& grid);
};

}  // namespace velloray::core
