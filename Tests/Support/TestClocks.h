// Clocks for the app's timed steps in tests: one the test moves by hand, to tell that something
// has not happened yet without sleeping, and one that runs the system's clock faster, for views
// that follow a walk-through in real time.
#pragma once

#include <chrono>
#include <vector>

#include "VellorayApp/model/Clock.h"

namespace velloray::apptest {

class ManualClock final : public app::Clock {
 public:
  ManualClock() = default;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  ~ManualClock() override;

  std::unique_ptr<app::ClockTimer> makeTimer() override;

  // Moves the clock on by `step`, running every call that comes due on the way in the order of
  // their due times (a call may start timers of its own; those run too when they fall due).
  void advance(std::chrono::milliseconds step);
  [[nodiscard]] std::chrono::milliseconds now() const { return m_now; }

 private:
  class Timer;
  std::chrono::milliseconds m_now{0};
  std::vector<Timer*> m_timers;
};

// The system's clock with every delay multiplied by `scale`.
class ScaledClock final : public app::Clock {
 public:
  explicit ScaledClock(double scale) : m_scale(scale) {}
  std::unique_ptr<app::ClockTimer> makeTimer() override;

 private:
  double m_scale;
};

}  // namespace velloray::apptest
