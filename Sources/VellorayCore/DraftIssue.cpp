/*
 * Finds what keeps a draft from fitting the device and puts each finding into words. Draft::issues
 * looks at the Dock, the single pages, the number of pages and the Shelf in that order, and goes
 * on after a finding, so one call reports everything at once, with a separate issue for each
 * overfull page.
 */
#include "VellorayCore/DraftIssue.h"

#include <algorithm>

#include "VellorayCore/Draft.h"
#include "VellorayCore/GridPacker.h"

namespace velloray::core {

std::string DraftIssue::description() const {
  switch (m_kind) {
    case Kind::pageOverfull:
      // The stored page is 0-based and people count from 1, so index 1 reads "Page 2".
      return "Page " + std::to_string(m_page + 1) + " has more on it than fits.";
    case Kind::dockOverfull:
      return "The Dock holds " + std::to_string(m_max) + "; it has " + std::to_string(m_count) +
             ".";
    case Kind::tooManyPages:
      return "There are " + std::to_string(m_count) + " pages; the device allows " +
             std::to_string(m_max) + ".";
    case Kind::shelfNotEmpty: {
      const bool one = m_count == 1;
      const std::string them = one ? "it" : "them";
      return std::to_string(m_count) + (one ? " item is" : " items are") +
             " still on the Shelf. Put " + them + " on a page or send " + them +
             " to the App Library.";
    }
  }
  return {};
}

std::vector<DraftIssue> Draft::issues(const GridMetrics& grid) const {
  std::vector<DraftIssue> found;
  const auto dockCount = static_cast<std::int64_t>(layout.dock.size());
  // A Dock with exactly the allowed number is fine; only more than that is an issue.
  if (dockCount > grid.dockMaxCount()) {
    found.push_back(DraftIssue::dockOverfull(dockCount, grid.dockMaxCount()));
  }
  // Folder contents are never examined: a folder takes one cell on its page.
  for (std::size_t index = 0; index < layout.pages.size(); ++index) {
    if (GridPacker::isOverfull(layout.pages[index], grid)) {
      found.push_back(DraftIssue::pageOverfull(static_cast<std::int64_t>(index)));
    }
  }
  // Empty pages don't count towards the limit: 16 pages of which one is empty count as 15. The
  // index in pageOverfull does include them.
  const auto filledPages = static_cast<std::int64_t>(std::count_if(
      layout.pages.begin(), layout.pages.end(), [](const Page& page) { return !page.empty(); }));
  if (filledPages > grid.maxPages()) {
    found.push_back(DraftIssue::tooManyPages(filledPages, grid.maxPages()));
  }
  if (!shelf.empty()) {
    found.push_back(DraftIssue::shelfNotEmpty(static_cast<std::int64_t>(shelf.size())));
  }
  return found;
}

}  // namespace velloray::core
