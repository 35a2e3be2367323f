#include "VellorayCore/WritePlan.h"

#include <algorithm>
#include <iterator>

namespace velloray::core {

WritePolicy WritePolicy::policy(const DeviceInfo& info) {
  const std::int64_t major = info.majorVersion();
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

std::string WritePlanError::description() const { return m_reason; }

namespace {

// The layout as it goes to the device: the Dock unchanged, even when empty; no empty pages.
HomeLayout withoutEmptyPages(const HomeLayout& layout) {
  HomeLayout written;
  written.dock = layout.dock;
  std::copy_if(layout.pages.begin(), layout.pages.end(), std::back_inserter(written.pages),
               [](const Page& page) { return !page.empty(); });
  return written;
}

struct Encoding {
  PlistValue payload;
  std::size_t libraryOnlyCount = 0;
};

Encoding encode(const HomeLayout& written, WritePolicy::Kind encoding,
                const std::vector<InstalledApp>& installed) {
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
  const HomeLayout written = withoutEmptyPages(layout);
  Encoding first = encode(written, policy.kind(), installed);
  Encoding second = encode(written, policy.alternative()->kind(), installed);
  // The fingerprint does not depend on the encoding, so both attempts check against one.
  return WritePlan{std::move(first.payload), LayoutFingerprint(written), first.libraryOnlyCount,
                   std::move(second.payload)};
}

Result<WritePlan, WritePlanError> WritePlanner::single(const HomeLayout& layout,
                                                       const WritePolicy& policy,
                                                       const std::vector<InstalledApp>& installed) {
  if (!policy.canWrite()) {
    return fail(WritePlanError::readOnly(policy.reason()));
  }
  const HomeLayout written = withoutEmptyPages(layout);
  Encoding encoding = encode(written, policy.kind(), installed);
  return WritePlan{std::move(encoding.payload), LayoutFingerprint(written),
                   encoding.libraryOnlyCount, std::nullopt};
}

}  // namespace velloray::core
