// PlistValue: the one in-memory form of property-list data in Velloray.
//
// Everything that crosses the device boundary (usbmuxd messages, lockdown requests, the icon
// state, grid metrics, installed-app records), every backup and every saved draft passes through
// it. Home-screen items keep the dictionaries read from the device as PlistValues, so keys the
// system does not understand survive reading, editing and writing back.
//
// A PlistValue is a plain value: copying copies the whole tree. Reading bytes never crashes or
// hangs on bad input; it either produces a tree or fails with an error value.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "VellorayCore/AtomicFile.h"
#include "VellorayCore/Result.h"

namespace velloray::core {

// Data that is a well-formed property list but cannot be used.
class PlistError {
 public:
  enum class Kind { unsupportedType, unexpectedShape };

  // A node type that has no PlistValue case; `typeName` names it.
  static PlistError unsupportedType(std::string typeName);
  // A layout whose shape is wrong; `explanation` is a short lower-case phrase.
  static PlistError unexpectedShape(std::string explanation);

  [[nodiscard]] Kind kind() const { return m_kind; }
  [[nodiscard]] const std::string& payload() const { return m_payload; }
  // "Unsupported property list type: …" / "Unexpected layout data: …"
  [[nodiscard]] std::string description() const;

  friend bool operator==(const PlistError&, const PlistError&) = default;

 private:
  PlistError(Kind kind, std::string payload) : m_kind(kind), m_payload(std::move(payload)) {}

  Kind m_kind;
  std::string m_payload;
};

// Bytes that are not a property list the reader accepts (malformed, truncated, nested too
// deeply), or a tree the writer cannot put into the requested format.
struct PlistFormatError {
  enum class Operation { read, write };
  Operation operation = Operation::read;
  std::string reason;  // what exactly was wrong; for tests and diagnostics, not for the person

  // "The data couldn’t be read because it isn’t in the correct format." (or "written")
  [[nodiscard]] std::string description() const;
  friend bool operator==(const PlistFormatError&, const PlistFormatError&) = default;
};

// Why reading a document failed: the reader's own error, a node without a case, or the file.
// Each cause reaches the caller unchanged; description() is the cause's sentence.
struct PlistReadError {
  std::variant<PlistFormatError, PlistError, FileError> cause;

  [[nodiscard]] std::string description() const;
  friend bool operator==(const PlistReadError&, const PlistReadError&) = default;
};

enum class PlistFormat { xml, binary };

class PlistValue {
 public:
  // The cases, in this order. `boolean` is the bool case (`bool` is a C++ keyword).
  enum class Kind { string, integer, real, boolean, date, data, array, dictionary };

  // A point in time, to the microsecond (both file formats carry at most that).
  using Date = std::chrono::sys_time<std::chrono::microseconds>;
  using Data = std::vector<std::uint8_t>;
  using Array = std::vector<PlistValue>;
  // Keys are unique and their order carries no meaning; kept sorted for deterministic output.
  using Dictionary = std::map<std::string, PlistValue, std::less<>>;

  // An empty string, so that a default-constructed value is a valid tree.
  PlistValue() = default;

  // Literal construction: each gives the matching case.
  PlistValue(std::string text) : m_storage(std::move(text)) {}         // NOLINT
  PlistValue(std::string_view text) : m_storage(std::string(text)) {}  // NOLINT
  PlistValue(const char* text) : m_storage(std::string(text)) {}       // NOLINT
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
      PlistValue(I number)
      : m_storage(static_cast<std::int64_t>(number)) {}  // NOLINT
  PlistValue(double number) : m_storage(number) {}       // NOLINT
  template <class B>
  requires std::is_same_v<B, bool> PlistValue(B flag) : m_storage(Boolean{flag}) {}  // NOLINT
  PlistValue(Date date) : m_storage(date) {}                                         // NOLINT
  PlistValue(Data bytes) : m_storage(std::move(bytes)) {}                            // NOLINT
  PlistValue(Array elements) : m_storage(std::move(elements)) {}                     // NOLINT
  PlistValue(Dictionary entries) : m_storage(std::move(entries)) {}                  // NOLINT

  // PlistValue::array({1, "two", true}) and PlistValue::dictionary({{"Key", "value"}, …}).
  static PlistValue array(std::initializer_list<PlistValue> elements) {
    return PlistValue(Array(elements));
  }
  static PlistValue dictionary(std::initializer_list<Dictionary::value_type> entries) {
    return PlistValue(Dictionary(entries));
  }

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_storage.index()); }

  // Typed accessors: absent when the value is of another case. None converts between text and
  // numbers. intValue truncates a real toward zero; a real that is not finite or lies outside
  // the signed 64-bit range has no integer value.
  [[nodiscard]] std::optional<std::string> stringValue() const;
  [[nodiscard]] std::optional<std::int64_t> intValue() const;
  [[nodiscard]] std::optional<double> doubleValue() const;
  [[nodiscard]] std::optional<bool> boolValue() const;
  [[nodiscard]] std::optional<Date> dateValue() const;
  [[nodiscard]] std::optional<Data> dataValue() const;
  [[nodiscard]] std::optional<Array> arrayValue() const;
  [[nodiscard]] std::optional<Dictionary> dictionaryValue() const;

  // The same without copying: the payload in place, or nullptr for another case.
  [[nodiscard]] const std::string* asString() const { return std::get_if<std::string>(&m_storage); }
  [[nodiscard]] const Data* asData() const { return std::get_if<Data>(&m_storage); }
  [[nodiscard]] const Array* asArray() const { return std::get_if<Array>(&m_storage); }
  [[nodiscard]] Array* asArray() { return std::get_if<Array>(&m_storage); }
  [[nodiscard]] const Dictionary* asDictionary() const {
    return std::get_if<Dictionary>(&m_storage);
  }
  [[nodiscard]] Dictionary* asDictionary() { return std::get_if<Dictionary>(&m_storage); }

  // Key lookup: the value under `key` when this is a dictionary holding it; nullptr otherwise
  // (any other case, or a missing key). Never an error.
  [[nodiscard]] const PlistValue* operator[](std::string_view key) const;

  // Whole documents. The reader detects XML or binary by itself.
  static Result<PlistValue, PlistReadError> fromBytes(std::span<const std::uint8_t> bytes);
  static Result<PlistValue, PlistReadError> fromBytes(std::string_view bytes);
  static Result<PlistValue, PlistReadError> fromFile(const std::filesystem::path& path);
  [[nodiscard]] Result<Data, PlistFormatError> serialized(PlistFormat format) const;

  // Same case and equal payloads; an integer never equals a real, NaN equals nothing.
  friend bool operator==(const PlistValue& a, const PlistValue& b);

 private:
  // Wrapped so that no stray integer or pointer conversion can land in the bool case.
  struct Boolean {
    bool value;
    friend bool operator==(Boolean, Boolean) = default;
  };

  std::variant<std::string, std::int64_t, double, Boolean, Date, Data, Array, Dictionary> m_storage;
};

// Reading as an integer, the one rule everywhere: an integer as is, a real truncated toward
// zero when finite and within the signed 64-bit range; nothing otherwise.
std::optional<std::int64_t> integerFromReal(double number);

// Nesting deeper than this fails to read, so that no input can exhaust the stack.
inline constexpr int kMaxPlistDepth = 512;

}  // namespace velloray::core
