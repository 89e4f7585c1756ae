/*
 * Checks PaymentTerms, the panel that holds up to twelve installment days as texts together with
 * Pm Pedido, the installment count, the average of the days and a flag for an average above Pm
 * Pedido. Each test builds the panel straight from PaymentTermSettings through settings(), sets
 * days, Pm Pedido and count, calls one check, and compares the twelve day texts, the count and the
 * average it leaves behind. Expected day lists go through twelve(), so every box is compared,
 * including the ones that end as "0". A limit or multiple that has to change comes back as a
 * TermSettingChanges value and reaches SessionSettings only through applyTo. The one test that
 * writes SessionSettings clears it when it finishes.
 */
#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "order/PaymentTerms.h"
#include "support/ScriptedDialogPresenter.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;

namespace {

// Only the fields a test checks are set; a null prazoTipo is the plain case, and "M" is used once
// to show a day above the limit being kept.
PaymentTermSettings settings(int multiple, int limit, int qtdeParcelas = 12, const QString &tipo = QString())
{
    PaymentTermSettings s;
    s.prazoMultiplo = Money(multiple);
    s.prazoLimite = Money(limit);
    s.qtdeParcelas = qtdeParcelas;
    s.prazoTipo = tipo;
    return s;
}

// The twelve day texts from the first few; the rest are "0".
QStringList twelve(QStringList days)
{
    // A list of twelve or more comes back unchanged, so a longer expected list fails the
    // comparison instead of being cut.
    while (days.size() < 12)
        days << QStringLiteral("0");
    return days;
}

// All twelve boxes are written, padded with "0", so values left by an earlier call or by the
// panel's own start are replaced. Boxes are numbered from 1.
void setDays(PaymentTerms &t, const QStringList &days)
{
    const QStringList all = twelve(days);
    for (int i = 1; i <= 12; ++i)
        t.setDay(i, all[i - 1]);
}

// The installment days worked out from Pm Pedido and the count: the inputs
// and settings, then the days and boxes after (the days start as 99, 98).
struct TermsCase
{
    QString pmPedido{};
    QString count{};
    int multiple = 1;      // PRAZO_MULTIPLO
    int limit = 5000;      // PRAZO_LIMITE
    int qtdeParcelas = 12; // QTDE_PARCELAS
    // The twelve day texts expected after CalculoPrazo, before padding.
    QStringList days{};
    // The count box after the call, which can differ from count when it is empty or above
    // QTDE_PARCELAS.
    QString countAfter{};
    // The expected average of the days as text, truncated: twelve days 4 to 48 in steps of 4 sum
    // to 312, and 312 / 12 = 26.
    QString pmParcelas{};
};

// The same for an imported order, whose Pm Pedido comes from its items.
struct ImportTermsCase
{
    QString pmPedido{};
    QString count{};
    int multiple = 1;
    int limit = 5000;
    int qtdeParcelas = 12;
    int sumPrazo = 0;   // sum of CALCULO_PRAZO
    int sumTotal = 100; // sum of TOTAL_LIQUIDO
    int maximum = 90;   // the customer's PRAZO_MEDIO_MAXIMO
    // The expected return of calculo_prazo; on false the days stay as they were (99, 98).
    bool ok = true;
    QStringList days{};
    QString countAfter{};
    // Pm Pedido after the call: sumPrazo / sumTotal (8000 / 100 = 80), lowered to maximum when
    // above it.
    QString pmAfter{};
    // The texts the ScriptedDialogPresenter records during the call, in order.
    QStringList messages{};
};

} // namespace

// Registering the structs lets one QTest column carry a whole case, so each row sets only the
// fields it changes through designated initialisers.
Q_DECLARE_METATYPE(TermsCase)
Q_DECLARE_METATYPE(ImportTermsCase)

class TestPaymentTerms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verificaPrazoMultiplo_data()
    {
        QTest::addColumn<int>("multiple");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("pmPedido");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("pmAfter");

        // Pm Pedido 5 is below 7, so day 45 becomes 1 whatever its value.
        QTest::newRow("Pm Pedido below 7 turns a day into 1") << 1 << 5000 << "5" << "45" << "1" << "5";
        // With multiple 30, day 45 comes down to 30, while day 20 in the next row goes up to the
        // multiple itself.
        QTest::newRow("multiple 30: 45 becomes 30") << 30 << 5000 << "30" << "45" << "30" << "30";
        QTest::newRow("multiple 30: 20 becomes the multiple") << 30 << 5000 << "30" << "20" << "30" << "30";
        QTest::newRow("0 stays 0") << 30 << 5000 << "30" << "0" << "0" << "30";
        // Limit 90: day 120 lies above it and is returned as 0.
        QTest::newRow("above the limit is 0") << 1 << 90 << "30" << "120" << "0" << "30";
        // "abc" reads back as Pm Pedido "0", and 0 is below 7, so day 40 becomes 1 as in the first
        // row.
        QTest::newRow("Pm Pedido that is no number becomes 0") << 1 << 5000 << "abc" << "40" << "1" << "0";
    }

    void verificaPrazoMultiplo()
    {
        QFETCH(int, multiple);
        QFETCH(int, limit);
        QFETCH(QString, pmPedido);
        QFETCH(QString, day);
        QFETCH(QString, expected);
        QFETCH(QString, pmAfter);
        // No database is needed: the panel works only from its settings and the texts it is given.
        PaymentTerms t(settings(multiple, limit));
        t.setPmPedido(pmPedido);
        QCOMPARE(t.Verifica_prazo_multiplo(day), expected);
        QCOMPARE(t.pmPedido(), pmAfter);
    }

    void verificaPrazo_data()
    {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<int>("multiple");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("pmPedido");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("pmParcelas");
        QTest::addColumn<bool>("exceeded");

        // Days 30, 0, 60: the 0 in the middle moves to the end, leaving two installments with
        // average (30 + 60) / 2 = 45.
        QTest::newRow("a gap is closed") << QStringList{"30", "0", "60"} << 1 << 5000 << "60"
                                         << QStringList{"30", "60", "0"} << "2" << "45" << false;
        // Three days of 30 become 30, 31, 32; the average 31 is above Pm Pedido 30, so the row is
        // flagged.
        QTest::newRow("equal days are pushed up") << QStringList{"30", "30", "30"} << 1 << 5000 << "30"
                                                  << QStringList{"30", "31", "32"} << "3" << "31" << true;
        // With multiple 15, day 20 after 30 is raised to 45; (30 + 45) / 2 = 37.5 is shown as 37,
        // below Pm Pedido 60.
        QTest::newRow("a decreasing day is pushed by the multiple") << QStringList{"30", "20"} << 15 << 5000 << "60"
                                                                    << QStringList{"30", "45"} << "2" << "37" << false;
        // Limit 90: the second day of 120 is cleared, leaving one installment of 30.
        QTest::newRow("limit 90 clears a later day of 120") << QStringList{"30", "120"} << 1 << 90 << "30"
                                                            << QStringList{"30", "0"} << "1" << "30" << false;
        // A first day above the limit is not cleared but replaced by Pm Pedido 45, so one
        // installment remains.
        QTest::newRow("limit 90 replaces a first day of 120") << QStringList{"120", "0"} << 1 << 90 << "45"
                                                              << QStringList{"45", "0"} << "1" << "45" << false;
        // An empty text is treated like "0": the result matches the gap row above.
        QTest::newRow("empty boxes are unused") << QStringList{"30", "", "60"} << 1 << 5000 << "60"
                                                << QStringList{"30", "60", "0"} << "2" << "45" << false;
        // Days are kept as typed; (30 + 60 + 90) / 3 = 60 is above Pm Pedido 45 and is flagged.
        QTest::newRow("average above Pm Pedido is flagged") << QStringList{"30", "60", "90"} << 1 << 5000 << "45"
                                                            << QStringList{"30", "60", "90"} << "3" << "60" << true;
        // With no day above 0 the count becomes "0" and the average "0" rather than dividing by
        // zero.
        QTest::newRow("no installment left: average 0") << QStringList{"0"} << 1 << 5000 << "30" << QStringList{"0"}
                                                        << "0" << "0" << false;
    }

    // VerificaPrazo rewrites the days, the count, the average and the flag in one call; the colour
    // must follow the flag in every row.
    void verificaPrazo()
    {
        QFETCH(QStringList, days);
        QFETCH(int, multiple);
        QFETCH(int, limit);
        QFETCH(QString, pmPedido);
        QFETCH(QStringList, expected);
        QFETCH(QString, count);
        QFETCH(QString, pmParcelas);
        QFETCH(bool, exceeded);
        PaymentTerms t(settings(multiple, limit));
        setDays(t, days);
        t.setPmPedido(pmPedido);
        t.VerificaPrazo();
        QCOMPARE(t.days(), twelve(expected));
        QCOMPARE(t.count(), count);
        QCOMPARE(t.pmParcelas(), pmParcelas);
        QCOMPARE(t.prazoMedioExcedido(), exceeded);
        QCOMPARE(t.pmParcelasColor(), exceeded ? kPmParcelasExceeded : kPmParcelasNormal);
    }

    void calculoPrazo_data()
    {
        QTest::addColumn<TermsCase>("c");
        // Pm Pedido 30 over three installments gives 15, 30, 45, whose average is Pm Pedido again.
        QTest::newRow("Pm 30, three installments")
            << TermsCase{.pmPedido = "30", .count = "3", .days = {"15", "30", "45"}, .countAfter = "3", .pmParcelas = "30"};
        QTest::newRow("twelve installments are not shifted")
            << TermsCase{.pmPedido = "30",
                         .count = "12",
                         .days = {"4", "8", "12", "16", "20", "24", "28", "32", "36", "40", "44", "48"},
                         .countAfter = "12",
                         .pmParcelas = "26"};
        // A count of 5 with QTDE_PARCELAS 3 is cut to 3 and laid out as the three-installment row
        // above.
        QTest::newRow("count above QTDE_PARCELAS is cut") << TermsCase{.pmPedido = "30",
                                                                       .count = "5",
                                                                       .qtdeParcelas = 3,
                                                                       .days = {"15", "30", "45"},
                                                                       .countAfter = "3",
                                                                       .pmParcelas = "30"};
        // Multiple 30, Pm Pedido 60 over two installments: 30 and 60, average 45.
        QTest::newRow("multiple 30") << TermsCase{.pmPedido = "60",
                                                  .count = "2",
                                                  .multiple = 30,
                                                  .days = {"30", "60"},
                                                  .countAfter = "2",
                                                  .pmParcelas = "45"};
        // An empty count is taken as one installment on Pm Pedido.
        QTest::newRow("empty count is one installment")
            << TermsCase{.pmPedido = "30", .count = "", .days = {"30"}, .countAfter = "1", .pmParcelas = "30"};
        // Pm Pedido 0 still fills the three boxes with 0 and returns.
        QTest::newRow("Pm Pedido 0 still ends")
            << TermsCase{.pmPedido = "0", .count = "3", .days = {"0", "0", "0"}, .countAfter = "3", .pmParcelas = "0"};
        // Multiple and limit of 0 give the same days as multiple 1 and limit 5000, and the call
        // hands those defaults back.
        QTest::newRow("limit and multiple of 0 take their defaults") << TermsCase{.pmPedido = "30",
                                                                                  .count = "3",
                                                                                  .multiple = 0,
                                                                                  .limit = 0,
                                                                                  .days = {"15", "30", "45"},
                                                                                  .countAfter = "3",
                                                                                  .pmParcelas = "30"};
        // Pm Pedido 80 with limit 90: the last day stops at 90, so the days are 30, 60, 90 and the
        // average drops to 60.
        QTest::newRow("days kept under the limit") << TermsCase{.pmPedido = "80",
                                                                .count = "3",
                                                                .limit = 90,
                                                                .days = {"30", "60", "90"},
                                                                .countAfter = "3",
                                                                .pmParcelas = "60"};
    }

    void calculoPrazo()
    {
        QFETCH(TermsCase, c);
        const QString &pmPedido = c.pmPedido;
        const QString &count = c.count;
        const int multiple = c.multiple;
        const int limit = c.limit;
        const int qtdeParcelas = c.qtdeParcelas;
        const QStringList &expected = c.days;
        const QString &countAfter = c.countAfter;
        const QString &pmParcelas = c.pmParcelas;
        PaymentTerms t(settings(multiple, limit, qtdeParcelas));
        // The days start as 99 and 98 so any box the calculation does not write would show; every
        // expected list sets all twelve boxes.
        setDays(t, {QStringLiteral("99"), QStringLiteral("98")});
        t.setPmPedido(pmPedido);
        t.setCount(count);
        // CalculoPrazo returns the setting replacements instead of writing them anywhere.
        const TermSettingChanges changes = t.CalculoPrazo();
        QCOMPARE(t.days(), twelve(expected));
        // A limit or a multiple of 0 is replaced by its default, and the
        // replacement is handed back for the settings.
        QCOMPARE(changes.prazoLimite, limit > 0 ? std::nullopt : std::optional<Money>(Money(5000)));
        QCOMPARE(changes.prazoMultiplo, multiple > 0 ? std::nullopt : std::optional<Money>(Money(1)));
        QCOMPARE(t.count(), countAfter);
        QCOMPARE(t.pmParcelas(), pmParcelas);
        // The cut flag is set exactly when the typed count exceeds QTDE_PARCELAS; an empty count
        // converts to 0 and is never cut.
        QCOMPARE(t.countCut(), qtdeParcelas < count.toInt());
    }

    void calculoPrazoForImports_data()
    {
        QTest::addColumn<ImportTermsCase>("c");
        // Pm Pedido 8000 / 100 = 80 is above 0.8 of limit 90 (72), so the days count back from 90
        // in steps of 7: 90, 83, 76.
        QTest::newRow("near the limit: backward, step 7") << ImportTermsCase{.pmPedido = "80",
                                                                             .count = "3",
                                                                             .limit = 90,
                                                                             .sumPrazo = 8000,
                                                                             .days = {"76", "83", "90"},
                                                                             .countAfter = "3",
                                                                             .pmAfter = "80"};
        // Far below the limit the days go forward in multiples of the step: 15, 30, 45 for Pm
        // Pedido 30.
        QTest::newRow("forward: multiples of the step") << ImportTermsCase{.pmPedido = "30",
                                                                           .count = "3",
                                                                           .sumPrazo = 3000,
                                                                           .days = {"15", "30", "45"},
                                                                           .countAfter = "3",
                                                                           .pmAfter = "30"};
        QTest::newRow("forward, one installment") << ImportTermsCase{
            .pmPedido = "30", .count = "1", .sumPrazo = 3000, .days = {"30"}, .countAfter = "1", .pmAfter = "30"};
        // Backward with multiple 30 and one installment: the single day is 60, while Pm Pedido
        // stays 80.
        QTest::newRow("backward, one installment on the multiple") << ImportTermsCase{.pmPedido = "80",
                                                                                      .count = "1",
                                                                                      .multiple = 30,
                                                                                      .limit = 90,
                                                                                      .sumPrazo = 8000,
                                                                                      .days = {"60"},
                                                                                      .countAfter = "1",
                                                                                      .pmAfter = "80"};
        // 8000 / 100 = 80 exceeds the customer's maximum 60, so Pm Pedido becomes 60; the days
        // expected are 20 and 40.
        QTest::newRow("Pm Pedido capped by the customer") << ImportTermsCase{.pmPedido = "30",
                                                                             .count = "2",
                                                                             .sumPrazo = 8000,
                                                                             .maximum = 60,
                                                                             .days = {"20", "40"},
                                                                             .countAfter = "2",
                                                                             .pmAfter = "60"};
        // 2000 / 100 = 20 is below multiple 30, so the two installments fall to one on the new Pm
        // Pedido 20.
        QTest::newRow("multiple above the new Pm Pedido: one installment") << ImportTermsCase{.pmPedido = "60",
                                                                                              .count = "2",
                                                                                              .multiple = 30,
                                                                                              .sumPrazo = 2000,
                                                                                              .days = {"20"},
                                                                                              .countAfter = "1",
                                                                                              .pmAfter = "20"};
        // Count 5 above QTDE_PARCELAS 3: the call returns false after one message ending in the
        // limit, the count drops to 3 and the days stay 99, 98.
        QTest::newRow("count above QTDE_PARCELAS stops")
            << ImportTermsCase{.pmPedido = "30",
                               .count = "5",
                               .qtdeParcelas = 3,
                               .sumPrazo = 3000,
                               .ok = false,
                               .days = {"99", "98"},
                               .countAfter = "3",
                               .pmAfter = "30",
                               .messages = {kMsgInstallmentLimit + QStringLiteral("3")}};
    }

    void calculoPrazoForImports()
    {
        QFETCH(ImportTermsCase, c);
        const QString &pmPedido = c.pmPedido;
        const QString &count = c.count;
        const int multiple = c.multiple;
        const int limit = c.limit;
        const int qtdeParcelas = c.qtdeParcelas;
        const int sumPrazo = c.sumPrazo;
        const int sumTotal = c.sumTotal;
        const int maximum = c.maximum;
        const bool ok = c.ok;
        const QStringList &expected = c.days;
        const QString &countAfter = c.countAfter;
        const QString &pmAfter = c.pmAfter;
        const QStringList &messages = c.messages;
        PaymentTerms t(settings(multiple, limit, qtdeParcelas));
        setDays(t, {QStringLiteral("99"), QStringLiteral("98")});
        t.setPmPedido(pmPedido);
        t.setCount(count);
        // The presenter must exist before the call so every dialog it raises is recorded and
        // compared as text.
        ScriptedDialogPresenter dialogs;
        // The first two arguments are sums over the imported items; their quotient becomes the new
        // Pm Pedido.
        QCOMPARE(t.calculo_prazo(Money(sumPrazo), Money(sumTotal), maximum), ok);
        QCOMPARE(t.days(), twelve(expected));
        QCOMPARE(t.count(), countAfter);
        QCOMPARE(t.pmPedido(), pmAfter);
        QCOMPARE(dialogs.texts(), messages);
    }

    void passoPrazo()
    {
        // Multiple 7, limit 90.
        PaymentTerms t(settings(7, 90));
        // 80 is above 0.8 × 90 = 72, so the step is the multiple, 7.
        QCOMPARE(t.CalculaPassoPrazo(80, 3), qint64(7)); // above 0.8 of the limit
        // 60 is below 72; the expected 28 is the multiple of 7 nearest 30.
        QCOMPARE(t.CalculaPassoPrazo(60, 3), qint64(28)); // 30 onto the multiple 7
        QCOMPARE(t.CalculaPassoPrazo(2, 3), qint64(7));   // 0 gives the multiple
    }

    void limitAndMultipleFromTheSettings()
    {
        // Multiple 0 with limit 90 and tipo "M"; normalise turns the multiple into 1 but, as the
        // next check shows, also sets the limit to 5000.
        PaymentTermSettings s = settings(0, 90, 12, QStringLiteral("M"));
        s.normalise();
        QCOMPARE(s.prazoLimite, Money(5000));
        QCOMPARE(s.prazoMultiplo, Money(1));
        // A limit of 0 alone is replaced by the same 5000.
        PaymentTermSettings zero = settings(3, 0);
        zero.normalise();
        QCOMPARE(zero.prazoLimite, Money(5000));
        // Under "M" a day of 120 is kept.
        PaymentTerms t(s);
        setDays(t, {QStringLiteral("120")});
        t.setPmPedido(QStringLiteral("150"));
        t.VerificaPrazo();
        QCOMPARE(t.day(1), QStringLiteral("120"));
    }

    void initialValuesFollowQtdeParcelas()
    {
        // QTDE_PARCELAS 3, so the remembered count 4 is cut to 3 and only three boxes are enabled.
        PaymentTerms t(settings(1, 5000, 3));
        QStringList remembered{"", "30", "", "60", "70"};
        // The remembered list has five entries; only the first three are kept, its empty first day
        // becomes 7 and its empty third day becomes 0.
        t.loadInitial(QStringLiteral("4"), remembered);
        QCOMPARE(t.count(), QStringLiteral("3"));
        QCOMPARE(t.days(), twelve({"7", "30", "0"}));
        QCOMPARE(t.enabledDays(), 3);

        PaymentTerms all(settings(1, 5000, 12));
        // With QTDE_PARCELAS 12 the count 4 stays, all twelve boxes are enabled and a first day of
        // " 0 " also becomes 7.
        all.loadInitial(QStringLiteral("4"), {QStringLiteral(" 0 ")});
        QCOMPARE(all.count(), QStringLiteral("4"));
        QCOMPARE(all.day(1), QStringLiteral("7"));
        QCOMPARE(all.enabledDays(), 12);
    }

    void enterAndLeaveRules()
    {
        // A multiple above Pm Pedido leaves one installment on Pm Pedido.
        PaymentTerms t(settings(30, 5000));
        // Three days under multiple 30; Pm Pedido 20 is set after them so the next Enter sees a
        // multiple above it.
        setDays(t, {QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90")});
        t.setCount(QStringLiteral("3"));
        t.setPmPedido(QStringLiteral("20"));
        // dayEnter returns true here, having collapsed the panel to one installment on Pm Pedido
        // 20.
        QVERIFY(t.dayEnter(2));
        QCOMPARE(t.count(), QStringLiteral("1"));
        QCOMPARE(t.days(), twelve({"20"}));

        // Enter in the last box checks the whole panel instead of moving on.
        PaymentTerms u(settings(1, 5000));
        // Box 12 holds 40 while boxes 3 to 11 are "0", so the whole-panel check has a gap and a
        // repeated day to fix.
        setDays(u, {QStringLiteral("30"), QStringLiteral("30")});
        u.setDay(12, QStringLiteral("40"));
        u.setPmPedido(QStringLiteral("60"));
        // dayEnter on box 12 returns false; the gap closes and the second 30 is pushed to 31,
        // leaving 30, 31, 40 and count 3.
        QVERIFY(!u.dayEnter(12));
        QCOMPARE(u.days(), twelve({"30", "31", "40"}));
        QCOMPARE(u.count(), QStringLiteral("3"));

        // Leaving an empty first box takes Pm Pedido.
        PaymentTerms v(settings(1, 5000));
        v.setDay(1, QString());
        v.setPmPedido(QStringLiteral("28"));
        // With no day typed, the first box takes Pm Pedido 28 and the count becomes 1.
        v.dayLeave(1);
        QCOMPARE(v.day(1), QStringLiteral("28"));
        QCOMPARE(v.count(), QStringLiteral("1"));

        // Leaving an empty count fills the days again.
        PaymentTerms w(settings(1, 5000));
        w.setPmPedido(QStringLiteral("30"));
        w.setCount(QString());
        // countLeave returns an empty result here, the count becomes 1 and the first day takes Pm
        // Pedido 30.
        QVERIFY(w.countLeave().isEmpty());
        QCOMPARE(w.count(), QStringLiteral("1"));
        QCOMPARE(w.day(1), QStringLiteral("30"));
    }

    // The panel lowers its own multiple and hands the change back; the
    // settings change only when the caller applies it.
    void customerMaximumLowersTheMultiple()
    {
        // SessionSettings is one shared instance; starting it at 30 shows the panel does not write
        // it on its own.
        SessionSettings::instance().setNumber(QStringLiteral("PRAZO_MULTIPLO"), Money(30));
        PaymentTerms t(settings(30, 5000));
        // The customer's maximum 20 is below multiple 30, so the panel's multiple drops to 20 and
        // the change comes back.
        const TermSettingChanges lowered = t.applyCustomerMaximum(20);
        QCOMPARE(t.settings().prazoMultiplo, Money(20));
        QCOMPARE(lowered.prazoMultiplo, std::optional<Money>(Money(20)));
        QCOMPARE(SessionSettings::instance().number(QStringLiteral("PRAZO_MULTIPLO")), Money(30));
        // Only applyTo carries the lowered multiple into SessionSettings.
        lowered.applyTo(SessionSettings::instance());
        QCOMPARE(SessionSettings::instance().number(QStringLiteral("PRAZO_MULTIPLO")), Money(20));
        // A maximum of 45 is above the multiple 20 now in force, so nothing changes and nothing is
        // handed back.
        QVERIFY(t.applyCustomerMaximum(45).isEmpty());
        QCOMPARE(t.settings().prazoMultiplo, Money(20));
        // Cleared so the value does not carry into tests run later in the process.
        SessionSettings::instance().clear();
    }
};

// The panel logic needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPaymentTerms)
#include "test_payment_terms.moc"
