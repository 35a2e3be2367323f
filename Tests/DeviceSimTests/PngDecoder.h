// Just enough of a PNG reader to check the simulator's icons: 8-bit RGB, no interlace,
// filter type 0 on every row (what the simulator writes); every chunk's CRC is checked.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velloray-devicesim/Png.h"

namespace velloray::devicesim::testing {

// Pixels are stored row by row from the top, width times height of them. at() needs x below width
// and y below height: in a 60 by 60 image, at(59, 59) reads index 59 * 60 + 59 = 3599, the last
// one.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Rgb> pixels;
  [[nodiscard]] Rgb at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

// Four bytes must be present from at. The cast to unsigned char keeps bytes above 0x7F from being
// sign-extended into the higher bits.
inline std::uint32_t pngBe32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// Walks the chunks, gathers the compressed data, inflates it in one go and then drops the filter
// byte of each row. Any mismatch gives an empty result.
inline std::optional<DecodedPng> decodePng(const std::string& png) {
  if (png.size() < 8 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
    return std::nullopt;
  }
  DecodedPng image;
  std::string compressed;
  std::size_t at = 8;
  bool ended = false;
  // Length, type and CRC take 4 bytes each, so 12 bytes is the smallest chunk.
  while (!ended && at + 12 <= png.size()) {
    const std::uint32_t length = pngBe32(png, at);
    if (at + 12 + length > png.size()) {
      return std::nullopt;
    }
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    // The CRC covers the type and the data but not the length, hence the start at offset 4 and the
    // 4 extra bytes.
    const auto crc = ::crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    if (crc != pngBe32(png, at + 8 + length)) {
      return std::nullopt;
    }
    if (type == "IHDR") {
      image.width = pngBe32(data, 0);
      image.height = pngBe32(data, 4);
      // Comparing all that follows width and height also fixes the length of the header at 13
      // bytes.
      if (data.substr(8) != std::string("\x08\x02\x00\x00\x00", 5)) {
        return std::nullopt;
      }
    } else if (type == "IDAT") {
      // The IDAT chunks together hold one zlib stream, so they are joined before inflating.
      compressed += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended || image.width == 0) {
    return std::nullopt;
  }
  // A row is one filter byte and three bytes per pixel: 60 by 60 gives 60 * 181 = 10860 bytes.
  // uncompress lowers size if there is less data, which the comparison below catches.
  uLongf size = static_cast<uLongf>(image.height) * (1 + image.width * 3);
  std::string raw(size, '\0');
  if (::uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                   reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
      size != raw.size()) {
    return std::nullopt;
  }
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::size_t row = y * (1 + image.width * 3);
    if (raw[row] != 0) {
      return std::nullopt;
    }
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::size_t p = row + 1 + x * 3;
      image.pixels.push_back({static_cast<std::uint8_t>(raw[p]),
                              static_cast<std::uint8_t>(raw[p + 1]),
                              static_cast<std::uint8_t>(raw[p + 2])});
    }
  }
  return image;
}

}  // namespace velloray::devicesim::testing
