/*
 * Checks the text packing used by sync. PackText encodes a string as UTF-8, compresses it as a
 * zlib stream and writes base64 in 76-character lines joined by CRLF. UnpackText and UnpackUtf8
 * reverse these steps and return no value when a step meets malformed input; UnpackUtf8 can also
 * enforce a byte bound. packFile and unpackFile wrap the same form around the base64 of raw bytes.
 */
#include "sync/PackedText.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace quorvel::sync;

class TestPackedText : public QObject
{
    Q_OBJECT

private:
    // A seeded generator (seed 7) gives the same 4000 capital letters on every run, enough for
    // several lines, followed by accented and non-BMP characters.
    static QString longText()
    {
        QString text;
        QRandomGenerator rng(7);
        for (int i = 0; i < 4000; ++i)
            text.append(QChar(char16_t(u'A' + rng.bounded(26))));
        return text + QStringLiteral(" ação ñ 💊");
    }

    // Packs raw bytes without the UTF-8 step, so invalid UTF-8 can be fed to UnpackText.
    static QString packRaw(const QByteArray &bytes) { return toBase64Lines(deflateStream(bytes)); }

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("SELECT PRODUTO_ID, QUANTIDADE FROM ESTOQUE");
        QTest::newRow("accents") << QStringLiteral("Farmácia São João — Ação, pão, coração");
        QTest::newRow("line breaks inside") << QStringLiteral("a\r\nb\nc\rd");
        QTest::newRow("outside the BMP") << QStringLiteral("💊🧪");
        QTest::newRow("long") << longText();
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        const QString packed = PackText(text);
        const auto back = UnpackText(packed);
        QVERIFY(back.has_value());
        QCOMPARE(*back, text);
    }

    // UTF-8, the zlib stream at the default level, base64 in 76-character
    // MIME lines: the same bytes that zlib's compress() writes (qCompress
    // adds a four-byte length in front).
    void packedForm()
    {
        const QString text = longText();
        const QString packed = PackText(text);
        // Lines are split on CRLF, and every line but the last must be full at 76 characters.
        const QStringList lines = packed.split(QStringLiteral("\r\n"));
        QVERIFY(lines.size() > 2);
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            QCOMPARE(lines.at(i).size(), 76);
        QVERIFY(!lines.last().isEmpty());
        QVERIFY(lines.last().size() <= 76);
        // No line break follows the last line.
        QVERIFY(!packed.endsWith(QLatin1Char('\n')));
        QVERIFY(!packed.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9+/=\r\n]"))));

        const QByteArray bytes = QByteArray::fromBase64(packed.toLatin1());
        // qCompress puts a four-byte length before the zlib stream; dropping it leaves the bytes
        // PackText must produce.
        QCOMPARE(bytes, qCompress(text.toUtf8()).mid(4));
        QCOMPARE(quint8(bytes.at(0)), quint8(0x78));
        QCOMPARE(quint8(bytes.at(1)), quint8(0x9C));
    }

    void shortTextIsOneLine()
    {
        const QString packed = PackText(QStringLiteral("ESTOQUE"));
        // Seven characters pack to well under 76, so no CRLF appears.
        QVERIFY(packed.size() <= 76);
        QVERIFY(!packed.contains(QLatin1Char('\r')));
    }

    void unpackSkipsLineBreaksAndBlanks()
    {
        const QString text = longText();
        QString packed = PackText(text);
        // Accepts bare LF, no breaks at all, and spaces and tabs at the start or between lines.
        QCOMPARE(UnpackText(QString(packed).remove(QLatin1Char('\r'))).value_or(QString()), text);
        QCOMPARE(UnpackText(QString(packed).remove(QStringLiteral("\r\n"))).value_or(QString()), text);
        QCOMPARE(UnpackText(QStringLiteral("  ") + QString(packed).replace(QStringLiteral("\r\n"), QStringLiteral(" \n\t"))).value_or(QString()),
                 text);
    }

    void unpackRefuses_data()
    {
        QTest::addColumn<QString>("packed");
        const QString good = PackText(QStringLiteral("Dados da tabela PRODUTOS"));
        const QByteArray stream = QByteArray::fromBase64(good.toLatin1());
        QTest::newRow("empty") << QString();
        QTest::newRow("not base64") << QStringLiteral("@@not base64@@");
        // A valid-looking prefix followed by a character outside ASCII is refused.
        QTest::newRow("non-ASCII") << QStringLiteral("eJzz") + QChar(0xE9);
        QTest::newRow("plain base64, not zlib") << QString::fromLatin1(QByteArray("just text").toBase64());
        // Dropping the last 6 bytes cuts off the stream's end.
        QTest::newRow("truncated stream") << QString::fromLatin1(stream.left(stream.size() - 6).toBase64());
        // Bytes after the end of the zlib stream are refused, not ignored.
        QTest::newRow("trailing bytes") << QString::fromLatin1((stream + "xyz").toBase64());
        QTest::newRow("invalid UTF-8") << packRaw(QByteArray("abc\xff\xfe def"));
        // Bytes that encode a surrogate are refused as UTF-8.
        QTest::newRow("lone surrogate bytes") << packRaw(QByteArray("\xed\xa0\x80"));
    }
    void unpackRefuses()
    {
        QFETCH(QString, packed);
        QVERIFY(!UnpackText(packed).has_value());
    }

    // A dataset's own bound on its unpacked bytes, below the general ones.
    void unpackFromBytesWithinABound()
    {
        QByteArray text;
        for (int i = 0; i < 200000; ++i)
            text += QByteArray::number(qint64(i) * 2654435761 % 1000003);
        const std::string packed = PackText(QString::fromLatin1(text)).toStdString();
        // The bound is inclusive: exactly text.size() bytes unpacks, and one less is refused with
        // an error naming the bound.
        QCOMPARE(UnpackUtf8(std::string_view(packed), text.size()).value_or(QByteArray()), text);
        QString error;
        QVERIFY(!UnpackUtf8(std::string_view(packed), text.size() - 1, &error).has_value());
        QVERIFY2(error.contains(QStringLiteral("passa de %1 bytes").arg(text.size() - 1)), qPrintable(error));
        // Malformed input also fails when a bound is given.
        QVERIFY(!UnpackUtf8(std::string_view("@@not base64@@"), text.size(), &error).has_value());
    }

    void filesRoundTrip()
    {
        QByteArray bytes;
        // i * 7 % 256 takes all 256 byte values, since 7 and 256 share no factor.
        for (int i = 0; i < 5000; ++i)
            bytes.append(char(i * 7 % 256));
        const QString packed = packFile(bytes);
        // The inner text is the file's base64.
        QCOMPARE(UnpackText(packed).value_or(QString()), QString::fromLatin1(bytes.toBase64()));
        QCOMPARE(unpackFile(packed).value_or(QByteArray()), bytes);
        // unpackFile returns no value when the inner text is not base64, even though the outer
        // packing is valid.
        QVERIFY(!unpackFile(PackText(QStringLiteral("not base64 !"))).has_value());
    }
};

QTEST_GUILESS_MAIN(TestPackedText)
#include "test_packed_text.moc"
