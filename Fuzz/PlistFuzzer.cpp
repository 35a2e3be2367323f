// Bytes → PlistValue → HomeLayout, the path every icon state, backup and saved draft takes.
//
// Beyond "no crash, no hang", it checks what must hold for any input that reads: the binary
// writer accepts every tree the readers make and its output reads back to the same bytes, and a
// decoded layout's payloads decode again to the same payloads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "VellorayCore/HomeLayout.h"
#include "VellorayCore/PlistValue.h"

using velloray::core::HomeLayout;
using velloray::core::PlistFormat;
using velloray::core::PlistValue;

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Serialises in binary, reads back, serialises again: the two byte strings must match.
void requireStableBinary(const PlistValue& value) {
  auto bytes = value.serialized(PlistFormat::binary);
  require(bytes.has_value());
  auto back = PlistValue::fromBytes(std::span<const std::uint8_t>(*bytes));
  require(back.has_value());
  auto again = back->serialized(PlistFormat::binary);
  require(again.has_value() && *again == *bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = PlistValue::fromBytes(std::span<const std::uint8_t>(data, size));
  if (!value) {
    return 0;
  }
  requireStableBinary(*value);
  // XML may refuse some trees (control characters, dates beyond year 9999); what it writes must
  // read back.
  if (auto xml = value->serialized(PlistFormat::xml)) {
    require(PlistValue::fromBytes(std::span<const std::uint8_t>(*xml)).has_value());
  }

  auto layout = HomeLayout::fromIconState(*value);
  if (!layout) {
    return 0;
  }
  const PlistValue list = layout->listPayload();
  auto again = HomeLayout::fromIconState(list);
  require(again.has_value());
  requireStableBinary(list);
  auto listBytes = list.serialized(PlistFormat::binary);
  auto againBytes = again->listPayload().serialized(PlistFormat::binary);
  require(listBytes && againBytes && *listBytes == *againBytes);

  const PlistValue stored = layout->dictionaryPayload({"com.example.b", "com.example.a"});
  auto fromStored = HomeLayout::fromIconState(stored);
  require(fromStored.has_value());
  auto storedBytes = stored.serialized(PlistFormat::binary);
  auto restoredBytes = fromStored->dictionaryPayload({"com.example.a", "com.example.b"})
                           .serialized(PlistFormat::binary);
  require(storedBytes && restoredBytes && *storedBytes == *restoredBytes);
  return 0;
}
