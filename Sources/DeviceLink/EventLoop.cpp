#include "DeviceLink/EventLoop.h"

namespace velloray::devicelink {

EventLoop& EventLoop::shared() {
  static EventLoop loop;
  return loop;
}

EventLoop::EventLoop()
    : m_context(1),
      m_work(asio::make_work_guard(m_context)),
      m_thread([this] { m_context.run(); }) {}

EventLoop::~EventLoop() {
  m_work.reset();
  m_context.stop();
  if (m_thread.joinable())
    m_thread.join();
}

}  // namespace velloray::devicelink
