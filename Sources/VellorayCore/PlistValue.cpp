/*
 * Gives property-list values their typed access, their equality and their way in and out of bytes.
 * The accessors look at which alternative the storage holds and return nothing on a mismatch, with
 * conversion only between integers and reals. Loading goes from a file to text to raw bytes, and
 * the last step chooses the binary or the XML reader by the leading bytes. Read failures of either
 * origin, file or format, end up in one PlistReadError, whose description comes from its cause.
 */
#include "VellorayCore/PlistValue.h"

#include <cmath>
#include <limits>
#include <memory>

#include "VellorayCore/internal/PlistCodec.h"

namespace velloray::core {

std::string PlistError::description() const {
  switch (m_kind) {
    case Kind::unsupportedType:
      return "Unsupported property list type: " + m_payload;
    case Kind::unexpectedShape:
      return "Unexpected layout data: " + m_payload;
  }
  return m_payload;
}

PlistError PlistError::unsupportedType(std::string typeName) {
  return PlistError(Kind::unsupportedType, std::move(typeName));
}

PlistError PlistError::unexpectedShape(std::string explanation) {
  return PlistError(Kind::unexpectedShape, std::move(explanation));
}

std::string PlistFormatError::description() const {
  return operation == Operation::read
             ? "The data couldn’t be read because it isn’t in the correct format."
             : "The data couldn’t be written because it isn’t in the correct format.";
}

std::string PlistReadError::description() const {
  return std::visit([](const auto& error) { return error.description(); }, cause);
}

std::optional<std::int64_t> integerFromReal(double number) {
  // 2^63 is exactly representable; anything at or beyond it (or NaN) has no int64 value.
  constexpr double kLimit = 9223372036854775808.0;
  // The range is tested first because casting a double that int64 cannot hold is undefined. The
  // lower bound is inclusive, as -2^63 is itself a valid int64. The cast drops the fraction: 2.9
  // gives 2 and -2.9 gives -2.
  if (!std::isfinite(number) || number >= kLimit || number < -kLimit) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(number);
}

std::optional<std::string> PlistValue::stringValue() const {
  if (const auto* text = asString()) {
    return *text;
  }
  return std::nullopt;
}

std::optional<std::int64_t> PlistValue::intValue() const {
  if (const auto* number = std::get_if<std::int64_t>(&m_storage)) {
    return *number;
  }
  // A real is accepted too, cut to a whole number; one out of range gives no value.
  if (const auto* number = std::get_if<double>(&m_storage)) {
    return integerFromReal(*number);
  }
  return std::nullopt;
}

std::optional<double> PlistValue::doubleValue() const {
  if (const auto* number = std::get_if<double>(&m_storage)) {
    return *number;
  }
  if (const auto* number = std::get_if<std::int64_t>(&m_storage)) {
    // Integers beyond 2^53 in magnitude may be rounded, since a double cannot hold them all
    // exactly.
    return static_cast<double>(*number);
  }
  return std::nullopt;
}

std::optional<bool> PlistValue::boolValue() const {
  // Only a stored boolean counts; the integers 0 and 1 are not taken as flags.
  if (const auto* flag = std::get_if<Boolean>(&m_storage)) {
    return flag->value;
  }
  return std::nullopt;
}

std::optional<PlistValue::Date> PlistValue::dateValue() const {
  if (const auto* date = std::get_if<Date>(&m_storage)) {
    return *date;
  }
  return std::nullopt;
}

std::optional<PlistValue::Data> PlistValue::dataValue() const {
  if (const auto* data = asData()) {
    return *data;
  }
  return std::nullopt;
}

// Copies the whole array, so asArray is the cheaper choice for just looking.
std::optional<PlistValue::Array> PlistValue::arrayValue() const {
  if (const auto* elements = asArray()) {
    return *elements;
  }
  return std::nullopt;
}

std::optional<PlistValue::Dictionary> PlistValue::dictionaryValue() const {
  if (const auto* entries = asDictionary()) {
    return *entries;
  }
  return std::nullopt;
}

// Null means either that this is not a dictionary or that the key is absent. The pointer refers
// into this value and must not outlive it.
const PlistValue* PlistValue::operator[](std::string_view key) const {
  const auto* entries = asDictionary();
  if (entries == nullptr) {
    return nullptr;
  }
  const auto found = entries->find(key);
  return found == entries->end() ? nullptr : &found->second;
}

Result<PlistValue, PlistReadError> PlistValue::fromBytes(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kBinaryMagic = "bplist";
  // Only six characters decide, while the binary reader wants all eight of "bplist00". Data with
  // another version suffix therefore fails there as malformed instead of being tried as XML. Input
  // that is shorter, or empty, goes to the XML reader.
  if (bytes.size() >= kBinaryMagic.size() &&
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kBinaryMagic.size()) ==
          kBinaryMagic) {
    return internal::readBinaryPlist(bytes);
  }
  return internal::readXmlPlist(bytes);
}

Result<PlistValue, PlistReadError> PlistValue::fromBytes(std::string_view bytes) {
  return fromBytes(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<PlistValue, PlistReadError> PlistValue::fromFile(const std::filesystem::path& path) {
  auto contents = readWholeFile(path);
  if (!contents) {
    return fail(PlistReadError{contents.error()});
  }
  return fromBytes(std::string_view(*contents));
}

Result<PlistValue::Data, PlistFormatError> PlistValue::serialized(PlistFormat format) const {
  return format == PlistFormat::xml ? internal::writeXmlPlist(*this)
                                    : internal::writeBinaryPlist(*this);
}

// Storage of different types is unequal, so the integer 1 does not equal the real 1.0.
bool operator==(const PlistValue& a, const PlistValue& b) { return a.m_storage == b.m_storage; }

}  // namespace velloray::core
