// Planning a write and one whole apply run on the largest layout an iPad takes (the generated
// maximal iPad: 15 pages of 6 × 5, a Dock of 6, large folders, widgets of every size).
// The device is in memory and settles at once, so what remains is our own work; the parts are
// measured alone as well, to show where the time of a run goes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "Support/LayoutGenerator.h"
#include "VellorayCore/Apply.h"

namespace velloray::core {
namespace {

using P = PlistValue;

// Members initialise in declaration order, so device must stay first: state and installed are
// references into it, and layout is decoded from it. A copied Fixture would still refer to the
// original's device.
struct Fixture {
  testsupport::GeneratedDevice device =
      testsupport::LayoutGenerator(2024).device(testsupport::LayoutShape::maximalIPad());
  // A reference does not take on the constness of the Fixture, so writing through it compiles even
  // on the const fixture and would change the input of every later benchmark.
  PlistValue& state = device.iconState;
  HomeLayout layout = *HomeLayout::fromIconState(device.iconState);
  std::vector<InstalledApp>& installed = device.apps;
};

// Built on the first call and shared by the whole process. The fixed seed makes each benchmark
// work on the same layout.
const Fixture& fixture() {
  static const Fixture shared;
  return shared;
}

// A read returns the last state written, or the constructor's if there was none, so a run that
// reads back sees its own write. The stop tokens are ignored because no call waits.
class MemoryDevice : public HomeScreenDevice {
 public:
  explicit MemoryDevice(PlistValue state) : m_state(std::move(state)) {}
  Result<PlistValue, DeviceError> readIconState(std::stop_token) override { return m_state; }
  Result<void, DeviceError> writeIconState(const PlistValue& state, std::stop_token) override {
    m_state = state;
    return {};
  }

 private:
  PlistValue m_state;
};

// Only composes a name and creates nothing. The library may call a benchmark function several
// times to settle the iteration count, and the random part gives each call its own folder.
std::filesystem::path scratchFolder() {
  return std::filesystem::temp_directory_path() / ("velloray-bench-" + std::to_string(::getpid()) +
                                                   "-" + std::to_string(std::random_device{}()));
}

void BM_Plan(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(WritePlanner::plan(f.layout, WritePolicy::dictionary(), f.installed));
  }
  state.counters["items"] = static_cast<double>(f.layout.allItems().size());
}
BENCHMARK(BM_Plan)->Unit(benchmark::kMillisecond);

void BM_ApplyRun(benchmark::State& state) {
  const auto& f = fixture();
  // Planned once, outside the loop, so the time of a run excludes what BM_Plan measures.
  const WritePlan plan = *WritePlanner::plan(f.layout, WritePolicy::dictionary(), f.installed);
  const auto root = scratchFolder();
  BackupStore backups(root);
  const DeviceInfo info{"bench-device", "iPad", "iPad13,4", "17.4", "iPad"};
  for (auto _ : state) {
    // A new device for each iteration; otherwise the second run would start from the state the
    // first one wrote.
    MemoryDevice device(f.state);
    auto outcome = ApplyFlow::run(device, info, plan, backups, {}, nullptr);
    // A failed or mismatching run must not be reported as a timing. SkipWithError does not leave
    // the loop by itself, hence the break, after which the folder is still removed.
    if (!outcome || !outcome->matches()) {
      state.SkipWithError("the run did not match");
      break;
    }
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ApplyRun)->Unit(benchmark::kMillisecond);

// The parts of a run, one at a time.

void BM_Part_EncodeListForm(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture().layout.listPayload());
  }
}
BENCHMARK(BM_Part_EncodeListForm)->Unit(benchmark::kMillisecond);

void BM_Part_EncodeDictionaryForm(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture().layout.dictionaryPayload({}));
  }
}
BENCHMARK(BM_Part_EncodeDictionaryForm)->Unit(benchmark::kMillisecond);

void BM_Part_LibraryOnly(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(AppLibrary::libraryOnly(fixture().installed, fixture().layout));
  }
}
BENCHMARK(BM_Part_LibraryOnly)->Unit(benchmark::kMillisecond);

void BM_Part_Fingerprint(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(LayoutFingerprint(fixture().layout));
  }
}
BENCHMARK(BM_Part_Fingerprint)->Unit(benchmark::kMillisecond);

void BM_Part_BackupBinaryPlist(benchmark::State& state) {
  // Wrapped before the loop, so only the serialisation is timed.
  const PlistValue document = P::dictionary({{"iconState", fixture().state}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(document.serialized(PlistFormat::binary));
  }
}
BENCHMARK(BM_Part_BackupBinaryPlist)->Unit(benchmark::kMillisecond);

void BM_Part_BackupSave(benchmark::State& state) {
  const auto root = scratchFolder();
  BackupStore backups(root);
  const DeviceInfo info{"bench-device", "iPad", "iPad13,4", "17.4", "iPad"};
  auto date = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
  for (auto _ : state) {
    // Gives each save its own date however fast the loop runs: a start of 12:00:00.500250 makes
    // the first two saves .501250 and .502250.
    date += std::chrono::milliseconds(1);
    benchmark::DoNotOptimize(backups.save(fixture().state, info, date));
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_Part_BackupSave)->Unit(benchmark::kMillisecond);

// What pruning after a save costs: reading the device's ten backups to know which are valid.
void BM_Part_ListTenBackups(benchmark::State& state) {
  const auto root = scratchFolder();
  BackupStore backups(root);
  const DeviceInfo info{"bench-device", "iPad", "iPad13,4", "17.4", "iPad"};
  auto date = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
  // The saves come before the timed loop, dated 1 to 10 ms after the start, so only list() is
  // measured.
  for (int i = 0; i < 10; ++i) {
    date += std::chrono::milliseconds(1);
    (void)backups.save(fixture().state, info, date);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(backups.list(info.udid));
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_Part_ListTenBackups)->Unit(benchmark::kMillisecond);

void BM_Part_DecodeReadBack(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(HomeLayout::fromIconState(fixture().state));
  }
}
BENCHMARK(BM_Part_DecodeReadBack)->Unit(benchmark::kMillisecond);

void BM_Part_FingerprintAndCompare(benchmark::State& state) {
  // Made once, as the fixed side of the comparison. Both sides come from the same layout, so this
  // times the matching case; the excess over BM_Part_Fingerprint is roughly the cost of
  // differences().
  const LayoutFingerprint expected(fixture().layout);
  for (auto _ : state) {
    benchmark::DoNotOptimize(LayoutFingerprint(fixture().layout).differences(expected));
  }
}
BENCHMARK(BM_Part_FingerprintAndCompare)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velloray::core
