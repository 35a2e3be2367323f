// Colour keys for a device's worth of icons: 500 distinct images at the size the device sends
// (120 pixels) and at a large desktop size, each with rounded transparent corners and a
// gradient and a white mark, as real icons have. The first colour arrangement after a load
// computes every key once like this; later ones find them in the model's cache.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPainterPath>
#include <map>
#include <vector>

#include "VellorayApp/images/IconColor.h"

namespace velloray::app {
namespace {

constexpr int kIcons = 500;

QImage icon(int index, int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, side);
  const double hue = (index * 0.618034) - static_cast<int>(index * 0.618034);
  gradient.setColorAt(0, QColor::fromHsvF(static_cast<float>(hue), 0.5F, 1.0F));
  gradient.setColorAt(1, QColor::fromHsvF(static_cast<float>(hue), 0.9F, 0.7F));
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
  painter.fillPath(shape, gradient);
  painter.fillRect(QRectF(side * 0.3, side * 0.3, side * 0.4, side * 0.4), Qt::white);
  return image;
}

const std::vector<QImage>& icons(int side) {
  static std::map<int, std::vector<QImage>> made;
  auto& images = made[side];
  if (images.empty()) {
    for (int index = 0; index < kIcons; ++index) {
      images.push_back(icon(index, side));
    }
  }
  return images;
}

void BM_ColorKeys(benchmark::State& state) {
  const std::vector<QImage>& images = icons(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const QImage& image : images) {
      benchmark::DoNotOptimize(IconColor::key(image));
    }
  }
  state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_ColorKeys)->Arg(120)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velloray::app

BENCHMARK_MAIN();
