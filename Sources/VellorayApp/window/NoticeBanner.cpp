/*
 * Holds one notice text and a single timer that clears it, with hovering stopping the timer and
 * leaving starting a short new one.
 */
#include "VellorayApp/window/NoticeBanner.h"

#include <chrono>
#include <cmath>

namespace velloray::app {

NoticeBanner::NoticeBanner(Clock& clock, QObject* parent)
    : QObject(parent), m_timer(clock.makeTimer()) {}

void NoticeBanner::show(const QString& text, double seconds) {
  setText(text);
  scheduleDismissal(seconds);
}

void NoticeBanner::scheduleDismissal(double seconds) {
  const auto delay = std::chrono::milliseconds(std::llround(seconds * 1000.0));
  m_timer->start(delay, [this] {
    // show starts the timer even under a resting pointer, so it can fire while hovered; the text
    // then stays until setHovered(false) schedules its dismissal.
    if (!m_hovered) {
      setText({});
    }
  });
}

void NoticeBanner::stop() { m_timer->stop(); }

void NoticeBanner::setHovered(bool hovered) {
  if (hovered == m_hovered) {
    return;
  }
  m_hovered = hovered;
  Q_EMIT hoveredChanged();
  if (hovered) {
    m_timer->stop();
  } else if (!m_text.isEmpty()) {
    scheduleDismissal(1.5);
  }
}

void NoticeBanner::setText(const QString& text) {
  if (text == m_text) {
    return;
  }
  m_text = text;
  Q_EMIT textChanged();
}

}  // namespace velloray::app
