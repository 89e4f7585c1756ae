/*
 * Converts between the wire's text forms and program values: dates as dd/MM/yyyy with an optional
 * time, Money amounts with four decimal places, whole counts, and JSON answer bodies. The parsers
 * return nothing for malformed or out-of-range input instead of guessing. JSON numbers may arrive
 * as integers, floats or strings, and each form gets its own range check. parseAnswerBody always
 * yields a JSON object, measuring nesting depth before parsing.
 */
#include "sync/WireFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cstring>

#include <cmath>

namespace quorvel::sync {

QString wireDate(const QDate &date)
{
    // An invalid date is sent as an empty string, not as Qt's text for an invalid date.
    if (!date.isValid())
        return {};
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString wireDateTime(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

std::optional<QDate> parseWireDate(const QString &text)
{
    // Day and month take one or two digits and the year four, after trimming; "3/7/2026" is 3 July
    // 2026.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    // The pattern alone allows impossible dates such as 31/02/2026, so QDate's own check is what
    // refuses them.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDateTime> parseWireDateTime(const QString &text)
{
    // Seconds are required, and any run of whitespace may separate the date from the time.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s+(\\d{1,2}):(\\d{2}):(\\d{2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // Values that match the pattern but are out of range, such as 25:00:00, are refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

QString wireWhole(Money value)
{
    // Half away from zero: 2.5 gives 3 and -2.5 gives -3.
    return QString::number(value.toInt64(Rounding::HalfAwayFromZero));
}

QString wireAmount(Money value, int decimals)
{
    // Rounds to `decimals` before formatting, half away from zero, so 1.005 with two decimals
    // becomes 1.01.
    return value.rounded(decimals, Rounding::HalfAwayFromZero).toCommaString(decimals);
}

QString wireShortAmount(Money value)
{
    return value.toShortCommaString();
}

namespace {

std::string_view trimmedView(std::string_view text)
{
    // The six ASCII blanks, tested directly so the locale plays no part.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<Money> parseDecimalText(std::string_view input)
{
    const std::string_view text = trimmedView(input);
    size_t i = 0;
    // Accepts an optional minus, digits, and at most one '.' or ',' followed by digits; no plus
    // sign.
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    // Skips leading zeros but keeps the last one before a non-digit, so "007" counts one whole
    // digit and "0.5" keeps its zero; zeros never count toward the 14-digit limit.
    while (i + 1 < text.size() && text[i] == '0' && isDigit(text[i + 1]))
        ++i; // leading zeros
    const size_t wholeStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const size_t wholeDigits = i - wholeStart;
    size_t fracStart = i;
    size_t fracDigits = 0;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        fracStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fracDigits = i - fracStart;
    }
    // Refuses trailing text, a lone sign or separator, and more than 14 whole digits, which keeps
    // raw * Scale inside int64; ".5" and "5." both pass.
    if (i != text.size() || (wholeDigits == 0 && fracDigits == 0) || wholeDigits > 14)
        return std::nullopt;
    if (fracDigits > 4) {
        // Rounding beyond four decimals follows Money's own rule.
        bool ok = false;
        const Money m = Money::fromText(QString::fromLatin1(text.data(), qsizetype(text.size())), &ok);
        return ok ? std::optional<Money>(m) : std::nullopt;
    }
    int64_t raw = 0;
    for (size_t k = wholeStart; k < wholeStart + wholeDigits; ++k)
        raw = raw * 10 + (text[k] - '0');
    int64_t frac = 0;
    // Pads the fraction to four digits: "12,5" gives frac 5000 and raw 125000.
    for (size_t k = 0; k < 4; ++k)
        frac = frac * 10 + (k < fracDigits ? text[fracStart + k] - '0' : 0);
    raw = raw * Money::Scale + frac;
    return Money::fromRaw(negative ? -raw : raw);
}

std::optional<qint64> parseWholeText(std::string_view input)
{
    const std::string_view text = trimmedView(input);
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    // At most 18 digits, so the value stays below 10^18 and fits; an empty text or a lone "-" is
    // refused.
    if (i == text.size() || text.size() - i > 18)
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

std::optional<QDate> parseDateText(std::string_view input)
{
    const std::string_view text = trimmedView(input);
    int parts[3] = {0, 0, 0};
    size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        const size_t start = i;
        // Only the first digits count: a part of more than four is refused
        // below, and its value must not overflow on the way.
        while (i < text.size() && isDigit(text[i])) {
            if (i - start < 5)
                parts[p] = parts[p] * 10 + (text[i] - '0');
            ++i;
        }
        const size_t digits = i - start;
        if (p < 2) {
            // Day and month take one or two digits, each followed by '/'; the year must be exactly
            // four digits and end the text, so "1/2/2026" passes.
            if (digits < 1 || digits > 2 || i >= text.size() || text[i] != '/')
                return std::nullopt;
            ++i;
        } else if (digits != 4 || i != text.size()) {
            return std::nullopt;
        }
    }
    const QDate date(parts[2], parts[1], parts[0]);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::string shortDecimalText(Money value)
{
    const int64_t raw = value.raw();
    // Negating in unsigned arithmetic keeps INT64_MIN from overflowing.
    const uint64_t magnitude = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    std::string out = raw < 0 ? "-" : "";
    out += std::to_string(magnitude / uint64_t(Money::Scale));
    uint64_t frac = magnitude % uint64_t(Money::Scale);
    if (frac != 0) {
        // Four decimals with trailing zeros dropped: raw 12500 gives "1.25", while raw 30000 gives
        // "3" with no point.
        char digits[5] = {char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10), char('0' + frac % 10), 0};
        int length = 4;
        while (digits[length - 1] == '0')
            --length;
        out += '.';
        out.append(digits, size_t(length));
    }
    return out;
}

std::optional<Money> parseWireNumber(const QString &input)
{
    const QString text = input.trimmed();
    // Non-ASCII characters are refused before toLatin1, so none can be mapped onto a byte the
    // parser would accept.
    for (QChar c : text)
        if (c.unicode() > 127)
            return std::nullopt;
    const QByteArray latin = text.toLatin1();
    return parseDecimalText(std::string_view(latin.constData(), size_t(latin.size())));
}

std::optional<Money> parseWireNumber(const nlohmann::ordered_json &value)
{
    if (value.is_number_integer()) {
        // Unsigned values above INT64_MAX are clamped, then fail the range check below.
        const qint64 v = value.is_number_unsigned() ? qint64(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX))
                                                    : value.get<std::int64_t>();
        // Refuses values whose scaled raw amount would overflow int64.
        if (v > INT64_MAX / Money::Scale || v < INT64_MIN / Money::Scale)
            return std::nullopt;
        return Money::fromRaw(v * Money::Scale);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9.0e14)
            return std::nullopt;
        return Money::fromDouble(d);
    }
    if (value.is_string())
        return parseWireNumber(fromStd(value.get<std::string>()));
    return std::nullopt;
}

std::optional<qint64> parseWireWhole(const nlohmann::ordered_json &value)
{
    // nlohmann's is_number_integer is also true for unsigned values, so the unsigned case must be
    // tested first to avoid reading a large value as a negative int64.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return qint64(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        // Unlike parseWholeText, a negative count is refused.
        if (v < 0)
            return std::nullopt;
        return v;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 9.0e15 lies below 2^53, so every integral double accepted here converts exactly.
        if (!std::isfinite(d) || d < 0 || d > 9.0e15 || std::floor(d) != d)
            return std::nullopt;
        return qint64(d);
    }
    if (value.is_string()) {
        const QString text = fromStd(value.get<std::string>()).trimmed();
        // Digits only, with no sign allowed; 18 digits always fit in qint64.
        if (text.isEmpty() || text.size() > 18)
            return std::nullopt;
        for (QChar c : text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        return text.toLongLong();
    }
    return std::nullopt;
}

std::optional<QString> stringMember(const nlohmann::ordered_json &object, const char *name)
{
    // A non-object, a missing member or a member that is not a string all give nothing; numbers
    // are not converted to text.
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

size_t closingQuote(std::string_view text, size_t from)
{
    // Returns the index of the first unescaped quote at or after `from`. An odd run of backslashes
    // escapes the quote, so \" is skipped and \\" closes. The count stops at `from` so it never
    // looks before the string's first character.
    size_t i = from;
    for (;;) {
        const void *quote = std::memchr(text.data() + i, '"', text.size() - i);
        if (!quote)
            return std::string_view::npos;
        i = size_t(static_cast<const char *>(quote) - text.data());
        size_t backslashes = 0;
        while (i - backslashes > from && text[i - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return i;
        ++i;
    }
}

int jsonNestingDepth(std::string_view text)
{
    // Counts bracket depth without parsing and skips string contents, so brackets inside strings
    // do not count. Stray closers never push the depth below zero.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Moves to the closing quote; the loop's ++i then steps past it. An unterminated
            // string ends the scan with the depth reached so far.
            i = closingQuote(text, i);
            if (i == std::string_view::npos)
                return deepest;
            inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            if (depth > 0)
                --depth;
        }
    }
    return deepest;
}

nlohmann::ordered_json parseAnswerBody(const QByteArray &body)
{
    // Only a short body can be "null": a large one (mapped from a file) is
    // not copied to find out.
    if (body.size() <= 64 && body.trimmed().toUpper() == "NULL")
        return nlohmann::ordered_json::object();
    // Texts nested deeper than kMaxJsonDepth are refused before parsing begins.
    if (jsonNestingDepth(std::string_view(body.constData(), size_t(body.size()))) > kMaxJsonDepth)
        return nlohmann::ordered_json::object();
    // With no callback and exceptions off, a parse error produces a discarded value instead of
    // throwing.
    auto parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    // Invalid JSON and non-object roots such as arrays both give an empty object, so callers
    // always receive an object.
    if (parsed.is_discarded() || !parsed.is_object())
        return nlohmann::ordered_json::object();
    return parsed;
}

} // namespace quorvel::sync
