// Bytes → PlistValue → DraftFile::decode against a fixed base: the path a saved draft takes when
// the application starts.
//
// Beyond "no crash, no hang": a draft that decodes satisfies the draft invariants (no id twice,
// no folder in a folder, no widget in the Dock or a folder) and encodes and decodes again to the
// same saved value. Half of the inputs that read as a dictionary get the base's real signature
// written in, so that the search does not stop at the signature check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>

#include "Support/DraftInvariants.h"
#include "VellorayCore/DraftFile.h"
#include "VellorayCore/PlistValue.h"

using velloray::core::Draft;
using velloray::core::DraftFile;
using velloray::core::HomeLayout;
using velloray::core::PlistFormat;
using velloray::core::PlistValue;

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

const HomeLayout& base() {
  static const HomeLayout layout = [] {
    const PlistValue state = PlistValue::array(
        {PlistValue::array({"com.apple.mobilesafari", "com.apple.mobilemail"}),
         PlistValue::array(
             {"com.apple.camera",
              PlistValue::dictionary(
                  {{"displayName", "Games"},
                   {"listType", "folder"},
                   {"iconLists", PlistValue::array({PlistValue::array({"a.b"})})}}),
              PlistValue::dictionary({{"gridSize", "medium"}, {"uniqueIdentifier", "w"}})})});
    return *HomeLayout::fromIconState(state);
  }();
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  auto value = PlistValue::fromBytes(std::span<const std::uint8_t>(data + 1, size - 1));
  if (!value) {
    return 0;
  }
  if ((data[0] & 1) != 0 && value->asDictionary() != nullptr) {
    (*value->asDictionary())["base"] = PlistValue(DraftFile::signature(base()));
  }
  const auto draft = DraftFile::decode(*value, base());
  if (!draft) {
    return 0;
  }
  require(velloray::testsupport::structuralProblems(*draft).empty());
  // Compared as written bytes: a saved real that is not a number must come back as itself,
  // though as a value it equals nothing.
  const auto written = [](const PlistValue& value) {
    auto bytes = value.serialized(PlistFormat::binary);
    require(bytes.has_value());
    return std::move(*bytes);
  };
  const PlistValue saved = DraftFile::encode(*draft, base());
  const auto again = DraftFile::decode(saved, base());
  require(again.has_value() && written(DraftFile::encode(*again, base())) == written(saved));
  return 0;
}
