// PlistChannel: property-list messages on a DeviceStream, each framed as a 4-byte big-endian
// length and the serialised list. Lockdown is sent XML, device services binary; replies are read
// in whatever format they come.
//
// A small value: copies share the stream. It owns no buffer; a partly read frame stays in the
// stream's reader, so callers treat any receive failure as the end of the channel and close it.
// Used by one task at a time (one send, then one or more receives).
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "DeviceLink/DeviceLinkError.h"
#include "DeviceLink/DeviceStream.h"
#include "VellorayCore/PlistValue.h"
#include "VellorayCore/Result.h"

namespace velloray::devicelink {

// The largest payload a frame may announce: 2^28 - 1 bytes.
inline constexpr std::uint32_t kMaxPlistFrameLength = (1u << 28) - 1;

// The payload length announced by a 4-byte prefix, or malformedReply(<what> + " length") when
// it is 0 or 2^28 and above.
core::Result<std::uint32_t, DeviceLinkError> plistFrameLength(
    std::span<const std::uint8_t, 4> prefix, const std::string& what);
// A frame payload as a property list in any format, or malformedReply(<what>).
core::Result<core::PlistValue, DeviceLinkError> plistFramePayload(
    std::span<const std::uint8_t> payload, const std::string& what);
// A whole frame; the payload serialised in `format`. Serialisation errors are passed on.
core::Result<Bytes, DeviceLinkError> encodePlistFrame(const core::PlistValue& value,
                                                      core::PlistFormat format);

// Whole seconds as a duration, saturating instead of overflowing.
Duration secondsAsDuration(std::int64_t seconds);

class PlistChannel {
 public:
  PlistChannel(std::shared_ptr<DeviceStream> stream, core::PlistFormat format)
      : m_stream(std::move(stream)), m_format(format) {}

  asio::awaitable<core::Result<void, DeviceLinkError>> send(core::PlistValue value);
  // One message; `timeout` applies to each of the two reads (prefix, payload).
  asio::awaitable<core::Result<core::PlistValue, DeviceLinkError>> receive(std::string what,
                                                                           Duration timeout);

  [[nodiscard]] const std::shared_ptr<DeviceStream>& stream() const { return m_stream; }
  [[nodiscard]] core::PlistFormat format() const { return m_format; }
  void close() const { m_stream->close(); }

 private:
  std::shared_ptr<DeviceStream> m_stream;
  core::PlistFormat m_format;
};

}  // namespace velloray::devicelink
