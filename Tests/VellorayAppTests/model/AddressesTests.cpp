// Container and item addresses as QML passes them: every container survives the round trip, and
// text that names nothing decodes to nothing rather than to a wrong place.
#include <QTest>

#include "VellorayApp/model/Addresses.h"

using namespace Qt::StringLiterals;
using velloray::core::Container;
using velloray::core::Uuid;
namespace address = velloray::app::address;

// Turns containers and item ids into text and back, and checks that both directions agree. Valid
// containers must come back equal, and the two sets of functions that build page and folder
// addresses must give the same text.
class AddressesTests : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyContainerSurvivesTheRoundTrip() {
    const Uuid folder = Uuid::random();
    // Page 0 is the lowest index and page 14 has two digits, so neither a zero nor a longer number
    // may be lost.
    for (const Container& container : {Container::dock(), Container::shelf(), Container::page(0),
                                       Container::page(14), Container::folder(folder)}) {
      const QString text = address::text(container);
      QCOMPARE(address::container(text), std::optional(container));
    }
    QCOMPARE(address::text(Container::page(3)), velloray::app::Addresses::page(3));
    QCOMPARE(address::text(Container::folder(folder)),
             velloray::app::Addresses::folder(QString::fromStdString(folder.string())));
  }

  void textThatNamesNothingDecodesToNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // From here on the prefixes are right and the remainder is wrong: the number must be present,
    // not negative, and fill the rest of the text.
    QTest::newRow("a negative page") << u"page:-1"_s;
    QTest::newRow("a page without a number") << u"page:"_s;
    QTest::newRow("a page with trailing text") << u"page:2x"_s;
    QTest::newRow("a folder with a malformed id") << u"folder:not-an-id"_s;
    QTest::newRow("another case") << u"Dock"_s;
  }

  void textThatNamesNothingDecodesToNothing() {
    QFETCH(QString, text);
    QCOMPARE(address::container(text), std::nullopt);
  }

  void itemIdsKeepOnlyWellFormedTexts() {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const QStringList texts = address::texts(std::vector{a, b});
    // A list drops malformed entries and keeps the others in their order, whereas a single id,
    // checked next, reports the failure as an empty optional.
    QCOMPARE(address::itemIDs(texts + QStringList{u""_s, u"x"_s}), (std::vector{a, b}));
    QCOMPARE(address::itemID(QString()), std::nullopt);
  }
};

// Plain value conversions need neither an application object nor an event loop.
QTEST_APPLESS_MAIN(AddressesTests)
#include "AddressesTests.moc"
