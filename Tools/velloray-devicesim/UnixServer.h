// A listening Unix-domain socket that serves each accepted connection on a thread of its own:
// the plumbing shared by the simulated usbmuxd and the control socket.
//
// Threads are kept and reused rather than started per connection: a host opens several short
// connections per operation, and starting and ending a thread each time (its stack mapped and
// given back) costs more than the device work itself. A connection never waits for another
// one: when no thread is free, a new one starts.
//
// stop() closes the listener, wakes every connection that is still blocked on its socket and
// joins all threads, so nothing outlives the server. The socket file is removed on stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VellorayCore/Result.h"
#include "velloray-devicesim/Connection.h"

namespace velloray::devicesim {

class UnixServer {
 public:
  using Handler = std::function<void(Connection&)>;

  // Binds `path` (replacing a stale socket file, never any other kind of file) and starts
  // accepting. `mode` is applied to the socket file.
  static core::Result<std::unique_ptr<UnixServer>, std::string> start(std::filesystem::path path,
                                                                      unsigned mode,
                                                                      Handler handler);
  ~UnixServer();
  UnixServer(const UnixServer&) = delete;
  UnixServer& operator=(const UnixServer&) = delete;

  void stop();
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  UnixServer(std::filesystem::path path, int listener, int wakeRead, int wakeWrite,
             Handler handler);
  void acceptLoop();
  void work();

  const std::filesystem::path m_path;
  int m_listener;
  int m_wakeRead;  // a byte on this pipe tells the accept thread to end
  int m_wakeWrite;
  const Handler m_handler;
  std::atomic<bool> m_stopping{false};
  std::thread m_acceptThread;
  std::mutex m_mutex;
  std::condition_variable m_work;
  std::deque<std::unique_ptr<Connection>> m_waiting;  // accepted, not yet taken by a thread
  std::set<Connection*> m_serving;
  std::size_t m_idle = 0;  // threads waiting for a connection
  std::vector<std::thread> m_threads;
};

}  // namespace velloray::devicesim
