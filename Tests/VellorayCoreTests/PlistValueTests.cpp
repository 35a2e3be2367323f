/*
 * Checks the property list value type: its accessors and equality, and its reader and writer for
 * XML and binary. Small helpers assemble documents byte by byte, so the reader also meets input
 * that the writer would not produce. Malformed bytes must come back as a PlistFormatError, a
 * well-formed node without a matching case as a PlistError, and a failed file access as a
 * FileError. Most tests walk a table of named cases, with SCOPED_TRACE putting the name into a
 * failure message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "VellorayCore/PlistValue.h"

namespace velloray::core {
namespace {

using namespace std::chrono_literals;
using Kind = PlistValue::Kind;

// A binary property list of the given encoded objects (one-byte references and offsets unless
// the file needs two-byte offsets), with object `top` at the root.
std::string binaryWithObjects(const std::vector<std::string>& objects, std::uint8_t top = 0,
                              std::uint64_t claimedCount = 0) {
  std::string bytes = "bplist00";
  std::vector<std::size_t> offsets;
  for (const auto& object : objects) {
    // An object's offset counts from the start of the file, header included, so the first object
    // is at 8.
    offsets.push_back(bytes.size());
    bytes += object;
  }
  const std::size_t tableOffset = bytes.size();
  // The table starts after the last object, so if its own offset fits in one byte, the objects'
  // offsets do too. Sixty three-byte arrays and a two-byte integer end at 190 and need one byte;
  // 600 two-byte arrays end at 1208 and need two.
  const bool wide = tableOffset > 0xff;
  for (const std::size_t offset : offsets) {
    if (wide) {
      bytes += static_cast<char>(offset >> 8);
    }
    bytes += static_cast<char>(offset & 0xff);
  }
  const auto bigEndian = [](std::uint64_t value) {
    std::string out;
    for (int i = 7; i >= 0; --i) {
      out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
  };
  // The trailer has 32 bytes: six zeros, the offset width, the reference width, then three
  // eight-byte big-endian numbers for object count, root index and table position. The reader
  // starts from it, so its order and size must stay exact.
  bytes += std::string(6, '\0');
  bytes += static_cast<char>(wide ? 2 : 1);
  bytes += '\x01';
  // Zero means "tell the truth". Another value lets a case claim more objects than the file holds.
  bytes += bigEndian(claimedCount != 0 ? claimedCount : objects.size());
  bytes += bigEndian(top);
  bytes += bigEndian(tableOffset);
  return bytes;
}

std::string binaryWithSingleObject(const std::string& object) {
  return binaryWithObjects({object});
}

std::string xmlDocument(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Reals are cut toward zero, so -3.9 gives -3. The accepted range includes -2^63 but not 2^63,
// which is one more than the largest std::int64_t. As a double that largest value rounds up to
// 2^63, so a bounds check that compares with "not greater than" would let it through.
TEST(PlistValueTest, IntValueTruncatesFiniteRealsAndRefusesTheRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    PlistValue value;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"integer", PlistValue(-42), -42},
      {"positive real", PlistValue(3.9), 3},
      {"negative real", PlistValue(-3.9), -3},
      {"lowest representable", PlistValue(-9223372036854775808.0),
       std::numeric_limits<std::int64_t>::min()},
      {"two to the 63", PlistValue(9223372036854775808.0), std::nullopt},
      {"huge negative", PlistValue(-1e300), std::nullopt},
      {"not a number", PlistValue(nan), std::nullopt},
      {"infinity", PlistValue(inf), std::nullopt},
      {"minus infinity", PlistValue(-inf), std::nullopt},
      {"text of a number", PlistValue("3"), std::nullopt},
      {"boolean", PlistValue(true), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.intValue(), c.expected);
  }
}

TEST(PlistValueTest, AccessorsAnswerOnlyForTheirOwnCase) {
  const PlistValue one(1);
  EXPECT_EQ(one.boolValue(), std::nullopt);
  // Numbers are the exception to the strict accessors: an integer also answers as a double, just
  // as a finite real in range answers as an integer.
  EXPECT_EQ(one.doubleValue(), 1.0);
  EXPECT_EQ(one.stringValue(), std::nullopt);
  EXPECT_EQ(PlistValue(2.5).doubleValue(), 2.5);
  EXPECT_EQ(PlistValue(false).boolValue(), false);
  EXPECT_EQ(PlistValue("x").stringValue(), "x");
  EXPECT_EQ(PlistValue("x").dataValue(), std::nullopt);
  EXPECT_EQ(PlistValue(PlistValue::Data{1, 2}).dataValue(), (PlistValue::Data{1, 2}));
  EXPECT_EQ(PlistValue::array({1}).dictionaryValue(), std::nullopt);
  EXPECT_EQ(PlistValue::dictionary({}).arrayValue(), std::nullopt);
  EXPECT_EQ(PlistValue::array({1, "a"}).arrayValue(), (PlistValue::Array{1, "a"}));
}

TEST(PlistValueTest, LiteralsBuildTheMatchingCases) {
  const PlistValue request = PlistValue::dictionary({
      {"Label", "velloray"},
      {"Request", std::string("QueryType")},
      {"Count", 3},
      {"Big", std::int64_t{1} << 40},
      {"Flag", true},
      {"Ratio", 0.5},
      {"List", PlistValue::array({"a", 1, false})},
  });
  // A string literal decays to a pointer, which C++ would rather convert to bool than to a
  // std::string. The kind check guards against such a literal silently becoming a boolean.
  EXPECT_EQ(request["Label"]->kind(), Kind::string);
  EXPECT_EQ(request["Count"]->kind(), Kind::integer);
  EXPECT_EQ(request["Big"]->intValue(), std::int64_t{1} << 40);
  EXPECT_EQ(request["Flag"]->kind(), Kind::boolean);
  EXPECT_EQ(request["Ratio"]->kind(), Kind::real);
  EXPECT_EQ(request["List"]->asArray()->size(), 3u);
  EXPECT_EQ(PlistValue().kind(), Kind::string);
}

TEST(PlistValueTest, KeyLookupIsAbsentForMissingKeysAndOtherCases) {
  const PlistValue dict = PlistValue::dictionary({{"a", 1}});
  ASSERT_NE(dict["a"], nullptr);
  EXPECT_EQ(*dict["a"], PlistValue(1));
  EXPECT_EQ(dict["b"], nullptr);
  // Lookup yields a null pointer both for a missing key and for a value that is no dictionary, so
  // callers can test one result for both.
  EXPECT_EQ(PlistValue::array({"a"})["a"], nullptr);
  EXPECT_EQ(PlistValue("a")["a"], nullptr);
}

TEST(PlistValueTest, Equality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PlistValue::Dictionary forward;
  forward.emplace("a", 1);
  forward.emplace("b", 2);
  PlistValue::Dictionary backward;
  backward.emplace("b", 2);
  backward.emplace("a", 1);
  const PlistValue::Date instant{1'700'000'000'123'456us};
  // Kind counts as well as content: 1 differs from 1.0 and from true. Not-a-number is unequal even
  // to a copy of itself, so a tree that holds one cannot be checked by comparing it after a round
  // trip.
  const struct {
    const char* name;
    PlistValue a;
    PlistValue b;
    bool equal;
  } cases[] = {
      {"integer and real of one magnitude", PlistValue(1), PlistValue(1.0), false},
      {"dictionaries in either insertion order", PlistValue(forward), PlistValue(backward), true},
      {"not a number", PlistValue(nan), PlistValue(nan), false},
      {"same instant", PlistValue(instant), PlistValue(instant), true},
      {"instants a microsecond apart", PlistValue(instant), PlistValue(instant + 1us), false},
      {"arrays of different length", PlistValue::array({1}), PlistValue::array({1, 1}), false},
      {"true and integer 1", PlistValue(true), PlistValue(1), false},
      {"text and data of the same bytes", PlistValue("a"), PlistValue(PlistValue::Data{'a'}),
       false},
      {"nested equal trees", PlistValue::dictionary({{"x", PlistValue::array({"y", 2.5})}}),
       PlistValue::dictionary({{"x", PlistValue::array({"y", 2.5})}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

PlistValue richTree() {
  // The integers sit on both sides of the width steps of the binary format, such as 255 and 256,
  // and reach both ends of the 64-bit range. The texts cover the empty string, plain ASCII,
  // characters beyond it and the ones XML must escape. The truncation test below uses the same
  // tree.
  return PlistValue::dictionary({
      {"integers", PlistValue::array({0, 1, -1, 255, 256, 65536, -70000, std::int64_t{1} << 40,
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()})},
      {"reals", PlistValue::array({0.0, -2.5, 1e300, 0.1})},
      {"booleans", PlistValue::array({true, false})},
      {"text", PlistValue::array({"", "plain", "Grüße, 東京 🏠", "<&>\"'"})},
      {"data", PlistValue(PlistValue::Data{0, 1, 2, 0xff, 0x80})},
      {"empty", PlistValue::dictionary({})},
      {"nested", PlistValue::array({PlistValue::array({PlistValue::dictionary(
                     {{"iconLists", PlistValue::array({PlistValue::array({"a"})})}})})})},
  });
}

TEST(PlistValueTest, SurvivesARoundTripThroughBothFormats) {
  for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
    SCOPED_TRACE(format == PlistFormat::xml ? "xml" : "binary");
    const PlistValue tree = richTree();
    auto bytes = tree.serialized(format);
    ASSERT_TRUE(bytes) << bytes.error().reason;
    auto back = PlistValue::fromBytes(std::span<const std::uint8_t>(*bytes));
    ASSERT_TRUE(back) << back.error().description();
    // Integers and reals compare unequal, so this also proves that the kind of each number
    // survived, not just its magnitude.
    EXPECT_EQ(*back, tree);
  }
}

TEST(PlistValueTest, DatesKeepThePrecisionOfEachFormat) {
  // XML carries whole seconds; binary carries a floating-point count of seconds.
  const PlistValue::Date instant{1'700'000'000'250'000us};
  // An instant before 1970 checks that negative counts survive. It is a whole number of seconds,
  // so neither format loses anything.
  const PlistValue::Date early{-1'000'000'000'000'000us};
  for (const auto& date : {instant, early}) {
    auto xml = PlistValue(date).serialized(PlistFormat::xml);
    ASSERT_TRUE(xml);
    auto fromXml = PlistValue::fromBytes(std::span<const std::uint8_t>(*xml));
    ASSERT_TRUE(fromXml);
    EXPECT_EQ(fromXml->dateValue(), std::chrono::floor<std::chrono::seconds>(date));

    auto binary = PlistValue(date).serialized(PlistFormat::binary);
    ASSERT_TRUE(binary);
    auto fromBinary = PlistValue::fromBytes(std::span<const std::uint8_t>(*binary));
    ASSERT_TRUE(fromBinary);
    EXPECT_EQ(fromBinary->dateValue(), date);
  }
}

TEST(PlistValueTest, ReadsBooleansAsBooleansAndNegativeIntegersAsSigned) {
  auto value = PlistValue::fromBytes(
      xmlDocument("<array><true/><false/><integer>-5</integer><integer>1</integer></array>"));
  ASSERT_TRUE(value) << value.error().description();
  EXPECT_EQ(*value, PlistValue::array({true, false, -5, 1}));
}

TEST(PlistValueTest, NodesWithoutACaseAreUnsupported) {
  // The bytes are well formed, so the cause must be a PlistError, not the PlistFormatError that
  // broken input gives.
  auto value = PlistValue::fromBytes(binaryWithSingleObject("\x80\x05"));  // a keyed-archive UID
  ASSERT_FALSE(value);
  ASSERT_TRUE(std::holds_alternative<PlistError>(value.error().cause));
  const auto& error = std::get<PlistError>(value.error().cause);
  EXPECT_EQ(error.kind(), PlistError::Kind::unsupportedType);
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the type's wording open.
  EXPECT_EQ(error.description().rfind("Unsupported property list type: ", 0), 0u);
}

TEST(PlistValueTest, ErrorsCarryTheirSentences) {
  EXPECT_EQ(PlistError::unexpectedShape("a page is not a list").description(),
            "Unexpected layout data: a page is not a list");
  EXPECT_EQ(PlistError::unsupportedType("UID").description(),
            "Unsupported property list type: UID");
  EXPECT_EQ(PlistReadError{PlistFormatError{}}.description(),
            "The data couldn’t be read because it isn’t in the correct format.");
}

TEST(PlistValueTest, RejectsBytesThatAreNotAPropertyList) {
  std::string nested = xmlDocument(std::string(600 * 7, ' '));
  // The 600 arrays are closed properly, which leaves the depth as the only ground for refusing
  // them.
  std::string deep;
  for (int i = 0; i < 600; ++i) {
    deep += "<array>";
  }
  for (int i = 0; i < 600; ++i) {
    deep += "</array>";
  }
  // The truncated binary case is 43 bytes long when whole: 8 for the header, 2 for the integer, 1
  // for its offset and 32 for the trailer. Its first 20 bytes keep the object but lose most of the
  // trailer.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "hello"},
      {"binary header only", "bplist00"},
      {"truncated binary", binaryWithSingleObject("\x10\x05").substr(0, 20)},
      {"unclosed xml", xmlDocument("<array><string>a</string>")},
      {"nested deeper than the limit", xmlDocument(deep)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = PlistValue::fromBytes(c.bytes);
    ASSERT_FALSE(value);
    EXPECT_TRUE(std::holds_alternative<PlistFormatError>(value.error().cause));
  }
}

TEST(PlistValueTest, FromFileReportsTheFileSystemsError) {
  // The process id keeps the name apart from those of other test processes running at the same
  // time.
  const auto missing = std::filesystem::temp_directory_path() /
                       ("velloray-missing-" + std::to_string(::getpid()) + ".plist");
  auto value = PlistValue::fromFile(missing);
  ASSERT_FALSE(value);
  EXPECT_TRUE(std::holds_alternative<FileError>(value.error().cause));
}

TEST(PlistValueTest, ReadsEveryBinaryScalarEncoding) {
  // A marker's high half gives the type and its low half the size: 0x12 is an integer of 2^2
  // bytes. Integers of one, two and four bytes are unsigned, wider ones signed. The date counts
  // seconds from 2001, so 3124137600 plus 978307200 gives 4102444800. In the long data, the low
  // half f says that the length follows as an integer object, 0x10 0x10, which is 16. Literals
  // with zero bytes inside are given an explicit length, because std::string would otherwise stop
  // at the first zero.
  const struct {
    const char* name;
    std::string object;
    PlistValue expected;
  } cases[] = {
      {"one-byte integer", std::string("\x10\xff"), PlistValue(255)},
      {"two-byte integer", std::string("\x11\xff\xfe"), PlistValue(65534)},
      {"four-byte integer is unsigned", std::string("\x12\xff\xff\xff\xff"),
       PlistValue(4294967295)},
      {"eight-byte integer is signed", std::string("\x13") + std::string(7, '\xff') + "\xfb",
       PlistValue(-5)},
      {"sixteen-byte positive integer", std::string("\x14") + std::string(15, '\0') + "\x05",
       PlistValue(5)},
      {"sixteen-byte negative integer", std::string("\x14") + std::string(15, '\xff') + "\xfb",
       PlistValue(-5)},
      {"four-byte real", std::string("\x22\x3f\xc0\x00\x00", 5), PlistValue(1.5)},
      {"date in 2100", std::string("\x33\x41\xe7\x46\xd1\xd0\x00\x00\x00", 9),
       PlistValue(PlistValue::Date(std::chrono::seconds(4102444800)))},
      {"UTF-16 text with a pair", std::string("\x63\x00\x41\xd8\x3c\xdf\xe0", 7), PlistValue("A🏠")},
      {"UTF-16 text with a lone surrogate", std::string("\x62\xd8\x3c\x00\x41", 5),
       PlistValue("\uFFFDA")},
      {"long data", std::string("\x4f\x10\x10") + std::string(16, 'x'),
       PlistValue(PlistValue::Data(16, 'x'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = PlistValue::fromBytes(binaryWithSingleObject(c.object));
    ASSERT_TRUE(value) << std::get<PlistFormatError>(value.error().cause).reason;
    EXPECT_EQ(*value, c.expected);
  }
}

TEST(PlistValueTest, RefusesHostileBinaryFilesCleanly) {
  // Sixty arrays each refer twice to the next one, down to a single integer. The file has fewer
  // than 300 bytes, but a reader that expanded the references one by one would build 2^60 leaves.
  std::vector<std::string> doubling;
  for (int i = 0; i < 60; ++i) {
    doubling.push_back(std::string("\xa2") + static_cast<char>(i + 1) + static_cast<char>(i + 1));
  }
  doubling.push_back("\x10\x01");
  std::vector<std::string> deep;
  for (int i = 0; i < 600; ++i) {
    // References are one byte wide here, so the index wraps: object 255 points back to object 0,
    // and the chain from the root has no end.
    deep.push_back(std::string("\xa1") + static_cast<char>((i + 1) % 256));
  }
  // The sizes claimed here go far beyond the bytes present: 2^60 objects, an array of 2^40 items,
  // a string of 14 characters with three given. They must be checked against the file before
  // memory is reserved or read. The sixteen-byte integer is 2^120. The literal "\x5e" is kept
  // apart from "abc" because a, b and c are hexadecimal digits and would be taken into the escape.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"array holding itself", binaryWithObjects({"\xa1\x00"})},
      {"dictionary holding itself", binaryWithObjects({"\xd1\x01\x00", "\x51k"})},
      {"shared arrays doubling sixty times", binaryWithObjects(doubling)},
      {"absurd object count", binaryWithObjects({"\x10\x01"}, 0, std::uint64_t{1} << 60)},
      {"top object past the end", binaryWithObjects({"\x10\x01"}, 5)},
      {"reference past the end", binaryWithObjects({"\xa1\x07"})},
      {"absurd array count",
       binaryWithObjects({std::string("\xaf\x13\x00\x00\x01\x00\x00\x00\x00\x00", 10)})},
      {"string running into the offset table", binaryWithObjects({"\x5e"
                                                                  "abc"})},
      {"integer key", binaryWithObjects({"\xd1\x01\x01", "\x10\x01"})},
      {"integer wider than sixteen bytes", binaryWithObjects({"\x15" + std::string(32, '\0')})},
      {"sixteen-byte integer beyond 64 bits",
       binaryWithObjects({"\x14\x01" + std::string(15, '\0')})},
      {"date that is not a number",
       binaryWithObjects({std::string("\x33\x7f\xf8\0\0\0\0\0\0", 9)})},
      {"non-ASCII byte in ASCII text", binaryWithObjects({"\x51\xe9"})},
      {"unknown marker", binaryWithObjects({"\x70"})},
      {"nested deeper than the limit", binaryWithObjects(deep)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = PlistValue::fromBytes(c.bytes);
    ASSERT_FALSE(value);
    EXPECT_TRUE(std::holds_alternative<PlistFormatError>(value.error().cause));
  }
}

TEST(PlistValueTest, EveryTruncationOfABinaryFileFailsCleanly) {
  auto bytes = richTree().serialized(PlistFormat::binary);
  ASSERT_TRUE(bytes);
  // The loop stops one byte short of the full length, since the whole file does parse. The trailer
  // is found from the end, so a cut file presents other bytes in its place.
  for (std::size_t length = 0; length < bytes->size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(PlistValue::fromBytes(std::span<const std::uint8_t>(bytes->data(), length)));
  }
}

TEST(PlistValueTest, ReadsXmlAsOtherWritersWriteIt) {
  // Whitespace around integers and inside base64 is skipped: AAEC gives 0, 1, 2 and /w== gives
  // 255. The carriage return is written as &#13; because XML parsers turn a raw one into a line
  // feed. Of two equal keys the later value stays, so "a" ends up as 2.
  const struct {
    const char* name;
    std::string body;
    PlistValue expected;
  } cases[] = {
      {"hexadecimal integer", "<integer>0x1F</integer>", PlistValue(31)},
      {"lowest integer", "<integer>-9223372036854775808</integer>",
       PlistValue(std::numeric_limits<std::int64_t>::min())},
      {"integer among spaces", "<integer> 12\n</integer>", PlistValue(12)},
      {"infinity as Apple writes it", "<real>-infinity</real>",
       PlistValue(-std::numeric_limits<double>::infinity())},
      {"infinity as Python writes it", "<real>inf</real>",
       PlistValue(std::numeric_limits<double>::infinity())},
      {"real with exponent", "<real>1e-3</real>", PlistValue(0.001)},
      {"data wrapped over lines", "<data>\n\tAAEC\n\t/w==\n</data>",
       PlistValue(PlistValue::Data{0, 1, 2, 255})},
      {"date in 2100", "<date>2100-01-01T00:00:00Z</date>",
       PlistValue(PlistValue::Date(std::chrono::seconds(4102444800)))},
      {"escaped text", "<string>a&amp;b&lt;&#13;&#x1F3E0;</string>", PlistValue("a&b<\r🏠")},
      {"empty containers", "<array><dict/><array/><string/></array>",
       PlistValue::array({PlistValue::dictionary({}), PlistValue::array({}), ""})},
      {"later duplicate key wins",
       "<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
       PlistValue::dictionary({{"a", 2}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = PlistValue::fromBytes(xmlDocument(c.body));
    ASSERT_TRUE(value) << std::get<PlistFormatError>(value.error().cause).reason;
    EXPECT_EQ(*value, c.expected);
  }
}

TEST(PlistValueTest, RefusesXmlThatIsNotAPropertyList) {
  std::string deep;
  // Far deeper than the 600 levels tested above: code that recursed once per level without a
  // limit, in parsing or in freeing the tree, could exhaust the call stack here.
  for (int i = 0; i < 100000; ++i) {
    deep += "<array>";
  }
  for (int i = 0; i < 100000; ++i) {
    deep += "</array>";
  }
  // 18446744073709551615 is 2^64 - 1, too large for the signed 64-bit integer case. Keys and
  // values must alternate inside a dictionary, and the plist element must hold exactly one value.
  // The entity document would expand to only 30 characters, yet it is refused.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"integer beyond 64 bits", xmlDocument("<integer>18446744073709551615</integer>")},
      {"integer with letters", xmlDocument("<integer>12a</integer>")},
      {"real of words", xmlDocument("<real>many</real>")},
      {"date without its zone", xmlDocument("<date>2024-01-01T00:00:00</date>")},
      {"date of February 30th", xmlDocument("<date>2024-02-30T00:00:00Z</date>")},
      {"data with a stray character", xmlDocument("<data>AA*A</data>")},
      {"key outside a dictionary", xmlDocument("<array><key>a</key></array>")},
      {"key without a value", xmlDocument("<dict><key>a</key></dict>")},
      {"value without a key", xmlDocument("<dict><string>a</string></dict>")},
      {"text inside true", xmlDocument("<true>yes</true>")},
      {"unknown element", xmlDocument("<uid>1</uid>")},
      {"two values", xmlDocument("<string>a</string><string>b</string>")},
      {"no value", xmlDocument("")},
      {"not a plist element", "<array><string>a</string></array>"},
      {"a hundred thousand levels", xmlDocument(deep)},
      {"entity declarations",
       "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
       "\"&a;&a;&a;\">]>"
       "<plist><string>&b;</string></plist>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = PlistValue::fromBytes(c.bytes);
    ASSERT_FALSE(value);
    EXPECT_TRUE(std::holds_alternative<PlistFormatError>(value.error().cause));
  }
}

TEST(PlistValueTest, WriterRefusesWhatTheFormatCannotCarry) {
  // XML 1.0 has no way to write U+0001, while a binary string carries it. Invalid UTF-8 fails in
  // both, in keys as in values; "\xc3" is a lead byte without its continuation. The date lies more
  // than 2200 years before 1970: too early for the XML form, but just a negative number in binary.
  const struct {
    const char* name;
    PlistValue value;
    bool xmlFails;
    bool binaryFails;
  } cases[] = {
      {"control character", PlistValue("a\x01"), true, false},
      {"invalid UTF-8", PlistValue("\xff"), true, true},
      {"invalid UTF-8 key", PlistValue::dictionary({{"\xc3", 1}}), true, true},
      {"date before year one", PlistValue(PlistValue::Date(std::chrono::seconds(-70000000000))),
       true, false},
      {"carriage return", PlistValue("a\r\nb"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto xml = c.value.serialized(PlistFormat::xml);
    EXPECT_EQ(!xml, c.xmlFails);
    if (xml) {
      // A failed read turns into the integer 0, which equals none of the case values, so it shows
      // up as a mismatch. For "a\r\nb" the comparison also proves that the carriage return was
      // escaped, since a raw one would be lost in reading.
      EXPECT_EQ(PlistValue::fromBytes(std::span<const std::uint8_t>(*xml)).value_or(PlistValue(0)),
                c.value);
    }
    auto binary = c.value.serialized(PlistFormat::binary);
    EXPECT_EQ(!binary, c.binaryFails);
    if (binary) {
      EXPECT_EQ(
          PlistValue::fromBytes(std::span<const std::uint8_t>(*binary)).value_or(PlistValue(0)),
          c.value);
    }
  }
}

}  // namespace
}  // namespace velloray::core
