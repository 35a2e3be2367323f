// The property-list file formats behind PlistValue: binary ("bplist00") and XML.
//
// Our own reader and writer rather than a library's, because the readers Debian ships crash on
// deeply nested input and lose dates after 2038. Both readers are iterative or depth-bounded,
// check every offset, count and length before use, and fail with PlistFormatError instead of
// crashing or hanging; nodes without a PlistValue case fail with PlistError::unsupportedType.
#pragma once

#include <cstdint>
#include <span>

#include "VellorayCore/PlistValue.h"

namespace velloray::core::internal {

Result<PlistValue, PlistReadError> readBinaryPlist(std::span<const std::uint8_t> bytes);
Result<PlistValue, PlistReadError> readXmlPlist(std::span<const std::uint8_t> bytes);

Result<PlistValue::Data, PlistFormatError> writeBinaryPlist(const PlistValue& value);
Result<PlistValue::Data, PlistFormatError> writeXmlPlist(const PlistValue& value);

// Seconds between the Unix epoch and the property-list reference date, 2001-01-01T00:00:00Z.
inline constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;

// Appends the UTF-8 encoding of `codePoint`.
void appendUtf8(std::string& out, char32_t codePoint);
// Decodes one code point of valid UTF-8 at `text[i]`, advancing `i`; nothing when invalid.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& i);

}  // namespace velloray::core::internal
