#include "base/Money.h"

#include <QtTest>

using quorvel::Money;
using quorvel::Rounding;

class TestMoney : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rounding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("halfEven");
        QTest::addColumn<QString>("halfAway");
        QTest::newRow("half up even") << "2.125" << "2.12" << "2.13";
        QTest::newRow("half odd") << "2.135" << "2.14" << "2.14";
        QTest::newRow("negative half") << "-2.125" << "-2.12" << "-2.13";
        QTest::newRow("above half") << "2.1251" << "2.13" << "2.13";
        QTest::newRow("comma input") << "0,545" << "0.54" << "0.55";
    }

    void rounding()
    {
        QFETCH(QString, value);
        bool ok = false;
        const Money m = Money::fromText(value, &ok);
        QVERIFY(ok);
        QTEST(m.round2().toString(), "halfEven");
        QTEST(m.round2Db().toString(), "halfAway");
    }

    void arithmetic()
    {
        QCOMPARE((Money::fromText("2.50") * Money(10)).toString(), QStringLiteral("25.00"));
        QCOMPARE((Money(10) / Money(3)).toString(4), QStringLiteral("3.3333"));
        QCOMPARE((Money(1) / Money(0)).toString(), QStringLiteral("0.00"));
        QCOMPARE(quorvel::combinedDiscount(Money(10), Money(5)).toString(), QStringLiteral("14.50"));
        QCOMPARE(Money::fromText("1234.5").toShortCommaString(), QStringLiteral("1234,5"));
        QCOMPARE(Money(300).toShortCommaString(), QStringLiteral("300"));
        QCOMPARE(Money::fromText("1234567.891").toDisplay(), QStringLiteral("1.234.567,89"));
        QCOMPARE(Money::fromText("-0.5").toDisplay(), QStringLiteral("-0,50"));
        QCOMPARE(Money::fromDouble(12.345).toString(3), QStringLiteral("12.345"));
        QCOMPARE(Money::fromVariant(QVariant()).raw(), 0);
        QCOMPARE(Money::fromVariant(QVariant(qlonglong(7))), Money(7));
    }

    void badText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "12a";
        QTest::newRow("two points") << "1.2.3";
        QTest::newRow("thousands") << "1.000,50";
        QTest::newRow("huge") << "123456789012345678";
    }

    void badText()
    {
        QFETCH(QString, text);
        bool ok = true;
        QCOMPARE(Money::fromText(text, &ok), Money());
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
