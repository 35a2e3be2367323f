// Expected<T, E>: a value, or the error value that explains why there is none.
//
// The agent bridge is linked into the small velloray-mcp tool, which depends on nothing else of
// ours, so it keeps its own minimal result type. The names follow std::expected.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace velloray::bridge {

template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : m_error(std::move(error)) {}
  [[nodiscard]] const E& error() const& { return m_error; }
  [[nodiscard]] E&& error() && { return std::move(m_error); }

 private:
  E m_error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::remove_cvref_t<U>, Expected>)&&(
      !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>)Expected(U&& value)
      : m_state(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT
  template <class G>
  requires std::is_constructible_v<E, G&&> Expected(Unexpected<G> failure)  // NOLINT
      : m_state(std::in_place_index<1>, std::move(failure).error()) {}

  [[nodiscard]] bool has_value() const { return m_state.index() == 0; }
  explicit operator bool() const { return has_value(); }

  [[nodiscard]] T& value() & {
    assert(has_value());
    return std::get<0>(m_state);
  }
  [[nodiscard]] const T& value() const& {
    assert(has_value());
    return std::get<0>(m_state);
  }
  [[nodiscard]] T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(m_state));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  [[nodiscard]] const E& error() const& {
    assert(!has_value());
    return std::get<1>(m_state);
  }

 private:
  std::variant<T, E> m_state;
};

// Expected<void, E>: success carries nothing.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  template <class G>
  requires std::is_constructible_v<E, G&&> Expected(Unexpected<G> failure)
      : m_error(std::move(failure).error()) {}  // NOLINT

  [[nodiscard]] bool has_value() const { return !m_error.has_value(); }
  explicit operator bool() const { return has_value(); }
  [[nodiscard]] const E& error() const& {
    assert(!has_value());
    return *m_error;
  }

 private:
  std::optional<E> m_error;
};

}  // namespace velloray::bridge
