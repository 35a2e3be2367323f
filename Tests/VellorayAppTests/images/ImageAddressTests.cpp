// The addresses views hand the image providers, read back as the providers receive them.
#include <QTest>
#include <QUrl>

#include "VellorayApp/images/ImageAddress.h"

using namespace Qt::StringLiterals;
using namespace velloray::app;

// Checks that image addresses and the requests they stand for turn into each other without loss. A
// request is built, written as an address, passed through URL parsing as the engine would do it,
// and read back for comparison. Further rows feed the parser text that the builder does not
// produce, and others fix the exact spelling of addresses. Wallpaper addresses, which carry just
// an index, get the same treatment on a smaller scale.
Q_DECLARE_METATYPE(velloray::app::IconRequest)

namespace {

// What the engine hands a provider for `address`: the part after the provider's name, as the
// pixmap cache takes it from the parsed URL (some of its percent-encoding already undone).
QString providerId(const QString& address) {
  return QUrl(address).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
}

// Text for failure messages. All values go into one arg() call, which fills the places in a single
// pass; with chained calls, an identifier such as "100%25 real%" would itself be taken for a
// numbered place.
QString describe(const IconRequest& request) {
  return u"face %1, identifier \"%2\", rounded %3, revision %4, letter \"%5\""_s.arg(
      QString::number(static_cast<int>(request.face)), request.identifier,
      request.rounded ? u"yes"_s : u"no"_s, QString::number(request.revision), request.letter);
}

}  // namespace

class ImageAddressTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Whatever an identifier or a letter holds, the provider reads back what the store asked for.
  void iconRoundTrip_data() {
    QTest::addColumn<IconRequest>("request");
    // Rows that do not care get revision 3 and no rounding; a revision other than 0 makes its loss
    // visible, since 0 is what the parser falls back to.
    const auto icon = [](const QString& identifier, bool rounded = false, int revision = 3) {
      return IconRequest::icon(identifier, revision, rounded);
    };
    QTest::newRow("bundle identifier") << icon(u"com.apple.Maps"_s);
    QTest::newRow("rounded") << icon(u"com.apple.Maps"_s, true, 12);
    QTest::newRow("revision 0") << icon(u"com.apple.Maps"_s, false, 0);
    QTest::newRow("spaces") << icon(u"mac:/App Store"_s, true);
    QTest::newRow("question mark") << icon(u"clip?id=4&x=1"_s);
    QTest::newRow("hash") << icon(u"clip#top"_s, true);
    QTest::newRow("slashes") << icon(u"https://example.com/a/b"_s);
    // The identifier really contains "%25". Decoding once too often would shorten it to "100%",
    // and the lone percent sign at the end is no valid escape.
    QTest::newRow("percent signs") << icon(u"100%25 real%"_s, true);
    QTest::newRow("plus and equals") << icon(u"a+b=c"_s);
    QTest::newRow("non-ASCII") << icon(u"com.例え.écrit 🙂"_s, true);
    QTest::newRow("empty identifier") << icon(QString());
    QTest::newRow("art") << IconRequest::art(u"sample.chat"_s);
    // The identifier looks like a query of its own. If its question mark were left bare, the face
    // would be read as a placeholder.
    QTest::newRow("art, odd identifier") << IconRequest::art(u"a?face=placeholder#x"_s);
    QTest::newRow("placeholder") << IconRequest::placeholder(u"F"_s);
    QTest::newRow("placeholder, accented") << IconRequest::placeholder(u"É"_s);
    // Characters that separate or encode parts of a query, each of which has to arrive as a plain
    // letter.
    for (const QString& letter : {u"&"_s, u"="_s, u"#"_s, u"?"_s, u"+"_s, u"%"_s, u" "_s}) {
      QTest::addRow("placeholder, letter %s", qPrintable(letter))
          << IconRequest::placeholder(letter);
    }
    QTest::newRow("placeholder, no letter") << IconRequest::placeholder(QString());
  }
  void iconRoundTrip() {
    QFETCH(IconRequest, request);
    const QString address = ImageAddress::icon(request);
    QVERIFY2(QUrl(address).isValid(), qPrintable(address));
    // The provider's name stands where a URL has its host; the engine uses it to choose the
    // provider.
    QCOMPARE(QUrl(address).host(), ImageAddress::kIconProvider);
    const IconRequest read = ImageAddress::parseIcon(providerId(address));
    QVERIFY2(read == request, qPrintable(address + u" read as "_s + describe(read)));
  }

  // Addresses no store builds: what they do not name reads as the default, the store's icon.
  void malformedIconAddress_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<IconRequest>("expected");
    QTest::newRow("nothing") << QString() << IconRequest{};
    QTest::newRow("only a question mark") << u"?"_s << IconRequest{};
    // Each part falls back on its own: the unknown face becomes the icon, while the identifier
    // before the question mark is kept.
    QTest::newRow("unknown face") << u"com.a?face=sketch"_s << IconRequest::icon(u"com.a"_s, 0);
    QTest::newRow("unknown shape")
        << u"com.a?shape=square&revision=2"_s << IconRequest::icon(u"com.a"_s, 2);
    // The revision falls back to 0, yet the valid shape beside it still counts.
    QTest::newRow("revision no number")
        << u"com.a?shape=rounded&revision=new"_s << IconRequest::icon(u"com.a"_s, 0, true);
    // A query without a name is the short form of a revision, as in "?4", so "soon" is tried as a
    // number and gives 0.
    QTest::newRow("bare revision no number") << u"com.a?soon"_s << IconRequest::icon(u"com.a"_s, 0);
    QTest::newRow("placeholder without letter")
        << u"?face=placeholder"_s << IconRequest::placeholder(QString());
  }
  void malformedIconAddress() {
    QFETCH(QString, id);
    QFETCH(IconRequest, expected);
    const IconRequest read = ImageAddress::parseIcon(id);
    QVERIFY2(read == expected, qPrintable(describe(read)));
  }

  // The addresses views compare and the tests elsewhere pin stay as they were.
  void iconAddressText_data() {
    QTest::addColumn<IconRequest>("request");
    QTest::addColumn<QString>("address");
    // An icon without rounding uses the short form, the bare revision after the question mark; the
    // rounded one below names both values. The parser has to understand both.
    QTest::newRow("icon") << IconRequest::icon(u"com.apple.Maps"_s, 4)
                          << u"image://icon/com.apple.Maps?4"_s;
    QTest::newRow("rounded") << IconRequest::icon(u"mac:/App Store"_s, 1, true)
                             << u"image://icon/mac%3A%2FApp%20Store?shape=rounded&revision=1"_s;
    QTest::newRow("art") << IconRequest::art(u"s.c"_s) << u"image://icon/s.c?face=art"_s;
    QTest::newRow("placeholder") << IconRequest::placeholder(u"É"_s)
                                 << u"image://icon/?face=placeholder&letter=%C3%89"_s;
  }
  void iconAddressText() {
    QFETCH(IconRequest, request);
    QFETCH(QString, address);
    QCOMPARE(ImageAddress::icon(request), address);
  }

  void wallpaper_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<std::optional<int>>("index");
    QTest::newRow("built") << providerId(ImageAddress::wallpaper(5)) << std::optional<int>(5);
    QTest::newRow("zero") << providerId(ImageAddress::wallpaper(0)) << std::optional<int>(0);
    QTest::newRow("empty") << QString() << std::optional<int>();
    // This is a valid integer but no index, so parsing the number alone is not enough.
    QTest::newRow("negative") << u"-1"_s << std::optional<int>();
    QTest::newRow("not a number") << u"blue"_s << std::optional<int>();
    // The whole text must be the number; the leading 2 is not accepted by itself.
    QTest::newRow("with a query") << u"2?x=1"_s << std::optional<int>();
    // Beyond the largest 32-bit int, 2147483647: the result is empty and not a wrapped or cut-off
    // index.
    QTest::newRow("too large") << u"99999999999"_s << std::optional<int>();
  }
  void wallpaper() {
    QFETCH(QString, id);
    QFETCH(std::optional<int>, index);
    QCOMPARE(ImageAddress::parseWallpaper(id), index);
  }
};

// These tests handle text only and draw nothing, so an application object without the GUI is
// enough.
QTEST_GUILESS_MAIN(ImageAddressTests)
#include "ImageAddressTests.moc"
