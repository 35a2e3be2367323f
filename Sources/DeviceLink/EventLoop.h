// The device link's event loop: one io_context on one thread, where every device stream lives.
//
// Device operations are coroutines that run on this loop. Callers that are themselves on a
// worker thread use `runBlocking`, which starts an operation on the loop and waits for its
// result; a stop request cancels the operation (it closes what it opened) and ends the wait at
// once.
#pragma once

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "DeviceLink/DeviceLinkError.h"
#include "VellorayCore/Result.h"

namespace velloray::devicelink {

class EventLoop {
 public:
  // The process-wide loop, started on first use.
  static EventLoop& shared();

  EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  ~EventLoop();

  asio::io_context& context() { return m_context; }

  // Runs `operation` on the loop and waits for it. Returns nothing when `stop` was requested
  // before the operation finished. Must not be called from the loop's own thread.
  template <class T>
  std::optional<core::Result<T, DeviceLinkError>> runBlocking(
      asio::awaitable<core::Result<T, DeviceLinkError>> operation, std::stop_token stop = {}) {
    struct State {
      std::mutex mutex;
      std::condition_variable_any finished;
      std::optional<core::Result<T, DeviceLinkError>> result;
      asio::cancellation_signal cancel;
    };
    auto state = std::make_shared<State>();
    asio::co_spawn(
        m_context, wrapped<T>(std::move(operation)),
        asio::bind_cancellation_slot(
            state->cancel.slot(), [state](std::exception_ptr error,
                                          std::optional<core::Result<T, DeviceLinkError>> result) {
              std::lock_guard lock(state->mutex);
              // Only a cancelled operation unwinds by exception; its result is not
              // looked at.
              if (error || !result) {
                state->result.emplace(core::fail(DeviceLinkError::connectionClosed()));
              } else {
                state->result.emplace(std::move(*result));
              }
              state->finished.notify_all();
            }));
    std::stop_callback onStop(stop, [this, state] {
      asio::post(m_context, [state] { state->cancel.emit(asio::cancellation_type::terminal); });
    });
    std::unique_lock lock(state->mutex);
    if (!state->finished.wait(lock, stop, [&] { return state->result.has_value(); })) {
      return std::nullopt;
    }
    return std::move(state->result);
  }

 private:
  // co_spawn wants a default-constructible result.
  template <class T>
  static asio::awaitable<std::optional<core::Result<T, DeviceLinkError>>> wrapped(
      asio::awaitable<core::Result<T, DeviceLinkError>> operation) {
    auto result = co_await std::move(operation);
    co_return std::optional<core::Result<T, DeviceLinkError>>(std::move(result));
  }

  asio::io_context m_context;
  asio::executor_work_guard<asio::io_context::executor_type> m_work;
  std::thread m_thread;
};

}  // namespace velloray::devicelink
