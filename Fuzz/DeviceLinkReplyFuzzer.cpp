// Feeds arbitrary bytes to the parsers of what usbmuxd and the device send back: a usbmuxd
// packet (header rules, payload, and every reply reader) and a length-prefixed plist frame.
// Every input must end in a value or an error, never in a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "DeviceLink/PlistChannel.h"
#include "DeviceLink/Usbmux.h"

using namespace velloray::devicelink;

namespace {

void readReplies(const velloray::core::PlistValue& reply) {
  (void)devicesFromReply(reply);
  (void)pairRecordFromReply(reply);
  (void)buidFromReply(reply);
  (void)connectResultCode(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  if (bytes.size() >= kUsbmuxHeaderSize) {
    auto length = usbmuxPayloadLength(bytes.first<kUsbmuxHeaderSize>());
    if (length) {
      const auto rest = bytes.subspan(kUsbmuxHeaderSize);
      auto reply = usbmuxPayload(rest.first(std::min<std::size_t>(*length, rest.size())));
      if (reply)
        readReplies(*reply);
    }
  }

  if (bytes.size() >= 4) {
    auto length = plistFrameLength(bytes.first<4>(), "fuzz");
    if (length) {
      const auto rest = bytes.subspan(4);
      auto value =
          plistFramePayload(rest.first(std::min<std::size_t>(*length, rest.size())), "fuzz");
      if (value)
        readReplies(*value);
    }
  }

  // The whole input as a reply payload, whatever its header would have said.
  auto whole = usbmuxPayload(bytes);
  if (whole)
    readReplies(*whole);
  return 0;
}
