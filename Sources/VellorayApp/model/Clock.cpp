#include "VellorayApp/model/Clock.h"

#include <QTimer>

namespace velloray::app {
namespace {

class SystemTimer final : public ClockTimer {
 public:
  SystemTimer() {
    m_timer.setSingleShot(true);
    // A notice's few seconds and the walk-through's steps are felt; a coarse timer's 5 % is not
    // worth saving here.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // The call may start this timer again, which replaces m_call: run a copy.
      auto call = m_call;
      if (call) {
        call();
      }
    });
  }

  void start(std::chrono::milliseconds delay, std::function<void()> call) override {
    m_call = std::move(call);
    m_timer.start(delay);
  }
  void stop() override { m_timer.stop(); }
  [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }

 private:
  QTimer m_timer;
  std::function<void()> m_call;
};

class SystemClock final : public Clock {
 public:
  std::unique_ptr<ClockTimer> makeTimer() override { return std::make_unique<SystemTimer>(); }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace velloray::app
