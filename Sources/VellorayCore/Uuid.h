// Uuid: random RFC 4122 version 4 identifiers for items made in this process.
//
// Ids name items while the program runs (selection, drag and drop, edits); they never leave the
// process and are not stable across reads of the same device.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velloray::core {

class Uuid {
 public:
  // The nil UUID (all zero); random() is how real ids are made.
  Uuid() = default;

  // 122 random bits from the system's cryptographic generator, version 4, RFC 4122 variant.
  static Uuid random();
  // Accepts the canonical 8-4-4-4-12 hexadecimal form in either case.
  static std::optional<Uuid> fromString(std::string_view text);

  // Upper-case canonical form, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
  [[nodiscard]] std::string string() const;
  [[nodiscard]] const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> m_bytes{};
};

}  // namespace velloray::core

template <>
struct std::hash<velloray::core::Uuid> {
  std::size_t operator()(const velloray::core::Uuid& id) const noexcept {
    // The bytes are already uniformly random; any eight of them make a good hash.
    std::size_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value = (value << 8) | id.bytes()[static_cast<std::size_t>(i)];
    }
    return value;
  }
};
