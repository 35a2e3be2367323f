// Colour keys of images, icon file names and the icon cache on disk, and which identifiers a
// draft wants icons for.
#include <QBuffer>
#include <QColor>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "VellorayApp/images/IconCache.h"
#include "VellorayApp/images/IconColor.h"
#include "VellorayApp/images/IconImageProvider.h"
#include "VellorayApp/images/IconStore.h"
#include "VellorayApp/model/AppModel.h"
#include "VellorayApp/model/SampleData.h"
#include "VellorayCore/HomeLayout.h"

using namespace Qt::StringLiterals;
using velloray::app::AppModel;
using velloray::app::IconCache;
using velloray::app::IconColor;
using velloray::app::IconImageProvider;
using velloray::core::ColorKey;
using velloray::core::PlistValue;

// Checks the icon code from pixels up to finished pictures. Images are painted in memory by the
// helpers below, so each expected colour key, file or drawn face can be worked out by hand. The
// cache tests write real files into a temporary folder of their own and look at the folder itself
// as well as at what the cache reads back. The later tests build a model with default options and
// go through its icon store, the last of them passing the store's addresses on to an image
// provider. Slots ending in _data supply the rows for the slot of the same name.
Q_DECLARE_METATYPE(std::optional<ColorKey>)

namespace {

// An image whose columns are split into bands, left to right, each filled with one colour
// (straight alpha).
QImage bands(const QList<QColor>& colours, int side = 120) {
  QImage image(side, side, QImage::Format_RGBA8888);
  // Integer division, so the list must hold at least one colour and no more colours than there are
  // columns; otherwise this or the division by width below divides by zero.
  const int width = side / static_cast<int>(colours.size());
  for (int x = 0; x < side; ++x) {
    // The clamp gives leftover columns to the last band. With 7 colours on 120 columns a band is
    // 17 wide, and column 119 would ask for index 7 where 6 is the last.
    const QColor colour = colours.at(std::min<qsizetype>(x / width, colours.size() - 1));
    for (int y = 0; y < side; ++y) {
      image.setPixelColor(x, y, colour);
    }
  }
  return image;
}

QImage solid(const QColor& colour, int width = 120, int height = 120) {
  QImage image(width, height, QImage::Format_RGBA8888);
  image.fill(colour);
  return image;
}

// Returns an optional although it always holds a key: a test row's value must have exactly the
// type its column was declared with, and that column also carries rows with no key.
std::optional<ColorKey> key(double hue, double saturation, double brightness) {
  return ColorKey{hue, saturation, brightness};
}

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file suffix from which Qt could choose one.
  image.save(&buffer, "PNG");
  return bytes;
}

// The span only borrows the array's memory. Passing a temporary, as in spanOf(pngOf(...)), works
// within one call because the temporary lives to the end of the full expression; a span kept
// longer would dangle.
std::span<const std::uint8_t> spanOf(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
          static_cast<std::size_t>(bytes.size())};
}

std::filesystem::path pathOf(const QTemporaryDir& dir) { return dir.path().toStdString(); }

}  // namespace

// Each slot builds its own folder, cache or model, so the tests share no state and can run singly
// or in any order.
class IconTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Hue, saturation and brightness all run from 0 to 1, with hue as a fraction of the colour
  // circle: red 0, green 1/3, blue 2/3.
  void colorKey_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<std::optional<ColorKey>>("expected");

    QTest::newRow("pure red") << solid(QColor(255, 0, 0)) << key(0, 1, 1);
    QTest::newRow("pure green") << solid(QColor(0, 255, 0)) << key(1.0 / 3, 1, 1);
    QTest::newRow("pure blue") << solid(QColor(0, 0, 255)) << key(2.0 / 3, 1, 1);
    // Largest channel 128, smallest 0: saturation is 1 and brightness 128/255. Green stands at
    // half of red, so the hue is half of one sixth of the circle, 1/12.
    QTest::newRow("dark orange") << solid(QColor(128, 64, 0)) << key(1.0 / 12, 1, 128.0 / 255);
    QTest::newRow("grey has no saturation")
        << solid(QColor(128, 128, 128)) << key(0, 0, 128.0 / 255);
    QTest::newRow("white") << solid(QColor(255, 255, 255)) << key(0, 0, 1);
    QTest::newRow("black") << solid(QColor(0, 0, 0)) << key(0, 0, 0);
    // Mean saturation 25/255 ≈ 0.1, colourful enough (≥ 0.08) to keep a hue: raised to 0.2.
    QTest::newRow("pale red rises to 0.2") << solid(QColor(255, 230, 230)) << key(0, 0.2, 1);
    // Colourful weight 0.06 per pixel stays under 0.08: counted as grey.
    QTest::newRow("faint tint is grey") << solid(QColor(255, 240, 240)) << key(0, 0, 1);
    // Red and blue halves: the circular mean lies between them through magenta (5/6), not at
    // their arithmetic mean (1/3, green).
    QTest::newRow("hues average round the circle")
        << bands({QColor(255, 0, 0), QColor(0, 0, 255)}) << key(5.0 / 6, 1, 1);
    // Hues 0.95 and 0.05 have the arithmetic mean 0.5, which is cyan; round the circle they meet
    // at 0. The result may land a hair below 1 instead, which the comparison in colorKey() allows
    // for.
    QTest::newRow("hues either side of red stay red")
        << bands({QColor::fromHsvF(0.95, 1, 1), QColor::fromHsvF(0.05, 1, 1)}) << key(0, 1, 1);
    // Grey pixels carry no weight for the hue but count in saturation and brightness.
    QTest::newRow("grey pixels do not pull the hue")
        << bands({QColor(0, 255, 0), QColor(128, 128, 128), QColor(128, 128, 128),
                  QColor(128, 128, 128)})
        << key(1.0 / 3, 0.25, (1 + 3 * 128.0 / 255) / 4);
    // An alpha of 127 out of 255 is just under half, so every pixel is left out and there is no
    // key at all, which differs from the key of black.
    QTest::newRow("nothing above half opacity")
        << solid(QColor(255, 0, 0, 127)) << std::optional<ColorKey>();
    QTest::newRow("transparent") << solid(QColor(0, 0, 0, 0)) << std::optional<ColorKey>();
    // Straight alpha: a translucent pixel keeps its own brightness.
    QTest::newRow("translucent keeps its brightness")
        << solid(QColor(0, 0, 255, 160)) << key(2.0 / 3, 1, 1);
    // The means run over the counted pixels alone. If the transparent half took part as black,
    // saturation and brightness would come out near 0.5 instead of 1.
    QTest::newRow("transparent pixels are skipped")
        << bands({QColor(0, 0, 0, 0), QColor(0, 255, 0)}) << key(1.0 / 3, 1, 1);
    // The helper paints a 1024 by 1024 square; scaling it to 1024 by 100 ignores the proportions,
    // so each colour still covers half of the width and the expected hue stays 5/6.
    QTest::newRow("a wide image fills the bitmap")
        << bands({QColor(255, 0, 0), QColor(0, 0, 255)}, 1024).scaled(1024, 100)
        << key(5.0 / 6, 1, 1);
    QTest::newRow("tiny image") << solid(QColor(0, 255, 0), 1, 1) << key(1.0 / 3, 1, 1);
    QTest::newRow("null image") << QImage() << std::optional<ColorKey>();
  }

  void colorKey() {
    QFETCH(QImage, image);
    QFETCH(std::optional<ColorKey>, expected);
    const std::optional<ColorKey> actual = IconColor::key(image);
    // Compared first because a failed check leaves the function here, before an empty result could
    // be dereferenced below.
    QCOMPARE(actual.has_value(), expected.has_value());
    if (!expected) {
      return;
    }
    // Drawing rounds each channel to 8 bits; a hue near 1 is the same as one near 0.
    double hueDistance = std::abs(actual->hue - expected->hue);
    // Takes the shorter way round the circle: for 0.999 against 0 the plain difference is 0.999,
    // the other way 0.001. Greys are held to this as well, so their hue has to be reported as 0.
    hueDistance = std::min(hueDistance, 1 - hueDistance);
    QVERIFY2(hueDistance < 0.01, qPrintable(QString::number(actual->hue)));
    QVERIFY2(std::abs(actual->saturation - expected->saturation) < 0.01,
             qPrintable(QString::number(actual->saturation)));
    QVERIFY2(std::abs(actual->brightness - expected->brightness) < 0.01,
             qPrintable(QString::number(actual->brightness)));
    // The distance above would accept a hue of exactly 1 as equal to 0, so the half-open range
    // needs a check of its own.
    QVERIFY(actual->hue >= 0 && actual->hue < 1);
  }

  // The half-opacity line itself: 128/255 counts, 127/255 does not.
  void opacityThreshold() {
    // Four bytes per pixel in the order red, green, blue, alpha, 400 pixels in all. The loop makes
    // each one pure red at alpha 127.
    std::vector<std::uint8_t> pixels(4 * 400, 0);
    for (std::size_t at = 0; at < pixels.size(); at += 4) {
      pixels[at] = 255;
      pixels[at + 3] = 127;
    }
    QVERIFY(!IconColor::keyOfPixels(pixels));
    // Lifts the alpha of the first pixel only. One counted pixel among 400 is enough for a key,
    // and its saturation of 1 shows that the other 399 are not part of the mean.
    pixels[3] = 128;
    const auto counted = IconColor::keyOfPixels(pixels);
    QVERIFY(counted);
    QCOMPARE(counted->saturation, 1.0);
  }

  // Letters and digits of any script stay, as do dot, hyphen and underscore; the other characters
  // in these rows become the percent-encoded bytes of their UTF-8 form.
  void fileName_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bundle id") << u"com.apple.mobilesafari"_s << u"com.apple.mobilesafari.png"_s;
    QTest::newRow("kept punctuation") << u"a_b-c.D9"_s << u"a_b-c.D9.png"_s;
    QTest::newRow("slash") << u"com.example/app"_s << u"com.example%2Fapp.png"_s;
    QTest::newRow("space") << u"My App"_s << u"My%20App.png"_s;
    QTest::newRow("percent") << u"50%"_s << u"50%25.png"_s;
    QTest::newRow("colon and plus") << u"a:b+c"_s << u"a%3Ab%2Bc.png"_s;
    // Dots need no encoding here: with the suffix added, the name is an ordinary file name and no
    // longer means the parent folder.
    QTest::newRow("dots only") << u".."_s << u"...png"_s;
    QTest::newRow("unicode letters") << u"café.日本"_s << u"café.日本.png"_s;
    QTest::newRow("unicode digits") << u"app٣"_s << u"app٣.png"_s;
    QTest::newRow("emoji as UTF-8") << u"a😀"_s << u"a%F0%9F%98%80.png"_s;
    // Half of a surrogate pair on its own has no UTF-8 form to encode, so the whole name falls
    // back to a fixed one.
    QTest::newRow("not Unicode") << (u"a"_s + QChar(0xD800)) << u"icon.png"_s;
    // A tilde joins identifier and version, and the version is encoded by the same rules: the
    // slash in 2.3/145 becomes %2F.
    QTest::newRow("with a version") << u"com.a"_s + u"|2.3/145"_s << u"com.a~2.3%2F145.png"_s;
    // A tilde inside the identifier is encoded, so the only bare one in a file name is the
    // separator. The cache can then tell where the identifier ends.
    QTest::newRow("a tilde in the identifier") << u"a~b"_s + u"|1"_s << u"a%7Eb~1.png"_s;
  }

  // A row's identifier may carry a version after "|".
  void fileName() {
    QFETCH(QString, identifier);
    QFETCH(QString, expected);
    const QStringList parts = identifier.split(u'|');
    // For a row without "|" the list has one part, and value(1) yields an empty string instead of
    // failing as at(1) would; that is the unversioned case.
    QCOMPARE(IconCache::fileName(parts.first(), parts.value(1)), expected);
  }

  // An app update brings a new icon: the earlier build's file is not read for the new build, and
  // storing the new one removes the files of every earlier build, the unversioned one included.
  void cacheKeysAnAppsIconByItsVersion() {
    QTemporaryDir dir;
    const IconCache cache(pathOf(dir), "00008030-0001");
    const QByteArray red = pngOf(solid(Qt::red, 8, 8));
    const QByteArray blue = pngOf(solid(Qt::blue, 8, 8));
    // An empty version gives the plain name com.a.png, the file that the later versioned writes
    // have to clear away.
    cache.write(u"com.a"_s, {}, spanOf(red));
    cache.write(u"com.a.b"_s, u"1"_s, spanOf(red));  // another app, whose name extends this one
    cache.write(u"com.a"_s, u"1.0/7"_s, spanOf(red));
    QVERIFY(cache.read(u"com.a"_s, u"1.0/7"_s));
    // A file of another version is a miss, not a fallback, so an outdated picture is never handed
    // out for the new build.
    QVERIFY(!cache.read(u"com.a"_s, u"1.1/8"_s));

    cache.write(u"com.a"_s, u"1.1/8"_s, spanOf(blue));
    const auto read = cache.read(u"com.a"_s, u"1.1/8"_s);
    QVERIFY(read);
    QCOMPARE(read->pixelColor(1, 1), QColor(Qt::blue));
    // Lists the folder itself, since reading through the cache could not show whether old files
    // were left behind.
    QStringList files;
    for (const auto& entry : std::filesystem::directory_iterator(cache.folder())) {
      files.append(QString::fromStdU16String(entry.path().filename().u16string()));
    }
    // The order in which a directory is iterated is unspecified, so the names are sorted before
    // comparing. The dot sorts before the tilde, which puts com.a.b first.
    files.sort();
    // The file of com.a.b must survive: clearing everything that starts with "com.a" would delete
    // another app's icon, so the match has to take in the whole identifier.
    QCOMPARE(files, (QStringList{u"com.a.b~1.png"_s, u"com.a~1.1%2F8.png"_s}));
  }

  void cacheKeepsTheDevicesBytes() {
    QTemporaryDir dir;
    const IconCache cache(pathOf(dir), "00008030-0001");
    QCOMPARE(cache.folder(), pathOf(dir) / "Velloray" / "devices" / "00008030-0001" / "icons");
    // The folder already exists here, before anything has been written.
    QVERIFY(std::filesystem::is_directory(cache.folder()));

    QVERIFY(!cache.read(u"com.example/app"_s));
    const QByteArray png = pngOf(solid(QColor(10, 200, 30), 16, 16));
    cache.write(u"com.example/app"_s, {}, spanOf(png));
    const auto path = cache.folder() / "com.example%2Fapp.png";
    QCOMPARE(cache.url(u"com.example/app"_s), path);
    std::ifstream file(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), {});
    // Compares the raw file with the PNG that went in: the cache stores the bytes as given and
    // does not decode and encode them again.
    QCOMPARE(QByteArray::fromStdString(stored), png);
    const auto read = cache.read(u"com.example/app"_s);
    QVERIFY(read);
    QCOMPARE(read->size(), QSize(16, 16));
    QCOMPARE(read->pixelColor(3, 3), QColor(10, 200, 30));

    // Bytes that are no image count as missing.
    std::ofstream(cache.folder() / "broken.png") << "not a png";
    // The file was placed under the name an unversioned "broken" maps to, so the cache does find
    // it and the miss comes from the decoding.
    QVERIFY(!cache.read(u"broken"_s));
  }

  void cacheFailuresAreSilent() {
    QTemporaryDir dir;
    // The application-support folder is a file: no folder can be made, nothing is written.
    const auto blocked = pathOf(dir) / "blocked";
    // The temporary stream closes at the end of this statement, so the obstructing file is on disk
    // before the cache is built.
    std::ofstream(blocked) << "x";
    const IconCache cache(blocked, "device");
    // The call has no result to check; the test is that it returns normally, as an exception would
    // fail the slot.
    cache.write(u"app"_s, {}, spanOf(pngOf(solid(Qt::red, 4, 4))));
    QVERIFY(!cache.read(u"app"_s));

    // A UDID that is not one plain name gets no folder: nothing lands outside the devices.
    for (const std::string udid : {"../escape", "a/b", "..", ""}) {
      const IconCache unsafe(pathOf(dir), udid);
      // An empty folder path is how a cache shows that it refused the name; write and read on it
      // then do nothing and find nothing.
      QVERIFY(unsafe.folder().empty());
      unsafe.write(u"app"_s, {}, spanOf(pngOf(solid(Qt::red, 4, 4))));
      QVERIFY(!unsafe.read(u"app"_s));
    }
    // Where two of the names would have led if joined as they are: "../escape" climbs from devices
    // to its parent, and "a/b" would leave a folder "a" inside devices.
    QVERIFY(!std::filesystem::exists(pathOf(dir) / "Velloray" / "escape"));
    QVERIFY(!std::filesystem::exists(pathOf(dir) / "Velloray" / "devices" / "a"));
  }

  void wantedIdentifiers() {
    auto app = [](const char* id) { return PlistValue::dictionary({{"bundleIdentifier", id}}); };
    const PlistValue widget = PlistValue::dictionary(
        {{"iconType", "custom"}, {"gridSize", "small"}, {"containerBundleIdentifier", "w.owner"}});
    // The stack mixes the cases for its elements: two new owners, one whose identifier is a number
    // and is passed over, and d.one, which an earlier list already holds.
    const PlistValue stack = PlistValue::dictionary(
        {{"iconType", "custom"},
         {"gridSize", "medium"},
         {"elements",
          PlistValue::array({PlistValue::dictionary({{"containerBundleIdentifier", "s.one"}}),
                             PlistValue::dictionary({{"containerBundleIdentifier", 7}}),
                             PlistValue::dictionary({{"containerBundleIdentifier", "s.two"}}),
                             PlistValue::dictionary({{"containerBundleIdentifier", "d.one"}})})}});
    // The folder's apps are wanted at the place where the folder stands. Its p.one repeats the app
    // just before it and must not be listed twice.
    const PlistValue folder = PlistValue::dictionary(
        {{"displayName", "Games"},
         {"listType", "folder"},
         {"iconLists", PlistValue::array({PlistValue::array({app("f.one"), app("p.one")})})}});
    const PlistValue clip = PlistValue::dictionary(
        {{"webClipIdentifier", "CLIP-1"}, {"webClipURL", "https://example.com"}});
    const PlistValue iconState = PlistValue::array({
        PlistValue::array({app("d.one"), app("")}),
        PlistValue::array({app("p.one"), folder, widget, app("p.two")}),
        PlistValue::array({stack, clip, PlistValue::dictionary({{"odd", 1}})}),
    });
    const auto layout = velloray::core::HomeLayout::fromIconState(iconState);
    QVERIFY(layout);
    std::vector<velloray::core::InstalledApp> library(3);
    library[0].bundleID = "l.one";
    library[1].bundleID = "p.two";
    library[2].bundleID = "l.two";

    // Order of first appearance: the layout's lists in turn, with folders and stacks opened in
    // place, then the library. The library's p.two is dropped because a page already has it, and
    // the entry with only an "odd" key adds nothing.
    const std::vector<std::string> expected{"d.one", "p.one", "f.one",  "w.owner", "p.two",
                                            "s.one", "s.two", "CLIP-1", "l.one",   "l.two"};
    QCOMPARE(velloray::app::wantedIconIdentifiers(*layout, library), expected);
  }

  // The sample's made-up apps have no images: their art's hue stands for them. Only apps and
  // web clips have a colour; a missing one is not remembered.
  void colorKeyOfItems() {
    AppModel model(AppModel::Options{});
    const velloray::core::Item tunes =
        velloray::core::AppIcon(velloray::core::Uuid::random(), "sample.tunes", "Tunes");
    const auto color = model.iconStore()->colorKey(tunes);
    QVERIFY(color);
    QCOMPARE(*color, (ColorKey{0.97, 0.7, 0.9}));
    // A key that was found is kept under the app's identifier, so this has to come after the
    // lookup above.
    QCOMPARE(model.iconStore()->colorCache().value(u"sample.tunes"_s), *color);

    const velloray::core::Item unknownApp =
        velloray::core::AppIcon(velloray::core::Uuid::random(), "com.example.none", "None");
    QVERIFY(!model.iconStore()->colorKey(unknownApp));
    // Asks contains() because value() would return a default key for an absent entry and hide the
    // difference between "not stored" and "stored as black".
    QVERIFY(!model.iconStore()->colorCache().contains(u"com.example.none"_s));

    const velloray::core::Item widget = velloray::core::WidgetItem(
        velloray::core::Uuid::random(),
        {{"iconType", "custom"}, {"containerBundleIdentifier", "sample.tunes"}});
    // The widget names sample.tunes as its container, an app that does have a colour, so the
    // refusal rests on the kind of item and not on a failed lookup.
    QVERIFY(!model.iconStore()->colorKey(widget));
  }

  // An icon view shows the loaded picture, else the sample's art, else the placeholder letter;
  // the address the store gives reaches that picture through the provider.
  void faceSource_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("loaded picture, even with art")
        << u"sample.tunes"_s << u"Tunes"_s
        << u"image://icon/sample.tunes?shape=rounded&revision=1"_s;
    QTest::newRow("identifier encoded")
        << u"mac:/App Store"_s << u"App Store"_s
        << u"image://icon/mac%3A%2FApp%20Store?shape=rounded&revision=1"_s;
    QTest::newRow("sample art") << u"sample.chat"_s << u"Chat"_s
                                << u"image://icon/sample.chat?face=art"_s;
    // The letter is the first of the name, raised to a capital: "écrit" gives É, whose UTF-8 bytes
    // C3 89 appear percent-encoded in the address.
    QTest::newRow("neither: the name's letter, in capitals")
        << u"com.example.none"_s << u"écrit"_s << u"image://icon/?face=placeholder&letter=%C3%89"_s;
    QTest::newRow("no identifier")
        << QString() << u"Files"_s << u"image://icon/?face=placeholder&letter=F"_s;
    QTest::newRow("no name either")
        << QString() << QString() << u"image://icon/?face=placeholder&letter="_s;
  }

  void faceSource() {
    QFETCH(QString, identifier);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    AppModel model(AppModel::Options{});
    model.iconStore()->setIcons({{u"sample.tunes"_s, solid(QColor(255, 0, 0))},
                                 {u"mac:/App Store"_s, solid(QColor(0, 0, 255))}});
    // Waits with the event loop running until the revision reaches 1, because that number is part
    // of the expected addresses. Two pictures set in one call count as one revision.
    QTRY_COMPARE(model.iconStore()->iconRevision(), 1);
    QCOMPARE(model.iconStore()->faceSource(identifier, name), expected);
  }

  // The pictures behind those addresses, at the size asked: rounded corners, the art's hue
  // with its white symbol, the placeholder's translucent white with its letter.
  void facePictures() {
    AppModel model(AppModel::Options{});
    model.iconStore()->setIcons({{u"sample.tunes"_s, solid(QColor(255, 0, 0), 50, 50)}});
    IconImageProvider provider(model.iconStore());
    QSize reported;
    // Takes the same path as a view: ask the store for an address, cut off the scheme and provider
    // name, and hand the rest to the provider with the wanted size.
    const auto picture = [&](const QString& identifier, const QString& name) {
      const QString source = model.iconStore()->faceSource(identifier, name);
      return provider.requestImage(source.mid(u"image://icon/"_s.size()), &reported,
                                   QSize(120, 120));
    };
    const auto countPixels = [](const QImage& image, const auto& accept) {
      int count = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          count += accept(image.pixelColor(x, y)) ? 1 : 0;
        }
      }
      return count;
    };

    const QImage loaded = picture(u"sample.tunes"_s, u"Tunes"_s);
    // The stored picture is 50 by 50, so this size shows that it was scaled up to the request.
    QCOMPARE(loaded.size(), QSize(120, 120));
    QCOMPARE(loaded.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(loaded.pixelColor(60, 60), QColor(255, 0, 0));

    // Chat's art: hue 0.38, lighter at the top than at the bottom, a white glyph in the middle.
    const QImage art = picture(u"sample.chat"_s, u"Chat"_s);
    QCOMPARE(art.size(), QSize(120, 120));
    QCOMPARE(reported, art.size());
    QCOMPARE(art.pixelColor(0, 0).alpha(), 0);
    // Rows 4 and 115 lie equally far from the top and bottom edges, and column 60 is the middle,
    // clear of the rounded corners and of the centre square searched for the glyph.
    const QColor top = art.pixelColor(60, 4);
    const QColor bottom = art.pixelColor(60, 115);
    QVERIFY2(std::abs(top.hsvHueF() - 0.38) < 0.02, qPrintable(top.name()));
    QVERIFY(top.valueF() > bottom.valueF());
    QVERIFY(top.hsvSaturationF() < bottom.hsvSaturationF());
    // Only the centre square of 60 by 60 is searched, 3600 pixels. Requiring all three channels
    // above 240 leaves out the coloured ground and the softened edges of the glyph.
    const int white = countPixels(art.copy(30, 30, 60, 60), [](const QColor& pixel) {
      return pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240;
    });
    QVERIFY2(white > 200, "the art's symbol is drawn");

    const QImage letter = picture(u"com.example.none"_s, u"none"_s);
    QCOMPARE(letter.pixelColor(0, 0).alpha(), 0);
    const int background = letter.pixelColor(60, 4).alpha();
    // The ground is about half opaque, well under the alpha of 200 above which the next count
    // takes a pixel for part of the letter.
    QVERIFY2(background > 120 && background < 150, qPrintable(QString::number(background)));
    const int letterPixels = countPixels(letter.copy(30, 30, 60, 60),
                                         [](const QColor& pixel) { return pixel.alpha() > 200; });
    QVERIFY2(letterPixels > 100, "the letter is drawn");
    const QImage blank = picture(QString(), QString());
    // Without a letter no pixel in the whole picture passes 200, which confirms that the count
    // above measured the letter and not the ground.
    QCOMPARE(countPixels(blank, [](const QColor& pixel) { return pixel.alpha() > 200; }), 0);
  }
};

// The faces are drawn with fonts, which need the GUI application.
QTEST_MAIN(IconTests)
#include "IconTests.moc"
