// Result<T, E>: a value or the error that explains why there is none.
//
// Spelled like std::expected so it can become an alias once the project moves to C++23. Every
// library of ours uses this one type, the agent bridge included (this header needs nothing but
// the standard library). E is the area's own error type; an error that reaches the person or an
// agent carries its sentence in one shape: description() (see Described below).
#pragma once

#include <cassert>
#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velloray {

// The one shape of an error that is shown: description() is the whole sentence, ready to read.
template <class E>
concept Described = requires(const E& error) {
  { error.description() } -> std::convertible_to<std::string>;
};

// A failure put into words where it was understood, when no case of an error type fits it (a
// plan refused for one of several reasons, a file that could not be read).
class Failure {
 public:
  explicit Failure(std::string sentence) : m_sentence(std::move(sentence)) {}
  template <Described E>
  explicit Failure(const E& error) : m_sentence(error.description()) {}
  [[nodiscard]] const std::string& description() const { return m_sentence; }
  friend bool operator==(const Failure&, const Failure&) = default;

 private:
  std::string m_sentence;
};

template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : m_error(std::move(error)) {}
  [[nodiscard]] const E& error() const& { return m_error; }
  [[nodiscard]] E&& error() && { return std::move(m_error); }

 private:
  E m_error;
};

// Deduces the error type at the failure site: `return fail(PlistError::...)`.
template <class E>
Unexpected<std::decay_t<E>> fail(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result() requires std::is_default_constructible_v<T> : m_state(std::in_place_index<0>) {}
  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::remove_cvref_t<U>, Result>)&&(
      !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>)Result(U&& value)
      : m_state(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT
  template <class G>
  requires std::is_constructible_v<E, const G&> Result(const Unexpected<G>& failure)
      : m_state(std::in_place_index<1>, failure.error()) {}  // NOLINT
  template <class G>
  requires std::is_constructible_v<E, G&&> Result(Unexpected<G>&& failure)  // NOLINT
      : m_state(std::in_place_index<1>, std::move(failure).error()) {}

  [[nodiscard]] bool has_value() const { return m_state.index() == 0; }
  explicit operator bool() const { return has_value(); }

  [[nodiscard]] T& value() & { return checked(); }
  [[nodiscard]] const T& value() const& { return const_cast<Result*>(this)->checked(); }
  [[nodiscard]] T&& value() && { return std::move(checked()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  [[nodiscard]] T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  [[nodiscard]] const E& error() const& {
    assert(!has_value());
    return std::get<1>(m_state);
  }
  [[nodiscard]] E&& error() && {
    assert(!has_value());
    return std::get<1>(std::move(m_state));
  }

 private:
  T& checked() {
    assert(has_value());
    return std::get<0>(m_state);
  }

  std::variant<T, E> m_state;
};

// Result<void, E>: success carries nothing.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G>
  requires std::is_constructible_v<E, const G&> Result(const Unexpected<G>& failure)
      : m_error(failure.error()) {}  // NOLINT
  template <class G>
  requires std::is_constructible_v<E, G&&> Result(Unexpected<G>&& failure)
      : m_error(std::move(failure).error()) {}  // NOLINT

  [[nodiscard]] bool has_value() const { return !m_error.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value()); }
  [[nodiscard]] const E& error() const& {
    assert(!has_value());
    return *m_error;
  }
  [[nodiscard]] E&& error() && {
    assert(!has_value());
    return std::move(*m_error);
  }

 private:
  std::optional<E> m_error;
};

}  // namespace velloray
