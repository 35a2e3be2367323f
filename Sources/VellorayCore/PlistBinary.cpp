// The binary property-list format, "bplist00":
//   header "bplist00" | objects | offset table | 32-byte trailer
// The trailer gives the width of an offset-table entry, the width of an object reference, the
// object count, the top object and where the offset table starts. Every object begins with a
// marker byte: high nibble the type, low nibble a size or count (15 = an integer object follows).

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "VellorayCore/internal/PlistCodec.h"

namespace velloray::core::internal {
namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

Unexpected<PlistReadError> malformed(std::string reason) {
  return fail(
      PlistReadError{PlistFormatError{PlistFormatError::Operation::read, std::move(reason)}});
}

Unexpected<PlistReadError> unsupported(std::string typeName) {
  return fail(PlistReadError{PlistError::unsupportedType(std::move(typeName))});
}

// The width must be at most 8, since a wider read would shift the leading bytes out. The caller
// checks the bounds. The bytes 01 2C give 1 * 256 + 44 = 300.
std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value = (value << 8) | p[i];
  }
  return value;
}

// Microseconds since the Unix epoch from seconds since the reference date, when representable.
std::optional<PlistValue::Date> dateFromReferenceSeconds(double seconds) {
  // NaN and the infinities are refused here, because the limit test below would let NaN through to
  // the integer cast.
  if (!std::isfinite(seconds)) {
    return std::nullopt;
  }
  const double micros =
      std::round((seconds + static_cast<double>(kReferenceDateUnixSeconds)) * 1e6);
  // Stay well inside the signed 64-bit range (about ±292,000 years).
  if (std::fabs(micros) > 9.0e18) {
    return std::nullopt;
  }
  return PlistValue::Date(std::chrono::microseconds(static_cast<std::int64_t>(micros)));
}

// Decodes one file held in a borrowed span, which must outlive the reader. The read method checks
// the trailer and sets the widths and limits that every other method relies on, so it has to run
// first. From there readObject dispatches on the marker and recurses through readArray and
// readDictionary. The first failure is passed up and ends the whole read, so no partial tree is
// returned.
class BinaryReader {
 public:
  explicit BinaryReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  Result<PlistValue, PlistReadError> read() {
    // The size test comes first, so that the header comparison and the trailer pointer stay inside
    // the span.
    if (m_bytes.size() < kMagic.size() + kTrailerSize ||
        std::memcmp(m_bytes.data(), kMagic.data(), kMagic.size()) != 0) {
      return malformed("binary property list too short or without its header");
    }
    const std::uint8_t* trailer = m_bytes.data() + m_bytes.size() - kTrailerSize;
    m_offsetSize = trailer[6];
    m_refSize = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const std::uint64_t topObject = readBigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const std::uint64_t tableLimit = m_bytes.size() - kTrailerSize;
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) {
      return malformed("bad offset or reference width");
    }
    // The last test divides rather than multiplies, so a huge object count cannot overflow. It
    // also proves that the table entry of each index below the count lies before the trailer,
    // which objectOffset depends on, and it keeps the size of m_visiting in proportion to the
    // file.
    if (objectCount == 0 || topObject >= objectCount || tableOffset < kMagic.size() ||
        tableOffset > tableLimit || objectCount > (tableLimit - tableOffset) / m_offsetSize) {
      return malformed("bad object count or offset table");
    }
    m_objectCount = objectCount;
    m_tableOffset = tableOffset;
    // Every node made stands for a reference in the file, unless containers are shared; this
    // bound keeps a file of shared containers from expanding without end.
    m_nodeBudget = std::max<std::uint64_t>(65536, 4 * static_cast<std::uint64_t>(m_bytes.size()));
    m_visiting.assign(objectCount, false);
    return readObject(topObject, 1);
  }

 private:
  // Where object `index` starts; always inside the object area.
  std::optional<std::uint64_t> objectOffset(std::uint64_t index) const {
    // The index must already be below m_objectCount; both callers test that before coming here.
    const std::uint64_t offset =
        readBigEndian(m_bytes.data() + m_tableOffset + index * m_offsetSize, m_offsetSize);
    if (offset < kMagic.size() || offset >= m_tableOffset) {
      return std::nullopt;
    }
    return offset;
  }

  // `count` bytes starting at `offset` lie before the offset table.
  [[nodiscard]] bool fits(std::uint64_t offset, std::uint64_t count) const {
    // Comparing with the space that remains avoids computing offset + count, which could wrap
    // around for a count taken from the file.
    return offset <= m_tableOffset && count <= m_tableOffset - offset;
  }

  // The size or count of the object whose marker is at `offset`; advances `offset` past it.
  std::optional<std::uint64_t> readCount(std::uint8_t marker, std::uint64_t& offset) const {
    // On entry the offset is already just past the marker. Marker 0x53 gives 3 and leaves the
    // offset alone. Marker 0x5F followed by 11 01 2C gives 300 and moves the offset on by three,
    // to the first byte of the contents.
    const std::uint8_t low = marker & 0x0f;
    if (low != 0x0f) {
      return low;
    }
    if (!fits(offset, 1)) {
      return std::nullopt;
    }
    const std::uint8_t intMarker = m_bytes[offset];
    // The count has to be an integer object of 1, 2, 4 or 8 bytes, so the low nibble may be at
    // most 3.
    if ((intMarker & 0xf0) != 0x10 || (intMarker & 0x0f) > 3) {
      return std::nullopt;
    }
    const std::uint64_t width = std::uint64_t{1} << (intMarker & 0x0f);
    if (!fits(offset + 1, width)) {
      return std::nullopt;
    }
    const std::uint64_t count = readBigEndian(m_bytes.data() + offset + 1, width);
    offset += 1 + width;
    return count;
  }

  // Reads the object with this index and, for a container, everything below it. The depth starts
  // at 1 for the top object and bounds the recursion. The index comes straight from the file, so
  // it is tested before the offset table is consulted.
  Result<PlistValue, PlistReadError> readObject(std::uint64_t index, int depth) {
    if (depth > kMaxPlistDepth) {
      return malformed("nesting deeper than the limit");
    }
    if (index >= m_objectCount) {
      return malformed("object reference out of range");
    }
    if (m_nodeBudget == 0) {
      return malformed("more objects than the file can hold");
    }
    // The budget is spent per read and not per distinct object. Twenty nested arrays that each
    // refer twice to the next one take few bytes but would need over a million reads. The check
    // for self-containing containers does not stop that, since no array there holds itself.
    --m_nodeBudget;
    const auto start = objectOffset(index);
    if (!start) {
      return malformed("object offset out of range");
    }
    std::uint64_t offset = *start;
    // objectOffset returned a position before the offset table, so this byte exists. The payload
    // after it is not covered and each case checks its own.
    const std::uint8_t marker = m_bytes[offset++];
    const std::uint8_t low = marker & 0x0f;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) {
          return PlistValue(marker == 0x09);
        }
        if (marker == 0x00) {
          return unsupported("null");
        }
        return malformed("unknown marker");
      case 0x1: {
        if (low > 4) {
          return malformed("integer wider than 16 bytes");
        }
        const std::uint64_t width = std::uint64_t{1} << low;
        if (!fits(offset, width)) {
          return malformed("truncated integer");
        }
        const std::uint8_t* p = m_bytes.data() + offset;
        if (width == 16) {
          // Sixteen bytes are signed; the value must fit in 64 bits.
          const std::uint64_t high = readBigEndian(p, 8);
          const std::uint64_t lowBits = readBigEndian(p + 8, 8);
          const bool negative = (lowBits >> 63) != 0;
          // The upper half must be pure sign extension of the lower half: all ones for a negative
          // value, zero otherwise. Unsigned 2^63 has a zero upper half but the top bit set below,
          // so it is refused instead of turning negative.
          if (high != (negative ? ~std::uint64_t{0} : 0)) {
            return malformed("integer outside the 64-bit range");
          }
          return PlistValue(static_cast<std::int64_t>(lowBits));
        }
        // One, two and four bytes are unsigned; eight bytes are signed.
        return PlistValue(static_cast<std::int64_t>(readBigEndian(p, width)));
      }
      case 0x2: {
        if (low != 2 && low != 3) {
          return malformed("real of unknown width");
        }
        const std::uint64_t width = std::uint64_t{1} << low;
        if (!fits(offset, width)) {
          return malformed("truncated real");
        }
        const std::uint64_t bits = readBigEndian(m_bytes.data() + offset, width);
        if (width == 4) {
          return PlistValue(
              static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits))));
        }
        return PlistValue(std::bit_cast<double>(bits));
      }
      case 0x3: {
        if (marker != 0x33 || !fits(offset, 8)) {
          return malformed("bad date");
        }
        const auto date = dateFromReferenceSeconds(
            std::bit_cast<double>(readBigEndian(m_bytes.data() + offset, 8)));
        if (!date) {
          return malformed("date out of range");
        }
        return PlistValue(*date);
      }
      case 0x4: {
        const auto count = readCount(marker, offset);
        // readCount has moved the offset past any separate count object, so this tests the
        // contents themselves.
        if (!count || !fits(offset, *count)) {
          return malformed("truncated data");
        }
        const std::uint8_t* p = m_bytes.data() + offset;
        return PlistValue(PlistValue::Data(p, p + *count));
      }
      case 0x5:
      case 0x6: {
        auto text = readString(marker, offset);
        if (!text) {
          return malformed("bad string");
        }
        return PlistValue(std::move(*text));
      }
      case 0x8:
        return unsupported("UID");
      case 0xA:
        return readArray(index, marker, offset, depth);
      case 0xC:
        return unsupported("set");
      case 0xD:
        return readDictionary(index, marker, offset, depth);
      default:
        return malformed("unknown marker");
    }
  }

  // Returns UTF-8 for both text forms, or nothing when the count or the contents are invalid. The
  // offset is taken by value, just past the marker, so the caller's copy does not move. Dictionary
  // keys come here directly, without passing through readObject.
  std::optional<std::string> readString(std::uint8_t marker, std::uint64_t offset) const {
    const auto count = readCount(marker, offset);
    if (!count) {
      return std::nullopt;
    }
    if ((marker >> 4) == 0x5) {
      if (!fits(offset, *count)) {
        return std::nullopt;
      }
      const char* p = reinterpret_cast<const char*>(m_bytes.data() + offset);
      for (std::uint64_t i = 0; i < *count; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80) {
          return std::nullopt;  // the ASCII form holds only ASCII
        }
      }
      return std::string(p, *count);
    }
    // The count is in 16-bit units. The first test keeps the doubling from wrapping to a small
    // number that would then pass the bounds check.
    if (*count > std::numeric_limits<std::uint64_t>::max() / 2 || !fits(offset, *count * 2)) {
      return std::nullopt;
    }
    // UTF-16 big-endian; a lone surrogate becomes U+FFFD rather than failing the whole read.
    std::string text;
    text.reserve(*count);
    const std::uint8_t* p = m_bytes.data() + offset;
    for (std::uint64_t i = 0; i < *count; ++i) {
      char32_t unit = static_cast<char32_t>((p[2 * i] << 8) | p[2 * i + 1]);
      // A high surrogate is joined only when another unit follows, which keeps the look-ahead
      // inside the string. D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and the
      // extra increment skips the second half.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < *count) {
        const char32_t next = static_cast<char32_t>((p[2 * i + 2] << 8) | p[2 * i + 3]);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
          ++i;
        }
      }
      // Any surrogate left at this point was not part of a pair. It has no UTF-8 encoding, hence
      // the replacement.
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        unit = 0xFFFD;
      }
      appendUtf8(text, unit);
    }
    return text;
  }

  // Reads `count` references starting at `offset`.
  [[nodiscard]] std::uint64_t reference(std::uint64_t offset, std::uint64_t i) const {
    return readBigEndian(m_bytes.data() + offset + i * m_refSize, m_refSize);
  }

  // Marks `index` as being read, so that a container holding itself is refused.
  class Visit {
   public:
    // The vector must already be sized to the object count, as the index is used unchecked.
    Visit(std::vector<bool>& visiting, std::uint64_t index) : m_visiting(visiting), m_index(index) {
      m_visiting[m_index] = true;
    }
    ~Visit() { m_visiting[m_index] = false; }
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

   private:
    std::vector<bool>& m_visiting;
    std::uint64_t m_index;
  };

  Result<PlistValue, PlistReadError> readArray(std::uint64_t index, std::uint8_t marker,
                                               std::uint64_t offset, int depth) {
    const auto count = readCount(marker, offset);
    // The division bounds the count before it is multiplied by the reference width, so the product
    // cannot overflow. It also limits the reservation below to what the file has room for.
    if (!count || *count > m_tableOffset / m_refSize || !fits(offset, *count * m_refSize)) {
      return malformed("truncated array");
    }
    // This test must come before the Visit is made, because the Visit sets the very flag being
    // tested.
    if (m_visiting[index]) {
      return malformed("a container holds itself");
    }
    Visit visit(m_visiting, index);
    PlistValue::Array elements;
    elements.reserve(*count);
    for (std::uint64_t i = 0; i < *count; ++i) {
      auto element = readObject(reference(offset, i), depth + 1);
      if (!element) {
        return element;
      }
      elements.push_back(std::move(*element));
    }
    return PlistValue(std::move(elements));
  }

  Result<PlistValue, PlistReadError> readDictionary(std::uint64_t index, std::uint8_t marker,
                                                    std::uint64_t offset, int depth) {
    const auto count = readCount(marker, offset);
    // Each entry takes two references, one for its key and one for its value, hence the factor of
    // two.
    if (!count || *count > m_tableOffset / (2 * m_refSize) ||
        !fits(offset, *count * 2 * m_refSize)) {
      return malformed("truncated dictionary");
    }
    if (m_visiting[index]) {
      return malformed("a container holds itself");
    }
    Visit visit(m_visiting, index);
    PlistValue::Dictionary entries;
    for (std::uint64_t i = 0; i < *count; ++i) {
      // All key references come first, then all value references in the same order. With two
      // entries the keys are references 0 and 1 and their values are references 2 and 3.
      const std::uint64_t keyIndex = reference(offset, i);
      if (keyIndex >= m_objectCount) {
        return malformed("object reference out of range");
      }
      const auto keyOffset = objectOffset(keyIndex);
      if (!keyOffset) {
        return malformed("object offset out of range");
      }
      const std::uint8_t keyMarker = m_bytes[*keyOffset];
      // Keys are decoded without readObject, so the range, offset and type checks are repeated
      // here. They cost nothing from the node budget.
      if ((keyMarker >> 4) != 0x5 && (keyMarker >> 4) != 0x6) {
        return malformed("dictionary key is not text");
      }
      auto key = readString(keyMarker, *keyOffset + 1);
      if (!key) {
        return malformed("bad string");
      }
      auto value = readObject(reference(offset, *count + i), depth + 1);
      if (!value) {
        return value;
      }
      // When a key occurs twice, the later entry replaces the earlier one.
      entries.insert_or_assign(std::move(*key), std::move(*value));
    }
    return PlistValue(std::move(entries));
  }

  std::span<const std::uint8_t> m_bytes;
  std::uint64_t m_offsetSize = 0;
  std::uint64_t m_refSize = 0;
  std::uint64_t m_objectCount = 0;
  std::uint64_t m_tableOffset = 0;
  std::uint64_t m_nodeBudget = 0;
  std::vector<bool> m_visiting;
};

Unexpected<PlistFormatError> cannotWrite(std::string reason) {
  return fail(PlistFormatError{PlistFormatError::Operation::write, std::move(reason)});
}

// The smallest number of bytes that holds the value: 0 and 255 need 1, 256 needs 2. The width < 8
// test comes first because shifting a 64-bit value by 64 is undefined.
std::size_t bytesFor(std::uint64_t value) {
  std::size_t width = 1;
  while (width < 8 && (value >> (8 * width)) != 0) {
    ++width;
  }
  return width;
}

// Serialises one tree in two passes. countObjects finds how many objects there will be, which
// fixes the reference width, and writeObject then emits them while recording each offset. Both
// passes must agree on what counts as one object, above all that equal strings count once, whether
// keys or values. The maps, counters and buffer are not reset, so an instance serves a single
// write.
class BinaryWriter {
 public:
  Result<PlistValue::Data, PlistFormatError> write(const PlistValue& root) {
    // Equal strings share one object, as Apple's writer does; containers follow their contents.
    auto counted = countObjects(root, 1);
    if (!counted) {
      return fail(counted.error());
    }
    // Indices run from 0 to the count minus one, so a width that holds the count holds every
    // index. With 300 objects each reference takes two bytes.
    m_refSize = bytesFor(m_objectCount);
    m_out.assign(kMagic.begin(), kMagic.end());
    m_offsets.reserve(m_objectCount);
    m_nextIndex = 0;
    auto written = writeObject(root);
    if (!written) {
      return fail(written.error());
    }
    const std::uint64_t tableOffset = m_out.size();
    // Every object starts before the table, so a width that holds the table's own offset is enough
    // for all the entries.
    const std::size_t offsetSize = bytesFor(tableOffset);
    for (const std::uint64_t offset : m_offsets) {
      appendBigEndian(offset, offsetSize);
    }
    // The trailer adds up to the fixed 32 bytes: six zeros, two width bytes and three 8-byte
    // numbers. The order matches what BinaryReader::read takes from positions 6, 7, 8, 16 and 24.
    m_out.insert(m_out.end(), 6, 0);
    m_out.push_back(static_cast<std::uint8_t>(offsetSize));
    m_out.push_back(static_cast<std::uint8_t>(m_refSize));
    appendBigEndian(m_offsets.size(), 8);
    // The root's index goes in as the top object. It is the last index rather than 0, because
    // contents are written before their container.
    appendBigEndian(*written, 8);
    appendBigEndian(tableOffset, 8);
    // A member is not moved implicitly on return, so without std::move the whole buffer would be
    // copied.
    return std::move(m_out);
  }

 private:
  // Counts the objects the tree needs, so that reference widths are known before writing.
  Result<void, PlistFormatError> countObjects(const PlistValue& value, int depth) {
    // This is the only depth check when writing. writeObject recurses over the same tree without
    // one, so the counting pass has to succeed first.
    if (depth > kMaxPlistDepth) {
      return cannotWrite("nesting deeper than the limit");
    }
    if (const auto* text = value.asString()) {
      // The emplace reports whether the text is new, so a string used ten times adds one object.
      // Keys go through the same map below, matching the sharing done in writeString.
      if (m_countedStrings.emplace(*text, 0).second) {
        ++m_objectCount;
      }
      return {};
    }
    ++m_objectCount;
    if (const auto* elements = value.asArray()) {
      for (const PlistValue& element : *elements) {
        auto counted = countObjects(element, depth + 1);
        if (!counted) {
          return counted;
        }
      }
    } else if (const auto* entries = value.asDictionary()) {
      for (const auto& [key, element] : *entries) {
        if (m_countedStrings.emplace(key, 0).second) {
          ++m_objectCount;
        }
        auto counted = countObjects(element, depth + 1);
        if (!counted) {
          return counted;
        }
      }
    }
    return {};
  }

  void appendBigEndian(std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i > 0; --i) {
      m_out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
    }
  }

  void appendMarker(std::uint8_t type, std::uint64_t count) {
    // Counts up to 14 fit in the marker. Nibble 15 is the escape for a separate integer, so a
    // count of 15 already uses it: an ASCII string of 15 characters starts 5F 10 0F.
    if (count < 15) {
      m_out.push_back(static_cast<std::uint8_t>((type << 4) | count));
      return;
    }
    m_out.push_back(static_cast<std::uint8_t>((type << 4) | 0x0f));
    appendInteger(count);
  }

  // Picks the shortest form for a non-negative value: 200 becomes 10 C8 and 300 becomes 11 01 2C.
  // Negative numbers must not come here, as they would lose the fixed width that marks them as
  // signed.
  void appendInteger(std::uint64_t value) {
    if (value <= 0xff) {
      m_out.push_back(0x10);
      appendBigEndian(value, 1);
    } else if (value <= 0xffff) {
      m_out.push_back(0x11);
      appendBigEndian(value, 2);
    } else if (value <= 0xffffffff) {
      m_out.push_back(0x12);
      appendBigEndian(value, 4);
    } else {
      m_out.push_back(0x13);
      appendBigEndian(value, 8);
    }
  }

  // Call this right before an object's marker is appended, and only after its contents are
  // written. It records the current end of the buffer as the start, and a nested object begun in
  // between would make that offset wrong.
  std::uint64_t beginObject() {
    m_offsets.push_back(m_out.size());
    return m_nextIndex++;
  }

  // Writes a string object unless an equal one exists; returns its index.
  Result<std::uint64_t, PlistFormatError> writeString(const std::string& text) {
    const auto known = m_stringIndex.find(text);
    if (known != m_stringIndex.end()) {
      return known->second;
    }
    bool ascii = true;
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
    // The whole text is converted before the object begins, because the marker needs the number of
    // UTF-16 units and that differs from the number of bytes.
    std::vector<char16_t> units;
    if (!ascii) {
      std::size_t i = 0;
      while (i < text.size()) {
        const auto codePoint = nextCodePoint(text, i);
        if (!codePoint) {
          return cannotWrite("text is not valid UTF-8");
        }
        if (*codePoint >= 0x10000) {
          // Splits a code point above U+FFFF into a surrogate pair. For U+1F600 the remainder is
          // 0xF600, which gives D83D and DE00, the pair readString joins again.
          const char32_t v = *codePoint - 0x10000;
          units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
          units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3ff)));
        } else {
          units.push_back(static_cast<char16_t>(*codePoint));
        }
      }
    }
    const std::uint64_t index = beginObject();
    if (ascii) {
      appendMarker(0x5, text.size());
      m_out.insert(m_out.end(), text.begin(), text.end());
    } else {
      appendMarker(0x6, units.size());
      for (const char16_t unit : units) {
        appendBigEndian(unit, 2);
      }
    }
    m_stringIndex.emplace(text, index);
    return index;
  }

  // Containers are written after their contents, so their references are known when written.
  Result<std::uint64_t, PlistFormatError> writeObject(const PlistValue& value) {
    switch (value.kind()) {
      case PlistValue::Kind::string:
        return writeString(*value.asString());
      case PlistValue::Kind::integer: {
        const std::int64_t number = *value.intValue();
        const std::uint64_t index = beginObject();
        // Shorter integers are read back as unsigned, so a negative number takes the full eight
        // bytes: -1 is 13 followed by eight bytes of FF.
        if (number < 0) {
          m_out.push_back(0x13);
          appendBigEndian(static_cast<std::uint64_t>(number), 8);
        } else {
          appendInteger(static_cast<std::uint64_t>(number));
        }
        return index;
      }
      case PlistValue::Kind::real: {
        const std::uint64_t index = beginObject();
        // Reals are written as 64-bit doubles, even one that was read from a four-byte float.
        m_out.push_back(0x23);
        appendBigEndian(std::bit_cast<std::uint64_t>(*value.doubleValue()), 8);
        return index;
      }
      case PlistValue::Kind::boolean: {
        const std::uint64_t index = beginObject();
        m_out.push_back(*value.boolValue() ? 0x09 : 0x08);
        return index;
      }
      case PlistValue::Kind::date: {
        const std::int64_t micros = value.dateValue()->time_since_epoch().count();
        const double seconds =
            static_cast<double>(micros - kReferenceDateUnixSeconds * 1'000'000) / 1e6;
        const std::uint64_t index = beginObject();
        m_out.push_back(0x33);
        appendBigEndian(std::bit_cast<std::uint64_t>(seconds), 8);
        return index;
      }
      case PlistValue::Kind::data: {
        const auto& bytes = *value.asData();
        const std::uint64_t index = beginObject();
        appendMarker(0x4, bytes.size());
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
        return index;
      }
      case PlistValue::Kind::array: {
        const auto& elements = *value.asArray();
        std::vector<std::uint64_t> refs;
        refs.reserve(elements.size());
        for (const PlistValue& element : elements) {
          // The children's indices are collected first, since writing a child appends to the same
          // buffer and must not land inside this array's reference list.
          auto ref = writeObject(element);
          if (!ref) {
            return ref;
          }
          refs.push_back(*ref);
        }
        const std::uint64_t index = beginObject();
        appendMarker(0xA, refs.size());
        for (const std::uint64_t ref : refs) {
          appendBigEndian(ref, m_refSize);
        }
        return index;
      }
      case PlistValue::Kind::dictionary: {
        const auto& entries = *value.asDictionary();
        std::vector<std::uint64_t> keys;
        std::vector<std::uint64_t> values;
        keys.reserve(entries.size());
        values.reserve(entries.size());
        for (const auto& [key, element] : entries) {
          // Keys and values are written alternately, but their references are kept apart because
          // the object lists all keys before all values.
          auto keyRef = writeString(key);
          if (!keyRef) {
            return keyRef;
          }
          keys.push_back(*keyRef);
          auto valueRef = writeObject(element);
          if (!valueRef) {
            return valueRef;
          }
          values.push_back(*valueRef);
        }
        const std::uint64_t index = beginObject();
        appendMarker(0xD, keys.size());
        for (const std::uint64_t ref : keys) {
          appendBigEndian(ref, m_refSize);
        }
        for (const std::uint64_t ref : values) {
          appendBigEndian(ref, m_refSize);
        }
        return index;
      }
    }
    return cannotWrite("unknown case");
  }

  std::uint64_t m_objectCount = 0;
  std::unordered_map<std::string, int> m_countedStrings;
  std::unordered_map<std::string, std::uint64_t> m_stringIndex;
  std::size_t m_refSize = 1;
  std::uint64_t m_nextIndex = 0;
  std::vector<std::uint64_t> m_offsets;
  PlistValue::Data m_out;
};

}  // namespace

Result<PlistValue, PlistReadError> readBinaryPlist(std::span<const std::uint8_t> bytes) {
  // The returned value holds its own copies of text and data, so the bytes may go away once this
  // returns.
  return BinaryReader(bytes).read();
}

Result<PlistValue::Data, PlistFormatError> writeBinaryPlist(const PlistValue& value) {
  return BinaryWriter().write(value);
}

}  // namespace velloray::core::internal
