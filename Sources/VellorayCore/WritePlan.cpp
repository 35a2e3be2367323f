/*
 * Makes a plan in three steps: refuse when the policy forbids writing, drop empty pages, then
 * encode what is left and take its fingerprint. The draft overload puts an issue check in front
 * and hands the draft's layout to the layout overload, which encodes twice where single() encodes
 * once. Payloads and fingerprint come from the same filtered layout, so they agree on page
 * numbers.
 */
#include "VellorayCore/WritePlan.h"

#include <algorithm>
#include <iterator>

namespace velloray::core {

WritePolicy WritePolicy::policy(const DeviceInfo& info) {
  const std::int64_t major = info.majorVersion();
  // Without the lower bound, an unreadable version (0) would pass for an old system and get the
  // list form.
  return major >= 1 && major <= 15 ? list() : dictionary();
}

std::optional<WritePolicy> WritePolicy::alternative() const {
  switch (m_kind) {
    case Kind::list:
      return dictionary();
    case Kind::dictionary:
      return list();
    case Kind::readOnly:
      break;
  }
  return std::nullopt;
}

std::string WritePlanError::description() const {
  if (m_kind == Kind::readOnly) {
    return m_reason;
  }
  std::string joined;
  for (const DraftIssue& issue : m_issues) {
    if (!joined.empty()) {
      joined += ' ';
    }
    joined += issue.description();
  }
  return joined;
}

Result<WritePlan, WritePlanError> WritePlanner::plan(const Draft& draft, const GridMetrics& grid,
                                                     const WritePolicy& policy,
                                                     const std::vector<InstalledApp>& installed) {
  // Issues come before the policy: a draft with issues is reported as blocked even when the policy
  // is readOnly.
  std::vector<DraftIssue> issues = draft.issues(grid);
  if (!issues.empty()) {
    return fail(WritePlanError::blocked(std::move(issues)));
  }
  return plan(draft.layout, policy, installed);
}

namespace {

// The layout as it goes to the device: the Dock unchanged, even when empty; no empty pages.
// Copies only when there is an empty page to drop; `storage` holds the copy.
const HomeLayout& withoutEmptyPages(const HomeLayout& layout, std::optional<HomeLayout>& storage) {
  const auto isEmpty = [](const Page& page) { return page.empty(); };
  if (std::none_of(layout.pages.begin(), layout.pages.end(), isEmpty)) {
    return layout;
  }
  HomeLayout& written = storage.emplace();
  written.dock = layout.dock;
  // Order is kept and later pages move up: pages A, empty, B become A, B, so B goes from third to
  // second. The result refers to `layout` or `storage`, so both must outlive it.
  std::remove_copy_if(layout.pages.begin(), layout.pages.end(), std::back_inserter(written.pages),
                      isEmpty);
  return written;
}

struct Encoding {
  PlistValue payload;
  std::size_t libraryOnlyCount = 0;
};

Encoding encode(const HomeLayout& written, WritePolicy::Kind encoding,
                const std::vector<InstalledApp>& installed) {
  // The list form is given no App Library ids, so its count is 0 whatever is installed.
  if (encoding == WritePolicy::Kind::list) {
    return {written.listPayload(), 0};
  }
  std::vector<std::string> libraryOnly;
  for (const InstalledApp& app : AppLibrary::libraryOnly(installed, written)) {
    libraryOnly.push_back(app.bundleID);
  }
  const std::size_t count = libraryOnly.size();
  return {written.dictionaryPayload(libraryOnly), count};
}

}  // namespace

Result<WritePlan, WritePlanError> WritePlanner::plan(const HomeLayout& layout,
                                                     const WritePolicy& policy,
                                                     const std::vector<InstalledApp>& installed) {
  if (!policy.canWrite()) {
    return fail(WritePlanError::readOnly(policy.reason()));
  }
  std::optional<HomeLayout> storage;
  const HomeLayout& written = withoutEmptyPages(layout, storage);
  Encoding first = encode(written, policy.kind(), installed);
  // Dereferencing is sound only after the canWrite() check above, since readOnly alone has no
  // alternative. The plan's count describes the first payload: under a list policy it is 0 even if
  // this dictionary fallback names apps.
  Encoding second = encode(written, policy.alternative()->kind(), installed);
  // The fingerprint does not depend on the encoding, so both attempts check against one.
  return WritePlan{std::move(first.payload), LayoutFingerprint(written), first.libraryOnlyCount,
                   std::move(second.payload), std::nullopt};
}

Result<WritePlan, WritePlanError> WritePlanner::single(const HomeLayout& layout,
                                                       const WritePolicy& policy,
                                                       const std::vector<InstalledApp>& installed) {
  if (!policy.canWrite()) {
    return fail(WritePlanError::readOnly(policy.reason()));
  }
  std::optional<HomeLayout> storage;
  const HomeLayout& written = withoutEmptyPages(layout, storage);
  Encoding encoding = encode(written, policy.kind(), installed);
  // `base` is left unset as well; a caller that wants the rearrangement check must fill it in.
  return WritePlan{std::move(encoding.payload), LayoutFingerprint(written),
                   encoding.libraryOnlyCount, std::nullopt, std::nullopt};
}

}  // namespace velloray::core
