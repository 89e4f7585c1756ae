/*
 * Text helpers for fixed-width records and file names, plus an exact decimal kept as digit
 * strings. parseDecimal normalises its input into a DecimalText with no leading whole zeros, no
 * trailing fraction zeros and never a negative zero. roundedWhole, toWhole and zeroPaddedWhole
 * rely on that normal form.
 */
#include "integration/TextFormat.h"

namespace quorvel::integration {

QString padLeft(const QString &text, int width, QChar fill)
{
    if (text.size() >= width)
        return text;
    // "42" padded to width 5 gives "00042".
    return QString(width - text.size(), fill) + text;
}

QString padRight(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString lastFour(const QString &text)
{
    // "12345" gives "2345".
    return text.size() <= 4 ? text : text.right(4);
}

QString digitsOnly(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

QString withoutBlanks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

QString field(const QString &line, int firstColumn, int length)
{
    // Columns count from 1. field("ABCDE", 4, 5) starts at index 3, and mid stops at the end,
    // giving "DE". A first column of 0 or less gives an empty field.
    const int start = firstColumn - 1;
    if (start < 0 || start >= line.size() || length <= 0)
        return QString();
    return line.mid(start, length);
}

QString DecimalText::toShortText(QChar separator) const
{
    // A zero prints as "0" even if `negative` was set by hand.
    if (isZero())
        return QStringLiteral("0");
    QString out = negative ? QStringLiteral("-") : QString();
    // A value with only a fraction gets a leading zero, for example "0,5".
    out += whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty())
        out += separator + fraction;
    return out;
}

QString DecimalText::roundedWhole() const
{
    QString digits = whole;
    // Only the first fraction digit decides, and the magnitude is rounded before the sign is put
    // back, so halves go away from zero. For example, whole "99" with fraction "7" carries through
    // both nines to i = -1 and becomes "100".
    if (!fraction.isEmpty() && fraction[0] >= QLatin1Char('5')) {
        // Add one to the whole part, carrying through nines.
        int i = digits.size() - 1;
        while (i >= 0 && digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            --i;
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
        else
            digits[i] = QChar(digits[i].unicode() + 1);
    }
    // An empty whole part that was not rounded up, such as -0,4, gives "0" with no sign.
    if (digits.isEmpty())
        return QStringLiteral("0");
    return negative ? QLatin1Char('-') + digits : digits;
}

std::optional<qint64> DecimalText::toWhole() const
{
    const QString text = roundedWhole();
    bool ok = false;
    // toLongLong fails once the rounded text is outside the 64-bit range, which gives nullopt.
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<DecimalText> parseDecimal(QStringView text, QChar separator)
{
    // "  -0012,50 " gives negative, whole "12", fraction "5". ",5" and "12," are accepted. "-" and
    // "1.000" (with ',' as separator) are rejected.
    text = text.trimmed();
    DecimalText out;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        out.negative = text[i] == QLatin1Char('-');
        ++i;
    }
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    QString whole;
    QString fraction;
    while (i < text.size() && isDigit(text[i]))
        whole.append(text[i++]);
    if (i < text.size() && text[i] == separator) {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            fraction.append(text[i++]);
    }
    // Any character left over, such as a second separator, a thousands mark or an exponent,
    // rejects the whole text.
    if (i != text.size() || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    qsizetype lead = 0;
    while (lead < whole.size() && whole[lead] == QLatin1Char('0'))
        ++lead;
    out.whole = whole.mid(lead);
    qsizetype end = fraction.size();
    while (end > 0 && fraction[end - 1] == QLatin1Char('0'))
        --end;
    out.fraction = fraction.left(end);
    // "-0,00" normalises to zero and loses its sign, so isZero and the sign always agree.
    if (out.isZero())
        out.negative = false;
    return out;
}

QString zeroPaddedWhole(const DecimalText &value, int digits)
{
    // The sign is taken off before padding so the zeros go after it: -12 with 5 digits gives
    // "-00012".
    QString text = value.roundedWhole();
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    text = padLeft(text, digits);
    return negative ? QLatin1Char('-') + text : text;
}

QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Control characters are dropped. A name made only of dropped characters becomes empty.
        if (u < 0x20 || u == 0x7F)
            continue;
        switch (u) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            continue;
        default:
            out.append(c);
        }
    }
    return out;
}

} // namespace quorvel::integration
