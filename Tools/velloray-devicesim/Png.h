// Real PNG images for the simulated SpringBoard service's app icons.
//
// Each app gets a square icon in a colour of its own, so an application that sorts icons by
// colour has something to sort.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velloray::devicesim {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Encodes 8-bit RGB pixels, row by row, as a PNG file. `pixels` holds width × height entries.
std::string encodePng(std::uint32_t width, std::uint32_t height, const std::vector<Rgb>& pixels);

// A colour fixed by the identifier: the same app always gets the same colour, and different
// apps get visibly different ones.
Rgb colourFor(std::string_view identifier);

// "#RRGGBB" or "RRGGBB"; false when the text is not such a colour.
bool parseColour(std::string_view text, Rgb& colour);

// The icon image: `size` × `size` pixels in `colour`.
std::string iconPng(Rgb colour, std::uint32_t size);

}  // namespace velloray::devicesim
