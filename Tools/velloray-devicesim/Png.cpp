/*
 * Draws app icons and encodes them as PNG files held in memory. A colour comes either from hashing
 * an identifier, by way of HSV, or from parsing hex text; the icon is then painted into a pixel
 * array and encoded. The encoder writes the signature followed by three chunks: header, one block
 * of zlib-compressed rows, and end marker. Nothing here keeps state, so equal inputs give equal
 * pixels.
 */
#include "velloray-devicesim/Png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velloray::devicesim {
namespace {

void appendBigEndian32(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>((value >> 24) & 0xFF));
  out.push_back(static_cast<char>((value >> 16) & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

// The length counts the data alone, while the CRC covers the type and the data, which is why those
// two are joined before the checksum is taken.
void appendChunk(std::string& out, const char type[4], const std::string& data) {
  appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type, 4);
  typed += data;
  out += typed;
  const auto crc =
      ::crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  appendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

// Maps 0.0 to 1.0 onto 0 to 255 with rounding, so 0.5 gives 128; values outside the range are
// clamped first.
std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

Rgb fromHsv(double hue, double saturation, double value) {
  // The hue is a fraction of a full turn, split into six sectors. A hue of 0.5 gives sector 3 and
  // fraction 0, so q equals `value` and the result is a cyan with p as its red.
  const double sector = std::fmod(hue, 1.0) * 6.0;
  const double fraction = sector - std::floor(sector);
  const double p = value * (1 - saturation);
  const double q = value * (1 - saturation * fraction);
  const double t = value * (1 - saturation * (1 - fraction));
  switch (static_cast<int>(sector) % 6) {
    case 0:
      return {channel(value), channel(t), channel(p)};
    case 1:
      return {channel(q), channel(value), channel(p)};
    case 2:
      return {channel(p), channel(value), channel(t)};
    case 3:
      return {channel(p), channel(q), channel(value)};
    case 4:
      return {channel(t), channel(p), channel(value)};
    default:
      return {channel(value), channel(p), channel(q)};
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::string encodePng(std::uint32_t width, std::uint32_t height, const std::vector<Rgb>& pixels) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + width * 3));
  for (std::uint32_t y = 0; y < height; ++y) {
    // PNG expects a filter byte ahead of every row, so a 2 × 2 image takes 2 × (1 + 6) = 14 raw
    // bytes.
    raw.push_back('\0');  // filter type None
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgb& pixel = pixels[static_cast<std::size_t>(y) * width + x];
      raw.push_back(static_cast<char>(pixel.red));
      raw.push_back(static_cast<char>(pixel.green));
      raw.push_back(static_cast<char>(pixel.blue));
    }
  }
  // The worst-case size goes in and `compress2` overwrites it with the size used, so the buffer is
  // trimmed afterwards. If compression fails the result is an empty string.
  uLongf compressedSize = ::compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(compressedSize, '\0');
  if (::compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK) {
    return {};
  }
  compressed.resize(compressedSize);

  std::string header;
  appendBigEndian32(header, width);
  appendBigEndian32(header, height);
  // The explicit length is needed because the literal contains null bytes, at which a plain C
  // string would end.
  header +=
      std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace

  std::string png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", compressed);
  appendChunk(png, "IEND", std::string());
  return png;
}

Rgb colourFor(std::string_view identifier) {
  // FNV-1a spreads similar identifiers (app1, app2, ...) over the whole colour wheel.
  std::uint64_t hash = 1469598103934665603ULL;
  for (const char c : identifier) {
    // Without the cast, a negative `char` would be sign-extended and change the high bits of the
    // hash, making colours depend on the platform.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  // Hue, saturation and value draw on the hash differently: a remainder of 900 gives hue 0.25, and
  // the other two stay within 0.55 to 0.94, which avoids grey and near-black icons.
  const double hue = static_cast<double>(hash % 3600) / 3600.0;
  const double saturation = 0.55 + static_cast<double>((hash >> 16) % 40) / 100.0;
  const double value = 0.55 + static_cast<double>((hash >> 32) % 40) / 100.0;
  return fromHsv(hue, saturation, value);
}

bool parseColour(std::string_view text, Rgb& colour) {
  if (!text.empty() && text.front() == '#') {
    text.remove_prefix(1);
  }
  // Only one leading '#' is removed, so "##12345" reaches the digit check and fails there.
  if (text.size() != 6) {
    return false;
  }
  std::array<int, 6> digits{};
  for (std::size_t i = 0; i < 6; ++i) {
    digits[i] = hexDigit(text[i]);
    if (digits[i] < 0) {
      return false;
    }
  }
  // Assigned only after all six digits are valid, so `colour` is untouched on failure. "#FF8000"
  // gives 255, 128, 0.
  colour = {static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
            static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
            static_cast<std::uint8_t>(digits[4] * 16 + digits[5])};
  return true;
}

std::string iconPng(Rgb colour, std::uint32_t size) {
  // Full-bleed squares like the device's own icon images; the lighter centre only makes them
  // look less flat in the app.
  const Rgb inner{static_cast<std::uint8_t>(colour.red + (255 - colour.red) / 3),
                  static_cast<std::uint8_t>(colour.green + (255 - colour.green) / 3),
                  static_cast<std::uint8_t>(colour.blue + (255 - colour.blue) / 3)};
  std::vector<Rgb> pixels(static_cast<std::size_t>(size) * size, colour);
  // The centre spans the middle quarter of each side: for size 64, rows and columns 24 to 39.
  // Multiplying before dividing keeps the bounds close for sizes that are not multiples of 8.
  for (std::uint32_t y = size * 3 / 8; y < size * 5 / 8; ++y) {
    for (std::uint32_t x = size * 3 / 8; x < size * 5 / 8; ++x) {
      pixels[static_cast<std::size_t>(y) * size + x] = inner;
    }
  }
  return encodePng(size, size, pixels);
}

}  // namespace velloray::devicesim
