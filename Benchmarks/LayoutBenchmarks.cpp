// The layout model's hot paths on generated devices: an iPhone (about 500 entries) and a maximal
// iPad (about 1,500 entries).
//
// Decoding the iPad's binary icon state into a HomeLayout should cost at most twice libplist's
// own parse of the same bytes; both run here, on the same bytes, so the ratio is measured in one
// run (from the build folder):
//   Benchmarks/LayoutBenchmarks --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true --benchmark_filter=Binary
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdlib>
#include <vector>

#include "Support/LayoutGenerator.h"
#include "VellorayCore/GridPacker.h"
#include "VellorayCore/HomeLayout.h"

namespace {

using velloray::core::AppLibrary;
using velloray::core::GridPacker;
using velloray::core::HomeLayout;
using velloray::core::Page;
using velloray::core::PlistFormat;
using velloray::core::PlistValue;
using velloray::testsupport::GeneratedDevice;
using velloray::testsupport::LayoutGenerator;
using velloray::testsupport::LayoutShape;

const GeneratedDevice& device(std::int64_t which) {
  static const GeneratedDevice iPhone = LayoutGenerator(1).device(LayoutShape::iPhone());
  static const GeneratedDevice iPad = LayoutGenerator(1).device(LayoutShape::maximalIPad());
  return which == 0 ? iPhone : iPad;
}

const PlistValue::Data& bytes(std::int64_t which, PlistFormat format) {
  static const auto make = [](std::int64_t w, PlistFormat f) {
    auto serialized = device(w).iconState.serialized(f);
    if (!serialized) {
      std::abort();
    }
    return *serialized;
  };
  static const PlistValue::Data data[2][2] = {
      {make(0, PlistFormat::xml), make(0, PlistFormat::binary)},
      {make(1, PlistFormat::xml), make(1, PlistFormat::binary)}};
  return data[which][format == PlistFormat::binary ? 1 : 0];
}

HomeLayout layout(std::int64_t which) {
  return *HomeLayout::fromIconState(device(which).iconState);
}

void label(benchmark::State& state) {
  const std::int64_t which = state.range(0);
  state.SetLabel(which == 0 ? "iPhone" : "iPad");
}

void decode(benchmark::State& state, PlistFormat format) {
  const auto& input = bytes(state.range(0), format);
  for (auto _ : state) {
    auto value = PlistValue::fromBytes(std::span<const std::uint8_t>(input));
    auto decoded = HomeLayout::fromIconState(std::move(*value));
    benchmark::DoNotOptimize(decoded);
  }
  label(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_DecodeBinaryToLayout(benchmark::State& state) { decode(state, PlistFormat::binary); }
void BM_DecodeXmlToLayout(benchmark::State& state) { decode(state, PlistFormat::xml); }

// libplist builds its own node tree from the same bytes and frees it, as our decode frees its
// layout at the end of each iteration.
void BM_LibplistParseBinary(benchmark::State& state) {
  const auto& input = bytes(state.range(0), PlistFormat::binary);
  for (auto _ : state) {
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(input.data()),
                   static_cast<std::uint32_t>(input.size()), &root);
    benchmark::DoNotOptimize(root);
    plist_free(root);
  }
  label(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void encodeList(benchmark::State& state, PlistFormat format) {
  const HomeLayout decoded = layout(state.range(0));
  for (auto _ : state) {
    auto out = decoded.listPayload().serialized(format);
    benchmark::DoNotOptimize(out);
  }
  label(state);
}

void encodeDictionary(benchmark::State& state, PlistFormat format) {
  const HomeLayout decoded = layout(state.range(0));
  std::vector<std::string> libraryOnly;
  for (const auto& app : AppLibrary::libraryOnly(device(state.range(0)).apps, decoded)) {
    libraryOnly.push_back(app.bundleID);
  }
  for (auto _ : state) {
    auto out = decoded.dictionaryPayload(libraryOnly).serialized(format);
    benchmark::DoNotOptimize(out);
  }
  label(state);
}

void BM_EncodeListPayloadBinary(benchmark::State& state) { encodeList(state, PlistFormat::binary); }
void BM_EncodeListPayloadXml(benchmark::State& state) { encodeList(state, PlistFormat::xml); }
void BM_EncodeDictionaryPayloadBinary(benchmark::State& state) {
  encodeDictionary(state, PlistFormat::binary);
}
void BM_EncodeDictionaryPayloadXml(benchmark::State& state) {
  encodeDictionary(state, PlistFormat::xml);
}

// The fullest page of the device: widgets first, then apps and folders filling every cell.
void BM_PackFullPage(benchmark::State& state) {
  const HomeLayout decoded = layout(state.range(0));
  const Page* fullest = &decoded.pages.front();
  for (const Page& page : decoded.pages) {
    if (GridPacker::cellsUsed(page, 6) > GridPacker::cellsUsed(*fullest, 6)) {
      fullest = &page;
    }
  }
  const int columns = device(state.range(0)).metrics.columns();
  for (auto _ : state) {
    auto packing = GridPacker::pack(*fullest, columns);
    benchmark::DoNotOptimize(packing);
  }
  label(state);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fullest->size()));
}

// Argument 0 is the iPhone, 1 the maximal iPad.
BENCHMARK(BM_DecodeBinaryToLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibplistParseBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeXmlToLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeListPayloadBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeListPayloadXml)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeDictionaryPayloadBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeDictionaryPayloadXml)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackFullPage)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
