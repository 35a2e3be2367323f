#include "VellorayCore/PlistValue.h"

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velloray::core {

namespace {

// Property-list dates count from 2001-01-01T00:00:00Z.
constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;

struct PlistFree {
  void operator()(void* node) const { plist_free(node); }
};
using NodePtr = std::unique_ptr<void, PlistFree>;

std::string nodeTypeName(plist_type type) {
  switch (type) {
    case PLIST_KEY:
      return "key";
    case PLIST_UID:
      return "UID";
    default:
      return "none";
  }
}

Result<PlistValue, PlistReadError> fromNode(plist_t node, int depth) {
  if (depth > kMaxPlistDepth) {
    return fail(PlistReadError{
        PlistFormatError{PlistFormatError::Operation::read, "nesting deeper than the limit"}});
  }
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      char* text = nullptr;
      plist_get_string_val(node, &text);
      std::string result = text != nullptr ? text : "";
      free(text);  // NOLINT: allocated by libplist
      return PlistValue(std::move(result));
    }
    case PLIST_BOOLEAN: {
      std::uint8_t flag = 0;
      plist_get_bool_val(node, &flag);
      return PlistValue(flag != 0);
    }
    case PLIST_UINT: {
      // libplist keeps every integer in an unsigned node; negative ones wrap around.
      std::uint64_t number = 0;
      plist_get_uint_val(node, &number);
      return PlistValue(static_cast<std::int64_t>(number));
    }
    case PLIST_REAL: {
      double number = 0;
      plist_get_real_val(node, &number);
      return PlistValue(number);
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0;
      std::int32_t micros = 0;
      plist_get_date_val(node, &seconds, &micros);
      const auto sinceUnix = std::chrono::seconds(kReferenceDateUnixSeconds + seconds) +
                             std::chrono::microseconds(micros);
      return PlistValue(PlistValue::Date(sinceUnix));
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      PlistValue::Data data(bytes, bytes + length);
      free(bytes);  // NOLINT: allocated by libplist
      return PlistValue(std::move(data));
    }
    case PLIST_ARRAY: {
      PlistValue::Array elements;
      const std::uint32_t count = plist_array_get_size(node);
      elements.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        auto element = fromNode(plist_array_get_item(node, i), depth + 1);
        if (!element) {
          return element;
        }
        elements.push_back(std::move(*element));
      }
      return PlistValue(std::move(elements));
    }
    case PLIST_DICT: {
      PlistValue::Dictionary entries;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      Result<PlistValue, PlistReadError> failure;
      bool failed = false;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        if (item == nullptr) {
          free(key);  // NOLINT: allocated by libplist
          break;
        }
        auto converted = fromNode(item, depth + 1);
        if (!converted) {
          free(key);  // NOLINT
          failure = std::move(converted);
          failed = true;
          break;
        }
        entries.insert_or_assign(std::string(key != nullptr ? key : ""), std::move(*converted));
        free(key);  // NOLINT
      }
      free(iter);  // NOLINT: allocated by libplist
      if (failed) {
        return failure;
      }
      return PlistValue(std::move(entries));
    }
    default:
      return fail(
          PlistReadError{PlistError::unsupportedType(nodeTypeName(plist_get_node_type(node)))});
  }
}

Result<NodePtr, PlistFormatError> toNode(const PlistValue& value) {
  const auto writeError = [](std::string reason) {
    return fail(PlistFormatError{PlistFormatError::Operation::write, std::move(reason)});
  };
  switch (value.kind()) {
    case PlistValue::Kind::string:
      return NodePtr(plist_new_string(value.asString()->c_str()));
    case PlistValue::Kind::integer:
      return NodePtr(plist_new_uint(static_cast<std::uint64_t>(*value.intValue())));
    case PlistValue::Kind::real:
      return NodePtr(plist_new_real(*value.doubleValue()));
    case PlistValue::Kind::boolean:
      return NodePtr(plist_new_bool(*value.boolValue() ? 1 : 0));
    case PlistValue::Kind::date: {
      const auto sinceUnix = value.dateValue()->time_since_epoch();
      const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceUnix);
      const std::int64_t fromReference = seconds.count() - kReferenceDateUnixSeconds;
      if (fromReference < std::numeric_limits<std::int32_t>::min() ||
          fromReference > std::numeric_limits<std::int32_t>::max()) {
        return writeError("date outside the writer's range");
      }
      const auto micros =
          std::chrono::duration_cast<std::chrono::microseconds>(sinceUnix - seconds);
      return NodePtr(plist_new_date(static_cast<std::int32_t>(fromReference),
                                    static_cast<std::int32_t>(micros.count())));
    }
    case PlistValue::Kind::data: {
      const auto* bytes = value.asData();
      return NodePtr(plist_new_data(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    case PlistValue::Kind::array: {
      NodePtr node(plist_new_array());
      for (const auto& element : *value.asArray()) {
        auto child = toNode(element);
        if (!child) {
          return child;
        }
        plist_array_append_item(node.get(), child->release());
      }
      return node;
    }
    case PlistValue::Kind::dictionary: {
      NodePtr node(plist_new_dict());
      for (const auto& [key, element] : *value.asDictionary()) {
        auto child = toNode(element);
        if (!child) {
          return child;
        }
        plist_dict_set_item(node.get(), key.c_str(), child->release());
      }
      return node;
    }
  }
  return writeError("unknown case");
}

}  // namespace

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
    return static_cast<double>(*number);
  }
  return std::nullopt;
}

std::optional<bool> PlistValue::boolValue() const {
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

const PlistValue* PlistValue::operator[](std::string_view key) const {
  const auto* entries = asDictionary();
  if (entries == nullptr) {
    return nullptr;
  }
  const auto found = entries->find(key);
  return found == entries->end() ? nullptr : &found->second;
}

Result<PlistValue, PlistReadError> PlistValue::fromBytes(std::span<const std::uint8_t> bytes) {
  return fromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<PlistValue, PlistReadError> PlistValue::fromBytes(std::string_view bytes) {
  const auto readError = [](std::string reason) {
    return fail(
        PlistReadError{PlistFormatError{PlistFormatError::Operation::read, std::move(reason)}});
  };
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return readError("document too large");
  }
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (root == nullptr) {
    return readError("not a property list");
  }
  NodePtr owner(root);
  return fromNode(root, 1);
}

Result<PlistValue, PlistReadError> PlistValue::fromFile(const std::filesystem::path& path) {
  auto contents = readWholeFile(path);
  if (!contents) {
    return fail(PlistReadError{contents.error()});
  }
  return fromBytes(std::string_view(*contents));
}

Result<PlistValue::Data, PlistFormatError> PlistValue::serialized(PlistFormat format) const {
  auto node = toNode(*this);
  if (!node) {
    return fail(node.error());
  }
  char* bytes = nullptr;
  std::uint32_t length = 0;
  if (format == PlistFormat::xml) {
    plist_to_xml(node->get(), &bytes, &length);
  } else {
    plist_to_bin(node->get(), &bytes, &length);
  }
  if (bytes == nullptr) {
    return fail(PlistFormatError{PlistFormatError::Operation::write, "the writer failed"});
  }
  Data result(bytes, bytes + length);
  free(bytes);  // NOLINT: allocated by libplist
  return result;
}

bool operator==(const PlistValue& a, const PlistValue& b) { return a.m_storage == b.m_storage; }

}  // namespace velloray::core
