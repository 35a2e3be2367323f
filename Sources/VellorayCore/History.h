// A linear undo/redo stack of values.
//
// The application keeps its drafts in one (limit 200): every successful edit is committed as a
// new value, undo and redo step through the kept values. Values are stored whole; nothing is
// diffed. Not thread-safe: the owner uses it from one thread.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace velloray::core {

template <class T>
class History {
 public:
  // `limit` is the most values `past` keeps after a commit.
  History(T initial, std::size_t limit) : m_current(std::move(initial)), m_limit(limit) {}

  [[nodiscard]] const T& current() const { return m_current; }
  // Oldest first.
  [[nodiscard]] const std::deque<T>& past() const { return m_past; }
  // The next value to redo is the last.
  [[nodiscard]] const std::deque<T>& future() const { return m_future; }
  [[nodiscard]] std::size_t limit() const { return m_limit; }

  [[nodiscard]] bool canUndo() const { return !m_past.empty(); }
  [[nodiscard]] bool canRedo() const { return !m_future.empty(); }
  [[nodiscard]] std::size_t depth() const { return m_past.size(); }

  // The present value goes to the past (dropping the oldest beyond the limit); the future is
  // forgotten.
  void commit(T value) {
    m_past.push_back(std::move(m_current));
    while (m_past.size() > m_limit) {
      m_past.pop_front();
    }
    m_current = std::move(value);
    m_future.clear();
  }

  void undo() {
    if (m_past.empty()) {
      return;
    }
    m_future.push_back(std::move(m_current));
    m_current = std::move(m_past.back());
    m_past.pop_back();
  }

  // Redo does not trim the past to the limit; only a commit does.
  void redo() {
    if (m_future.empty()) {
      return;
    }
    m_past.push_back(std::move(m_current));
    m_current = std::move(m_future.back());
    m_future.pop_back();
  }

 private:
  T m_current;
  std::deque<T> m_past;
  std::deque<T> m_future;
  std::size_t m_limit;
};

}  // namespace velloray::core
