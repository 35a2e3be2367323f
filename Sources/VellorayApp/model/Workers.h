// The threads device work runs on: the poll, device reads, icon downloads and an apply. One
// pool is shared by the root model and the objects beside it, so shutting down joins them all.
//
// Owned by AppModel, which outlives everything that starts jobs here. Jobs report back with
// queued calls to objects on the main thread; stopAndJoin() runs before those objects go.
#pragma once

#include <QThreadPool>
#include <functional>

namespace velloray::app {

class Workers {
 public:
  Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers();

  void start(std::function<void()> job);
  // Drops the jobs not yet begun and waits for those under way.
  void stopAndJoin();

 private:
  QThreadPool m_pool;
};

}  // namespace velloray::app
