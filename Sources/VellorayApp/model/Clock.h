// When the app's own timed steps come due: a notice's dismissal and the sample's walk-through.
// The program runs them on the system's monotonic clock; a test hands in a clock it moves by hand,
// so it can tell that something has not happened yet without sleeping.
//
// Timers live on the main thread and call back there.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace velloray::app {

// A single-shot timer: starting it again replaces the pending call.
class ClockTimer {
 public:
  virtual ~ClockTimer() = default;
  virtual void start(std::chrono::milliseconds delay, std::function<void()> call) = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual bool isActive() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual std::unique_ptr<ClockTimer> makeTimer() = 0;

  // The monotonic clock Qt's precise timers use.
  static Clock& system();
};

}  // namespace velloray::app
