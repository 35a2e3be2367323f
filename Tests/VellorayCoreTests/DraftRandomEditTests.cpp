// Long random sequences of edits on generated drafts, checking after every step what must hold
// whatever the person does: a refused edit changes nothing; nothing is duplicated or lost; no
// folder ends up in a folder and no widget in the Dock or a folder; and each edit that succeeds
// did what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Support/DraftInvariants.h"
#include "Support/LayoutGenerator.h"
#include "VellorayCore/Draft.h"

namespace velloray::core {
namespace {

using testsupport::LayoutGenerator;

// Goes depth first and lists a folder before its contents. The recursion has no fixed depth, so
// folders inside folders, which the odd layouts may hold, are covered as well.
void collectIds(const Page& items, std::vector<Uuid>& out) {
  for (const Item& item : items) {
    out.push_back(item.id());
    if (const Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        collectIds(page, out);
      }
    }
  }
}

std::vector<Uuid> everyId(const Draft& draft) {
  std::vector<Uuid> ids;
  collectIds(draft.layout.dock, ids);
  for (const Page& page : draft.layout.pages) {
    collectIds(page, ids);
  }
  collectIds(draft.shelf, ids);
  return ids;
}

// Lists only folders standing directly in the Dock, on a page or on the shelf. A nested folder can
// still be picked as a target through anyId.
std::vector<Uuid> topLevelFolders(const Draft& draft) {
  std::vector<Uuid> folders;
  const auto add = [&](const Page& list) {
    for (const Item& item : list) {
      if (item.folder() != nullptr) {
        folders.push_back(item.id());
      }
    }
  };
  add(draft.layout.dock);
  for (const Page& page : draft.layout.pages) {
    add(page);
  }
  add(draft.shelf);
  return folders;
}

// The ids an edit takes, in the order it takes them: walking order, a selected folder whole.
void walkSelected(const Page& items, const std::vector<Uuid>& selected, std::vector<Uuid>& out) {
  for (const Item& item : items) {
    // A selected folder is recorded and not entered, so selecting a folder together with an app
    // inside it yields the folder alone. Since the walk follows the layout and not the selection,
    // repeated ids appear once and unknown ids vanish.
    if (std::find(selected.begin(), selected.end(), item.id()) != selected.end()) {
      out.push_back(item.id());
    } else if (const Folder* folder = item.folder()) {
      for (const Page& page : folder->pages) {
        walkSelected(page, selected, out);
      }
    }
  }
}

// Must be given the draft as it was before the edit, because afterwards the items already stand in
// their new places.
std::vector<Uuid> takenInOrder(const Draft& draft, const std::vector<Uuid>& selected) {
  std::vector<Uuid> taken;
  walkSelected(draft.layout.dock, selected, taken);
  for (const Page& page : draft.layout.pages) {
    walkSelected(page, selected, taken);
  }
  walkSelected(draft.shelf, selected, taken);
  return taken;
}

// The structural faults a generated layout may already hold (device layouts nested folders in
// the past); edits must never add to them.
std::size_t structuralFaults(const Draft& draft) {
  return testsupport::structuralProblems(draft).size();
}

// Applies random edits to a draft it owns. Each edit works on a copy: a refused copy is compared
// with the cached encoding and thrown away, a successful one is checked against the current draft
// and then takes its place. The edit functions return false when a rule is broken, which ends the
// run.
class RandomEditor {
 public:
  // The tests seed the layout generator and this editor with the same number; the exclusive or
  // gives the editor a different seed, so that it does not replay the draws that built the layout.
  // The run stays repeatable for a given seed.
  RandomEditor(std::uint64_t seed, Draft draft, GridMetrics grid)
      : m_random(seed ^ 0x9E3779B97F4A7C15ULL),
        m_draft(std::move(draft)),
        m_grid(std::move(grid)) {}

  // Runs `steps` random edits; stops at the first broken rule (reported as a test failure).
  void run(int steps) {
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      // Later steps would start from a draft already known to be broken, and their failures would
      // only hide the first one.
      if (!oneEdit()) {
        return;
      }
    }
  }

  [[nodiscard]] int succeeded() const { return m_succeeded; }
  [[nodiscard]] int refused() const { return m_refused; }

 private:
  int between(int low, int high) { return m_random.between(low, high); }
  // The draw runs from 1 to 100, so chance(3) holds for three values in a hundred and chance(0)
  // for none.
  bool chance(int percent) { return between(1, 100) <= percent; }

  Uuid anyId() {
    const std::vector<Uuid> ids = everyId(m_draft);
    // The empty check also protects the draw below, which would otherwise ask for a number between
    // 0 and -1. The occasional new id names nothing in the draft and exercises edits on unknown
    // items.
    if (ids.empty() || chance(3)) {
      return Uuid::random();
    }
    return ids[static_cast<std::size_t>(between(0, static_cast<int>(ids.size()) - 1))];
  }

  std::vector<Uuid> someIds() {
    std::vector<Uuid> ids;
    // One time in twenty the selection is empty; otherwise it has one to three ids, or up to eight
    // in a fifth of the cases. Ids are drawn independently, so the same one may occur twice, and a
    // folder may be chosen along with its own contents.
    const int count = chance(5) ? 0 : between(1, chance(20) ? 8 : 3);
    for (int i = 0; i < count; ++i) {
      ids.push_back(anyId());
    }
    return ids;
  }

  Container someContainer() {
    const std::vector<Uuid> folders = topLevelFolders(m_draft);
    const int pages = static_cast<int>(m_draft.layout.pages.size());
    // Of ten equal draws, one gives the Dock, one the shelf, four a page and four a folder.
    switch (between(0, 9)) {
      case 0:
        return Container::dock();
      case 1:
        return Container::shelf();
      case 2:
      case 3:
      case 4:
        // Valid page indices end at pages - 1, so this also tries the index just past the end and
        // two beyond it. With 3 pages the draw covers 0 to 5.
        return Container::page(between(0, pages + 2));
      case 5:
        return chance(10) ? Container::page(-1) : Container::page(between(0, pages));
      default:
        if (!folders.empty() && !chance(15)) {
          return Container::folder(
              folders[static_cast<std::size_t>(between(0, static_cast<int>(folders.size()) - 1))]);
        }
        // This id may belong to an app, a widget, a nested folder or nothing at all, so edits also
        // meet folder targets that are not folders.
        return Container::folder(anyId());
    }
  }

  Destination someDestination() {
    Destination destination{someContainer(), std::nullopt};
    if (chance(40)) {
      const std::vector<const Item*> there = m_draft.items(destination.container);
      // Mostly picks an item that really stands in the container; otherwise the id comes from
      // anywhere and may name something that is not there.
      if (!there.empty() && chance(80)) {
        destination.before =
            there[static_cast<std::size_t>(between(0, static_cast<int>(there.size()) - 1))]->id();
      } else {
        destination.before = anyId();
      }
    }
    return destination;
  }

  // A refusal is a valid outcome, so this returns true unless the copy was altered. The copy may
  // have been changed halfway before the error was found, and comparing exact encodings brings
  // that to light.
  bool unchangedAfterRefusal(const Draft& tried, const EditError& error, const char* edit) {
    ++m_refused;
    if (!(testsupport::exactEncoding(tried) == m_encoded)) {
      ADD_FAILURE() << edit << " refused with \"" << error.description()
                    << "\" but changed the draft";
      return false;
    }
    return true;
  }

  bool accept(Draft next, const char* edit) {
    ++m_succeeded;
    bool sound = true;
    // The comparison needs the draft from before the edit, so it has to come before m_draft is
    // replaced below.
    for (const std::string& problem : testsupport::conservationProblems(m_draft, next)) {
      ADD_FAILURE() << edit << ": " << problem;
      sound = false;
    }
    const std::size_t faults = structuralFaults(next);
    // Only an increase is a failure, which lets layouts that start with faults run. The new count
    // becomes the limit: if an edit lowers it from 3 to 2, a later return to 3 is reported.
    if (faults > m_faults) {
      for (const std::string& problem : testsupport::structuralProblems(next)) {
        ADD_FAILURE() << edit << ": " << problem;
      }
      sound = false;
    }
    m_faults = faults;
    m_draft = std::move(next);
    // Has to follow the replacement of m_draft, or the next refusal would be compared with an
    // outdated encoding.
    m_encoded = testsupport::exactEncoding(m_draft);
    return sound;
  }

  bool moveEdit() {
    const std::vector<Uuid> ids = someIds();
    const Destination destination = someDestination();
    Draft next = m_draft;
    const auto moved = next.move(ids, destination, m_grid);
    if (!moved) {
      return unchangedAfterRefusal(next, moved.error(), "move");
    }
    // The items taken stand together, in layout order, in the destination.
    const std::vector<Uuid> taken = takenInOrder(m_draft, ids);
    std::vector<Uuid> there;
    for (const Item* item : next.items(destination.container)) {
      there.push_back(item->id());
    }
    // Finds the taken ids as one unbroken run. With a and b taken, a destination of x, a, b, y
    // passes, while a, x, b does not.
    const auto first = std::search(there.begin(), there.end(), taken.begin(), taken.end());
    EXPECT_NE(first, there.end()) << "moved items are not together in layout order";
    // The call to accept stands first so that the edit is counted and its other rules are checked
    // even when the placement is wrong.
    return accept(std::move(next), "move") && first != there.end();
  }

  bool makeFolderEdit() {
    const std::vector<Uuid> ids = someIds();
    // Usually the target is one of the selected items; otherwise it may lie outside the selection
    // or not exist.
    const Uuid target = chance(80) && !ids.empty() ? ids.front() : anyId();
    Draft next = m_draft;
    // Looked up in the old draft, because in the new one the target lies inside the folder and no
    // longer shows where it stood.
    const std::optional<Container> place = m_draft.container(target);
    const auto made = next.makeFolder("F" + std::to_string(between(0, 99)), ids, target, m_grid);
    if (!made) {
      return unchangedAfterRefusal(next, made.error(), "makeFolder");
    }
    // The folder must stand in the target's former container and hold the target as its first
    // item, whatever the order of the selection.
    const Folder* folder = next.folder(*made);
    const bool placed = folder != nullptr && !folder->items().empty() &&
                        folder->items().front()->id() == target && next.container(*made) == place;
    EXPECT_TRUE(placed) << "the new folder does not stand in the target's place, target first";
    return accept(std::move(next), "makeFolder") && placed;
  }

  bool sendToLibraryEdit() {
    const std::vector<Uuid> ids = someIds();
    Draft next = m_draft;
    const auto sent = next.sendToLibrary(ids);
    if (!sent) {
      return unchangedAfterRefusal(next, sent.error(), "sendToLibrary");
    }
    bool gone = true;
    // Every requested id must be gone, including those of apps that were inside a selected folder.
    for (const Uuid& id : ids) {
      gone = gone && next.item(id) == nullptr;
    }
    EXPECT_TRUE(gone) << "an app sent to the App Library is still on the home screen";
    return accept(std::move(next), "sendToLibrary") && gone;
  }

  bool addFromLibraryEdit() {
    // Used as it stands when the library is empty, and in about 15 of 100 other cases, to try an
    // identifier that was not picked from the library.
    std::string bundleID = "com.nowhere." + std::to_string(between(0, 9));
    if (!m_draft.library.empty() && chance(85)) {
      bundleID = m_draft
                     .library[static_cast<std::size_t>(
                         between(0, static_cast<int>(m_draft.library.size()) - 1))]
                     .bundleID;
    }
    const Destination destination = someDestination();
    Draft next = m_draft;
    const auto added = next.addFromLibrary(bundleID, destination, m_grid);
    if (!added) {
      return unchangedAfterRefusal(next, added.error(), "addFromLibrary");
    }
    // Adding one to the new size avoids subtracting from an unsigned size, which would wrap round
    // if the old library were empty.
    const bool shrank = next.library.size() + 1 == m_draft.library.size();
    EXPECT_TRUE(shrank) << "the App Library did not lose the entry";
    return accept(std::move(next), "addFromLibrary") && shrank;
  }

  // These edits are not checked for a refusal here: every result goes through accept and counts as
  // a success, even if an index was out of range or the id was no folder. Such calls must still
  // lose nothing and add no faults.
  bool pageOrFolderEdit() {
    Draft next = m_draft;
    const int pages = static_cast<int>(m_draft.layout.pages.size());
    const char* edit = "";
    switch (between(0, 4)) {
      case 0:
        edit = "addPage";
        chance(20) ? next.addPage() : next.addPage(between(-2, pages + 2));
        break;
      case 1:
        edit = "deletePage";
        // The range goes one step beyond the valid indices on both sides.
        next.deletePage(between(-1, pages));
        break;
      case 2:
        edit = "movePage";
        next.movePage(between(-1, pages), between(-1, pages));
        break;
      case 3:
        edit = "renameFolder";
        next.renameFolder(anyId(), "Renamed " + std::to_string(between(0, 9)));
        break;
      default: {
        edit = "arrange";
        if (chance(50)) {
          next.arrange(Arrangement::alphabetical(), m_grid);
        } else {
          Arrangement::Colors colors;
          for (const Uuid& id : everyId(m_draft)) {
            // About three in ten ids get no colour, so the arrangement must also cope with items
            // it knows nothing about. The components are hundredths from 0 to 1.
            if (chance(70)) {
              colors[id] = ColorKey{between(0, 100) / 100.0, between(0, 100) / 100.0,
                                    between(0, 100) / 100.0};
            }
          }
          next.arrange(Arrangement::color(std::move(colors)), m_grid);
        }
        const bool tidy = std::none_of(next.layout.pages.begin(), next.layout.pages.end(),
                                       [](const Page& page) { return page.empty(); });
        EXPECT_TRUE(tidy) << "arrangement left an empty page";
        // Leaves before accept, so the draft from before the arrangement stays current and the run
        // ends.
        if (!tidy) {
          return false;
        }
      }
    }
    return accept(std::move(next), edit);
  }

  bool oneEdit() {
    // Moves take 40 of 100 rolls; the four other branches take 15 each.
    const int roll = between(1, 100);
    if (roll <= 40) {
      return moveEdit();
    }
    if (roll <= 55) {
      return makeFolderEdit();
    }
    if (roll <= 70) {
      return sendToLibraryEdit();
    }
    if (roll <= 85) {
      return addFromLibraryEdit();
    }
    return pageOrFolderEdit();
  }

  LayoutGenerator m_random;
  Draft m_draft;
  GridMetrics m_grid;
  // This initialiser and the next read m_draft, and members are initialised in the order of
  // declaration, so both must stay below it. They describe the draft as given, before the first
  // edit.
  PlistValue m_encoded = testsupport::exactEncoding(m_draft);
  std::size_t m_faults = structuralFaults(m_draft);
  int m_succeeded = 0;
  int m_refused = 0;
};

TEST(DraftRandomEditTest, DeviceLayoutsKeepEveryRuleThroughLongEditSequences) {
  int succeeded = 0;
  int refused = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    LayoutGenerator generator(seed);
    const testsupport::GeneratedDevice device =
        generator.device(seed % 3 == 0 ? testsupport::LayoutShape::maximalIPad()
                                       : testsupport::LayoutShape::iPhone());
    auto layout = HomeLayout::fromIconState(device.iconState);
    ASSERT_TRUE(layout);
    Draft draft{*layout, {}, AppLibrary::libraryOnly(device.apps, *layout)};
    // Starting with no faults sets the limit to zero, so in this test a single structural fault
    // after any edit is a failure.
    ASSERT_EQ(testsupport::structuralProblems(draft), std::vector<std::string>{});
    RandomEditor editor(seed, std::move(draft), device.metrics);
    // Seeds 3 and 6 use the large iPad layout with 60 steps, the other four take 150. That is 4 *
    // 150 + 2 * 60 = 720 edits when no run stops early, which the minimum counts below rely on.
    editor.run(seed % 3 == 0 ? 60 : 150);
    succeeded += editor.succeeded();
    refused += editor.refused();
  }
  // Both outcomes must have been exercised for the run to mean anything.
  EXPECT_GT(succeeded, 250) << refused;
  EXPECT_GT(refused, 100) << succeeded;
}

// These layouts may already hold faults, so there is no check for a clean start as in the test
// above; the editor takes the initial number as its limit.
TEST(DraftRandomEditTest, OddLayoutsNeverGetWorse) {
  for (std::uint64_t seed = 100; seed < 120; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    LayoutGenerator generator(seed);
    auto layout = HomeLayout::fromIconState(generator.randomIconState());
    ASSERT_TRUE(layout);
    Draft draft{*layout, {}, {}};
    for (int i = 0; i < generator.between(0, 5); ++i) {
      InstalledApp app;
      app.bundleID = "com.library.app" + std::to_string(i);
      app.name = "App " + std::to_string(i);
      app.type = "User";
      draft.library.push_back(std::move(app));
    }
    // Even seeds use the default figures and odd seeds a different grid, so that the same rules
    // are tried under two sets of limits.
    const GridMetrics grid = seed % 2 == 0 ? GridMetrics() : GridMetrics(6, 5, 6, 4, 4);
    RandomEditor editor(seed, std::move(draft), grid);
    editor.run(100);
  }
}

}  // namespace
}  // namespace velloray::core
