/*
 * Moves whole messages: send encodes a frame and writes it in one call, receive reads the prefix
 * and then as many bytes as it announces.
 */
#include "DeviceLink/PlistChannel.h"

#include <limits>
#include <utility>

namespace velloray::devicelink {

using core::fail;
using core::PlistValue;
using core::Result;

asio::awaitable<Result<void, DeviceLinkError>> PlistChannel::send(PlistValue value) {
  auto frame = encodePlistFrame(value, m_format);
  if (!frame)
    co_return fail(frame.error());
  // The local pointer keeps the stream alive while the write is suspended, even if this channel is
  // destroyed meanwhile.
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
  // Zero was refused above, so this waits for at least one byte.
  auto payload = co_await stream->read(*length, timeout, what);
  if (!payload)
    co_return fail(payload.error());
  co_return plistFramePayload(*payload, what);
}

}  // namespace velloray::devicelink
