#pragma once

#include "base/Money.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace quorvel {
class SessionSettings;
}

// The payment-term panel of the order window: twelve installment days, the
// installment count ("Qtd."), the order's average term ("Pm Pedido", kept by
// the totals) and the average of the days ("Pm Parcelas"), with the rules
// that keep the days on the distributor's limit and multiple, increasing and
// without gaps. The panel holds the box texts, as the window shows them.
namespace quorvel::order {

inline const QColor kPmParcelasNormal(131, 141, 153);   // #838D99
inline const QColor kPmParcelasExceeded(220, 115, 10);  // #DC730A

inline const QString kMsgInstallmentLimit = QStringLiteral("Quantidade limite de parcelas: ");

struct PaymentTermSettings
{
    Money prazoLimite = Money(5000); // largest day; 0 and PRAZO_TIPO "M" count as 5000
    Money prazoMultiplo = Money(1);  // step of the days; not above 0 counts as 1 when dividing
    QString prazoTipo;               // "M": no day limit, always forward filling
    int qtdeParcelas = 12;           // largest installment count; not above 0: no cap below 12
    QString parcelasLayout;          // installment count imposed on imported orders

    static PaymentTermSettings fromSession();
    // The load rules: a limit of 0 becomes 5000, so does any limit under
    // PRAZO_TIPO "M"; a multiple of 0 becomes 1.
    void normalise();
    int countCap() const { return qtdeParcelas > 0 ? qtdeParcelas : 12; }
};

// Settings the panel corrected while it worked (a limit or a multiple that
// was not usable, the customer's largest average term). The panel does not
// write the settings cache: whoever runs it applies these.
struct TermSettingChanges
{
    std::optional<Money> prazoLimite;   // PRAZO_LIMITE
    std::optional<Money> prazoMultiplo; // PRAZO_MULTIPLO

    bool isEmpty() const { return !prazoLimite && !prazoMultiplo; }
    // A later change of the same setting wins.
    void add(const TermSettingChanges &later);
    void applyTo(SessionSettings &settings) const;
};

class PaymentTerms
{
public:
    static constexpr int kDays = 12;

    explicit PaymentTerms(PaymentTermSettings settings = {});

    const PaymentTermSettings &settings() const { return m_settings; }
    void setSettings(const PaymentTermSettings &settings) { m_settings = settings; }

    // Box texts; days are numbered 1 to 12.
    QString day(int i) const { return m_days[size_t(i - 1)]; }
    void setDay(int i, const QString &text) { m_days[size_t(i - 1)] = text; }
    QStringList days() const;
    QString count() const { return m_count; }
    void setCount(const QString &text) { m_count = text; }
    QString pmPedido() const { return m_pmPedido; }
    void setPmPedido(const QString &text) { m_pmPedido = text; }
    void setPmPedido(qint64 days) { m_pmPedido = QString::number(days); }
    QString pmParcelas() const { return m_pmParcelas; }
    qint64 pmParcelasValue() const;
    QColor pmParcelasColor() const { return m_orange ? kPmParcelasExceeded : kPmParcelasNormal; }
    // Colours Pm Parcelas by comparing it with Pm Pedido (when both it and
    // the count are filled), without touching PrazoMedioExcedido.
    void colourPmParcelas();
    // PrazoMedioExcedido: the days' average is above Pm Pedido.
    bool prazoMedioExcedido() const { return m_exceeded; }
    // Boxes from this day on are disabled (QTDE_PARCELAS below 12).
    int enabledDays() const { return m_enabledDays; }
    // CalculoPrazo cut the count to QTDE_PARCELAS: the box's text is selected.
    bool countCut() const { return m_countCut; }

    // Opening: count and days from the defaults file (day 1 empty or 0
    // becomes 7, other empty days 0), then the QTDE_PARCELAS cut.
    void loadInitial(const QString &count, const QStringList &days);

    // A customer was chosen: a multiple above the customer's largest
    // average term is lowered to it; the change is returned for the
    // settings.
    [[nodiscard]] TermSettingChanges applyCustomerMaximum(qint64 prazoMedioMaximo);

    // The panel's operations.
    QString Verifica_prazo_multiplo(const QString &day);
    void VerificaPrazo();
    // Fills the days from the count and Pm Pedido. A limit or multiple that
    // is not above 0 is replaced by its default; that change is returned.
    [[nodiscard]] TermSettingChanges CalculoPrazo();
    void CalculaPrazoMedioParcelas();
    qint64 CalculaPassoPrazo(qint64 pm, qint64 n) const;
    // The fill used when an imported order is finished: the days from the
    // count and Pm Pedido, then Pm Pedido from the item sums. False when the
    // count is above QTDE_PARCELAS (the notice was shown; finishing stops).
    bool calculo_prazo(Money sumCalculoPrazo, Money sumTotalLiquido, qint64 prazoMedioMaximo);

    // Events of the panel. After each, the window recomputes the totals.
    // Enter in a day box: true when focus moves on to the next box.
    bool dayEnter(int i);
    // Any accepted key in a day box.
    void dayKey(int i);
    // Leaving a day box.
    void dayLeave(int i);
    // Enter, or a key released with text, in the count box.
    [[nodiscard]] TermSettingChanges countEnter();
    // Leaving the count box.
    [[nodiscard]] TermSettingChanges countLeave();

private:
    Money value(const QString &text) const;
    Money multiple() const; // as a divisor
    Money pmPedidoValue() const;
    static bool isZeroText(const QString &text) { return text == QLatin1String("0"); }
    void clamp();
    void resetToOneInstallmentIfNeeded();

    PaymentTermSettings m_settings;
    std::array<QString, kDays> m_days;
    QString m_count = QStringLiteral("4");
    QString m_pmPedido = QStringLiteral("7");
    QString m_pmParcelas = QStringLiteral("60");
    bool m_exceeded = false;
    bool m_orange = false;
    int m_enabledDays = kDays;
    bool m_countCut = false;
};

// Shortest decimal text of a day value, with a decimal comma ("45", "3,5").
QString dayText(Money value);

} // namespace quorvel::order
