/*
 * Implements timers for a clock moved by hand and for a sped-up system clock. A manual timer
 * enters itself in its clock's list when made and leaves it when destroyed, and a dying clock
 * clears the back pointer of those remaining, so either may go first. Due calls run inside
 * advance(), on the caller's thread.
 */
#include "Support/TestClocks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace velloray::apptest {

class ManualClock::Timer final : public app::ClockTimer {
 public:
  explicit Timer(ManualClock& clock) : m_clock(&clock) { clock.m_timers.push_back(this); }
  ~Timer() override {
    if (m_clock) {
      std::erase(m_clock->m_timers, this);
    }
  }

  // Starting again replaces both the due time and the call.
  void start(std::chrono::milliseconds delay, std::function<void()> call) override {
    m_due = (m_clock ? m_clock->m_now : std::chrono::milliseconds{0}) + delay;
    m_call = std::move(call);
  }
  void stop() override { m_due.reset(); }
  [[nodiscard]] bool isActive() const override { return m_due.has_value(); }

  ManualClock* m_clock;
  std::optional<std::chrono::milliseconds> m_due;
  std::function<void()> m_call;
};

ManualClock::~ManualClock() {
  for (Timer* timer : m_timers) {
    timer->m_clock = nullptr;
  }
}

std::unique_ptr<app::ClockTimer> ManualClock::makeTimer() { return std::make_unique<Timer>(*this); }

// From 0 with a timer due at 10, advance(20) runs its call with now() at 10. If that call starts a
// 5 ms timer, it runs at 15, and the clock ends at 20.
void ManualClock::advance(std::chrono::milliseconds step) {
  const auto target = m_now + step;
  for (;;) {
    Timer* next = nullptr;
    for (Timer* timer : m_timers) {
      // The strict comparison lets the timer made first win a tie.
      if (timer->m_due && *timer->m_due <= target && (!next || *timer->m_due < *next->m_due)) {
        next = timer;
      }
    }
    if (!next) {
      break;
    }
    m_now = *next->m_due;
    // Cleared before the call, so that a start() inside the call is not wiped out afterwards.
    next->m_due.reset();
    // The call may start its own timer again, which replaces m_call: run a copy.
    auto call = next->m_call;
    call();
  }
  m_now = target;
}

std::unique_ptr<app::ClockTimer> ScaledClock::makeTimer() {
  class Scaled final : public app::ClockTimer {
   public:
    Scaled(std::unique_ptr<app::ClockTimer> inner, double scale)
        : m_inner(std::move(inner)), m_scale(scale) {}
    void start(std::chrono::milliseconds delay, std::function<void()> call) override {
      // At scale 0.01 a delay of 3000 ms becomes 30 ms, and one of 40 ms rounds to 0.
      m_inner->start(std::chrono::milliseconds(std::llround(delay.count() * m_scale)),
                     std::move(call));
    }
    void stop() override { m_inner->stop(); }
    [[nodiscard]] bool isActive() const override { return m_inner->isActive(); }

   private:
    std::unique_ptr<app::ClockTimer> m_inner;
    double m_scale;
  };
  return std::make_unique<Scaled>(app::Clock::system().makeTimer(), m_scale);
}

}  // namespace velloray::apptest
