// Draft edits, arrangement and saved-draft signatures on the largest layouts a device holds.
// Each edit is timed together with the copy of the draft the application makes before it;
// BM_CopyDraft is that copy alone. Scale 1 is the maximal iPad; scale 10 repeats its pages ten
// times (fresh ids), to show that the cost grows with the number of items and no faster.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "Support/LayoutGenerator.h"
#include "VellorayCore/Draft.h"
#include "VellorayCore/DraftFile.h"
#include "VellorayCore/History.h"

namespace velloray::core {
namespace {

struct Fixture {
  Draft draft;
  GridMetrics grid;
};

const Fixture& fixture(int scale) {
  static const Fixture* cached[11] = {};
  if (cached[scale] == nullptr) {
    testsupport::LayoutGenerator generator(7);
    const auto device = generator.device(testsupport::LayoutShape::maximalIPad());
    auto* made = new Fixture;
    made->grid = device.metrics;
    for (int copy = 0; copy < scale; ++copy) {
      const HomeLayout layout = *HomeLayout::fromIconState(device.iconState);
      if (copy == 0) {
        made->draft.layout.dock = layout.dock;
        made->draft.library = AppLibrary::libraryOnly(device.apps, layout);
      }
      made->draft.layout.pages.insert(made->draft.layout.pages.end(), layout.pages.begin(),
                                      layout.pages.end());
    }
    cached[scale] = made;
  }
  return *cached[scale];
}

// An app in the middle of the layout and the last page.
Uuid middleApp(const Draft& draft) {
  const Page& page = draft.layout.pages[draft.layout.pages.size() / 2];
  for (const Item& item : page) {
    if (item.app() != nullptr) {
      return item.id();
    }
  }
  return page.back().id();
}

void BM_CopyDraft(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Draft copy = f.draft;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyDraft)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

template <class Edit>
void timeEdit(benchmark::State& state, Edit edit) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  const Uuid app = middleApp(f.draft);
  for (auto _ : state) {
    Draft copy = f.draft;
    edit(copy, app, f.grid);
    benchmark::DoNotOptimize(copy);
  }
}

void BM_MoveToPage(benchmark::State& state) {
  timeEdit(state, [](Draft& d, const Uuid& app, const GridMetrics& grid) {
    (void)d.move({app}, Destination{Container::page(0), std::nullopt}, grid);
  });
}
void BM_MakeFolder(benchmark::State& state) {
  timeEdit(state, [](Draft& d, const Uuid& app, const GridMetrics& grid) {
    (void)d.makeFolder("New", {}, app, grid);
  });
}
void BM_SendToLibrary(benchmark::State& state) {
  timeEdit(state,
           [](Draft& d, const Uuid& app, const GridMetrics&) { (void)d.sendToLibrary({app}); });
}
void BM_AddFromLibrary(benchmark::State& state) {
  timeEdit(state, [](Draft& d, const Uuid&, const GridMetrics& grid) {
    (void)d.addFromLibrary(d.library.back().bundleID, Destination{Container::shelf(), std::nullopt},
                           grid);
  });
}
void BM_DeletePage(benchmark::State& state) {
  timeEdit(state, [](Draft& d, const Uuid&, const GridMetrics&) { d.deletePage(0); });
}
void BM_Issues(benchmark::State& state) {
  timeEdit(state, [](Draft& d, const Uuid&, const GridMetrics& grid) {
    benchmark::DoNotOptimize(d.issues(grid));
  });
}
void BM_ArrangeAlphabetical(benchmark::State& state) {
  timeEdit(state, [](Draft& d, const Uuid&, const GridMetrics& grid) {
    d.arrange(Arrangement::alphabetical(), grid);
  });
}
void BM_ArrangeByColour(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  Arrangement::Colors colors;
  double hue = 0;
  for (const Page& page : f.draft.layout.pages) {
    for (const Item& item : page) {
      hue = hue + 0.37 - static_cast<int>(hue + 0.37);
      colors[item.id()] = ColorKey{hue, 0.6, 0.2 + hue / 2};
    }
  }
  const Arrangement arrangement = Arrangement::color(std::move(colors));
  for (auto _ : state) {
    Draft copy = f.draft;
    copy.arrange(arrangement, f.grid);
    benchmark::DoNotOptimize(copy);
  }
}
void BM_Signature(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(DraftFile::signature(f.draft.layout));
  }
}

// What 200 undoable steps keep alive: the heap grown by a full History of edited drafts, each
// step one edit on a copy of the current draft, as the application commits them. The edits
// cycle through moving an app, renaming a folder and making a folder, so folders are changed
// too. The "MB" counter is the goal (at most 10 MB on the maximal iPad).
void BM_HistoryOf200Edits(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  std::vector<Uuid> apps;
  std::vector<Uuid> folders;
  for (const Page& page : f.draft.layout.pages) {
    for (const Item& item : page) {
      (item.app() != nullptr ? apps : folders).push_back(item.id());
    }
  }
  double grown = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    {
      History<Draft> history(f.draft, 200);
      for (int step = 0; step < 200; ++step) {
        Draft next = history.current();
        const Uuid& app = apps[static_cast<std::size_t>(step) * 7 % apps.size()];
        switch (step % 3) {
          case 0:
            (void)next.move({app}, Destination{Container::page(step % 5), std::nullopt}, f.grid);
            break;
          case 1:
            next.renameFolder(folders[static_cast<std::size_t>(step) % folders.size()],
                              "Folder " + std::to_string(step));
            break;
          default:
            (void)next.makeFolder("New", {}, app, f.grid);
            break;
        }
        history.commit(std::move(next));
      }
      grown = static_cast<double>(mallinfo2().uordblks - before);
      benchmark::DoNotOptimize(history);
    }
  }
  state.counters["MB"] = grown / 1e6;
}
BENCHMARK(BM_HistoryOf200Edits)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MoveToPage)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeFolder)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendToLibrary)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddFromLibrary)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeletePage)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Issues)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrangeAlphabetical)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrangeByColour)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Signature)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velloray::core
