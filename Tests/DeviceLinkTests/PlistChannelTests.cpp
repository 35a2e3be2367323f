/*
 * Tests PlistChannel over a connected stream pair, with the test playing the device through raw
 * reads and writes on the peer end. Frames are a four-byte big-endian length followed by a
 * property list, and they are built by hand here so that the channel is not checked against its
 * own framing. The tests cover both formats, limits on the length, bad payloads, early closing and
 * data that arrives in pieces.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "DeviceLink/PlistChannel.h"
#include "FakeUsbmuxd.h"
#include "TestLoop.h"

namespace velloray::devicelink {
namespace {

using namespace std::chrono_literals;
using core::PlistFormat;
using core::PlistValue;
using testing::serializedPlist;
using testing::TestLoop;

// Builds the prefix of a frame, highest byte first: 272 becomes 00 00 01 10.
std::string bigEndian(std::uint32_t length) {
  return {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
          static_cast<char>(length >> 8), static_cast<char>(length)};
}

class PlistChannelTest : public ::testing::Test {
 protected:
  void TearDown() override { pair.closePeer(); }

  // Collects bytes until count is reached or the stream ends. A short result is returned as it is,
  // so callers check its size before they index into it.
  std::string peerRead(std::size_t count) {
    std::string out(count, '\0');
    std::size_t have = 0;
    while (have < count) {
      const ssize_t got = ::read(pair.peer, out.data() + have, count - have);
      if (got <= 0)
        break;
      have += static_cast<std::size_t>(got);
    }
    out.resize(have);
    return out;
  }

  // The channel must outlive the receive that runs on it.
  auto receive(PlistChannel& channel, Duration timeout = 10s) {
    // Spawning rather than running lets a test write to the peer while the receive is still
    // pending, then collect the result from the slot.
    return loop.spawn(channel.receive("home screen layout", timeout));
  }

  TestLoop loop;
  // Members are initialised in the order they are declared: the pair needs the loop, and both
  // channels need the pair's stream.
  testing::StreamPair pair = testing::makeStreamPair(loop.io);
  PlistChannel xml{pair.stream, PlistFormat::xml};
  PlistChannel binary{pair.stream, PlistFormat::binary};
  PlistValue message =
      PlistValue::dictionary({{"Request", "QueryType"}, {"Label", "Velloray"}, {"Count", 3}});
};

TEST_F(PlistChannelTest, SendsALengthPrefixedListInTheChannelsFormat) {
  for (PlistChannel* channel : {&xml, &binary}) {
    SCOPED_TRACE(channel->format() == PlistFormat::xml ? "xml" : "binary");
    ASSERT_TRUE(loop.run(channel->send(message)));
    const std::string prefix = peerRead(4);
    ASSERT_EQ(prefix.size(), 4u);
    // Plain char may be signed, so a byte such as 0x90 would be sign-extended and spoil the higher
    // bits without the cast to uint8_t.
    const std::uint32_t length = (static_cast<std::uint8_t>(prefix[0]) << 24) |
                                 (static_cast<std::uint8_t>(prefix[1]) << 16) |
                                 (static_cast<std::uint8_t>(prefix[2]) << 8) |
                                 static_cast<std::uint8_t>(prefix[3]);
    const std::string payload = peerRead(length);
    EXPECT_EQ(payload, serializedPlist(message, channel->format()));
  }
}

// A channel's format governs what it sends, while a reply is recognised by its content; all four
// combinations must parse.
TEST_F(PlistChannelTest, AcceptsRepliesInEitherFormatOnEitherChannel) {
  for (PlistChannel* channel : {&xml, &binary}) {
    for (PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
      const std::string payload = serializedPlist(message, format);
      pair.peerWrite(bigEndian(static_cast<std::uint32_t>(payload.size())) + payload);
      auto reply = loop.run(channel->receive("QueryType", 10s));
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(*reply, message);
    }
  }
}

TEST_F(PlistChannelTest, ALengthOutOfRangeIsMalformedWithoutReadingFurther) {
  // Zero and 2^28 (268435456) lie just outside the accepted range, and the last value is the
  // largest a prefix can hold. No payload follows, so the error has to come from the prefix alone.
  for (std::uint32_t length : {0u, 1u << 28, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    pair.peerWrite(bigEndian(length));
    auto slot = receive(xml);
    auto& reply = loop.waitFor(slot);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), DeviceLinkError::malformedReply("home screen layout length"));
    EXPECT_EQ(reply.error().description(),
              "The device sent something unexpected (home screen layout length).");
  }
}

TEST_F(PlistChannelTest, TheLargestLengthIsReadAndThenParsed) {
  // 2^28 - 1 is accepted: the channel goes on to wait for that many bytes.
  pair.peerWrite(bigEndian((1u << 28) - 1) + "<?xml");
  // Running into the short timeout is the proof that the length passed, since a rejected one would
  // give malformedReply instead.
  auto reply = loop.run(xml.receive("installed apps", 50ms));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), DeviceLinkError::timedOut("installed apps"));
}

TEST_F(PlistChannelTest, APayloadThatIsNoPropertyListIsMalformed) {
  // The frame is complete, with five bytes announced and five sent, so only the parsing can fail.
  // The error then names the reply without the "length" suffix.
  pair.peerWrite(bigEndian(5) + "hello");
  auto reply = loop.run(binary.receive("grid size", 10s));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), DeviceLinkError::malformedReply("grid size"));
}

TEST_F(PlistChannelTest, APeerClosingMidFrameClosesTheChannel) {
  const std::string payload = serializedPlist(message, PlistFormat::xml);
  // The prefix announces the full payload but only ten bytes follow, so the receive is still
  // waiting when the peer closes.
  pair.peerWrite(bigEndian(static_cast<std::uint32_t>(payload.size())) + payload.substr(0, 10));
  pair.closePeer();
  auto reply = loop.run(xml.receive("GetValue", 10s));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), DeviceLinkError::connectionClosed());
}

TEST_F(PlistChannelTest, AFrameArrivingInPiecesIsAssembled) {
  const std::string payload = serializedPlist(message, PlistFormat::binary);
  const std::string whole = bigEndian(static_cast<std::uint32_t>(payload.size())) + payload;
  auto slot = receive(xml);
  // The first piece of seven bytes holds the prefix and three bytes of payload. Before each piece
  // is written, the last included, the receive must still be pending.
  for (std::size_t at = 0; at < whole.size(); at += 7) {
    loop.settle();
    EXPECT_FALSE(slot->has_value());
    pair.peerWrite(whole.substr(at, 7));
  }
  auto& reply = loop.waitFor(slot);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, message);
}

// An ordinary value converts exactly, while one too large for Duration must be clamped to its
// maximum rather than wrap around.
TEST(PlistChannelSecondsTest, SaturatesInsteadOfOverflowing) {
  EXPECT_EQ(secondsAsDuration(20), std::chrono::seconds(20));
  EXPECT_EQ(secondsAsDuration(std::numeric_limits<std::int64_t>::max()), Duration::max());
}

}  // namespace
}  // namespace velloray::devicelink
