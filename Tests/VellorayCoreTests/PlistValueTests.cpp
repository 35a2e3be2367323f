#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "VellorayCore/PlistValue.h"

namespace velloray::core {
namespace {

using namespace std::chrono_literals;
using Kind = PlistValue::Kind;

// A binary property list holding one object, given as its encoded bytes.
std::string binaryWithSingleObject(const std::string& object) {
  std::string bytes = "bplist00" + object;
  const auto offsetTable = static_cast<char>(bytes.size());
  bytes += '\x08';  // the object starts right after the header
  bytes += std::string(6, '\0');
  bytes += '\x01';                              // offset size
  bytes += '\x01';                              // reference size
  bytes += std::string(7, '\0') + '\x01';       // one object
  bytes += std::string(8, '\0');                // top object 0
  bytes += std::string(7, '\0') + offsetTable;  // where the offset table starts
  return bytes;
}

std::string xmlDocument(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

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
    EXPECT_EQ(*back, tree);
  }
}

TEST(PlistValueTest, DatesKeepThePrecisionOfEachFormat) {
  // XML carries whole seconds; binary carries a floating-point count of seconds.
  const PlistValue::Date instant{1'700'000'000'250'000us};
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
  auto value = PlistValue::fromBytes(binaryWithSingleObject("\x80\x05"));  // a keyed-archive UID
  ASSERT_FALSE(value);
  ASSERT_TRUE(std::holds_alternative<PlistError>(value.error().cause));
  const auto& error = std::get<PlistError>(value.error().cause);
  EXPECT_EQ(error.kind(), PlistError::Kind::unsupportedType);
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
  std::string deep;
  for (int i = 0; i < 600; ++i) {
    deep += "<array>";
  }
  for (int i = 0; i < 600; ++i) {
    deep += "</array>";
  }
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
  const auto missing = std::filesystem::temp_directory_path() /
                       ("velloray-missing-" + std::to_string(::getpid()) + ".plist");
  auto value = PlistValue::fromFile(missing);
  ASSERT_FALSE(value);
  EXPECT_TRUE(std::holds_alternative<FileError>(value.error().cause));
}

}  // namespace
}  // namespace velloray::core
