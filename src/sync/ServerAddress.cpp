/*
 * Packs a host and port into a base64 text of '|'-joined decimal numbers ending in a check number,
 * and unpacks and validates that text. Both directions run hostAcceptable, so a host with
 * characters that would change a URL is never encoded and never comes out of a decode.
 */
#include "sync/ServerAddress.h"

#include <QByteArray>
#include <QList>

namespace quorvel::sync {

namespace {

constexpr qint64 kCheckModulus = 9973;

// Refuses empty hosts, any character outside printable ASCII, and the URL separators listed. A
// colon passes only when the whole host is wrapped in brackets with something inside, so "[::1]"
// passes and "a:b" does not.
bool hostAcceptable(const QString &host)
{
    if (host.isEmpty())
        return false;
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')) && host.size() > 2;
    for (QChar c : host) {
        const ushort u = c.unicode();
        if (u < 33 || u > 126)
            return false;
        switch (u) {
        case '/':
        case '?':
        case '#':
        case '@':
        case '\\':
            return false;
        case ':':
            if (!bracketed)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

QString encodeAddress(const QString &host, int port)
{
    if (!hostAcceptable(host) || port < 1 || port > 65535)
        return {};
    QList<qint64> numbers;
    for (QChar c : host)
        numbers << c.unicode();
    numbers << port;
    qint64 sum = 0;
    for (qint64 n : numbers)
        sum += n;
    // For host "a" and port 80, the numbers are 97 and 80, their sum 177 stays 177 below the
    // modulus, and the text "97|80|177" is base64-encoded.
    numbers << sum % kCheckModulus;
    QByteArray text;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            text.append('|');
        text.append(QByteArray::number(numbers[i]));
    }
    return QString::fromLatin1(text.toBase64());
}

std::optional<ServerAddress> decodeAddress(const QString &text)
{
    const QByteArray ascii = text.trimmed().toLatin1();
    if (ascii.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QList<QByteArray> items = decoded.decoded.split('|');
    if (items.size() < 3)
        return std::nullopt;
    QList<qint64> numbers;
    for (const QByteArray &item : items) {
        // An item of at most nine digits always fits toLongLong, and a digit check blocks signs
        // and spaces.
        if (item.isEmpty() || item.size() > 9)
            return std::nullopt;
        for (char c : item)
            if (c < '0' || c > '9')
                return std::nullopt;
        numbers << item.toLongLong();
    }
    // The last two numbers are the check and the port; the three-item minimum leaves at least one
    // host character.
    const qint64 check = numbers.takeLast();
    const qint64 port = numbers.takeLast();
    qint64 sum = port;
    QString host;
    for (qint64 n : numbers) {
        if (n < 33 || n > 126)
            return std::nullopt;
        host.append(QChar(char16_t(n)));
        sum += n;
    }
    if (port < 1 || port > 65535 || sum % kCheckModulus != check || !hostAcceptable(host))
        return std::nullopt;
    return ServerAddress{host, int(port)};
}

} // namespace quorvel::sync
