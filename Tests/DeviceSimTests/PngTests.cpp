/*
 * Checks the generated icons by decoding them again, and checks the colours they are drawn in: how
 * app names are spread over colours and which colour texts are accepted.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "PngDecoder.h"
#include "velloray-devicesim/Png.h"

namespace velloray::devicesim::testing {
namespace {

TEST(PngTest, IconIsAValidPngOfTheRequestedSizeInTheGivenColour) {
  const Rgb colour{0x34, 0xC7, 0x59};
  // Size 1 is the edge case in which both corners are the same pixel.
  for (const std::uint32_t size : {1u, 60u, 120u}) {
    SCOPED_TRACE(size);
    const auto image = decodePng(iconPng(colour, size));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, size);
    EXPECT_EQ(image->height, size);
    EXPECT_EQ(image->at(0, 0), colour);
    EXPECT_EQ(image->at(size - 1, size - 1), colour);
  }
}

TEST(PngTest, DifferentAppsGetVisiblyDifferentColours) {
  std::set<std::tuple<int, int, int>> colours;
  for (int index = 1; index <= 300; ++index) {
    const Rgb colour = colourFor("com.velloray.sim.app" + std::to_string(index));
    // Coarse buckets: two colours in one bucket would look alike.
    colours.insert({colour.red / 8, colour.green / 8, colour.blue / 8});
  }
  // 300 names must fill at least 280 buckets, so at most 20 may share one. A bucket spans 8 levels
  // of each channel.
  EXPECT_GE(colours.size(), 280u);
  // The same name has to give the same colour each time.
  EXPECT_EQ(colourFor("com.apple.camera"), colourFor("com.apple.camera"));
}

TEST(PngTest, ParsesHexColoursAndRejectsOthers) {
  Rgb colour;
  ASSERT_TRUE(parseColour("#0A84ff", colour));
  EXPECT_EQ(colour, (Rgb{0x0A, 0x84, 0xFF}));
  // Empty, one digit short, one digit too many, digits that are not hex, and no leading hash.
  for (const char* bad : {"", "#12345", "#1234567", "#GG0000", "red"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseColour(bad, colour));
  }
}

}  // namespace
}  // namespace velloray::devicesim::testing
