/*
 * Tests the address codec: encodeAddress turns a host and port into Base64 text of the host's
 * character codes, the port and a check number joined by "|", and decodeAddress reads that text
 * back into a ServerAddress. The namespace helpers build such texts by hand, so decodeRefuses can
 * feed malformed inputs the encoder itself would never produce. Round trips cover port limits,
 * one-character, IPv6 and long hosts, and trailing blanks. The refusal tables cover empty or
 * out-of-range values, non-ASCII and URL-like hosts, bad Base64, and wrong checks.
 */
#include "sync/ServerAddress.h"

#include <QtTest>

using namespace quorvel::sync;

namespace {

// Base64 of the numbers joined with "|"; with `withCheck` the correct check
// number is appended, so that each refusal case has exactly one fault.
QString encodeNumbers(QList<qint64> numbers, bool withCheck)
{
    if (withCheck) {
        qint64 sum = 0;
        for (qint64 n : numbers)
            sum += n;
        numbers << sum % 9973;
    }
    QStringList parts;
    for (qint64 n : numbers)
        parts << QString::number(n);
    return QString::fromLatin1(parts.join(QLatin1Char('|')).toLatin1().toBase64());
}

// One number per character, its UTF-16 code, which is the form a host takes inside the encoded
// text.
QList<qint64> codes(const QString &host)
{
    QList<qint64> out;
    for (QChar c : host)
        out << c.unicode();
    return out;
}

} // namespace

class TestServerAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contractExample()
    {
        const QString encoded = QStringLiteral("NDl8NTB8NTV8NDZ8NDh8NDZ8NDh8NDZ8NDl8ODIyMHw4NjU3");
        QCOMPARE(encodeAddress(QStringLiteral("127.0.0.1"), 8220), encoded);
        // The decoded bytes show the layout: the host codes, then the port, then the check.
        QCOMPARE(QByteArray::fromBase64(encoded.toLatin1()), QByteArray("49|50|55|46|48|46|48|46|49|8220|8657"));
        const auto decoded = decodeAddress(encoded);
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(decoded->port, 8220);
        QCOMPARE(decoded->baseUrl(), QStringLiteral("http://127.0.0.1:8220"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("name") << QStringLiteral("localhost") << 80;
        QTest::newRow("lowest port") << QStringLiteral("10.0.0.5") << 1;
        QTest::newRow("highest port") << QStringLiteral("srv-01.distribuidora.com.br") << 65535;
        QTest::newRow("one character") << QStringLiteral("x") << 8210;
        QTest::newRow("ipv6") << QStringLiteral("[::1]") << 8220;
        // A long host makes the sum exceed the modulus.
        QTest::newRow("check wraps") << QStringLiteral("a-very-long-host-name-for-the-server.example.com") << 65000;
    }
    void roundTrip()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        const QString encoded = encodeAddress(host, port);
        QVERIFY(!encoded.isEmpty());
        QVERIFY(!encoded.contains(QLatin1Char('\n')));
        const auto decoded = decodeAddress(encoded);
        QVERIFY(decoded.has_value());
        // Equality on the whole ServerAddress checks host and port together.
        QCOMPARE(*decoded, (ServerAddress{host, port}));
        // Surrounding blanks, as a database column may keep them, do not matter.
        QCOMPARE(decodeAddress(encoded + QStringLiteral("  ")).value_or(ServerAddress{}), (ServerAddress{host, port}));
    }

    void encodeRefuses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("empty host") << QString() << 80;
        QTest::newRow("port 0") << QStringLiteral("h") << 0;
        QTest::newRow("port 65536") << QStringLiteral("h") << 65536;
        QTest::newRow("blank in host") << QStringLiteral("a b") << 80;
        QTest::newRow("non-ASCII host") << QStringLiteral("são") << 80;
        QTest::newRow("path in host") << QStringLiteral("evil.com/x") << 80;
        QTest::newRow("user in host") << QStringLiteral("u@evil.com") << 80;
    }
    void encodeRefuses()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QVERIFY(encodeAddress(host, port).isEmpty());
    }

    void decodeRefuses_data()
    {
        QTest::addColumn<QString>("text");
        const QList<qint64> local = codes(QStringLiteral("127.0.0.1"));
        QTest::newRow("empty") << QString();
        QTest::newRow("not base64") << QStringLiteral("NDl8***");
        QTest::newRow("bad padding") << QStringLiteral("NDl8N");
        // Only the port and its check remain, so there is no host at all.
        QTest::newRow("two numbers") << encodeNumbers({8220}, true);
        QTest::newRow("one number") << QString::fromLatin1(QByteArray("49").toBase64());
        QTest::newRow("not a number") << QString::fromLatin1(QByteArray("49|x|8220|8269").toBase64());
        QTest::newRow("negative") << QString::fromLatin1(QByteArray("-49|8220|8171").toBase64());
        QTest::newRow("empty item") << QString::fromLatin1(QByteArray("49||8220|8269").toBase64());
        // The check is valid here, so only the character 32, just outside the printable range, can
        // cause the refusal.
        QTest::newRow("byte 32") << encodeNumbers(local + QList<qint64>{32, 8220}, true);
        QTest::newRow("byte 127") << encodeNumbers(local + QList<qint64>{127, 8220}, true);
        QTest::newRow("byte 0") << encodeNumbers(QList<qint64>{0, 49, 8220}, true);
        QTest::newRow("port 0") << encodeNumbers(local + QList<qint64>{0}, true);
        QTest::newRow("port 65536") << encodeNumbers(local + QList<qint64>{65536}, true);
        // The same numbers as the contract example, with only the check raised by one.
        QTest::newRow("wrong check") << QString::fromLatin1(QByteArray("49|50|55|46|48|46|48|46|49|8220|8658").toBase64());
        {
            QList<qint64> numbers = codes(QStringLiteral("a-very-long-host-name-for-the-server.example.com")) << 65000;
            qint64 sum = 0;
            for (qint64 n : numbers)
                sum += n;
            // This ensures that the raw sum differs from its reduced value, so the case below
            // really tests the modulo.
            QVERIFY(sum > 9973);
            // The unreduced sum is appended as the check, so the decoder must compare against the
            // value modulo 9973.
            QTest::newRow("check not reduced") << encodeNumbers(numbers << sum, false);
        }
        QTest::newRow("slash in host") << encodeNumbers(codes(QStringLiteral("evil.com/")) + QList<qint64>{80}, true);
        QTest::newRow("at in host") << encodeNumbers(codes(QStringLiteral("me@evil.com")) + QList<qint64>{80}, true);
        // Bare colons are refused, while the bracketed "[::1]" in the round-trip rows is accepted.
        QTest::newRow("colon without brackets") << encodeNumbers(codes(QStringLiteral("::1")) + QList<qint64>{80}, true);
        // This number exceeds qint64's range, so reading it must fail instead of wrapping.
        QTest::newRow("huge number") << QString::fromLatin1(QByteArray("49|8220|99999999999999999999").toBase64());
    }
    void decodeRefuses()
    {
        QFETCH(QString, text);
        QVERIFY(!decodeAddress(text).has_value());
    }
};

QTEST_GUILESS_MAIN(TestServerAddress)
#include "test_server_address.moc"
