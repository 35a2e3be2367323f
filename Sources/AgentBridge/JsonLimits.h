// Bounds on the JSON the agent channel accepts from outside.
//
// The parser itself is iterative, but serialising, copying and walking a value recurse once per
// level: a line nested tens of thousands deep overflows the stack wherever it goes next. Such a
// line is refused before it is parsed; no real request nests more than a handful of levels.
#pragma once

#include <cstddef>
#include <string_view>

namespace velloray::bridge {

// The deepest arrays and objects may nest, as in the core's property-list readers.
inline constexpr std::size_t kMaxJsonNesting = 512;
// The longest line either end of the channel reads; a whole layout is far smaller.
inline constexpr std::size_t kMaxJsonLine = std::size_t{16} << 20;

// Whether arrays and objects in `text` nest deeper than `limit`, counting brackets outside
// strings. Text that is not JSON is measured all the same; the parser refuses it afterwards.
bool nestsDeeperThan(std::string_view text, std::size_t limit = kMaxJsonNesting);

}  // namespace velloray::bridge
