// Runs device-link coroutines on a private io_context in the test's own thread, so a test can
// start an operation, feed its peer, and look at the outcome step by step.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "DeviceLink/DeviceStream.h"

namespace velloray::devicelink::testing {

class TestLoop {
 public:
  template <class T>
  using Slot = std::shared_ptr<std::optional<T>>;

  // Starts `operation`; its result appears in the slot once it completes.
  template <class T>
  Slot<T> spawn(asio::awaitable<T> operation) {
    auto slot = std::make_shared<std::optional<T>>();
    asio::co_spawn(io, wrapped<T>(std::move(operation)),
                   [slot](std::exception_ptr error, std::optional<T> value) {
                     if (error)
                       std::rethrow_exception(error);
                     *slot = std::move(value);
                   });
    return slot;
  }

  // co_spawn wants a default-constructible result.
  template <class T>
  static asio::awaitable<std::optional<T>> wrapped(asio::awaitable<T> operation) {
    auto value = co_await std::move(operation);
    co_return std::optional<T>(std::move(value));
  }

  // Runs the loop until the slot is filled (a broken test gives up after a few seconds).
  template <class T>
  T& waitFor(const Slot<T>& slot) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!slot->has_value() && std::chrono::steady_clock::now() < giveUp) {
      if (io.stopped())
        io.restart();
      io.run_one_for(std::chrono::milliseconds(100));
    }
    if (!slot->has_value())
      throw std::runtime_error("operation did not complete");
    return **slot;
  }

  template <class T>
  T run(asio::awaitable<T> operation) {
    auto slot = spawn(std::move(operation));
    return std::move(waitFor(slot));
  }

  // Runs everything that is ready now, including socket events, without waiting.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      io.restart();
      while (io.poll() > 0) {
      }
    }
  }

  asio::io_context io;
};

// A connected socket pair: the stream under test on one end, a plain descriptor for the test's
// peer on the other.
struct StreamPair {
  std::shared_ptr<DeviceStream> stream;
  int peer = -1;

  void peerWrite(std::string_view bytes) const {
    ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closePeer() {
    if (peer >= 0)
      ::close(peer);
    peer = -1;
  }
};

inline StreamPair makeStreamPair(asio::io_context& io) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    throw std::runtime_error("socketpair");
  DeviceStream::Socket socket(io, asio::local::stream_protocol(), fds[0]);
  return StreamPair{DeviceStream::adopt(std::move(socket)), fds[1]};
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace velloray::devicelink::testing
