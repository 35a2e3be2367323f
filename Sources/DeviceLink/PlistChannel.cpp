#include "DeviceLink/PlistChannel.h"

#include <limits>
#include <utility>

namespace velloray::devicelink {

using core::fail;
using core::PlistValue;
using core::Result;

Result<std::uint32_t, DeviceLinkError> plistFrameLength(std::span<const std::uint8_t, 4> prefix,
                                                        const std::string& what) {
  const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                               (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
  if (length == 0 || length > kMaxPlistFrameLength) {
    return fail(DeviceLinkError::malformedReply(what + " length"));
  }
  return length;
}

Result<PlistValue, DeviceLinkError> plistFramePayload(std::span<const std::uint8_t> payload,
                                                      const std::string& what) {
  auto value = PlistValue::fromBytes(payload);
  if (!value)
    return fail(DeviceLinkError::malformedReply(what));  // the parser's reason is dropped
  return std::move(*value);
}

Result<Bytes, DeviceLinkError> encodePlistFrame(const PlistValue& value, core::PlistFormat format) {
  auto payload = value.serialized(format);
  if (!payload)
    return fail(DeviceLinkError::passedOn(payload.error().description()));
  if (payload->size() > std::numeric_limits<std::uint32_t>::max()) {
    return fail(DeviceLinkError::passedOn(
        core::PlistFormatError{core::PlistFormatError::Operation::write, "message too large"}
            .description()));
  }
  const auto length = static_cast<std::uint32_t>(payload->size());
  Bytes frame{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
              static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  frame.insert(frame.end(), payload->begin(), payload->end());
  return frame;
}

Duration secondsAsDuration(std::int64_t seconds) {
  constexpr std::int64_t kLimit = std::numeric_limits<Duration::rep>::max() / 1'000'000'000;
  if (seconds > kLimit)
    return Duration::max();
  if (seconds < -kLimit)
    return Duration::min();
  return std::chrono::seconds(seconds);
}

asio::awaitable<Result<void, DeviceLinkError>> PlistChannel::send(PlistValue value) {
  auto frame = encodePlistFrame(value, m_format);
  if (!frame)
    co_return fail(frame.error());
  auto stream = m_stream;
  auto written = co_await stream->write(std::move(*frame));
  co_return written;
}

asio::awaitable<Result<PlistValue, DeviceLinkError>> PlistChannel::receive(std::string what,
                                                                           Duration timeout) {
  auto stream = m_stream;
  auto prefix = co_await stream->read(4, timeout, what);
  if (!prefix)
    co_return fail(prefix.error());
  auto length = plistFrameLength(std::span<const std::uint8_t, 4>(prefix->data(), 4), what);
  if (!length)
    co_return fail(length.error());
  auto payload = co_await stream->read(*length, timeout, what);
  if (!payload)
    co_return fail(payload.error());
  co_return plistFramePayload(*payload, what);
}

}  // namespace velloray::devicelink
