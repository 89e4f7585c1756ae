/*
 * Checks the conversions between program values and their wire texts. Dates are written and read
 * as day/month/four-digit year, and date-times add whole seconds. Money has whole, two-decimal and
 * shortest forms, all using a comma. JSON numbers and whole numbers are read from either numbers
 * or texts, and raw answer bodies are turned into JSON objects. Each slot with a _data partner
 * runs once per named row through QFETCH and QTEST. The only process-wide state touched is the
 * default QLocale, which datesAndTimes sets and then restores.
 */
#include "sync/WireFormat.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using json = nlohmann::ordered_json;

class TestWireFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void datesAndTimes()
    {
        QCOMPARE(wireDate(QDate(2026, 12, 4)), QStringLiteral("04/12/2026"));
        // The 700 ms are absent from the expected text, so the wire date-time carries whole
        // seconds only.
        QCOMPARE(wireDateTime(QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9, 700))), QStringLiteral("14/12/2026 08:05:09"));
        QVERIFY(wireDate(QDate()).isEmpty());
        QCOMPARE(parseWireDate(QStringLiteral("04/12/2026")).value_or(QDate()), QDate(2026, 12, 4));
        // Parsing accepts surrounding blanks and a day or month written with one digit.
        QCOMPARE(parseWireDate(QStringLiteral(" 4/1/2026 ")).value_or(QDate()), QDate(2026, 1, 4));
        QCOMPARE(parseWireDateTime(QStringLiteral("14/12/2026 08:05:09")).value_or(QDateTime()),
                 QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9)));
        // The system's locale does not change the wire form.
        const QLocale saved;
        // A US default writes the month first, so a writer that followed the locale would fail the
        // next row, which still puts the day first.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(wireDate(QDate(2026, 2, 3)), QStringLiteral("03/02/2026"));
        // QLocale::setDefault is process-wide, so the saved default is put back before later slots
        // run.
        QLocale::setDefault(saved);
    }

    // Each row is a text both parsers must refuse. The date-time parser gets the same text
    // followed by a valid time, so every date rule also holds inside a date-time.
    void dateRefusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("iso") << QStringLiteral("2026-12-04");
        QTest::newRow("no such day") << QStringLiteral("31/02/2026");
        QTest::newRow("month 13") << QStringLiteral("01/13/2026");
        QTest::newRow("two-digit year") << QStringLiteral("01/02/26");
        QTest::newRow("trailing text") << QStringLiteral("01/02/2026x");
    }
    void dateRefusals()
    {
        QFETCH(QString, text);
        QVERIFY(!parseWireDate(text).has_value());
        QVERIFY(!parseWireDateTime(text + QStringLiteral(" 10:00:00")).has_value());
    }

    // A date with no time, hour 24 and a time without seconds are all refused, so the seconds
    // field is required.
    void dateTimeRefusals()
    {
        QVERIFY(!parseWireDateTime(QStringLiteral("14/12/2026")).has_value());
        QVERIFY(!parseWireDateTime(QStringLiteral("14/12/2026 24:00:00")).has_value());
        QVERIFY(!parseWireDateTime(QStringLiteral("14/12/2026 08:05")).has_value());
    }

    // Each value is given to Money::fromText with a point. The other columns hold the expected
    // wireWhole rounded to an integer, wireAmount with exactly two decimals, and wireShortAmount
    // with trailing zeros trimmed. All three use a comma and no thousands grouping.
    void numberTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("shortest");
        QTest::newRow("three") << "3" << "3" << "3,00" << "3";
        QTest::newRow("twelve and a half") << "12.5" << "13" << "12,50" << "12,5";
        QTest::newRow("no grouping") << "1234.5" << "1235" << "1234,50" << "1234,5";
        QTest::newRow("zero") << "0" << "0" << "0,00" << "0";
        QTest::newRow("below one") << "0.05" << "0" << "0,05" << "0,05";
        // Halves round away from zero in the whole form: -2.5 gives -3, and 2.345 gives 2,35 in
        // the amount form.
        QTest::newRow("negative") << "-2.5" << "-3" << "-2,50" << "-2,5";
        // The shortest form keeps 2,345, so the Money value holds more than two decimals and only
        // wireAmount rounds to cents.
        QTest::newRow("half cent away from zero") << "2.345" << "2" << "2,35" << "2,345";
    }
    void numberTexts()
    {
        QFETCH(QString, value);
        const Money m = Money::fromText(value);
        QTEST(wireWhole(m), "whole");
        QTEST(wireAmount(m), "amount");
        QTEST(wireShortAmount(m), "shortest");
    }

    // The expected column is Money::toShortString, which uses a point (12.5), unlike the comma of
    // wireShortAmount. Rows marked false must yield an empty optional.
    void readNumbers_data()
    {
        QTest::addColumn<QString>("jsonText");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        QTest::newRow("json integer") << "12" << true << "12";
        QTest::newRow("json float") << "12.5" << true << "12.5";
        QTest::newRow("comma text") << "\"12,50\"" << true << "12.5";
        QTest::newRow("point text") << "\"12.50\"" << true << "12.5";
        QTest::newRow("blanks") << "\" 3 \"" << true << "3";
        QTest::newRow("negative comma") << "\"-0,5\"" << true << "-0.5";
        QTest::newRow("json negative") << "-7" << true << "-7";
        QTest::newRow("no decimals after comma") << "\"5,\"" << true << "5";
        QTest::newRow("no whole part") << "\",5\"" << true << "0.5";
        QTest::newRow("leading zeros") << "\"0000000000000012,5\"" << true << "12.5";
        // Five decimals round to four (1.23456 gives 1.2346), so parsed numbers are kept to four
        // decimals.
        QTest::newRow("fifth decimal rounds") << "\"1.23456\"" << true << "1.2346";
        // This text is shorter than the leading-zeros row, which is accepted, so the digit limit
        // counts significant digits rather than characters.
        QTest::newRow("fifteen digits") << "\"123456789012345\"" << false << "";
        QTest::newRow("sign alone") << "\"-\"" << false << "";
        QTest::newRow("plus sign") << "\"+3\"" << false << "";
        QTest::newRow("inner blank") << "\"1 000\"" << false << "";
        QTest::newRow("thousands and comma") << "\"1.234,50\"" << false << "";
        QTest::newRow("two commas") << "\"1,2,3\"" << false << "";
        QTest::newRow("empty text") << "\"\"" << false << "";
        QTest::newRow("letters") << "\"abc\"" << false << "";
        QTest::newRow("null") << "null" << false << "";
        QTest::newRow("bool") << "true" << false << "";
        QTest::newRow("object") << "{}" << false << "";
    }
    void readNumbers()
    {
        QFETCH(QString, jsonText);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        const auto m = parseWireNumber(json::parse(jsonText.toStdString()));
        QCOMPARE(m.has_value(), ok);
        // The expected text is compared only when the number was accepted, since a refused row has
        // no value to print.
        if (ok)
            QCOMPARE(m->toShortString(), expected);
    }

    void readWholeNumbers_data()
    {
        QTest::addColumn<QString>("jsonText");
        // Using -1 for a refusal works because negative input is itself refused, so no accepted
        // row can produce -1.
        QTest::addColumn<qint64>("expected"); // -1: refused
        QTest::newRow("number") << "42" << qint64(42);
        QTest::newRow("text") << "\"42\"" << qint64(42);
        QTest::newRow("padded text") << "\"00042\"" << qint64(42);
        // A float with no fraction counts as whole, while 4.5 is refused rather than rounded.
        QTest::newRow("whole float") << "42.0" << qint64(42);
        QTest::newRow("fraction") << "4.5" << qint64(-1);
        QTest::newRow("negative") << "-1" << qint64(-1);
        QTest::newRow("letters") << "\"4a\"" << qint64(-1);
        QTest::newRow("empty") << "\"\"" << qint64(-1);
        QTest::newRow("null") << "null" << qint64(-1);
    }
    void readWholeNumbers()
    {
        QFETCH(QString, jsonText);
        QFETCH(qint64, expected);
        QCOMPARE(parseWireWhole(json::parse(jsonText.toStdString())).value_or(-1), expected);
    }

    // parseAnswerBody must always return an object. A null in any letter case or with blanks,
    // non-JSON text, an array and an empty body all give an empty object, and only a JSON object
    // keeps its members.
    void answerBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("members");
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("NULL with blanks") << QByteArray(" NULL\r\n") << 0;
        QTest::newRow("Null") << QByteArray("Null") << 0;
        QTest::newRow("not json") << QByteArray("<html>Erro</html>") << 0;
        QTest::newRow("array") << QByteArray("[1,2]") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("object") << QByteArray("{\"token\":\"x\",\"b\":1}") << 2;
    }
    void answerBodies()
    {
        QFETCH(QByteArray, body);
        const json parsed = parseAnswerBody(body);
        QVERIFY(parsed.is_object());
        QTEST(int(parsed.size()), "members");
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestWireFormat)
#include "test_wire_format.moc"
