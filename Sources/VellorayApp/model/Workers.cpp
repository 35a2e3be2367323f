#include "VellorayApp/model/Workers.h"

#include <utility>

namespace velloray::app {

// Enough for a poll round, two loads and an apply in flight at once.
Workers::Workers() { m_pool.setMaxThreadCount(5); }

Workers::~Workers() { stopAndJoin(); }

void Workers::start(std::function<void()> job) { m_pool.start(std::move(job)); }

void Workers::stopAndJoin() {
  m_pool.clear();
  m_pool.waitForDone();
}

}  // namespace velloray::app
