// The XML property-list format, read with expat and written by hand.
//
// Reading builds the tree with an explicit stack, so nesting costs no recursion; it is refused
// beyond kMaxPlistDepth all the same. Documents may not declare entities (a property list never
// needs one), which rules out entity-expansion attacks and any reference to outside files.

#include <expat.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>

#include "VellorayCore/internal/PlistCodec.h"

namespace velloray::core::internal {

// Picks the shortest UTF-8 form by range, then puts the top bits in the lead byte and six bits in
// each following byte. U+20AC falls below 0x10000, so it becomes E2 82 AC. The value is not
// checked here: a surrogate or a number above 0x10FFFF would be encoded as it stands, so the
// caller must pass a real code point.
void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Decodes one code point starting at i and moves i past it. The caller must make sure that i is
// below text.size(), since the lead byte is read without a check. On failure i stays where it was,
// so a caller must stop rather than loop on the same position.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // The lead byte gives the sequence length, its own payload bits, and the smallest value that
  // deserves that length. A stray continuation byte such as 0x80, or a lead of 0xF8 and above,
  // matches no branch and is refused.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + length > text.size()) {
    return std::nullopt;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates and
  // values above 0x10FFFF are not characters, so they fail too.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  i += length;
  return value;
}

namespace {

// Wraps the reason in the two layers the reader's result type needs, so that each failure in
// XmlReader::read can be returned in one expression.
Unexpected<PlistReadError> malformed(std::string reason) {
  return fail(
      PlistReadError{PlistFormatError{PlistFormatError::Operation::read, std::move(reason)}});
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Narrows the view from both ends without copying, so the result points into the caller's text and
// must not outlive it. Text made only of white space becomes empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isXmlSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Only the letters of a are folded, so b must already be lower case: "NaN" matches "nan", but
// "nan" would not match "NaN". Folding covers A to Z and does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') {
      x = static_cast<char>(x - 'A' + 'a');
    }
    if (x != b[i]) {
      return false;
    }
  }
  return true;
}

// Reads an optional sign, an optional 0x prefix and digits, with white space allowed only around
// the whole. The digits are read as an unsigned magnitude and the sign is applied afterwards,
// because the most negative value has a magnitude that does not fit in a signed 64-bit number.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // from_chars does not accept a 0x prefix even in base 16, so it is removed here. A bare "0x" is
  // too short for this branch; it is then read as decimal, stops at the x and is refused below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The whole text must be consumed, so "12a" fails instead of reading as 12. Parsing into an
  // unsigned type also makes a second sign, as in "--5", an error.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (negative) {
    // The negative side reaches one further than the positive side: -9223372036854775808 is
    // accepted, while 9223372036854775808 without the sign is refused.
    if (magnitude > kMaxPositive + 1) {
      return std::nullopt;
    }
    // Negating in unsigned arithmetic wraps instead of overflowing. For a magnitude of 2^63 the
    // result is again 2^63, which converts to the smallest signed value.
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude > kMaxPositive) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(magnitude);
}

// Handles the sign and the special names itself and leaves only the plain number to from_chars,
// which does not accept a leading plus. The "+infinity", "-infinity" and "nan" that XmlWriter
// emits are read back by these branches.
std::optional<double> parseReal(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  std::string_view unsigned_ = text;
  if (!unsigned_.empty() && (unsigned_.front() == '+' || unsigned_.front() == '-')) {
    negative = unsigned_.front() == '-';
    unsigned_.remove_prefix(1);
  }
  if (equalsIgnoringCase(unsigned_, "nan")) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (equalsIgnoringCase(unsigned_, "inf") || equalsIgnoringCase(unsigned_, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  // from_chars would take a minus sign of its own, so without this check "--5" would be read as -5
  // and then negated to 5.
  if (unsigned_.empty() || unsigned_.front() == '+' || unsigned_.front() == '-') {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), value);
  if (end != unsigned_.data() + unsigned_.size()) {
    return std::nullopt;
  }
  // Writers emit the shortest text that reads back exactly; text beyond the double range is
  // not something a writer made.
  if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day at its very end; January and February
  // therefore belong to the previous year.
  y -= m <= 2 ? 1 : 0;
  // An era is 400 years, or 146097 days. The shift by 399 makes the division round down for
  // negative years, so that yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the
  // era is 4, yoe is 369 and doy is 306, so doe is 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A Gregorian calendar date with month 1 to 12 and day 1 to 31, as civilFromDays returns it.
struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of daysFromCivil, for days before 1970 as well. Day 0 becomes 719468, which is era 4
// and day 135080 of that era; this yields year 369 of the era, day 306 and month index 10, hence
// 1970-01-01.
Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The divisions take out the leap days gathered so far, so that dividing by 365 gives the year
  // of the era; the last term keeps the final day of the era in year 399 rather than 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Month index 0 is March, so 0 to 9 map to March to December, and 10 and 11 to January and
  // February, which the return line moves into the next calendar year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2 ? 1 : 0), m, d};
}

// The month must be 1 to 12, because it indexes the table directly. Century years are leap only
// when divisible by 400: February 1900 has 28 days, February 2000 has 29.
unsigned daysInMonth(std::int64_t year, unsigned month) {
  static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY-MM-DDTHH:MM:SSZ", the only form property lists use.
std::optional<PlistValue::Date> parseDate(std::string_view text) {
  text = trimmed(text);
  // The length is tested first, so the fixed positions read here and by the lambda below all lie
  // inside the text.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  // Accepts digits only, so a sign or a space inside a field makes the whole date fail.
  const auto number = [&text](std::size_t at, std::size_t length) -> std::optional<unsigned> {
    unsigned value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') {
        return std::nullopt;
      }
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  const auto hour = number(11, 2);
  const auto minute = number(14, 2);
  const auto second = number(17, 2);
  // The order matters: the month range is tested before daysInMonth uses the month as an index. A
  // day the month lacks, such as 2023-02-29, is refused, and so is a leap second written as 60.
  if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 ||
      *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  const std::int64_t seconds =
      daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  return PlistValue::Date(std::chrono::seconds(seconds));
}

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

// Collects six bits per digit and emits a byte whenever eight are ready, so line breaks and
// indentation inside the data do not matter. "TWE=" holds 18 bits: it gives the bytes 4D 61, and
// the two bits left over are dropped.
std::optional<PlistValue::Data> parseBase64(std::string_view text) {
  PlistValue::Data bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  int padding = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (isXmlSpace(c)) {
      continue;
    }
    if (c == '=') {
      ++padding;
      continue;
    }
    const int digit = base64Digit(c);
    // Once an equals sign has been seen, only more of them or white space may follow.
    if (digit < 0 || padding > 0) {
      return std::nullopt;
    }
    ++digits;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The buffer is not cleared between bytes; the narrowing cast keeps the eight wanted bits,
      // and older ones shift out at the top.
      bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  // One digit beyond a group of four carries only six bits and cannot form a byte. Padding itself
  // may be missing: "TWE" reads the same as "TWE=".
  if (digits % 4 == 1 || padding > 2) {
    return std::nullopt;
  }
  return bytes;
}

// Turns expat's callbacks into a tree. An opening tag pushes a frame, text gathers in the top
// leaf, and a closing tag pops the frame and hands its finished value to the parent below. An
// object reads one document, since the parser, the stack and the root are not reset.
class XmlReader {
 public:
  XmlReader() : m_parser(XML_ParserCreate(nullptr)) {
    if (m_parser == nullptr) {
      return;
    }
    // Expat passes this pointer back to each callback, so the object must stay at the same address
    // while parsing.
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &XmlReader::onStart, &XmlReader::onEnd);
    XML_SetCharacterDataHandler(m_parser, &XmlReader::onText);
    XML_SetEntityDeclHandler(m_parser, &XmlReader::onEntityDeclaration);
    // Keeps expat from loading the external DTD that the usual DOCTYPE line names.
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~XmlReader() {
    if (m_parser != nullptr) {
      XML_ParserFree(m_parser);
    }
  }
  // A copy would free the same parser twice, and its callbacks would still reach the original
  // object.
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  Result<PlistValue, PlistReadError> read(std::span<const std::uint8_t> bytes) {
    if (m_parser == nullptr) {
      return malformed("no XML parser");
    }
    // XML_Parse takes its length as an int, so large input is fed in pieces of 2^28 bytes. A
    // document of 600 MiB goes in as 256, 256 and 88 MiB.
    constexpr std::size_t kChunk = std::size_t{1} << 28;
    std::size_t done = 0;
    // The loop body runs once even for empty input, so that expat gets its final call and reports
    // the missing root element.
    do {
      const std::size_t length = std::min(kChunk, bytes.size() - done);
      const bool last = done + length == bytes.size();
      const auto status = XML_Parse(m_parser, reinterpret_cast<const char*>(bytes.data() + done),
                                    static_cast<int>(length), last ? XML_TRUE : XML_FALSE);
      if (status != XML_STATUS_OK) {
        // After stop() expat only knows that parsing was aborted, so the reader's own reason takes
        // precedence when there is one.
        return malformed(m_error.empty() ? XML_ErrorString(XML_GetErrorCode(m_parser)) : m_error);
      }
      done += length;
    } while (done < bytes.size());
    if (!m_root) {
      return malformed("no property list in the document");
    }
    return std::move(*m_root);
  }

 private:
  enum class FrameKind { plist, array, dictionary, leaf };
  // One open element. Which fields are used depends on kind: element and text for a leaf, elements
  // for an array, entries and key for a dictionary, hasValue for the plist element.
  struct Frame {
    FrameKind kind;
    std::string element;  // the leaf's element name
    std::string text;     // a leaf's character data
    PlistValue::Array elements;
    PlistValue::Dictionary entries;
    std::optional<std::string> key;  // a dictionary's key waiting for its value
    bool hasValue = false;           // the plist element's one value has been seen
  };

  // Expat calls plain function pointers, so these static functions recover the reader from the
  // user data and forward to its methods.
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** /*attributes*/) {
    static_cast<XmlReader*>(self)->start(name);
  }
  static void XMLCALL onEnd(void* self, const XML_Char* /*name*/) {
    static_cast<XmlReader*>(self)->end();
  }
  static void XMLCALL onText(void* self, const XML_Char* text, int length) {
    static_cast<XmlReader*>(self)->characters(
        std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void XMLCALL onEntityDeclaration(void* self, const XML_Char* /*name*/, int /*isParameter*/,
                                          const XML_Char* /*value*/, int /*length*/,
                                          const XML_Char* /*base*/, const XML_Char* /*systemId*/,
                                          const XML_Char* /*publicId*/,
                                          const XML_Char* /*notation*/) {
    static_cast<XmlReader*>(self)->stop("entity declarations are not allowed");
  }

  // Records only the first reason, then aborts the parser for good. Expat may still deliver a few
  // callbacks after this, which is why start, characters and end return at once when m_error is
  // set.
  void stop(std::string reason) {
    if (m_error.empty()) {
      m_error = std::move(reason);
    }
    XML_StopParser(m_parser, XML_FALSE);
  }

  void start(std::string_view name) {
    if (!m_error.empty()) {
      return;
    }
    if (m_stack.empty()) {
      if (name != "plist" || m_root) {
        stop("the document is not a property list");
        return;
      }
      m_stack.push_back(Frame{FrameKind::plist, {}, {}, {}, {}, {}, false});
      return;
    }
    // This reference is invalid after a push_back on the stack, so each branch below returns right
    // after pushing.
    Frame& parent = m_stack.back();
    if (parent.kind == FrameKind::leaf) {
      stop("element inside a value");
      return;
    }
    // This check and the next enforce strict alternation in a dictionary: with no key waiting only
    // a key may open, and with a key waiting anything but a key may.
    if (parent.kind == FrameKind::dictionary && !parent.key && name != "key") {
      stop("dictionary value without a key");
      return;
    }
    if (name == "key" && (parent.kind != FrameKind::dictionary || parent.key)) {
      stop("key outside a dictionary");
      return;
    }
    if (parent.kind == FrameKind::plist && parent.hasValue) {
      stop("more than one value in the document");
      return;
    }
    if (name == "array" || name == "dict") {
      // The plist element is one level; each container adds one.
      if (static_cast<int>(m_stack.size()) > kMaxPlistDepth) {
        stop("nesting deeper than the limit");
        return;
      }
      m_stack.push_back(Frame{
          name == "array" ? FrameKind::array : FrameKind::dictionary, {}, {}, {}, {}, {}, false});
      return;
    }
    static constexpr std::array<std::string_view, 8> kLeaves = {
        "key", "string", "integer", "real", "true", "false", "date", "data"};
    for (const std::string_view leaf : kLeaves) {
      if (name == leaf) {
        m_stack.push_back(Frame{FrameKind::leaf, std::string(name), {}, {}, {}, {}, false});
        return;
      }
    }
    stop("unknown element <" + std::string(name) + ">");
  }

  void characters(std::string_view text) {
    if (!m_error.empty() || m_stack.empty()) {
      return;
    }
    Frame& top = m_stack.back();
    if (top.kind == FrameKind::leaf) {
      // Expat may split one run of text over several calls, for instance around a character
      // reference, so the pieces are appended and interpreted only at the closing tag.
      top.text.append(text);
      return;
    }
    // Indentation between elements is ignored; any other text there is an error.
    for (const char c : text) {
      if (!isXmlSpace(c)) {
        stop("text outside a value");
        return;
      }
    }
  }

  void end() {
    if (!m_error.empty() || m_stack.empty()) {
      return;
    }
    // The frame is moved out before the pop, because its contents are still needed once it has
    // left the stack.
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    std::optional<PlistValue> value;
    switch (frame.kind) {
      case FrameKind::plist:
        if (!frame.hasValue) {
          stop("no property list in the document");
        }
        return;
      case FrameKind::array:
        value = PlistValue(std::move(frame.elements));
        break;
      case FrameKind::dictionary:
        if (frame.key) {
          stop("key without a value");
          return;
        }
        value = PlistValue(std::move(frame.entries));
        break;
      case FrameKind::leaf:
        if (frame.element == "key") {
          // The key goes to the dictionary frame now on top, which start() has made sure is the
          // parent. Its white space is kept as written.
          m_stack.back().key = std::move(frame.text);
          return;
        }
        value = leafValue(frame);
        if (!value) {
          stop("bad <" + frame.element + "> value");
          return;
        }
        break;
    }
    // The bottom frame is the plist element, and its own closing returned above, so a parent
    // exists here.
    Frame& parent = m_stack.back();
    switch (parent.kind) {
      case FrameKind::plist:
        parent.hasValue = true;
        m_root = std::move(*value);
        return;
      case FrameKind::array:
        parent.elements.push_back(std::move(*value));
        return;
      case FrameKind::dictionary:
        // When a key occurs twice, the later value replaces the earlier one. Clearing the key
        // afterwards lets start() accept the next one.
        parent.entries.insert_or_assign(std::move(*parent.key), std::move(*value));
        parent.key.reset();
        return;
      // Cannot occur, since start() refuses any element inside a leaf.
      case FrameKind::leaf:
        return;
    }
  }

  // Converts a leaf's complete text by its element name; no value means the text does not fit the
  // type, and end() turns that into an error. Strings are taken exactly as written, including
  // surrounding white space.
  static std::optional<PlistValue> leafValue(const Frame& frame) {
    const std::string& name = frame.element;
    if (name == "string") {
      return PlistValue(frame.text);
    }
    if (name == "true" || name == "false") {
      // White space between the tags is tolerated, but <true>x</true> is an error.
      if (!trimmed(frame.text).empty()) {
        return std::nullopt;
      }
      return PlistValue(name == "true");
    }
    if (name == "integer") {
      if (auto number = parseInteger(frame.text)) {
        return PlistValue(*number);
      }
      return std::nullopt;
    }
    if (name == "real") {
      if (auto number = parseReal(frame.text)) {
        return PlistValue(*number);
      }
      return std::nullopt;
    }
    if (name == "date") {
      if (auto date = parseDate(frame.text)) {
        return PlistValue(*date);
      }
      return std::nullopt;
    }
    if (name == "data") {
      if (auto bytes = parseBase64(frame.text)) {
        return PlistValue(std::move(*bytes));
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  XML_Parser m_parser;
  // The open elements, outermost first; once parsing is under way the bottom one is the plist
  // frame.
  std::vector<Frame> m_stack;
  // Set when the single value inside the plist element closes.
  std::optional<PlistValue> m_root;
  // The first reason for stopping; while it is empty, parsing goes on.
  std::string m_error;
};

Unexpected<PlistFormatError> cannotWrite(std::string reason) {
  return fail(PlistFormatError{PlistFormatError::Operation::write, std::move(reason)});
}

// Builds the document in one string by walking the tree recursively. The first failure is passed
// up through each level, and write() then returns that error instead of the partial text.
class XmlWriter {
 public:
  Result<PlistValue::Data, PlistFormatError> write(const PlistValue& root) {
    m_out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    auto written = writeValue(root, 0);
    if (!written) {
      return fail(written.error());
    }
    m_out += "</plist>\n";
    return PlistValue::Data(m_out.begin(), m_out.end());
  }

 private:
  void indent(int level) { m_out.append(static_cast<std::size_t>(level), '\t'); }

  // Text as XML character data; fails on what XML 1.0 cannot carry.
  Result<void, PlistFormatError> appendEscaped(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      // Remembers where the character began, so that an ordinary one is copied as its original
      // bytes rather than encoded again.
      const std::size_t start = i;
      const auto codePoint = nextCodePoint(text, i);
      if (!codePoint) {
        return cannotWrite("text is not valid UTF-8");
      }
      const char32_t c = *codePoint;
      // Most control characters, as well as U+FFFE and U+FFFF, have no place in XML 1.0, not even
      // as a numeric reference, so writing fails instead of dropping them.
      const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                           (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
      if (!allowed) {
        return cannotWrite("text holds a character XML cannot carry");
      }
      switch (c) {
        case '&':
          m_out += "&amp;";
          break;
        case '<':
          m_out += "&lt;";
          break;
        case '>':
          m_out += "&gt;";
          break;
        case '\r':
          // A raw carriage return would be read back as a line feed.
          m_out += "&#13;";
          break;
        default:
          m_out.append(text.substr(start, i - start));
      }
    }
    return {};
  }

  // The text goes in without escaping, so callers may pass only text free of markup characters, as
  // numbers, dates and base64 are. Strings and keys go through appendEscaped instead.
  Result<void, PlistFormatError> writeLeaf(std::string_view element, std::string_view text,
                                           int level) {
    indent(level);
    m_out += '<';
    m_out += element;
    m_out += '>';
    m_out += text;
    m_out += "</";
    m_out += element;
    m_out += ">\n";
    return {};
  }

  Result<void, PlistFormatError> writeValue(const PlistValue& value, int level) {
    // The root is level 0, so level 511 is the deepest written. The check also bounds the
    // recursion.
    if (level >= kMaxPlistDepth) {
      return cannotWrite("nesting deeper than the limit");
    }
    switch (value.kind()) {
      case PlistValue::Kind::string: {
        indent(level);
        m_out += "<string>";
        auto escaped = appendEscaped(*value.asString());
        if (!escaped) {
          return escaped;
        }
        m_out += "</string>\n";
        return {};
      }
      case PlistValue::Kind::integer:
        return writeLeaf("integer", std::to_string(*value.intValue()), level);
      case PlistValue::Kind::real: {
        const double number = *value.doubleValue();
        if (std::isnan(number)) {
          return writeLeaf("real", "nan", level);
        }
        if (std::isinf(number)) {
          return writeLeaf("real", number > 0 ? "+infinity" : "-infinity", level);
        }
        std::array<char, 64> buffer{};
        // Without a precision argument to_chars gives the shortest text that reads back to the
        // same double, and it ignores the locale: 0.1 is written as 0.1. The buffer is ample for
        // that form.
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
        return writeLeaf(
            "real",
            std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())),
            level);
      }
      case PlistValue::Kind::boolean:
        indent(level);
        m_out += *value.boolValue() ? "<true/>\n" : "<false/>\n";
        return {};
      case PlistValue::Kind::date: {
        // Fractions of a second are lost, because the date format has none. Rounding goes down, so
        // half a second before 1970 becomes -1 and not 0.
        const auto seconds =
            std::chrono::floor<std::chrono::seconds>(value.dateValue()->time_since_epoch()).count();
        // Division rounds toward zero, so negative times are shifted first. For -1 this gives day
        // -1 and second 86399 of that day, which is 1969-12-31T23:59:59Z.
        const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
        const std::int64_t secondOfDay = seconds - days * 86400;
        const Civil civil = civilFromDays(days);
        // Must come before the formatting: only these years fill exactly four digits, and
        // parseDate insists on 20 characters.
        if (civil.year < 1 || civil.year > 9999) {
          return cannotWrite("date outside the years 1 to 9999");
        }
        std::array<char, 32> buffer{};
        const int length = std::snprintf(
            buffer.data(), buffer.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ",
            static_cast<int>(civil.year), civil.month, civil.day,
            static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60));
        return writeLeaf("date", std::string_view(buffer.data(), static_cast<std::size_t>(length)),
                         level);
      }
      case PlistValue::Kind::data:
        return writeLeaf("data", base64(*value.asData()), level);
      case PlistValue::Kind::array: {
        const auto& elements = *value.asArray();
        indent(level);
        // Empty containers become a single self-closing tag; the reader sees it as a start and an
        // end and builds the empty container again.
        if (elements.empty()) {
          m_out += "<array/>\n";
          return {};
        }
        m_out += "<array>\n";
        for (const PlistValue& element : elements) {
          auto written = writeValue(element, level + 1);
          if (!written) {
            return written;
          }
        }
        indent(level);
        m_out += "</array>\n";
        return {};
      }
      case PlistValue::Kind::dictionary: {
        const auto& entries = *value.asDictionary();
        indent(level);
        if (entries.empty()) {
          m_out += "<dict/>\n";
          return {};
        }
        m_out += "<dict>\n";
        // The dictionary is a sorted map, so equal dictionaries produce the same text whatever
        // order their keys were added in.
        for (const auto& [key, element] : entries) {
          indent(level + 1);
          m_out += "<key>";
          auto escaped = appendEscaped(key);
          if (!escaped) {
            return escaped;
          }
          m_out += "</key>\n";
          auto written = writeValue(element, level + 1);
          if (!written) {
            return written;
          }
        }
        indent(level);
        m_out += "</dict>\n";
        return {};
      }
    }
    // Each known kind returns above; this line only gives the function a result for a value
    // outside the enumeration.
    return cannotWrite("unknown case");
  }

  // Three bytes become four digits, and a shorter rest is filled with zero bits and padded to four
  // characters. The bytes 4D 61 give "TWE=", and a lone 4D gives "TQ==". No line breaks are
  // inserted.
  static std::string base64(const PlistValue::Data& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups, which is the exact final length: 4 bytes need 2 groups, so 8
    // characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      text += kDigits[(group >> 18) & 63];
      text += kDigits[(group >> 12) & 63];
      text += kDigits[(group >> 6) & 63];
      text += kDigits[group & 63];
    }
    if (i + 1 == bytes.size()) {
      const std::uint32_t group = bytes[i] << 16;
      text += kDigits[(group >> 18) & 63];
      text += kDigits[(group >> 12) & 63];
      text += "==";
    } else if (i + 2 == bytes.size()) {
      const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
      text += kDigits[(group >> 18) & 63];
      text += kDigits[(group >> 12) & 63];
      text += kDigits[(group >> 6) & 63];
      text += '=';
    }
    return text;
  }

  // The document so far; write() replaces it at the start, and the helpers only append to it.
  std::string m_out;
};

}  // namespace

// The reader lives only for this call; the tree is moved out of it, so the result does not depend
// on the parser or the input bytes.
Result<PlistValue, PlistReadError> readXmlPlist(std::span<const std::uint8_t> bytes) {
  return XmlReader().read(bytes);
}

Result<PlistValue::Data, PlistFormatError> writeXmlPlist(const PlistValue& value) {
  return XmlWriter().write(value);
}

}  // namespace velloray::core::internal
