#include "DeviceLink/EventLoop.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace velloray::devicelink {

EventLoop& EventLoop::shared() {
  // OpenSSL registers its exit-time cleanup when it is first set up. Doing that before the loop
  // exists makes the cleanup run after the loop's destructor has joined the thread, so the
  // thread's own OpenSSL state is released with it instead of being orphaned at exit.
  [[maybe_unused]] static const bool tlsReady = OPENSSL_init_ssl(0, nullptr) == 1;
  static EventLoop loop;
  return loop;
}

EventLoop::EventLoop()
    : m_context(1), m_work(asio::make_work_guard(m_context)), m_thread([this] {
        m_context.run();
        OPENSSL_thread_stop();
      }) {}

EventLoop::~EventLoop() {
  m_work.reset();
  m_context.stop();
  if (m_thread.joinable())
    m_thread.join();
}

}  // namespace velloray::devicelink
