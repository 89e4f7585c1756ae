/*
 * Keeps the payment-term panel as box texts and applies the order window's rules to them. Every
 * number is parsed from its text when used and written back with dayText, so the twelve days, the
 * count, Pm Pedido and Pm Parcelas are the whole state. Day boxes go through
 * Verifica_prazo_multiplo and the count box through CalculoPrazo. Both paths end in VerificaPrazo,
 * which orders the days, removes gaps, and derives the count, Pm Parcelas and the exceeded flag.
 * Settings the panel corrects are returned as TermSettingChanges for the caller to apply.
 */
#include "order/PaymentTerms.h"

#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "order/OrderMessages.h"

namespace quorvel::order {

namespace {

Money truncated(Money v)
{
    return v.rounded(0, Rounding::Truncate);
}

qint64 truncInt(Money v)
{
    return v.toInt64(Rounding::Truncate);
}

} // namespace

QString dayText(Money value)
{
    return value.toShortCommaString();
}

PaymentTermSettings PaymentTermSettings::fromSession()
{
    const SessionSettings &s = SessionSettings::instance();
    PaymentTermSettings out;
    out.prazoLimite = s.number(setting::PrazoLimite);
    out.prazoMultiplo = s.number(setting::PrazoMultiplo);
    out.prazoTipo = s.text(setting::PrazoTipo);
    out.qtdeParcelas = s.integer(setting::QtdeParcelas);
    out.parcelasLayout = s.text(setting::ParcelasLayout);
    out.normalise();
    return out;
}

void PaymentTermSettings::normalise()
{
    if (prazoLimite.isZero() || prazoTipo == QLatin1String("M"))
        prazoLimite = Money(5000);
    if (prazoMultiplo.isZero())
        prazoMultiplo = Money(1);
}

PaymentTerms::PaymentTerms(PaymentTermSettings settings) : m_settings(std::move(settings))
{
    // Every box starts as "0", the text isZeroText reads as an unused installment.
    m_days.fill(QStringLiteral("0"));
}

QStringList PaymentTerms::days() const
{
    QStringList out;
    for (const QString &d : m_days)
        out << d;
    return out;
}

Money PaymentTerms::value(const QString &text) const
{
    return Money::fromText(text);
}

Money PaymentTerms::multiple() const
{
    return m_settings.prazoMultiplo > Money() ? m_settings.prazoMultiplo : Money(1);
}

Money PaymentTerms::pmPedidoValue() const
{
    return Money::fromText(m_pmPedido);
}

qint64 PaymentTerms::pmParcelasValue() const
{
    return truncInt(Money::fromText(m_pmParcelas));
}

// Example with QTDE_PARCELAS 4 and count "6": days 5 to 12 become "0", only 4 boxes stay enabled,
// and the count drops to "4". A cap outside 1 to 11 leaves the days and the count as loaded.
void PaymentTerms::loadInitial(const QString &count, const QStringList &days)
{
    m_count = count;
    for (int i = 1; i <= kDays; ++i) {
        QString d = days.value(i - 1);
        if (i == 1) {
            const QString compact = QString(d).remove(QLatin1Char(' '));
            if (compact.isEmpty() || compact == QLatin1String("0"))
                d = QStringLiteral("7");
        } else if (d.isEmpty()) {
            d = QStringLiteral("0");
        }
        setDay(i, d);
    }
    m_enabledDays = kDays;
    const int k = m_settings.qtdeParcelas;
    if (k >= 1 && k <= 11) {
        for (int i = k + 1; i <= kDays; ++i)
            setDay(i, QStringLiteral("0"));
        m_enabledDays = k;
        bool ok = false;
        const int n = m_count.trimmed().toInt(&ok);
        if (!m_count.isEmpty() && ok && n > k)
            m_count = QString::number(k);
    }
}

void TermSettingChanges::add(const TermSettingChanges &later)
{
    if (later.prazoLimite)
        prazoLimite = later.prazoLimite;
    if (later.prazoMultiplo)
        prazoMultiplo = later.prazoMultiplo;
}

void TermSettingChanges::applyTo(SessionSettings &settings) const
{
    if (prazoLimite)
        settings.setNumber(setting::PrazoLimite, *prazoLimite);
    if (prazoMultiplo)
        settings.setNumber(setting::PrazoMultiplo, *prazoMultiplo);
}

// This only lowers the multiple. With multiple 30 and a maximum of 28 days, the multiple becomes
// 28 and the change is reported; a larger maximum changes nothing.
TermSettingChanges PaymentTerms::applyCustomerMaximum(qint64 prazoMedioMaximo)
{
    TermSettingChanges changes;
    const Money maximum = Money::fromRaw(prazoMedioMaximo * Money::Scale);
    if (maximum < m_settings.prazoMultiplo) {
        m_settings.prazoMultiplo = maximum;
        changes.prazoMultiplo = maximum;
    }
    return changes;
}

// Returns "0" for a zero day or one past the limit, and "1" while Pm Pedido is under 7. Otherwise
// it returns the day rounded down to the multiple, or the multiple itself when that rounds to 0:
// with multiple 7, 45 gives 42 and 5 gives 7. It also rewrites Pm Pedido in short form, or as "0"
// when unparsable.
QString PaymentTerms::Verifica_prazo_multiplo(const QString &dayText_)
{
    const Money p = value(dayText_);
    if (p.isZero())
        return QStringLiteral("0");
    if (p > m_settings.prazoLimite)
        return QStringLiteral("0");
    bool ok = false;
    const Money pm = Money::fromText(m_pmPedido, &ok);
    m_pmPedido = ok ? dayText(pm) : QStringLiteral("0");
    if ((ok ? pm : Money()) < Money(7))
        return QStringLiteral("1");
    const Money q = truncated(p / multiple()) * multiple();
    return dayText(q.isZero() ? multiple() : q);
}

void PaymentTerms::clamp()
{
    // A first day over the limit is replaced by Pm Pedido run through the same check, rather than
    // simply zeroed.
    if (value(day(1)) > m_settings.prazoLimite)
        setDay(1, Verifica_prazo_multiplo(m_pmPedido));
    for (int i = 2; i <= kDays; ++i)
        if (value(day(i)) > m_settings.prazoLimite)
            setDay(i, QStringLiteral("0"));
}

void PaymentTerms::VerificaPrazo()
{
    // A box left empty (or holding only zeros) is an unused installment.
    for (int i = 1; i <= kDays; ++i)
        if (day(i).trimmed().isEmpty() || value(day(i)).isZero())
            setDay(i, QStringLiteral("0"));
    // No day beyond the limit.
    clamp();
    // Increasing days, then no gaps, until both hold.
    for (;;) {
        // Each pass raises every in-use day to one multiple past its predecessor, then moves the
        // first day that follows an empty box one place left. Example with multiple 10: days 30,
        // 0, 20 become 30, 20, 0 after one pass and 30, 40 after the next.
        for (int i = 2; i <= kDays; ++i) {
            // Day 2 is not raised while day 1 is empty; the gap step moves it into day 1 first.
            if (isZeroText(day(i)) || (i == 2 && isZeroText(day(1))))
                continue;
            if (value(day(i)) <= value(day(i - 1)))
                setDay(i, dayText(value(day(i - 1)) + multiple()));
        }
        int gap = -1;
        for (int i = 1; i <= kDays - 1; ++i) {
            if (isZeroText(day(i)) && !isZeroText(day(i + 1))) {
                gap = i;
                break;
            }
        }
        if (gap < 0)
            break;
        setDay(gap, day(gap + 1));
        setDay(gap + 1, QStringLiteral("0"));
    }
    // The count is the number of days in use.
    int count = 0;
    for (int i = 1; i <= kDays; ++i)
        if (!isZeroText(day(i)))
            ++count;
    // Moving days up may have passed the limit: clamp again.
    clamp();
    // The average of the days in use.
    qint64 sum = 0;
    for (int i = 1; i <= kDays; ++i)
        sum += truncInt(value(day(i)));
    // Truncated integer average of the days in use, 0 when none are in use: days 30 and 40 give
    // 35.
    const qint64 average = count > 0 ? sum / count : 0;
    m_pmParcelas = QString::number(average);
    // Above the order's average term: flagged, finishing refuses it.
    m_exceeded = average > truncInt(pmPedidoValue());
    m_orange = m_exceeded;
    // The count box shows the days in use.
    m_count = QString::number(count);
}

void PaymentTerms::colourPmParcelas()
{
    if (m_pmPedido.isEmpty() || m_count.isEmpty())
        return;
    m_orange = Money::fromText(m_pmParcelas) > pmPedidoValue();
}

// Divides the sum of all twelve boxes by the count box rather than by the days in use. A count of
// 0 gives 0, and days 30, 60, 90 with count 3 give 60.
void PaymentTerms::CalculaPrazoMedioParcelas()
{
    Money sum;
    for (int i = 1; i <= kDays; ++i)
        sum += value(day(i));
    const Money count = value(m_count);
    m_pmParcelas = QString::number(count.isZero() ? 0 : truncInt(sum / count));
}

TermSettingChanges PaymentTerms::CalculoPrazo()
{
    TermSettingChanges changes;
    bool mark = false;
    const Money pm = pmPedidoValue();
    if (!(m_settings.prazoLimite > Money())) {
        m_settings.prazoLimite = Money(5000);
        changes.prazoLimite = m_settings.prazoLimite;
    }
    if (!(m_settings.prazoMultiplo > Money())) {
        m_settings.prazoMultiplo = Money(1);
        changes.prazoMultiplo = m_settings.prazoMultiplo;
    }
    const Money limit = m_settings.prazoLimite;
    const Money mult = m_settings.prazoMultiplo;

    m_countCut = false;
    if (m_count.trimmed().isEmpty() || m_count == QLatin1String("0"))
        m_count = QStringLiteral("1");
    if (Money(m_settings.countCap()) < value(m_count)) {
        m_count = QString::number(m_settings.countCap());
        m_countCut = true;
    }
    Money n = value(m_count);
    if (!(n > Money()))
        n = Money(1);
    // The series first, 2·first, up to n·first averages first·(n+1)/2, so this first day makes the
    // average equal Pm Pedido: Pm 60 with 3 installments gives 30.
    Money first = Money(2) * pm / (n + Money(1));
    if (n * first > limit)
        first = truncated(limit / n);
    // The first day is fitted under the limit, rounded down to the multiple but kept at least one
    // multiple. The count is reduced if n days still pass the limit, and the day is capped by the
    // limit and Pm Pedido.
    first = truncated(first / mult) * mult;
    if (first < mult)
        first = mult;
    if (n * first > limit)
        n = limit / first;
    if (first > limit)
        first = limit;
    if (first > pm)
        first = pm;
    const Money step = first;

    std::array<Money, kDays> d{};
    auto build = [&](Money day1) {
        d[0] = day1;
        for (int i = 2; i <= kDays; ++i)
            d[size_t(i - 1)] = n >= Money(i) ? d[size_t(i - 2)] + step : Money();
    };
    auto sum = [&] {
        Money s;
        for (Money v : d)
            s += v;
        return s;
    };
    auto anyAbove = [&] {
        for (Money v : d)
            if (v > limit)
                return true;
        return false;
    };
    build(first);
    // Shift the days up while their average stays within Pm Pedido; a step
    // of 0 (Pm Pedido 0) leaves them as built.
    if (d[kDays - 1].isZero() && step > Money()) {
        // The first build past Pm Pedido is undone, then day 1 is lowered while any day passes the
        // limit. With Pm 60, 3 installments and multiple 1: 30, 60, 90 averages 60, and 60, 90,
        // 120 averages 90, so 30, 60, 90 stays.
        while (sum() / n <= pm) {
            build(d[0] + step);
            mark = true;
        }
        if (mark)
            build(d[0] - step);
        while (anyAbove() && d[0] - step > Money())
            build(d[0] - step);
    }
    for (int i = 1; i <= kDays; ++i)
        setDay(i, dayText(d[size_t(i - 1)]));
    m_count = dayText(n);
    CalculaPrazoMedioParcelas();
    return changes;
}

qint64 PaymentTerms::CalculaPassoPrazo(qint64 pm, qint64 n) const
{
    const Money pmMoney = Money::fromRaw(pm * Money::Scale);
    // A Pm Pedido above 80% of the limit gives a step of 7.
    if (pmMoney * 10 > m_settings.prazoLimite * 8)
        return 7;
    // Otherwise the step is 2·Pm/(n+1), truncated to whole days and then rounded down to the
    // multiple, with 0 becoming the multiple: Pm 60, n 3 and multiple 1 give 30.
    const Money e = pmMoney / Money::fromRaw((n + 1) * Money::Scale) * Money(2);
    const qint64 s = truncInt(truncated(truncated(e) / multiple()) * multiple());
    return s == 0 ? truncInt(multiple()) : s;
}

bool PaymentTerms::calculo_prazo(Money sumCalculoPrazo, Money sumTotalLiquido, qint64 prazoMedioMaximo)
{
    const Money limit = m_settings.prazoLimite;
    const qint64 pm = truncInt(pmPedidoValue());
    const Money pmMoney = Money::fromRaw(pm * Money::Scale);
    auto zeroFrom = [&](int first) {
        for (int i = first; i <= kDays; ++i)
            setDay(i, QStringLiteral("0"));
    };
    if (m_count.trimmed().isEmpty() || m_count == QLatin1String("0")) {
        setDay(1, limit >= pmMoney ? m_pmPedido : dayText(limit));
        zeroFrom(2);
    } else {
        const qint64 n = truncInt(value(m_count));
        // Forward filling applies when the limit exceeds 1.25 times Pm Pedido, or under PRAZO_TIPO
        // "M", and gives days s, 2s, up to ns. Otherwise the days count back from the limit by s:
        // limit 90, Pm 80 and n 3 give step 7 and days 76, 83, 90.
        const bool forward = limit * 8 > pmMoney * 10 || m_settings.prazoTipo == QLatin1String("M");
        if (forward) {
            if (m_settings.countCap() < n) {
                notice(kMsgInstallmentLimit + QString::number(m_settings.countCap()), mtInformation);
                m_count = QString::number(m_settings.countCap());
                return false;
            }
            if (n == 1) {
                setDay(1, limit >= pmMoney ? QString::number(CalculaPassoPrazo(pm, 1)) : dayText(limit));
                zeroFrom(2);
            } else if (n >= 2 && n <= kDays) {
                const qint64 s = CalculaPassoPrazo(pm, n);
                for (int i = 1; i <= kDays; ++i)
                    setDay(i, i <= n ? QString::number(i * s) : QStringLiteral("0"));
            }
        } else {
            if (n == 1) {
                zeroFrom(2);
                setDay(1, limit >= pmMoney ? dayText(truncated(pmMoney / multiple()) * multiple()) : dayText(limit));
            } else if (n >= 2 && n <= kDays) {
                const qint64 s = CalculaPassoPrazo(pm, n);
                Money dayValue = limit;
                setDay(int(n), dayText(dayValue));
                for (int i = int(n) - 1; i >= 1; --i) {
                    dayValue = dayValue - Money::fromRaw(s * Money::Scale);
                    setDay(i, dayText(dayValue));
                }
                zeroFrom(int(n) + 1);
            }
        }
    }
    // Pm Pedido from the item sums, capped by the customer's maximum. With
    // no value in the order the average cannot be taken: 7, as the totals do.
    const qint64 total = truncInt(sumTotalLiquido);
    // Both sums are truncated before the integer division, so 45000 over 1000 gives 45, which the
    // customer's maximum then caps.
    qint64 average = total == 0 ? 7 : truncInt(sumCalculoPrazo) / total;
    if (prazoMedioMaximo < average)
        average = prazoMedioMaximo;
    setPmPedido(average);
    resetToOneInstallmentIfNeeded();
    return true;
}

void PaymentTerms::resetToOneInstallmentIfNeeded()
{
    // When the multiple exceeds Pm Pedido, no spaced days fit under it. The panel then falls back
    // to one installment on Pm Pedido: multiple 30 with Pm 20 gives count 1 and day 1 "20".
    if (m_settings.prazoMultiplo > pmPedidoValue()) {
        m_count = QStringLiteral("1");
        setDay(1, m_pmPedido);
        for (int i = 2; i <= kDays; ++i)
            setDay(i, QStringLiteral("0"));
    }
}

bool PaymentTerms::dayEnter(int i)
{
    if (i == 1 && day(1).isEmpty())
        setDay(1, m_pmPedido);
    setDay(i, Verifica_prazo_multiplo(day(i)));
    resetToOneInstallmentIfNeeded();
    if (i == kDays) {
        VerificaPrazo();
        return false;
    }
    return true;
}

void PaymentTerms::dayKey(int i)
{
    if (i == 2 && day(2).isEmpty())
        setDay(2, QStringLiteral("0"));
}

void PaymentTerms::dayLeave(int i)
{
    if (i == 1) {
        if (day(1).isEmpty())
            setDay(1, m_pmPedido);
        setDay(1, Verifica_prazo_multiplo(day(1)));
        // Day 1 cannot end at zero: a day the check zeroed becomes Pm Pedido rounded down to the
        // multiple.
        if (isZeroText(day(1)))
            setDay(1, dayText(truncated(pmPedidoValue() / multiple()) * multiple()));
    } else {
        if (day(i).isEmpty())
            setDay(i, QStringLiteral("0"));
        setDay(i, Verifica_prazo_multiplo(day(i)));
    }
    VerificaPrazo();
}

TermSettingChanges PaymentTerms::countEnter()
{
    const TermSettingChanges changes = CalculoPrazo();
    VerificaPrazo();
    return changes;
}

TermSettingChanges PaymentTerms::countLeave()
{
    TermSettingChanges changes;
    // Only an empty or zero count refills the days on leaving; any other count keeps the days as
    // typed.
    if (m_count.trimmed().isEmpty() || m_count == QLatin1String("0")) {
        changes = CalculoPrazo();
        VerificaPrazo();
    }
    return changes;
}

} // namespace quorvel::order
