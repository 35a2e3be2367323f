#include "VellorayCore/Uuid.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace velloray::core {
namespace {

// Decoding a large icon state makes thousands of ids; drawing random bytes in blocks keeps the
// generator's per-call cost out of that path.
class RandomPool {
 public:
  void fill(std::uint8_t* out, std::size_t count) {
    if (m_used + count > m_pool.size()) {
      if (RAND_bytes(m_pool.data(), static_cast<int>(m_pool.size())) != 1) {
        // Without a working random source no id can be trusted to be unique.
        std::abort();
      }
      m_used = 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = m_pool[m_used + i];
    }
    // Bytes handed out are wiped so that they never appear in a second id.
    for (std::size_t i = 0; i < count; ++i) {
      m_pool[m_used + i] = 0;
    }
    m_used += count;
  }

 private:
  std::array<std::uint8_t, 4096> m_pool{};
  std::size_t m_used = 4096;
};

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

bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random() {
  thread_local RandomPool pool;
  Uuid id;
  pool.fill(id.m_bytes.data(), id.m_bytes.size());
  id.m_bytes[6] = static_cast<std::uint8_t>((id.m_bytes[6] & 0x0f) | 0x40);
  id.m_bytes[8] = static_cast<std::uint8_t>((id.m_bytes[8] & 0x3f) | 0x80);
  return id;
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
  if (text.size() != 36) {
    return std::nullopt;
  }
  Uuid id;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (isDashPosition(i)) {
      if (text[i] != '-') {
        return std::nullopt;
      }
      ++i;
      continue;
    }
    const int high = hexDigit(text[i]);
    const int low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    id.m_bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  return id;
}

std::string Uuid::string() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < m_bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text += '-';
    }
    text += kDigits[m_bytes[i] >> 4];
    text += kDigits[m_bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace velloray::core
