// A list whose copies share their elements until one of them is changed.
//
// Every edit and every history step copies the draft; a list that most steps leave alone (the
// App Library's records) then costs one reference per copy instead of all its elements. Reading
// goes through the const interface, which never copies; the changing members give this list its
// own elements first when another copy still holds them. To the caller it is a plain value that
// reads like a std::vector and converts to one.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace velloray::core {

template <class T>
class SharedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;  // changing goes through the members below

  SharedList() = default;
  SharedList(std::vector<T> elements)  // NOLINT: a list of records is a SharedList of them
      : m_elements(elements.empty() ? nullptr
                                    : std::make_shared<std::vector<T>>(std::move(elements))) {}
  SharedList(std::initializer_list<T> elements) : SharedList(std::vector<T>(elements)) {}

  operator const std::vector<T>&() const { return list(); }  // NOLINT: reads like the vector
  [[nodiscard]] const std::vector<T>& list() const { return m_elements ? *m_elements : none(); }

  [[nodiscard]] bool empty() const { return list().empty(); }
  [[nodiscard]] size_type size() const { return list().size(); }
  [[nodiscard]] const_iterator begin() const { return list().begin(); }
  [[nodiscard]] const_iterator end() const { return list().end(); }
  [[nodiscard]] const T& operator[](size_type index) const { return list()[index]; }
  [[nodiscard]] const T& front() const { return list().front(); }
  [[nodiscard]] const T& back() const { return list().back(); }

  // The elements to change in place, this list's own from now on.
  [[nodiscard]] std::vector<T>& edit() {
    if (!m_elements) {
      m_elements = std::make_shared<std::vector<T>>();
    } else if (m_elements.use_count() != 1) {
      m_elements = std::make_shared<std::vector<T>>(*m_elements);
    } else {
      acquireSoleUse();
    }
    return *m_elements;
  }
  [[nodiscard]] T& operator[](size_type index) { return edit()[index]; }
  void push_back(T element) { edit().push_back(std::move(element)); }
  void reserve(size_type count) { edit().reserve(count); }
  void clear() { m_elements.reset(); }
  // Positions are iterators of this list as read before the call.
  const_iterator erase(const_iterator position) {
    const auto index = position - begin();
    std::vector<T>& own = edit();
    return own.erase(own.begin() + index);
  }
  template <class Input>
  const_iterator insert(const_iterator position, Input first, Input last) {
    if (first == last) {
      return position;  // nothing to add: the elements stay shared
    }
    const auto index = position - begin();
    std::vector<T>& own = edit();
    return own.insert(own.begin() + index, first, last);
  }

  // Whether both still read the same elements, neither having changed them since one was copied.
  [[nodiscard]] bool sharesElementsWith(const SharedList& other) const {
    return m_elements == other.m_elements;
  }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.m_elements == b.m_elements || a.list() == b.list();
  }
  friend bool operator==(const SharedList& a, const std::vector<T>& b) { return a.list() == b; }

 private:
  static const std::vector<T>& none() {
    static const std::vector<T> empty;
    return empty;
  }
  // The last other holder may have let go on another thread; its reads must come before our
  // writes. The count is read relaxed, so an acquire fence orders them (GCC's ThreadSanitizer
  // does not model fences and warns about them).
  static void acquireSoleUse() {
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
  }

  std::shared_ptr<std::vector<T>> m_elements;  // null while empty; changed only while not shared
};

}  // namespace velloray::core
