// Automatic arrangement of the home-screen pages: alphabetically or by icon colour.
//
// Draft::arrange (Draft.h) gathers every item that may move off the pages (widgets stay, and on
// grids whose widget footprints cannot be trusted a page holding a widget stays whole), sorts
// them, and refills the pages in that order. The Dock, the Shelf, the App Library list and the
// inside of folders are never touched, and nothing leaves the pages.
#pragma once

#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "VellorayCore/Uuid.h"

namespace velloray::core {

// The measured colour of an icon; each field a fraction from 0 to 1.
struct ColorKey {
  double hue = 0;
  double saturation = 0;
  double brightness = 0;

  // Greys, whites and near-blacks: saturation below 0.18 or brightness below 0.14.
  [[nodiscard]] bool isNeutral() const;
  // The hue as one of 12 steps; step k covers hues from (2k − 1)/24 up to (2k + 1)/24, so
  // hues within 1/24 of 0 or 1 are step 0. A hue that is not a finite number is step 0.
  [[nodiscard]] int hueStep() const;

  friend bool operator==(const ColorKey&, const ColorKey&) = default;
};

class Arrangement {
 public:
  // The colour of every item whose icon colour is known.
  using Colors = std::unordered_map<Uuid, ColorKey>;

  static Arrangement color(Colors colors) { return Arrangement(std::move(colors)); }
  static Arrangement alphabetical() { return Arrangement(Alphabetical{}); }

  [[nodiscard]] bool isAlphabetical() const { return m_value.index() == 1; }
  // The colours of a colour arrangement; nullptr for the alphabetical one.
  [[nodiscard]] const Colors* colors() const { return std::get_if<Colors>(&m_value); }

 private:
  struct Alphabetical {};
  explicit Arrangement(Colors colors) : m_value(std::move(colors)) {}
  explicit Arrangement(Alphabetical tag) : m_value(tag) {}

  std::variant<Colors, Alphabetical> m_value;
};

// The ordering a file browser gives names, in the user's locale: letters compared without
// regard to case, digit runs compared by numeric value. Negative, zero or positive like strcmp.
int compareNamesLocalized(std::string_view a, std::string_view b);

}  // namespace velloray::core
