// The agent layout view, a complete proposal and the layout diff on the largest layouts a device
// holds: the maximal iPad (about 1,500 entries), and the same shape scaled up to check that the
// time grows linearly with the number of items (10× the items should take at most 12× the time).
//
// Run: build/default/Benchmarks/AgentToolsBenchmarks
// The "items" counter is the number of entries of the draft; compare time per item across scales.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <map>

#include "Support/LayoutGenerator.h"
#include "VellorayCore/AgentTools.h"
#include "VellorayCore/History.h"
#include "VellorayCore/LayoutDiff.h"

namespace {

using nlohmann::json;
using velloray::core::AgentTools;
using velloray::core::AppLibrary;
using velloray::core::Draft;
using velloray::core::GridMetrics;
using velloray::core::History;
using velloray::core::HomeLayout;
using velloray::core::LayoutDiff;
using velloray::testsupport::LayoutGenerator;
using velloray::testsupport::LayoutShape;

struct Fixture {
  Draft draft;
  GridMetrics grid;
  json rearranged;  // every page, every folder and the Dock in reverse order
  Draft other;      // the same shape from another seed: the same apps, mostly elsewhere
  std::size_t items = 0;
};

// The maximal iPad with `scale` times its pages, folders, web clips and App Library apps.
Fixture makeFixture(int scale) {
  LayoutShape shape = LayoutShape::maximalIPad();
  shape.pageCount *= scale;
  shape.folderCount *= scale;
  shape.webClipCount *= scale;
  shape.libraryOnlyCount *= scale;
  const auto device = LayoutGenerator(42).device(shape);
  HomeLayout layout = *HomeLayout::fromIconState(device.iconState);
  const auto otherDevice = LayoutGenerator(43).device(shape);
  HomeLayout otherLayout = *HomeLayout::fromIconState(otherDevice.iconState);

  Fixture fixture;
  fixture.grid = device.metrics;
  fixture.items = layout.allItems().size();
  fixture.draft = Draft{layout, {}, AppLibrary::libraryOnly(device.apps, layout)};
  fixture.other = Draft{otherLayout, {}, AppLibrary::libraryOnly(otherDevice.apps, otherLayout)};

  const json view = AgentTools::describe(fixture.draft, fixture.grid, {});
  const auto back = [](const json& entry) -> json {
    if (entry["type"] == "folder") {
      json ids = json::array();
      for (const json& inside : entry["items"]) {
        ids.push_back(inside["id"]);
      }
      std::reverse(ids.begin(), ids.end());
      return {{"folder", entry["name"]}, {"items", std::move(ids)}};
    }
    return entry["id"];
  };
  json dock = json::array();
  for (const json& entry : view["dock"]) {
    dock.push_back(back(entry));
  }
  std::reverse(dock.begin(), dock.end());
  json pages = json::array();
  for (const json& page : view["pages"]) {
    json entries = json::array();
    for (const json& entry : page) {
      entries.push_back(back(entry));
    }
    std::reverse(entries.begin(), entries.end());
    pages.push_back(std::move(entries));
  }
  fixture.rearranged = {{"dock", std::move(dock)}, {"pages", std::move(pages)}};
  return fixture;
}

const Fixture& fixture(int scale) {
  static std::map<int, Fixture> fixtures;
  auto found = fixtures.find(scale);
  if (found == fixtures.end()) {
    found = fixtures.emplace(scale, makeFixture(scale)).first;
  }
  return found->second;
}

void setCounters(benchmark::State& state, const Fixture& f) {
  state.counters["items"] = static_cast<double>(f.items);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(f.items) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(f.items));
}

void BM_DescribeDraft(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(AgentTools::describe(f.draft, f.grid, {}));
  }
  setCounters(state, f);
}

void BM_ProposeRearrangingEveryPage(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = AgentTools::propose(f.rearranged, f.draft, f.grid);
    if (!result || !result->draft.shelf.empty()) {
      state.SkipWithError("the proposal was not accepted whole");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  setCounters(state, f);
}

void BM_LayoutDiff(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  std::size_t moved = 0;
  for (auto _ : state) {
    const LayoutDiff diff(f.draft.layout, f.other.layout, f.draft.library, f.other.library);
    moved = diff.moved.size();
    benchmark::DoNotOptimize(moved);
  }
  setCounters(state, f);
  state.counters["moved"] = static_cast<double>(moved);
}

// The floor for anything that builds a new draft: copying the whole tree once, as every proposal
// must (the draft passed in stays untouched).
void BM_CopyDraft(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Draft copy = f.draft;
    benchmark::DoNotOptimize(copy);
  }
  setCounters(state, f);
}

// What 200 undoable agent proposals keep alive: the heap grown by a full History whose every
// step is an accepted proposal, alternately the rearranged layout and the original one. The "MB"
// counter is the goal (at most 10 MB on the maximal iPad).
void BM_HistoryOf200Proposals(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  const json original = [&] {
    const json view = AgentTools::describe(f.draft, f.grid, {});
    const auto back = [](const json& entry) -> json {
      if (entry["type"] == "folder") {
        json ids = json::array();
        for (const json& inside : entry["items"]) {
          ids.push_back(inside["id"]);
        }
        return {{"folder", entry["name"]}, {"items", std::move(ids)}};
      }
      return entry["id"];
    };
    json dock = json::array();
    for (const json& entry : view["dock"]) {
      dock.push_back(back(entry));
    }
    json pages = json::array();
    for (const json& page : view["pages"]) {
      json entries = json::array();
      for (const json& entry : page) {
        entries.push_back(back(entry));
      }
      pages.push_back(std::move(entries));
    }
    return json{{"dock", std::move(dock)}, {"pages", std::move(pages)}};
  }();
  double grown = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    {
      History<Draft> history(f.draft, 200);
      for (int step = 0; step < 200; ++step) {
        auto result =
            AgentTools::propose(step % 2 == 0 ? f.rearranged : original, history.current(), f.grid);
        if (!result) {
          state.SkipWithError("a proposal was refused");
          return;
        }
        history.commit(std::move(result->draft));
      }
      grown = static_cast<double>(mallinfo2().uordblks - before);
      benchmark::DoNotOptimize(history);
    }
  }
  state.counters["MB"] = grown / 1e6;
}
BENCHMARK(BM_HistoryOf200Proposals)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CopyDraft)
    ->Arg(1)
    ->Arg(2)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_DescribeDraft)
    ->Arg(1)
    ->Arg(2)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ProposeRearrangingEveryPage)
    ->Arg(1)
    ->Arg(2)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_LayoutDiff)
    ->Arg(1)
    ->Arg(2)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
