/*
 * Exercises DeviceStream from both ends: the test holds the peer side of a socket pair and writes,
 * closes or stays silent while the stream's coroutines run on a TestLoop. spawn() starts an
 * operation that can be inspected while it is pending, run() drives one to its end, and settle()
 * lets outstanding work proceed in between. The reads share one buffer, which outlives both the
 * peer's close and the start of TLS. A lost connection or a broken handshake stays with the
 * stream, whereas a read timeout affects just that read.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <filesystem>
#include <thread>

#include "DeviceLink/DeviceStream.h"
#include "TestCertificates.h"
#include "TestLoop.h"
#include "TestTLSServer.h"

namespace velloray::devicelink {
namespace {

using namespace std::chrono_literals;
using testing::bytesOf;
using testing::makeStreamPair;
using testing::StreamPair;
using testing::TestLoop;
using testing::textOf;

// Deadline for operations that should finish. A passing test does not wait for it; a broken one
// ends after ten seconds instead of hanging.
constexpr Duration kLong = 10s;

class DeviceStreamTest : public ::testing::Test {
 protected:
  // Tests that closed the peer themselves come through here as well, so this can be the second
  // call.
  void TearDown() override { pair.closePeer(); }

  // Starts a read without waiting for it, so the test can act as the peer meanwhile. The last
  // argument is the label a timeout error carries.
  auto read(std::int64_t count, Duration timeout = kLong, std::string what = "usbmuxd") {
    return loop.spawn(pair.stream->read(count, timeout, std::move(what)));
  }

  TestLoop loop;
  // Built on loop.io, so it has to be declared after the loop, which also means it is destroyed
  // first.
  StreamPair pair = makeStreamPair(loop.io);
};

// A count of zero or less is answered before the state of the connection matters: the stream is
// already closed, and the result is still an empty success.
TEST_F(DeviceStreamTest, ReadOfNothingCompletesAtOnceEvenWhenClosed) {
  pair.stream->close();
  for (std::int64_t count : {0, -1, -100}) {
    SCOPED_TRACE(count);
    auto result = loop.run(pair.stream->read(count, kLong, "usbmuxd"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
  }
}

// "ab" gives 2 of the 5 bytes, so the read keeps waiting. "cdefg" brings the total to 7: the read
// takes 5 and 2 remain.
TEST_F(DeviceStreamTest, PiecesCompleteAWaitingReadOnlyOnceTheCountIsReached) {
  auto first = read(5);
  // Without this the read might not have started, and finding it unfinished would prove nothing.
  loop.settle();
  EXPECT_FALSE(first->has_value());
  pair.peerWrite("ab");
  loop.settle();
  EXPECT_FALSE(first->has_value());
  pair.peerWrite("cdefg");
  auto& bytes = loop.waitFor(first);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(textOf(*bytes), "abcde");
  // The extra bytes stay buffered for the next read.
  auto rest = loop.run(pair.stream->read(2, kLong, "usbmuxd"));
  ASSERT_TRUE(rest);
  EXPECT_EQ(textOf(*rest), "fg");
}

// Of six bytes, four are taken and two stay. Asking for three fails because no more can arrive,
// but it must not consume the two. The buffer is therefore looked at before the recorded failure.
TEST_F(DeviceStreamTest, BufferedBytesOutliveThePeerAndTheFirstFailureSticks) {
  pair.peerWrite("012345");
  pair.closePeer();
  loop.settle();
  auto head = loop.run(pair.stream->read(4, kLong, "usbmuxd"));
  ASSERT_TRUE(head);
  EXPECT_EQ(textOf(*head), "0123");
  auto tooMuch = loop.run(pair.stream->read(3, kLong, "usbmuxd"));
  ASSERT_FALSE(tooMuch);
  EXPECT_EQ(tooMuch.error(), DeviceLinkError::connectionClosed());
  // The two bytes that did arrive are still there.
  auto tail = loop.run(pair.stream->read(2, kLong, "usbmuxd"));
  ASSERT_TRUE(tail);
  EXPECT_EQ(textOf(*tail), "45");
  // A TLS attempt after the close reports the recorded failure, not a TLS error.
  const auto host = testing::makeIdentity();
  // These credentials are valid and belong together, so they cannot be the cause of the error.
  auto tls = loop.run(
      pair.stream->startTLS(bytesOf(host.certificatePEM), bytesOf(host.privateKeyPEM), kLong));
  ASSERT_FALSE(tls);
  EXPECT_EQ(tls.error(), DeviceLinkError::connectionClosed());
}

// Two of four bytes have arrived when the peer closes. The read reports the failure and does not
// hand over a short result.
TEST_F(DeviceStreamTest, PeerClosingFailsTheWaitingRead) {
  auto waiting = read(4);
  pair.peerWrite("ab");
  loop.settle();
  pair.closePeer();
  auto& result = loop.waitFor(waiting);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), DeviceLinkError::connectionClosed());
}

TEST_F(DeviceStreamTest, ATimeoutFailsOnlyThatRead) {
  // Nothing has been written yet, so the 20 ms limit has to end this read. Its label comes back
  // inside the error.
  auto late = loop.run(pair.stream->read(4, 20ms, "grid size"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), DeviceLinkError::timedOut("grid size"));
  pair.peerWrite("abcd");
  auto next = loop.run(pair.stream->read(4, kLong, "icon image"));
  ASSERT_TRUE(next);
  EXPECT_EQ(textOf(*next), "abcd");
}

// The first read finishes long before its 30 ms limit. The 60 ms pause then carries the second
// read past that moment, where a timer not tied to its own read would end the wrong one.
TEST_F(DeviceStreamTest, TheTimerOfAnEarlierReadLeavesALaterReadAlone) {
  auto quick = read(2, 30ms);
  pair.peerWrite("ok");
  ASSERT_TRUE(loop.waitFor(quick));
  auto later = read(2, kLong);
  // Let the first read's deadline pass while the second one waits.
  asio::steady_timer pause(loop.io, 60ms);
  // The timer is a parameter and not a capture, because a coroutine keeps its parameters in its
  // frame but not the lambda object that holds captures.
  loop.run([](asio::steady_timer& timer) -> asio::awaitable<bool> {
    co_await timer.async_wait(asio::use_awaitable);
    co_return true;
  }(pause));
  EXPECT_FALSE(later->has_value());
  pair.peerWrite("go");
  auto& result = loop.waitFor(later);
  ASSERT_TRUE(result);
  EXPECT_EQ(textOf(*result), "go");
}

// One read can wait at a time. A second one takes the place of the first, which ends with an
// error, and the connection stays usable for the newer read.
TEST_F(DeviceStreamTest, ANewerReadFailsTheOlderOne) {
  auto older = read(4);
  loop.settle();
  auto newer = read(4);
  auto& first = loop.waitFor(older);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), DeviceLinkError::malformedReply("overlapping reads"));
  pair.peerWrite("data");
  auto& second = loop.waitFor(newer);
  ASSERT_TRUE(second);
  EXPECT_EQ(textOf(*second), "data");
}

TEST_F(DeviceStreamTest, WritesReachThePeerAndFailOnceClosed) {
  auto written = loop.run(pair.stream->write(bytesOf("hello")));
  ASSERT_TRUE(written);
  char got[5];
  ASSERT_EQ(::read(pair.peer, got, 5), 5);
  EXPECT_EQ(std::string(got, 5), "hello");
  // Closing from this side gives later writes the same error as a close by the peer.
  pair.stream->close();
  auto refused = loop.run(pair.stream->write(bytesOf("again")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), DeviceLinkError::connectionClosed());
}

TEST(DeviceStreamConnectTest, AnUnreachableSocketIsUsbmuxdUnavailable) {
  TestLoop loop;
  const auto missing = std::filesystem::temp_directory_path() / "velloray-no-such-socket";
  auto result = loop.run(DeviceStream::connect(missing.string()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), DeviceLinkError::usbmuxdUnavailable("No such file or directory"));

  // A Unix socket path has to fit into sun_path, which holds about a hundred characters, so 200
  // cannot work. Only the kind is checked here, not the reason text.
  auto tooLong = loop.run(DeviceStream::connect(std::string(200, 'x')));
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().kind(), DeviceLinkError::Kind::usbmuxdUnavailable);
}

TEST(DeviceStreamConnectTest, ConnectsToAListeningSocket) {
  TestLoop loop;
  const auto path = std::filesystem::temp_directory_path() /
                    ("velloray-stream-" + std::to_string(::getpid()) + ".sock");
  // bind() fails when the path already exists, so a leftover from a crashed run with the same
  // process id is cleared first.
  std::filesystem::remove(path);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the copy stops one byte short, so the path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // The kernel completes the connection from the listen queue, which is why accept() can follow on
  // the same thread without a deadlock.
  auto connected = loop.run(DeviceStream::connect(path.string()));
  ASSERT_TRUE(connected);
  const int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(::write(accepted, "hi", 2), 2);
  auto greeting = loop.run((*connected)->read(2, kLong, "usbmuxd"));
  ASSERT_TRUE(greeting);
  EXPECT_EQ(textOf(*greeting), "hi");
  ::close(accepted);
  ::close(listener);
  // Closing the listener does not delete the socket's file.
  std::filesystem::remove(path);
}

// TLS

class DeviceStreamTLSTest : public DeviceStreamTest {
 protected:
  // Spawned and not run to the end, so that the test can play the other side of the handshake.
  auto startTLS(Duration timeout = kLong) {
    return loop.spawn(
        pair.stream->startTLS(bytesOf(host.certificatePEM), bytesOf(host.privateKeyPEM), timeout));
  }

  // The server thread uses the peer descriptor, so it must end before the base class closes it.
  // Destroying a thread that is still joinable would also terminate the process.
  void TearDown() override {
    if (server.joinable())
      server.join();
    DeviceStreamTest::TearDown();
  }

  testing::Identity host = testing::makeIdentity();
  std::thread server;
};

// Reading 2 of "PLAIN" leaves "AIN" unread when the handshake begins. Those bytes must not be
// taken for TLS data, and they come out before "pong". The chain is expected with the host
// certificate first and its issuer after it.
TEST_F(DeviceStreamTLSTest, UpgradesInPlaceKeepingPlainBytesAndPresentingTheChainInOrder) {
  std::vector<std::string> presented;
  std::string request;
  pair.peerWrite("PLAIN");
  auto head = loop.run(pair.stream->read(2, kLong, "StartSession"));
  ASSERT_TRUE(head);
  // A handshake needs both sides to be active at once, hence the second thread.
  server = std::thread([&, fd = pair.peer] {
    testing::TLSServer tls(fd);
    if (!tls.accept())
      return;
    presented = tls.presentedChain();
    request = tls.read(4);
    tls.write("pong");
  });
  auto starting = startTLS();
  auto& started = loop.waitFor(starting);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(pair.stream->isEncrypted());
  // Received before the upgrade: still there, still plain.
  auto rest = loop.run(pair.stream->read(3, kLong, "StartSession"));
  ASSERT_TRUE(rest);
  EXPECT_EQ(textOf(*rest), "AIN");
  ASSERT_TRUE(loop.run(pair.stream->write(bytesOf("ping"))));
  auto reply = loop.run(pair.stream->read(4, kLong, "GetValue"));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(textOf(*reply), "pong");
  // The thread writes request and presented without a lock, so they may be read only after the
  // join.
  server.join();
  EXPECT_EQ(request, "ping");
  EXPECT_EQ(presented, (std::vector<std::string>{"Velloray Test Host", "Velloray Test CA"}));
}

// Recent OpenSSL defaults can refuse both this protocol version and SHA-1 signatures, so the
// stream has to allow them explicitly for old pairing records to work.
TEST_F(DeviceStreamTLSTest, SpeaksTLS10WithSHA1SignedPairingCertificates) {
  host = testing::makeIdentity({EVP_sha1(), true, "Velloray Test Host"});
  // Starts at a value that is no TLS version, so a handshake that never completed cannot pass the
  // final check.
  int version = 0;
  server = std::thread([&, fd = pair.peer] {
    testing::TLSServer tls(fd, {TLS1_VERSION});
    if (!tls.accept())
      return;
    version = tls.version();
    tls.write("ok");
  });
  auto starting = startTLS();
  auto& started = loop.waitFor(starting);
  ASSERT_TRUE(started) << started.error();
  auto reply = loop.run(pair.stream->read(2, kLong, "QueryType"));
  ASSERT_TRUE(reply);
  server.join();
  EXPECT_EQ(version, TLS1_VERSION);
}

// The peer is open but no server runs on it, so the handshake gets no answer and no error either.
// Only the deadline can end it.
TEST_F(DeviceStreamTLSTest, APeerThatNeverAnswersTimesOut) {
  auto starting = startTLS(50ms);
  auto& started = loop.waitFor(starting);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), DeviceLinkError::timedOut("encrypted session"));
}

// A close in the middle of the handshake counts as a lost connection, not as a TLS failure.
TEST_F(DeviceStreamTLSTest, APeerClosingDuringTheHandshakeClosesTheConnection) {
  auto starting = startTLS();
  loop.settle();
  pair.closePeer();
  auto& started = loop.waitFor(starting);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), DeviceLinkError::connectionClosed());
}

TEST_F(DeviceStreamTLSTest, GarbageFromThePeerIsATLSFailureThatSticks) {
  auto starting = startTLS();
  loop.settle();
  // Sixty-four letters do not form a TLS record, so the handshake has to reject them.
  pair.peerWrite(std::string(64, 'Z'));
  auto& started = loop.waitFor(starting);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), DeviceLinkError::Kind::tlsFailed);
  EXPECT_FALSE(started.error().text().empty());
  // Even a plain read now returns the very same error, because a broken handshake leaves the
  // stream unusable.
  auto later = loop.run(pair.stream->read(1, kLong, "GetValue"));
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), started.error());
}

// These fail without any server on the other end. In the last row both texts are valid on their
// own, but the key does not belong to the certificate.
TEST_F(DeviceStreamTLSTest, UnreadableCredentialsFailWithoutRevealingTheKey) {
  const auto other = testing::makeIdentity();
  struct Case {
    const char* name;
    std::string certificate;
    std::string key;
  };
  const Case cases[] = {
      {"NoCertificate", "not a certificate", host.privateKeyPEM},
      {"NoKey", host.certificatePEM, "not a key"},
      {"KeyOfAnotherCertificate", host.certificatePEM, other.privateKeyPEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = loop.run(pair.stream->startTLS(bytesOf(c.certificate), bytesOf(c.key), kLong));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), DeviceLinkError::Kind::tlsFailed);
    EXPECT_EQ(result.error().description().find("PRIVATE KEY"), std::string::npos);
    // Twenty characters from offset 40 lie past the PEM header line, so this looks for the encoded
    // key itself. It matters for the last row, the one that uses this key.
    EXPECT_EQ(result.error().description().find(other.privateKeyPEM.substr(40, 20)),
              std::string::npos);
    EXPECT_FALSE(pair.stream->isEncrypted());
  }
}

}  // namespace
}  // namespace velloray::devicelink
