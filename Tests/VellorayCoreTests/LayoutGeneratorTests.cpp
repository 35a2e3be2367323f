/*
 * Checks the generator of test layouts itself, since other tests draw their input from it. Devices
 * built from a LayoutShape must decode to the requested counts and fit their grid, one seed must
 * reproduce the same bytes, and random states must decode and keep their content through both
 * payload encodings.
 */
#include <gtest/gtest.h>

#include "Support/LayoutGenerator.h"
#include "VellorayCore/GridPacker.h"

namespace velloray::testsupport {
namespace {

using core::HomeLayout;

TEST(LayoutGeneratorTest, DevicesHaveTheirAdvertisedSizeAndFitTheirGrid) {
  const struct {
    const char* name;
    LayoutShape shape;
    std::size_t minEntries;
    std::size_t maxEntries;
  } cases[] = {{"iPhone", LayoutShape::iPhone(), 450, 560},
               {"maximal iPad", LayoutShape::maximalIPad(), 1350, 1650}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh generator for each shape keeps the second case independent of how many random
    // numbers the first one drew.
    const GeneratedDevice device = LayoutGenerator(7).device(c.shape);
    auto layout = HomeLayout::fromIconState(device.iconState);
    ASSERT_TRUE(layout);
    const std::size_t entries = layout->allItems().size();
    EXPECT_GE(entries, c.minEntries);
    EXPECT_LE(entries, c.maxEntries);
    EXPECT_EQ(static_cast<int>(layout->dock.size()), c.shape.dockCount);
    EXPECT_EQ(static_cast<int>(layout->pages.size()), c.shape.pageCount);
    bool hasStack = false;
    for (const core::Item* item : layout->allItems()) {
      hasStack = hasStack || (item->widget() != nullptr && item->widget()->isStack());
    }
    EXPECT_TRUE(hasStack);
    for (const auto& page : layout->pages) {
      // Pages are packed anew with the shape's column count. With known widget sizes the rows must
      // fit exactly; with unknown sizes a page may run up to two rows over.
      EXPECT_LE(core::GridPacker::pack(page, c.shape.metrics.columns()).rowsUsed,
                c.shape.metrics.rows() + (c.shape.metrics.widgetSizesKnown() ? 0 : 2));
    }
    // Every placed app is installed; the library-only ones are the extra installed apps.
    const auto libraryOnly = core::AppLibrary::libraryOnly(device.apps, *layout);
    EXPECT_EQ(static_cast<int>(libraryOnly.size()), c.shape.libraryOnlyCount);
  }
}

TEST(LayoutGeneratorTest, TheSameSeedGivesTheSameBytes) {
  const auto first = LayoutGenerator(42)
                         .device(LayoutShape::iPhone())
                         .iconState.serialized(core::PlistFormat::binary);
  const auto second = LayoutGenerator(42)
                          .device(LayoutShape::iPhone())
                          .iconState.serialized(core::PlistFormat::binary);
  const auto other = LayoutGenerator(43)
                         .device(LayoutShape::iPhone())
                         .iconState.serialized(core::PlistFormat::binary);
  // All three results must hold bytes before they are dereferenced below. The comparison with seed
  // 43 shows that the seed has an effect at all.
  ASSERT_TRUE(first && second && other);
  EXPECT_EQ(*first, *second);
  EXPECT_NE(*first, *other);
}

TEST(LayoutGeneratorTest, RandomStatesAlwaysDecodeAndSurviveBothPayloads) {
  // One generator serves all rounds, so the states differ from round to round, while the fixed
  // seed makes a failing round number reproducible.
  LayoutGenerator generator(2024);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const core::PlistValue state = generator.randomIconState();
    auto layout = HomeLayout::fromIconState(state);
    ASSERT_TRUE(layout);
    // The list payload keeps everything; decoding it again gives the same payload.
    auto again = HomeLayout::fromIconState(layout->listPayload());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->listPayload(), layout->listPayload());
    // So does the dictionary payload, once stored forms are stored forms.
    const auto stored = layout->dictionaryPayload({});
    // The comparison is between the first and second encoding, not with the random state, because
    // the first encoding may already change the form of an item.
    auto fromStored = HomeLayout::fromIconState(stored);
    ASSERT_TRUE(fromStored);
    EXPECT_EQ(fromStored->dictionaryPayload({}), stored);
  }
}

}  // namespace
}  // namespace velloray::testsupport
