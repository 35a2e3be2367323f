// Feeds agent layouts built from arbitrary bytes to AgentTools::propose against one fixed draft.
//
// Most inputs become layouts shaped like an agent's (a Dock, pages, folder objects, a library
// list) whose entries are mostly handles that the draft really holds, so that many proposals are
// accepted and the draft they build gets checked; the rest are arbitrary JSON, or the bytes parsed
// as JSON text. Every proposal must leave the fixture draft unchanged; an accepted one must keep
// the draft invariants, hold no unknown entry, lose nothing but unknown entries, and report the
// issues of the draft it built. Any violation aborts with the problems printed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/DraftInvariants.h"
#include "Support/DraftText.h"
#include "VellorayCore/AgentTools.h"

namespace {

using nlohmann::json;
using velloray::core::AgentTools;
using velloray::core::Draft;
using velloray::core::GridMetrics;
using velloray::core::Item;
using velloray::core::Page;
using velloray::core::PlistValue;
using velloray::core::Uuid;
using velloray::core::WebClip;
using velloray::core::WidgetItem;

struct Fixture {
  Draft draft;
  GridMetrics grid{4, 6, 4, 2, 2};
  PlistValue encoding;
  std::vector<std::string> ids;    // handles, library ids, and a few that match nothing
  std::vector<std::string> names;  // folder names, existing and new
};

void collectHandles(const Page& items, std::vector<std::string>& ids) {
  for (const Item& item : items) {
    if (const auto handle = AgentTools::handle(item)) {
      ids.push_back(*handle);
    }
    if (const auto* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        collectHandles(page, ids);
      }
    }
  }
}

Fixture makeFixture() {
  Fixture fixture;
  // Every kind of item, unknown entries everywhere they can stand, two apps and two widgets that
  // share a handle, folders sharing a name, and a folder inside a folder as a device may send.
  fixture.draft = velloray::testsupport::parseDraft(
      "dock[a ? b Dock{c d}] p[e Games{f g|h ?} w:clock:medium c:site] p[] "
      "p[i i Games{j} Work{k l m n o} w:note ?] shelf[p w:stray c:other ?] lib[x y z]");
  Page& page = fixture.draft.layout.pages[0];
  page.push_back(Item(WidgetItem(Uuid::random(), {{"displayIdentifier", "twin"}})));
  page.push_back(Item(WidgetItem(Uuid::random(), {{"widgetIdentifier", "twin"}})));
  page.push_back(Item(WebClip(Uuid::random(), {{"webClipIdentifier", "unnamed"}})));
  velloray::core::Folder outer(
      Uuid::random(), "Outer",
      Page{Item(velloray::core::AppIcon(Uuid::random(), PlistValue("q")))});
  outer.pages[0].push_back(Item(velloray::core::Folder(
      Uuid::random(), "Inner",
      Page{Item(velloray::core::AppIcon(Uuid::random(), PlistValue("r")))})));
  fixture.draft.shelf.push_back(Item(std::move(outer)));

  fixture.encoding = velloray::testsupport::exactEncoding(fixture.draft);
  collectHandles(fixture.draft.layout.dock, fixture.ids);
  for (const Page& items : fixture.draft.layout.pages) {
    collectHandles(items, fixture.ids);
  }
  collectHandles(fixture.draft.shelf, fixture.ids);
  for (const auto& app : fixture.draft.library) {
    fixture.ids.push_back(app.bundleID);
  }
  for (const char* stranger : {"", "Games", "widget:", "nowhere", "?"}) {
    fixture.ids.emplace_back(stranger);
  }
  fixture.names = {"Games", "Work", "Dock", "Outer", "Inner", "", "New", "\u6771\u4eac"};
  return fixture;
}

class Builder {
 public:
  Builder(FuzzedDataProvider& in, const Fixture& fixture) : m_in(in), m_fixture(fixture) {}

  json layout() {
    json result = json::object();
    if (m_in.ConsumeIntegralInRange(0, 15) != 0) {
      result["dock"] = list(6, [this] { return entry(); });
    } else if (m_in.ConsumeBool()) {
      result["dock"] = anything(2);
    }
    if (m_in.ConsumeIntegralInRange(0, 15) != 0) {
      result["pages"] = list(5, [this] {
        return m_in.ConsumeIntegralInRange(0, 15) != 0 ? list(10, [this] { return entry(); })
                                                       : anything(2);
      });
    } else if (m_in.ConsumeBool()) {
      result["pages"] = anything(2);
    }
    switch (m_in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        break;
      case 1:
        result["library"] = anything(2);
        break;
      default:
        result["library"] = list(4, [this] { return id(); });
    }
    return result;
  }

 private:
  template <class Make>
  json list(int most, Make make) {
    json items = json::array();
    const int count = m_in.ConsumeIntegralInRange(0, most);
    for (int i = 0; i < count; ++i) {
      items.push_back(make());
    }
    return items;
  }

  json id() {
    return m_fixture.ids[m_in.ConsumeIntegralInRange<std::size_t>(0, m_fixture.ids.size() - 1)];
  }

  json entry() {
    switch (m_in.ConsumeIntegralInRange(0, 9)) {
      case 0:
        return anything(2);
      case 1:
      case 2: {
        json folder = json::object();
        folder["folder"] =
            m_fixture
                .names[m_in.ConsumeIntegralInRange<std::size_t>(0, m_fixture.names.size() - 1)];
        if (m_in.ConsumeIntegralInRange(0, 7) != 0) {
          folder["items"] = list(
              5, [this] { return m_in.ConsumeIntegralInRange(0, 15) != 0 ? id() : anything(1); });
        } else if (m_in.ConsumeBool()) {
          folder["items"] = anything(2);
        }
        return folder;
      }
      default:
        return id();
    }
  }

  json anything(int depth) {
    switch (m_in.ConsumeIntegralInRange(0, depth > 0 ? 7 : 4)) {
      case 0:
        return nullptr;
      case 1:
        return m_in.ConsumeBool();
      case 2:
        return m_in.ConsumeIntegral<std::int64_t>();
      case 3:
        return m_in.ConsumeRandomLengthString(12);
      case 4:
        return id();
      case 5:
        return list(3, [this, depth] { return anything(depth - 1); });
      case 6: {
        json object = json::object();
        object[m_in.ConsumeBool() ? "folder" : m_in.ConsumeRandomLengthString(6)] =
            anything(depth - 1);
        object["items"] = anything(depth - 1);
        return object;
      }
      default:
        return entry();
    }
  }

  FuzzedDataProvider& m_in;
  const Fixture& m_fixture;
};

[[noreturn]] void report(const char* what, const std::vector<std::string>& problems,
                         const json& layout) {
  std::fprintf(stderr, "%s\nlayout: %s\n", what, layout.dump().c_str());
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "  %s\n", problem.c_str());
  }
  std::abort();
}

bool holdsUnknown(const Page& items) {
  for (const Item& item : items) {
    if (item.unknown() != nullptr) {
      return true;
    }
    if (const auto* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        if (holdsUnknown(page)) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture = makeFixture();
  FuzzedDataProvider in(data, size);

  json layout;
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    const std::string text = in.ConsumeRemainingBytesAsString();
    layout = json::parse(text, nullptr, /*allow_exceptions=*/false);
  } else {
    layout = Builder(in, fixture).layout();
  }

  const auto result = AgentTools::propose(layout, fixture.draft, fixture.grid);
  if (!(velloray::testsupport::exactEncoding(fixture.draft) == fixture.encoding)) {
    report("the draft changed", {}, layout);
  }
  if (!result) {
    if (result.error().description().empty()) {
      report("a refusal without a message", {}, layout);
    }
    return 0;
  }

  const Draft& proposed = result->draft;
  std::vector<std::string> problems = velloray::testsupport::structuralProblems(proposed);
  // Unknown entries are the one thing a proposal drops; anything else lost is a fault.
  for (const std::string& problem :
       velloray::testsupport::conservationProblems(fixture.draft, proposed)) {
    if (!problem.starts_with("other ")) {
      problems.push_back(problem);
    }
  }
  bool unknown = holdsUnknown(proposed.layout.dock) || holdsUnknown(proposed.shelf);
  for (const Page& page : proposed.layout.pages) {
    unknown = unknown || holdsUnknown(page);
  }
  if (unknown) {
    problems.emplace_back("an unknown entry was carried into the proposal");
  }
  if (result->issues != proposed.issues(fixture.grid)) {
    problems.emplace_back("the issues are not the new draft's");
  }
  if (result->movedToShelf.size() != proposed.shelf.size()) {
    problems.emplace_back("the Shelf labels do not match the Shelf");
  }
  if (!problems.empty()) {
    report("the proposed draft is broken", problems, layout);
  }
  return 0;
}
