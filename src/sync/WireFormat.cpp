#include "sync/WireFormat.h"

#include <QRegularExpression>

#include <cmath>

namespace quorvel::sync {

QString wireDate(const QDate &date)
{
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
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDateTime> parseWireDateTime(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s+(\\d{1,2}):(\\d{2}):(\\d{2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

QString wireWhole(Money value)
{
    return QString::number(value.toInt64(Rounding::HalfAwayFromZero));
}

QString wireAmount(Money value, int decimals)
{
    return value.rounded(decimals, Rounding::HalfAwayFromZero).toCommaString(decimals);
}

QString wireShortAmount(Money value)
{
    return value.toShortCommaString();
}

std::optional<Money> parseWireNumber(const QString &input)
{
    static const QRegularExpression re(QStringLiteral("^-?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    const QString text = input.trimmed();
    if (!re.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const Money m = Money::fromText(text, &ok);
    if (!ok)
        return std::nullopt;
    return m;
}

std::optional<Money> parseWireNumber(const nlohmann::ordered_json &value)
{
    if (value.is_number_integer()) {
        const qint64 v = value.is_number_unsigned() ? qint64(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX))
                                                    : value.get<std::int64_t>();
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
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return qint64(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < 0)
            return std::nullopt;
        return v;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d < 0 || d > 9.0e15 || std::floor(d) != d)
            return std::nullopt;
        return qint64(d);
    }
    if (value.is_string()) {
        const QString text = fromStd(value.get<std::string>()).trimmed();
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
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

nlohmann::ordered_json parseAnswerBody(const QByteArray &body)
{
    if (body.trimmed().toUpper() == "NULL")
        return nlohmann::ordered_json::object();
    auto parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return nlohmann::ordered_json::object();
    return parsed;
}

} // namespace quorvel::sync
