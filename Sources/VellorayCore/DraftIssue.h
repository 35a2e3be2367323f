// What keeps a draft from being written to the device.
//
// The write planner refuses to build a write while a draft has issues; the toolbar, the apply
// panel and the agent tools show them. Each issue's description() is its text wherever it is
// shown or returned. Draft::issues (Draft.h) finds them.
#pragma once

#include <cstdint>
#include <string>

namespace velloray::core {

class DraftIssue {
 public:
  // The cases, in this order.
  enum class Kind { pageOverfull, dockOverfull, tooManyPages, shelfNotEmpty };

  // `page` is 0-based and counts every page, empty ones included.
  static DraftIssue pageOverfull(std::int64_t page) { return {Kind::pageOverfull, page, 0, 0}; }
  static DraftIssue dockOverfull(std::int64_t count, std::int64_t max) {
    return {Kind::dockOverfull, 0, count, max};
  }
  static DraftIssue tooManyPages(std::int64_t count, std::int64_t max) {
    return {Kind::tooManyPages, 0, count, max};
  }
  static DraftIssue shelfNotEmpty(std::int64_t count) { return {Kind::shelfNotEmpty, 0, count, 0}; }

  [[nodiscard]] Kind kind() const { return m_kind; }
  // The payload of the case; 0 where the case has none.
  [[nodiscard]] std::int64_t page() const { return m_page; }
  [[nodiscard]] std::int64_t count() const { return m_count; }
  [[nodiscard]] std::int64_t max() const { return m_max; }

  // "Page 2 has more on it than fits." / "The Dock holds 4; it has 5." /
  // "There are 16 pages; the device allows 15." /
  // "1 item is still on the Shelf. Put it on a page or send it to the App Library."
  [[nodiscard]] std::string description() const;

  // Unused payloads are always zero, so comparing every field compares case and payload.
  friend bool operator==(const DraftIssue&, const DraftIssue&) = default;

 private:
  DraftIssue(Kind kind, std::int64_t page, std::int64_t count, std::int64_t max)
      : m_kind(kind), m_page(page), m_count(count), m_max(max) {}

  Kind m_kind;
  std::int64_t m_page;
  std::int64_t m_count;
  std::int64_t m_max;
};

}  // namespace velloray::core
