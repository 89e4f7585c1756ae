/*
 * Unit tests for the text helpers behind the integration files. They cover single-byte conversion
 * through fromAnsi, toAnsi and isAnsiRepresentable, line splitting in ansiLines, the fixed-width
 * field helpers, and parseDecimal with its rounding and zero padding. The data-driven slots pair
 * each input with the exact bytes or string expected, so every row records one edge case.
 */
#include "integration/AnsiText.h"
#include "integration/TextFormat.h"

#include <QtTest>

using namespace quorvel::integration;

class TestTextFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every byte decodes to one character and encodes back to itself.
    void everyByteSurvivesRoundTrip()
    {
        // All 256 byte values in order, including zero and the control range.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = fromAnsi(all);
        // One character per byte shows that decoding neither drops nor expands any byte.
        QCOMPARE(text.size(), 256);
        QCOMPARE(toAnsi(text), all);
        QVERIFY(isAnsiRepresentable(text));
    }

    void codePageCharacters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("euro") << QByteArray("\x80") << QStringLiteral("\u20AC");
        QTest::newRow("ellipsis") << QByteArray("\x85") << QStringLiteral("\u2026");
        QTest::newRow("quotes") << QByteArray("\x93x\x94") << QStringLiteral("\u201Cx\u201D");
        QTest::newRow("Y diaeresis") << QByteArray("\x9F") << QStringLiteral("\u0178");
        // A byte the page leaves undefined decodes to the code point of the same value, which
        // keeps the full round trip lossless.
        QTest::newRow("undefined 0x81") << QByteArray("\x81") << QStringLiteral("\u0081");
        QTest::newRow("portuguese") << QByteArray("A\xC7\xC3O n\xE3o ser\xE3o faturado") << QStringLiteral("AÇÃO não serão faturado");
        QTest::newRow("nbsp and degree") << QByteArray("\xA0\xB0") << QStringLiteral("\u00A0\u00B0");
    }
    void codePageCharacters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(fromAnsi(bytes), text);
        // Each row is checked in both directions, so these characters map one to one.
        QCOMPARE(toAnsi(text), bytes);
    }

    void unmappableCharactersBecomeQuestionMarks()
    {
        // Each unmappable code point becomes a single '?'.
        QCOMPARE(toAnsi(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
        QCOMPARE(toAnsi(QStringLiteral("\u0100")), QByteArray("?")); // A macron: Latin, but not in the page
        // One character outside the basic plane is one '?', not two.
        QCOMPARE(toAnsi(QStringLiteral("x\U0001F600y")), QByteArray("x?y"));
        // One character outside the page makes the whole string unrepresentable.
        QVERIFY(!isAnsiRepresentable(QStringLiteral("\u20AD")));
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // A trailing line end closes the last line without adding an empty one.
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("lf") << QByteArray("a\nb") << QStringList{"a", "b"};
        QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
        // Only LF splits; a CR not followed by LF stays in the text.
        QTest::newRow("lone cr stays in line") << QByteArray("a\rb\n") << QStringList{"a\rb"};
        QTest::newRow("nothing") << QByteArray() << QStringList{};
        // Empty input gives no lines, while a single LF gives one empty line.
        QTest::newRow("only newline") << QByteArray("\n") << QStringList{""};
    }
    void lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(ansiLines(bytes), lines);
    }

    void padding_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected");
        // padLeft fills with '0' by default and only ever adds characters, so input longer than
        // the width comes back whole.
        QTest::newRow("left zeros") << padLeft(QStringLiteral("123"), 6) << QStringLiteral("000123");
        QTest::newRow("left never cuts") << padLeft(QStringLiteral("1234567"), 4) << QStringLiteral("1234567");
        QTest::newRow("left other fill") << padLeft(QStringLiteral("7"), 3, QLatin1Char(' ')) << QStringLiteral("  7");
        QTest::newRow("left empty") << padLeft(QString(), 4) << QStringLiteral("0000");
        QTest::newRow("right blanks") << padRight(QStringLiteral("ab"), 5) << QStringLiteral("ab   ");
        QTest::newRow("right never cuts") << padRight(QStringLiteral("abcdef"), 3) << QStringLiteral("abcdef");
        // lastFour keeps the last four characters and returns shorter text unchanged.
        QTest::newRow("last four") << lastFour(QStringLiteral("12345")) << QStringLiteral("2345");
        QTest::newRow("last four short") << lastFour(QStringLiteral("12")) << QStringLiteral("12");
        // field takes a 1-based start and a length: start 2, length 3 of "1ABCDE" gives ABC. A
        // length past the end is cut, and a start past the end gives an empty string.
        QTest::newRow("field inside") << field(QStringLiteral("1ABCDE"), 2, 3) << QStringLiteral("ABC");
        QTest::newRow("field cut by line end") << field(QStringLiteral("1AB"), 2, 5) << QStringLiteral("AB");
        QTest::newRow("field past line end") << field(QStringLiteral("1AB"), 9, 5) << QString();
        // Only ASCII digits survive; the Arabic-Indic digit is dropped along with blanks, signs,
        // points and letters.
        QTest::newRow("digits only") << digitsOnly(QStringLiteral(" 78-91.2a\u0663")) << QStringLiteral("78912");
        // Slashes, backslashes, the colon, wildcards, quotes, angle brackets, the pipe and control
        // characters are removed, while dots are kept.
        QTest::newRow("safe file name") << safeFileName(QStringLiteral("..\\..//x:y*?\"<>|\x01z")) << QStringLiteral("....xyz");
    }
    void padding()
    {
        QFETCH(QString, result);
        QFETCH(QString, expected);
        QCOMPARE(result, expected);
    }

    void decimals_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("whole");
        QTest::newRow("leading zeros") << "0000001234" << true << "1234" << "1234";
        QTest::newRow("blanks around") << "   42 " << true << "42" << "42";
        // The comma is the decimal separator. toShortText drops leading zeros and trailing
        // fractional zeros, and roundedWhole rounds half away from zero, so 12,50 gives 13 and
        // -2,5 gives -3.
        QTest::newRow("fraction") << "0012,50" << true << "12,5" << "13";
        QTest::newRow("half rounds away") << "-2,5" << true << "-2,5" << "-3";
        QTest::newRow("below half") << "2,49" << true << "2,49" << "2";
        // The carry grows a new digit: 99,5 rounds to 100.
        QTest::newRow("carry") << "99,5" << true << "99,5" << "100";
        QTest::newRow("zero") << "0000" << true << "0" << "0";
        QTest::newRow("negative zero") << "-0,0" << true << "0" << "0";
        QTest::newRow("only fraction") << ",5" << true << "0,5" << "1";
        QTest::newRow("plus") << "+7" << true << "7" << "7";
        // Thirty digits parse and round without overflow, so values are not limited to a machine
        // integer.
        QTest::newRow("long") << "123456789012345678901234567890" << true << "123456789012345678901234567890"
                              << "123456789012345678901234567890";
        // Input is rejected unless it is an optional sign, ASCII digits and at most one comma,
        // with blanks allowed only around it.
        QTest::newRow("empty") << "" << false << "" << "";
        QTest::newRow("blanks") << "     " << false << "" << "";
        QTest::newRow("blank inside") << "12 34" << false << "" << "";
        QTest::newRow("point is no separator") << "1.5" << false << "" << "";
        QTest::newRow("letters") << "12a" << false << "" << "";
        QTest::newRow("sign only") << "-" << false << "" << "";
        QTest::newRow("two separators") << "1,2,3" << false << "" << "";
        QTest::newRow("arabic digit") << "\u0661" << false << "" << "";
    }
    void decimals()
    {
        QFETCH(QString, input);
        QFETCH(bool, valid);
        QFETCH(QString, shortText);
        QFETCH(QString, whole);
        const auto d = parseDecimal(input);
        QCOMPARE(d.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(d->toShortText(), shortText);
        QCOMPARE(d->roundedWhole(), whole);
    }

    void zeroPaddedWholeNumbers()
    {
        QCOMPARE(zeroPaddedWhole(*parseDecimal(u"123"), 7), QStringLiteral("0000123"));
        QCOMPARE(zeroPaddedWhole(*parseDecimal(u"12345678901"), 7), QStringLiteral("12345678901"));
        // The width counts digits only and the minus sign goes in front, so -12 at width 7 is
        // -0000012.
        QCOMPARE(zeroPaddedWhole(*parseDecimal(u"-12"), 7), QStringLiteral("-0000012"));
        // toWhole is empty when the value does not fit a signed 64-bit integer, and exact at that
        // type's maximum.
        QVERIFY(!parseDecimal(u"99999999999999999999")->toWhole().has_value());
        QCOMPARE(*parseDecimal(u"9223372036854775807")->toWhole(), Q_INT64_C(9223372036854775807));
    }
};

QTEST_GUILESS_MAIN(TestTextFormat)
#include "test_text_format.moc"
