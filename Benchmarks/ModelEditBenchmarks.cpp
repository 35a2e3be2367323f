// One edit through the application model on the largest layouts a device holds, as the person
// makes it: copy the draft, run the edit, commit it to the history (the list models follow by
// identity), write the saved-draft file, then recompute the before/after summary and the change
// count the window shows. Scale 1 is the maximal iPad; scale 10 repeats its pages ten times.
//
// The undo that keeps the history from growing runs outside the timing.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "Support/FakeDeviceAccess.h"
#include "Support/LayoutGenerator.h"
#include "VellorayApp/model/AppModel.h"

namespace velloray::app {
namespace {

// The maximal iPad with its pages repeated `scale` times; it has no icons to give.
apptest::FakeDeviceAccess::Device generatedIPad(int scale) {
  testsupport::LayoutGenerator generator(7);
  const testsupport::GeneratedDevice generated =
      generator.device(testsupport::LayoutShape::maximalIPad());
  core::HomeLayout layout = *core::HomeLayout::fromIconState(generated.iconState);
  const std::vector<core::Page> pages = layout.pages;
  for (int copy = 1; copy < scale; ++copy) {
    layout.pages.insert(layout.pages.end(), pages.begin(), pages.end());
  }
  apptest::FakeDeviceAccess::Device device;
  device.record = AttachedRecord{1, "bench-ipad", "USB"};
  device.info = generated.info;
  device.info.udid = device.record.udid;
  device.iconState = layout.listPayload();
  device.metrics = generated.metrics;
  device.apps = generated.apps;
  return device;
}

struct Loaded {
  QTemporaryDir support;
  apptest::FakeDeviceAccess device;
  std::unique_ptr<AppModel> model;
};

Loaded& loaded(int scale) {
  static std::unique_ptr<Loaded> cached[11];
  if (cached[scale] == nullptr) {
    auto made = std::make_unique<Loaded>();
    const auto iPad = generatedIPad(scale);
    made->device.attach(iPad);
    AppModel::Options options;
    options.deviceAccess = &made->device;
    options.applicationSupport = made->support.path().toStdString();
    made->model = std::make_unique<AppModel>(options);
    QEventLoop loop;
    QObject::connect(made->model.get(), &AppModel::loadFinished, &loop, &QEventLoop::quit);
    made->model->load(iPad.record);
    loop.exec();
    cached[scale] = std::move(made);
  }
  return *cached[scale];
}

// An app on the middle page.
core::Uuid middleApp(const core::Draft& draft) {
  const core::Page& page = draft.layout.pages[draft.layout.pages.size() / 2];
  for (const core::Item& item : page) {
    if (item.app() != nullptr) {
      return item.id();
    }
  }
  return page.back().id();
}

void BM_ModelEdit(benchmark::State& state) {
  AppModel& model = *loaded(static_cast<int>(state.range(0))).model;
  std::size_t items = 0;
  for (const core::Page& page : model.editor()->draft().layout.pages) {
    items += page.size();
  }
  for (auto _ : state) {
    const core::Uuid app = middleApp(model.editor()->draft());
    model.editor()->move({app}, core::Container::page(0));
    benchmark::DoNotOptimize(model.editor()->diff());
    benchmark::DoNotOptimize(model.editor()->changeCount());
    state.PauseTiming();
    model.editor()->undo();
    model.editor()->waitForDraftFile();
    state.ResumeTiming();
  }
  state.counters["top-level items"] = static_cast<double>(items);
}
BENCHMARK(BM_ModelEdit)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end());
    });

// The parts of one edit, each alone, to show where its time goes: 0 the copy and the edit,
// 1 the commit with the list models following it, 2 saving as the main thread sees it (encoding
// the draft), 3 saving until the file is on disk, 4 the summary, 5 the change count.
void BM_Part(benchmark::State& state) {
  AppModel& model = *loaded(static_cast<int>(state.range(0))).model;
  const int part = static_cast<int>(state.range(1));
  if (part != 1) {  // the others run with one edit to undo, as after a real edit
    model.editor()->move({middleApp(model.editor()->draft())}, core::Container::page(0));
    model.editor()->waitForDraftFile();
  }
  for (auto _ : state) {
    switch (part) {
      case 0: {
        core::Draft copy = model.editor()->draft();
        benchmark::DoNotOptimize(copy.move({middleApp(copy)},
                                           core::Destination{core::Container::page(0), {}},
                                           model.session()->metrics()));
        break;
      }
      case 1: {
        core::Draft copy = model.editor()->draft();
        (void)copy.move({middleApp(copy)}, core::Destination{core::Container::page(0), {}},
                        model.session()->metrics());
        model.editor()->commitDraft(std::move(copy));
        state.PauseTiming();
        model.editor()->undo();
        model.editor()->waitForDraftFile();
        state.ResumeTiming();
        break;
      }
      case 2:
        model.editor()->saveDraft();
        state.PauseTiming();
        model.editor()->waitForDraftFile();
        state.ResumeTiming();
        break;
      case 3:
        model.editor()->saveDraft();
        model.editor()->waitForDraftFile();
        break;
      case 4:
        benchmark::DoNotOptimize(
            core::LayoutDiff(model.editor()->baseLayout(), model.editor()->draft().layout,
                             model.editor()->baseLibrary(), model.editor()->draft().library));
        break;
      case 5:
        state.PauseTiming();
        // Back and forth: nothing cached.
        model.editor()->commitDraft(core::Draft(model.editor()->draft()));
        model.editor()->undo();
        model.editor()->waitForDraftFile();
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.editor()->changeCount());
        break;
      default:
        break;
    }
  }
  if (part != 1) {
    model.editor()->undo();
    model.editor()->waitForDraftFile();
  }
}
BENCHMARK(BM_Part)
    ->ArgsProduct({{1, 10}, {0, 1, 2, 3, 4, 5}})
    ->ArgNames({"scale", "part"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velloray::app

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
