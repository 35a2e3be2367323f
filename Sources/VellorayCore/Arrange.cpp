#include "VellorayCore/Arrange.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "VellorayCore/Draft.h"
#include "VellorayCore/GridPacker.h"

namespace velloray::core {
namespace {

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The file-browser order for the user's locale (ICU reads it from the environment): accents
// count, case does not, digit runs compare by value. Opened once per thread, since a collator
// must not be shared between threads and opening one costs far more than a comparison.
UCollator* nameCollator() {
  thread_local CollatorPtr collator = [] {
    // ICU maps the C and POSIX locales to en_US_POSIX, whose collation sorts every capital
    // before every small letter; names would then sort by case. The root order is the neutral
    // choice when the environment names no real locale.
    const char* locale = uloc_getDefault();
    if (std::string_view(locale).starts_with("en_US_POSIX")) {
      locale = "";
    }
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr opened(ucol_open(locale, &status));
    if (U_FAILURE(status)) {
      return CollatorPtr();
    }
    ucol_setStrength(opened.get(), UCOL_SECONDARY);
    ucol_setAttribute(opened.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return opened;
  }();
  return collator.get();
}

std::u16string utf16(std::string_view text) {
  // Malformed UTF-8 is replaced, never refused: a name always gets a place in the order.
  std::u16string result(text.size(), u'\0');
  int32_t length = 0;
  int32_t substitutions = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                       &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       &substitutions, &status);
  result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return result;
}

// A byte string whose plain comparison is the collator's comparison of the name. Without a
// collator (no ICU data) the UTF-8 bytes themselves: code-point order.
std::string sortKey(UCollator* collator, const std::string& name) {
  if (collator == nullptr) {
    return name;
  }
  const std::u16string text = utf16(name);
  const auto* source = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::string key(64, '\0');
  int32_t needed = ucol_getSortKey(collator, source, length, reinterpret_cast<uint8_t*>(key.data()),
                                   static_cast<int32_t>(key.size()));
  if (needed > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(needed));
    needed = ucol_getSortKey(collator, source, length, reinterpret_cast<uint8_t*>(key.data()),
                             static_cast<int32_t>(key.size()));
  }
  // The key's own terminating zero is not part of the comparison.
  key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);
  return key;
}

// The pool order of `pool` sorted by `less`, stably.
template <class Less>
std::vector<std::size_t> stableOrder(std::size_t count, Less less) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

std::vector<std::size_t> alphabeticalOrder(const Page& pool) {
  UCollator* collator = nameCollator();
  std::vector<std::string> keys;
  keys.reserve(pool.size());
  for (const Item& item : pool) {
    keys.push_back(sortKey(collator, item.displayName()));
  }
  return stableOrder(pool.size(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}

struct ColorRank {
  int group;
  int step;
  double shade;
  std::string name;  // compared by code points: UTF-8 bytes compare in code-point order

  friend bool operator<(const ColorRank& a, const ColorRank& b) {
    return std::tie(a.group, a.step, a.shade, a.name) < std::tie(b.group, b.step, b.shade, b.name);
  }
};

std::vector<std::size_t> colorOrder(const Page& pool, const Arrangement::Colors& colors) {
  std::vector<ColorRank> ranks;
  ranks.reserve(pool.size());
  for (const Item& item : pool) {
    const auto found = colors.find(item.id());
    if (found == colors.end()) {
      ranks.push_back({2, 0, 0.0, item.displayName()});
      continue;
    }
    const ColorKey& key = found->second;
    // A brightness that is not a number would break the sort's ordering; it ranks as 0.
    const double shade = std::isfinite(key.brightness) ? -key.brightness : 0.0;
    if (key.isNeutral()) {
      ranks.push_back({1, 0, shade, item.displayName()});
    } else {
      ranks.push_back({0, key.hueStep(), shade, item.displayName()});
    }
  }
  return stableOrder(pool.size(),
                     [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
}

}  // namespace

bool ColorKey::isNeutral() const { return saturation < 0.18 || brightness < 0.14; }

int ColorKey::hueStep() const {
  const double shifted = std::fmod(hue + 1.0 / 24.0, 1.0);
  if (!std::isfinite(shifted)) {
    return 0;
  }
  return static_cast<int>(shifted * 12.0);
}

int compareNamesLocalized(std::string_view a, std::string_view b) {
  UCollator* collator = nameCollator();
  if (collator == nullptr) {
    return a.compare(b);
  }
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) {
    return a.compare(b);
  }
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

void Draft::arrange(const Arrangement& arrangement, const GridMetrics& grid) {
  // Where widget footprints cannot be trusted, a page with a widget cannot be refilled safely:
  // it keeps exactly what it has.
  const bool known = grid.widgetSizesKnown();
  const std::size_t pageCount = layout.pages.size();
  std::vector<bool> pinned(pageCount, false);
  std::vector<Page> kept(pageCount);
  Page pool;
  for (std::size_t j = 0; j < pageCount; ++j) {
    Page& page = layout.pages[j];
    const bool hasWidget = std::any_of(page.begin(), page.end(), [](const Item& item) {
      return item.kind() == Item::Kind::widget;
    });
    if (!known && hasWidget) {
      pinned[j] = true;
      kept[j] = std::move(page);
      continue;
    }
    for (Item& item : page) {
      (item.kind() == Item::Kind::widget ? kept[j] : pool).push_back(std::move(item));
    }
  }

  const std::vector<std::size_t> order = arrangement.colors() != nullptr
                                             ? colorOrder(pool, *arrangement.colors())
                                             : alphabeticalOrder(pool);

  const int columns = grid.columns();
  const std::int64_t cellsPerPage = static_cast<std::int64_t>(columns) * grid.rows();
  std::vector<Page> result;
  std::size_t next = 0;
  for (std::size_t j = 0;; ++j) {
    Page page;
    bool isPinned = false;
    if (j < pageCount) {
      page = std::move(kept[j]);
      isPinned = pinned[j];
    } else if (next == order.size()) {
      break;
    }
    const std::int64_t room =
        isPinned ? 0
                 : std::max<std::int64_t>(0, cellsPerPage - GridPacker::cellsUsed(page, columns));
    const std::size_t taking = std::min(static_cast<std::size_t>(room), order.size() - next);
    for (std::size_t k = 0; k < taking; ++k) {
      page.push_back(std::move(pool[order[next + k]]));
    }
    next += taking;
    if (!page.empty()) {
      result.push_back(std::move(page));
    }
  }
  layout.pages = std::move(result);
}

}  // namespace velloray::core
