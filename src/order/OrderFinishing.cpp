#include "order/OrderFinishing.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "order/OrderMessages.h"
#include "order/SharedTransaction.h"
#include "order/WorkingOrder.h"

#include <utility>

namespace quorvel::order {


QString orderTimestampText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

OrderDocument buildOrderDocument(const PricingEngine &engine, const PaymentTerms &terms, const OrderContext &context,
                                 const QString &status, const QDateTime &now)
{
    OrderDocument doc;
    OrderHeaderRow &h = doc.header;
    const CustomerInfo &customer = engine.customer();
    const PriceTableInfo &table = engine.priceTable();
    h.pedidoId = context.numeroPedido;
    h.clienteId = customer.clienteId;
    h.razaoSocial = customer.razaoSocial;
    h.cnpj = customer.cnpj;
    h.tabelaId = table.tabelaId;
    h.nomeTabela = table.nome;
    h.dataPedido = now.date();
    h.dataHoraAlteracao = orderTimestampText(now);
    h.status = status;
    h.prazos = terms.days();
    h.pedidoCliente = context.pedidoCliente;
    h.obsCliente = context.obsCliente;
    h.pedidoIntegrado = context.importacaoIntegrada;
    h.tipoPedidoIntegracao = context.tipoIntegracao;

    const QVector<int> list = engine.inOrderList();
    doc.items.reserve(list.size());
    for (int index : list) {
        const Product &p = engine.product(index);
        const PricedItem &price = engine.priced(index, GridKind::InOrder);
        OrderItemRow it;
        it.produtoId = p.produtoId;
        it.quantidade = p.quantidade.value_or(0);
        it.precoVenda = price.preco.round2();
        it.desconto = price.desconto.round2();
        it.precoLiquido = price.precoLiquido.round2();
        it.totalLiquido = price.totalLiquido.round2();
        if (price.promoTable >= 0)
            it.tabelaPromocionalId = engine.promoTable(price.promoTable).id;
        it.tabelaPromocionalIdCombo = p.comboMark;
        it.dataHoraGravacao = p.dataHoraAlteracao;
        if (customer.st) {
            it.valorSt = price.valorSt.round2();
            it.totalSt = price.totalSt.round2();
        }
        h.totalLiquido += price.totalLiquido;
        h.totalLiquidoEstoque += price.totalLiqEstoque;
        h.totalSt += price.totalSt;
        doc.items << it;
    }
    if (!customer.st)
        h.totalSt = Money();
    return doc;
}

void storeOrder(const QSqlDatabase &db, const OrderDocument &doc)
{
    SharedTransaction transaction(db);
    OrderStore(db).save(doc);
    // The working order and the closed-package state are emptied with the
    // order stored: both become visible together at the commit.
    WorkingOrder working(db);
    working.clear();
    working.resetClosedPackage();
    transaction.commit();
    const OrderHeaderRow &h = doc.header;
    qCInfo(lcOrder).noquote() << QStringLiteral("Order %1 stored with status %2: customer %3, price table %4, %5 item(s), total %6%7")
                                     .arg(h.pedidoId, h.status, h.clienteId, h.tabelaId)
                                     .arg(doc.items.size())
                                     .arg(h.totalLiquido.toString(),
                                          h.pedidoIntegrado ? QStringLiteral(", from the order file (customer's order %1)").arg(h.pedidoCliente)
                                                            : QString());
}

OrderFinishing::OrderFinishing(OrderSession &session) : m_session(session) {}

namespace {

using ValueStop = std::pair<FinishOutcome::Result, FinishOutcome::Stop>;

// The checks of the order's values, each with its notice when it fails:
// something ordered, the average term, the minimum order (with what the
// customer committed today; then with what the stock can serve) and the
// minimum installment. The first that fails stops the finishing.
std::optional<ValueStop> checkValues(const TotalsPanel &panel, const PaymentTerms &terms, const TotalsSettings &settings,
                                     Money minimum, Money committed, bool &focusFirstDay)
{
    // Something must be ordered.
    if (panel.totalPed <= Money()) {
        notice(kMsgEmptyOrder, mtInformation);
        return ValueStop{FinishOutcome::Result::NotSaved, FinishOutcome::Stop::EmptyOrder};
    }
    // Installments on average beyond the order's term.
    if (terms.prazoMedioExcedido()) {
        notice(QStringLiteral("Prazo médio parcelas está menor que prazo médio do pedido!"), mtWarning);
        notice(terms.settings().prazoMultiplo <= Money(1)
                   ? QStringLiteral("Verificar o prazo!")
                   : QStringLiteral("Por favor, diminui a quantidade de parcelas ou diminui os dias de vencimento!"),
               mtWarning);
        focusFirstDay = true;
        return ValueStop{FinishOutcome::Result::Aborted, FinishOutcome::Stop::AverageTermExceeded};
    }
    // Minimum order value, with what the customer committed today.
    if (settings.exirgePedidoMinimo && minimum > panel.totalPed + committed) {
        notice(QStringList{QStringLiteral("O total do pedido, não atingiu o valor mínimo."),
                           QStringLiteral("Valor mínimo do pedido R$ ") + amountText(minimum) + QLatin1Char('.'),
                           QStringLiteral("Valor do pedido R$ ") + amountText(panel.totalPed) + QLatin1Char('.')},
               mtWarning);
        return ValueStop{FinishOutcome::Result::Aborted, FinishOutcome::Stop::MinimumOrder};
    }
    // The same with what the stock can serve.
    if (settings.exirgePedidoMinimo && minimum > panel.totalDisp + committed) {
        notice(QStringList{QStringLiteral("O total pedido atingiu o valor mínimo, mas alguns produtos estão com "
                                          "estoque zerado ou baixo."),
                           QStringLiteral("Valor mínimo do pedido R$ ") + amountText(minimum) + QLatin1Char('.'),
                           QStringLiteral("Valor do pedido com estoque  R$ ") + amountText(panel.totalDisp)
                               + QLatin1Char('.')},
               mtWarning);
        return ValueStop{FinishOutcome::Result::Aborted, FinishOutcome::Stop::MinimumWithStock};
    }
    // Minimum installment value.
    const int count = installmentCount(terms.count());
    if (settings.exirgePedidoMinimo && terms.count() != QLatin1String("1")
        && settings.valorMinimoParcelas > panel.totalPed / Money(count)) {
        notice(QStringList{QStringLiteral("O valor por parcela, tem que ser igual ou superior a R$ ")
                               + amountText(settings.valorMinimoParcelas) + QLatin1Char('.'),
                           QStringLiteral("Por favor reduz o numero de parcelas!")},
               mtWarning);
        return ValueStop{FinishOutcome::Result::Aborted, FinishOutcome::Stop::InstallmentMinimum};
    }
    return std::nullopt;
}

} // namespace

FinishOutcome OrderFinishing::Finalizar(OrderContext &context)
{
    FinishOutcome out;
    const QSqlDatabase db = m_session.database();
    PricingEngine &engine = m_session.engine();
    PaymentTerms &terms = m_session.terms();
    const TotalsSettings &settings = m_session.totals().settings();
    auto stop = [&](FinishOutcome::Result result, FinishOutcome::Stop why) {
        out.result = result;
        out.stop = why;
        return out;
    };
    try {
        // The committed amount comes from the refresh below; the engine
        // already holds the working order (every writer asks for the
        // refresh).
        // A count left empty: one installment on Pm Pedido.
        if (terms.count().trimmed().isEmpty() || terms.count() == QLatin1String("0")) {
            terms.setCount(QStringLiteral("1"));
            terms.setDay(1, terms.pmPedido());
        }
        // Imported orders take the installment count of the layout.
        const QString layout = terms.settings().parcelasLayout.trimmed();
        if (context.importacaoIntegrada && !layout.isEmpty() && layout != QLatin1String("0")) {
            terms.setCount(layout);
            const OrderSums sums = engine.orderSums();
            const qint64 maximum = engine.isLoaded() ? engine.customer().prazoMedioMaximo : 0;
            if (!terms.calculo_prazo(sums.calculoPrazo, sums.totalLiquido, maximum))
                return stop(FinishOutcome::Result::Aborted, FinishOutcome::Stop::InstallmentLimit);
        }
        // The minimum order value of the user or the price table.
        const Money minimum = settings.minimumOrder(engine.isLoaded() ? engine.priceTable().valorMinimo : Money());
        // The reads (and kit repairs) before the checks share one
        // transaction, committed before any message is shown.
        SharedTransaction reads(db);
        // Combo kits are repaired, the order refreshed and the terms checked.
        m_session.combos().ValidaCombosInseridos(m_session.clienteId(), m_session.tabelaId());
        m_session.refresh();
        m_session.VerificaPrazo();
        const Money committed = m_session.valorComprometido();

        // Local data must be of today.
        const QDateTime lastUpdate = db::SettingsStore(db).lastFullUpdate();
        reads.commit();
        if (!lastUpdate.isValid() || lastUpdate < QDateTime(Clock::today(), QTime(0, 0))) {
            WorkerTaskList::instance().append(kTaskAtualizaDados);
            notice(QStringList{QStringLiteral("Antes de gravar este pedido, precisamos atualizar os dados!"),
                               QStringLiteral("Fique tranquilo seu pedido ficará salvo, assim que finalizar,"),
                               QStringLiteral("lembre-se de conferir os preços, algum item pode ter sido alterado!")},
                   mtWarning);
            return stop(FinishOutcome::Result::NotSaved, FinishOutcome::Stop::StaleData);
        }
        if (const std::optional<ValueStop> failed =
                checkValues(m_session.panel(), terms, settings, minimum, committed, out.focusFirstDay))
            return stop(failed->first, failed->second);
        // The status: asked of the user, or from the integration for an imported order.
        QString status;
        if (!context.importacaoIntegrada) {
            if (!askYesNo(QStringLiteral("Deseja gravar o pedido.:") + context.numeroPedido + QLatin1Char('?'), true))
                return stop(FinishOutcome::Result::NotSaved, FinishOutcome::Stop::Declined);
            status = askYesNo(QStringLiteral("Enviar o pedido.:") + context.numeroPedido + QLatin1Char('?'), true)
                ? QStringLiteral("C")
                : QStringLiteral("B");
        } else {
            status = context.pedidoPendente || context.tipoIntegracao == QLatin1String("1") ? QStringLiteral("B")
                                                                                           : QStringLiteral("C");
        }
        // Header, items, working order, sequence: one transaction.
        storeOrder(db, buildOrderDocument(engine, terms, context, status, Clock::now()));
        out.status = status;
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        return stop(FinishOutcome::Result::Aborted, FinishOutcome::Stop::DatabaseError);
    }
    // An order to send queues the upload.
    if (out.status == QLatin1String("C")) {
        WorkerTaskList::instance().append(kTaskEnviaPedidos);
        out.uploadQueued = true;
    }
    // The customer's note and the integration kind belonged to this order.
    context.obsCliente.clear();
    context.tipoIntegracao.clear();
    // The engine follows the emptied working order without reading it back
    // (the next refresh re-reads the combo marks as well).
    if (engine.isLoaded()) {
        const QDateTime now = Clock::now();
        for (int index : engine.inOrderList())
            engine.setQuantity(index, std::nullopt, now);
    }
    out.result = FinishOutcome::Result::Saved;
    out.closeWindow = !context.importacaoIntegrada;
    return out;
}

bool OrderFinishing::Cancelar(const QSqlDatabase &db, OrderContext *context)
{
    if (!askYesNo(kMsgCancelQuestion, false))
        return false;
    try {
        db::Transaction transaction(db);
        OrderStore(db).releaseOrdersUnderEdit();
        WorkingOrder working(db);
        working.clear();
        working.resetClosedPackage();
        transaction.commit();
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        return false;
    }
    if (context)
        context->obsCliente.clear();
    notice(kMsgCancelled, mtInformation);
    return true;
}

} // namespace quorvel::order
