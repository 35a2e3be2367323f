/*
 * Cleans a folder name by working on code points instead of bytes. The name is decoded, passed
 * over twice, cut, trimmed and encoded again. The first pass settles which characters remain; the
 * second merges spaces and judges joiners by their neighbours, so it has to run on the finished
 * result of the first.
 */
#include "VellorayCore/FolderName.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace velloray::core {
namespace {

constexpr char32_t kSpace = U' ';

// Several of these are control characters too. cleanFolderName asks this first, so a tab or line
// break becomes a space instead of vanishing and gluing two words together.
bool breaksLine(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool isInvisible(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x180E || c == 0x200B || (c >= 0x2060 && c <= 0x2064) ||
         c == 0xFEFF;
}

bool isJoiner(char32_t c) { return c == 0x200C || c == 0x200D; }

// Shows as empty space: Unicode white space, and the fillers that render blank.
bool isBlank(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == 0x115F || c == 0x1160 || c == 0x2800 ||
         c == 0x3164 || c == 0xFFA0;
}

// Only meaningful after the first pass, when blanks have become kSpace and the unseen characters
// are gone.
bool isVisible(char32_t c) { return c != kSpace && !isJoiner(c); }

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> points;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c = 0;
    // U8_NEXT moves the position forward even over ill-formed bytes and then sets c negative, so
    // the loop ends and such bytes are dropped.
    U8_NEXT(bytes, at, length, c);
    if (c >= 0) {
      points.push_back(static_cast<char32_t>(c));
    }
  }
  return points;
}

std::string encode(const std::vector<char32_t>& points) {
  std::string text;
  for (const char32_t c : points) {
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t used = 0;
    UBool failed = false;
    U8_APPEND(buffer, used, U8_MAX_LENGTH, static_cast<UChar32>(c), failed);
    if (!failed) {
      text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(used));
    }
  }
  return text;
}

void trimEnd(std::vector<char32_t>& points) {
  while (!points.empty() && !isVisible(points.back())) {
    points.pop_back();
  }
}

}  // namespace

std::string cleanFolderName(std::string_view name) {
  // First what stays: blanks all become spaces, the unseen characters go.
  std::vector<char32_t> kept;
  for (const char32_t c : decode(name)) {
    if (breaksLine(c) || isBlank(c)) {
      kept.push_back(kSpace);
    } else if (!isControl(c) && !isBidiControl(c) && !isInvisible(c)) {
      kept.push_back(c);
    }
  }

  std::vector<char32_t> clean;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const char32_t c = kept[i];
    // Drops leading and repeated spaces; one space may still be left at the end for trimEnd.
    if (c == kSpace && (clean.empty() || clean.back() == kSpace)) {
      continue;
    }
    // The left neighbour is taken from the output, the right one from the input. Of two joiners in
    // a row between letters, the first is dropped because a joiner follows it, and the second
    // stays.
    if (isJoiner(c) && (clean.empty() || !isVisible(clean.back()) || i + 1 == kept.size() ||
                        !isVisible(kept[i + 1]))) {
      continue;
    }
    clean.push_back(c);
  }
  if (clean.size() > kFolderNameMaxLength) {
    clean.resize(kFolderNameMaxLength);
  }
  // Has to follow the cut, which can leave a space or a joiner at the end: if the 64th code point
  // is a space, the result has 63.
  trimEnd(clean);
  return encode(clean);
}

}  // namespace velloray::core
