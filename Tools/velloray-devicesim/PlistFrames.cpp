/*
 * Moves property lists over a tunnel as length-prefixed frames and plays out faults in place of
 * normal answers. Reading and writing both report failure without a reason, and a caller is
 * expected to end the connection then. Fault answers reuse the normal write path where the frame
 * is well formed and write raw bytes where it must not be.
 */
#include "velloray-devicesim/PlistFrames.h"

namespace velloray::devicesim {

using core::PlistFormat;
using core::PlistValue;

std::optional<PlistValue> readFrame(Connection& connection, std::uint32_t maxLength) {
  unsigned char prefix[4];
  if (!connection.readExact(prefix, sizeof prefix)) {
    return std::nullopt;
  }
  // Bytes 00 00 01 2C give 300. Each byte is widened to unsigned first, because shifting a
  // promoted int by 24 could reach the sign bit.
  const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                               (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
  // Tested before the buffer is allocated, so a huge prefix costs no memory; a length equal to
  // `maxLength` is still accepted.
  if (length == 0 || length > maxLength) {
    return std::nullopt;
  }
  std::string payload(length, '\0');
  if (!connection.readExact(payload.data(), payload.size())) {
    return std::nullopt;
  }
  auto message = PlistValue::fromBytes(std::string_view(payload));
  if (!message) {
    return std::nullopt;
  }
  return std::move(*message);
}

bool writeFrame(Connection& connection, const PlistValue& message, PlistFormat format) {
  // False therefore also means the message could not be serialized, in which case nothing was
  // sent.
  const auto bytes = message.serialized(format);
  if (!bytes) {
    return false;
  }
  std::string frame = bigEndian32(static_cast<std::uint32_t>(bytes->size()));
  frame.append(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return connection.writeAll(frame);
}

bool answerWithFault(Connection& connection, const Fault& fault, PlistValue::Dictionary errorReply,
                     PlistFormat format) {
  switch (fault.action) {
    case Fault::Action::error:
      errorReply["Error"] = PlistValue(fault.error);
      return writeFrame(connection, PlistValue(std::move(errorReply)), format);
    case Fault::Action::reply:
      return writeFrame(connection, fault.reply, format);
    case Fault::Action::silent:
      // Holds the connection open without answering, so the client sees a stall and not a hang-up.
      connection.drainUntilClosed();
      return false;
    case Fault::Action::drop:
      return false;
    case Fault::Action::malformedLength: {
      // 2^28: one past the largest frame a client takes.
      [[maybe_unused]] const bool sent = connection.writeAll(bigEndian32(1U << 28));
      return false;
    }
    case Fault::Action::malformedPayload: {
      // The length prefix is correct here; only the payload fails to parse.
      const std::string garbage = "\x01\x02 this is not a property list";
      [[maybe_unused]] const bool written =
          connection.writeAll(bigEndian32(static_cast<std::uint32_t>(garbage.size())) + garbage);
      return false;
    }
  }
  return false;
}

}  // namespace velloray::devicesim
