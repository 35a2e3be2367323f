// A listening Unix-domain socket with one thread per accepted connection: the plumbing shared
// by the simulated usbmuxd and the control socket.
//
// stop() closes the listener, wakes every connection that is still blocked on its socket and
// joins all threads, so nothing outlives the server. The socket file is removed on stop.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
  struct Worker {
    std::thread thread;
    std::shared_ptr<Connection> connection;
    std::atomic<bool> done{false};
  };

  UnixServer(std::filesystem::path path, int listener, int wakeRead, int wakeWrite,
             Handler handler);
  void acceptLoop();
  void reapFinished();

  const std::filesystem::path m_path;
  int m_listener;
  int m_wakeRead;  // a byte on this pipe tells the accept thread to end
  int m_wakeWrite;
  const Handler m_handler;
  std::atomic<bool> m_stopping{false};
  std::thread m_acceptThread;
  std::mutex m_mutex;
  std::list<Worker> m_workers;
};

}  // namespace velloray::devicesim
