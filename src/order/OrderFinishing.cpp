#include "order/OrderFinishing.h"

#include "app/Clock.h"
#include "app/Dialogs.h"
#include "app/WorkerTaskList.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "order/OrderMessages.h"
#include "order/SharedTransaction.h"
#include "order/WorkingOrder.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::order {

namespace {

QVariant money(Money v)
{
    return QVariant(v.round2().toDouble());
}

QVariant text(const QString &s)
{
    return QVariant(s.isNull() ? QStringLiteral("") : s);
}

QVariant timestamp(const QDateTime &moment)
{
    return moment.isValid() ? QVariant(moment) : QVariant(QMetaType::fromType<QDateTime>());
}

// The header columns that an update rewrites (all but FECHADA and
// PEDIDO_DISTRIBUIDORA), with their parameters.
const char *const kHeaderColumns[] = {
    "CLIENTE_ID",   "RAZAO_SOCIAL",  "CNPJ",          "TABELA_ID",          "NOME_TABELA",
    "DATA_PEDIDO",  "DATA_HORA_ALTERACAO", "STATUS",  "PRAZO1",             "PRAZO2",
    "PRAZO3",       "PRAZO4",        "PRAZO5",        "PRAZO6",             "PRAZO7",
    "PRAZO8",       "PRAZO9",        "PRAZO10",       "PRAZO11",            "PRAZO12",
    "PEDIDO_CLIENTE", "TOTAL_LIQUIDO", "TOTAL_LIQUIDO_ESTOQUE", "TOTAL_ST", "OBS_CLIENTE",
    "PEDIDO_INTEGRADO", "STATUS_RETORNO", "TIPO_PEDIDO_INTEGRACAO", "ALTERANDO",
};

void bindHeader(QSqlQuery &q, const OrderHeaderRow &h)
{
    q.bindValue(QStringLiteral(":pedido_id"), h.pedidoId);
    q.bindValue(QStringLiteral(":cliente_id"), text(h.clienteId));
    q.bindValue(QStringLiteral(":razao_social"), text(h.razaoSocial));
    q.bindValue(QStringLiteral(":cnpj"), text(h.cnpj));
    q.bindValue(QStringLiteral(":tabela_id"), text(h.tabelaId));
    q.bindValue(QStringLiteral(":nome_tabela"), text(h.nomeTabela));
    q.bindValue(QStringLiteral(":data_pedido"), h.dataPedido);
    q.bindValue(QStringLiteral(":data_hora_alteracao"), h.dataHoraAlteracao);
    q.bindValue(QStringLiteral(":status"), h.status);
    for (int i = 1; i <= 12; ++i)
        q.bindValue(QStringLiteral(":prazo%1").arg(i), text(h.prazos.value(i - 1, QStringLiteral("0"))));
    q.bindValue(QStringLiteral(":pedido_cliente"), text(h.pedidoCliente));
    q.bindValue(QStringLiteral(":total_liquido"), money(h.totalLiquido));
    q.bindValue(QStringLiteral(":total_liquido_estoque"), money(h.totalLiquidoEstoque));
    q.bindValue(QStringLiteral(":total_st"), money(h.totalSt));
    q.bindValue(QStringLiteral(":obs_cliente"), text(h.obsCliente));
    q.bindValue(QStringLiteral(":pedido_integrado"), h.pedidoIntegrado);
    q.bindValue(QStringLiteral(":status_retorno"), QStringLiteral("P"));
    q.bindValue(QStringLiteral(":tipo_pedido_integracao"), text(h.tipoPedidoIntegracao));
    q.bindValue(QStringLiteral(":alterando"), QStringLiteral("S"));
}

QString parameterOf(const char *column)
{
    return QLatin1Char(':') + QString::fromLatin1(column).toLower();
}

void run(QSqlQuery &q)
{
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

QSqlQuery prepare(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::DbError(q.lastError().text());
    return q;
}

void insertItems(const QSqlDatabase &db, const OrderDocument &doc)
{
    QSqlQuery q = prepare(
        db, QStringLiteral("INSERT INTO PEDIDO_ITEM (PEDIDO_ID, PRODUTO_ID, TABELA_ID, QUANTIDADE, PRECO_VENDA, DESCONTO, "
                           "PRECO_LIQUIDO, TOTAL_LIQUIDO, TABELA_PROMOCIONAL_ID, TABELA_PROMOCIONAL_ID_COMBO, "
                           "DATA_HORA_ALTERACAO, DATA_HORA_GRAVACAO, VALOR_ST, TOTAL_ST, BLOQUEADO) "
                           "VALUES (:pedido_id, :produto_id, :tabela_id, :quantidade, :preco_venda, :desconto, "
                           ":preco_liquido, :total_liquido, :tabela_promocional_id, :tabela_promocional_id_combo, "
                           ":data_hora_alteracao, :data_hora_gravacao, :valor_st, :total_st, 'N')"));
    for (const OrderItemRow &it : doc.items) {
        q.bindValue(QStringLiteral(":pedido_id"), doc.header.pedidoId);
        q.bindValue(QStringLiteral(":produto_id"), it.produtoId);
        q.bindValue(QStringLiteral(":tabela_id"), text(doc.header.tabelaId));
        q.bindValue(QStringLiteral(":quantidade"), qlonglong(it.quantidade));
        q.bindValue(QStringLiteral(":preco_venda"), money(it.precoVenda));
        q.bindValue(QStringLiteral(":desconto"), money(it.desconto));
        q.bindValue(QStringLiteral(":preco_liquido"), money(it.precoLiquido));
        q.bindValue(QStringLiteral(":total_liquido"), money(it.totalLiquido));
        q.bindValue(QStringLiteral(":tabela_promocional_id"), text(it.tabelaPromocionalId));
        q.bindValue(QStringLiteral(":tabela_promocional_id_combo"), text(it.tabelaPromocionalIdCombo));
        q.bindValue(QStringLiteral(":data_hora_alteracao"), doc.header.dataHoraAlteracao);
        q.bindValue(QStringLiteral(":data_hora_gravacao"), timestamp(it.dataHoraGravacao));
        q.bindValue(QStringLiteral(":valor_st"), money(it.valorSt));
        q.bindValue(QStringLiteral(":total_st"), money(it.totalSt));
        run(q);
    }
}

} // namespace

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
    h.pedidoIntegrado = context.importacaoIntegrada ? QStringLiteral("S") : QStringLiteral("N");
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
    const OrderHeaderRow &h = doc.header;
    SharedTransaction transaction(db);
    const bool exists =
        db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PEDIDO WHERE PEDIDO_ID = :pedido_id"), {{":pedido_id", h.pedidoId}})
            .toInt()
        > 0;
    if (exists) {
        QStringList sets;
        for (const char *column : kHeaderColumns)
            sets << QString::fromLatin1(column) + QStringLiteral(" = ") + parameterOf(column);
        sets << QStringLiteral("AUTENTICACAO = (SELECT FIRST 1 AUTENTICACAO FROM PARAMETROS)");
        QSqlQuery update =
            prepare(db, QStringLiteral("UPDATE PEDIDO SET %1 WHERE PEDIDO_ID = :pedido_id").arg(sets.join(QStringLiteral(", "))));
        db::exec(db, QStringLiteral("DELETE FROM PEDIDO_ITEM WHERE PEDIDO_ID = :pedido_id"), {{":pedido_id", h.pedidoId}});
        insertItems(db, doc);
        bindHeader(update, h);
        run(update);
    } else {
        insertItems(db, doc);
        QStringList columns{QStringLiteral("PEDIDO_ID")};
        QStringList values{QStringLiteral(":pedido_id")};
        for (const char *column : kHeaderColumns) {
            columns << QString::fromLatin1(column);
            values << parameterOf(column);
        }
        columns << QStringLiteral("AUTENTICACAO") << QStringLiteral("FECHADA") << QStringLiteral("PEDIDO_DISTRIBUIDORA");
        values << QStringLiteral("(SELECT FIRST 1 AUTENTICACAO FROM PARAMETROS)")
               << QStringLiteral("(SELECT FIRST 1 CASE WHEN PROMOCAO_FECHADA = 'S' THEN CAST('S' AS VARCHAR(1)) "
                                  "ELSE CAST('' AS VARCHAR(1)) END "
                                  "FROM PARAMETROS)")
               << QStringLiteral("'0'");
        QSqlQuery insert = prepare(db, QStringLiteral("INSERT INTO PEDIDO (%1) VALUES (%2)")
                                           .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
        bindHeader(insert, h);
        run(insert);
    }
    // The working order and the closed-package state are emptied with the
    // order stored: both become visible together at the commit.
    WorkingOrder working(db);
    working.clear();
    working.resetClosedPackage();
    // The sequence keeps the highest number used; a reopened older order
    // does not move it back.
    bool numberOk = false;
    const qlonglong number = h.pedidoId.toLongLong(&numberOk);
    if (numberOk) {
        const QVariant rows = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM SEQ_PEDIDO"));
        if (rows.toInt() == 0)
            db::exec(db, QStringLiteral("INSERT INTO SEQ_PEDIDO (PEDIDO_ID) VALUES (:pedido_id)"), {{":pedido_id", number}});
        else
            db::exec(db,
                     QStringLiteral("UPDATE SEQ_PEDIDO SET PEDIDO_ID = :numero "
                                    "WHERE PEDIDO_ID IS NULL OR PEDIDO_ID < :limite"),
                     {{":numero", number}, {":limite", number}});
    }
    db::exec(db, QStringLiteral("UPDATE PEDIDO SET ALTERANDO = 'N' WHERE PEDIDO_ID = :pedido_id"), {{":pedido_id", h.pedidoId}});
    transaction.commit();
}

OrderFinishing::OrderFinishing(OrderSession &session) : m_session(session) {}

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
        // 2. The committed amount is computed by the refresh of step 6; the
        // engine already holds the working order (every writer asks for the
        // refresh).
        // 3. A count left empty: one installment on Pm Pedido.
        if (terms.count().trimmed().isEmpty() || terms.count() == QLatin1String("0")) {
            terms.setCount(QStringLiteral("1"));
            terms.setDay(1, terms.pmPedido());
        }
        // 4. Imported orders take the installment count of the layout.
        const QString layout = terms.settings().parcelasLayout.trimmed();
        if (context.importacaoIntegrada && !layout.isEmpty() && layout != QLatin1String("0")) {
            terms.setCount(layout);
            const OrderSums sums = engine.orderSums();
            const qint64 maximum = engine.isLoaded() ? engine.customer().prazoMedioMaximo : 0;
            if (!terms.calculo_prazo(sums.calculoPrazo, sums.totalLiquido, maximum))
                return stop(FinishOutcome::Result::Aborted, FinishOutcome::Stop::InstallmentLimit);
        }
        // 5. Minimum order value.
        const Money minimum = settings.minimumOrder(engine.isLoaded() ? engine.priceTable().valorMinimo : Money());
        // The reads (and kit repairs) before the checks share one
        // transaction, committed before any message is shown.
        SharedTransaction reads(db);
        // 6. Kits, refresh, terms.
        m_session.combos().ValidaCombosInseridos(m_session.clienteId(), m_session.tabelaId());
        m_session.refresh();
        m_session.VerificaPrazo();
        const Money committed = m_session.valorComprometido();

        // 7. Local data must be of today.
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
        const TotalsPanel &panel = m_session.panel();
        // 8. Something must be ordered.
        if (panel.totalPed <= Money()) {
            notice(kMsgEmptyOrder, mtInformation);
            return stop(FinishOutcome::Result::NotSaved, FinishOutcome::Stop::EmptyOrder);
        }
        // 9. Installments on average beyond the order's term.
        if (terms.prazoMedioExcedido()) {
            notice(QStringLiteral("Prazo médio parcelas está menor que prazo médio do pedido!"), mtWarning);
            notice(terms.settings().prazoMultiplo <= Money(1)
                       ? QStringLiteral("Verificar o prazo!")
                       : QStringLiteral("Por favor, diminui a quantidade de parcelas ou diminui os dias de vencimento!"),
                   mtWarning);
            out.focusFirstDay = true;
            return stop(FinishOutcome::Result::Aborted, FinishOutcome::Stop::AverageTermExceeded);
        }
        // 10. Minimum order value, with what the customer committed today.
        if (settings.exirgePedidoMinimo && minimum > panel.totalPed + committed) {
            notice(QStringList{QStringLiteral("O total do pedido, não atingiu o valor mínimo."),
                               QStringLiteral("Valor mínimo do pedido R$ ") + amountText(minimum) + QLatin1Char('.'),
                               QStringLiteral("Valor do pedido R$ ") + amountText(panel.totalPed) + QLatin1Char('.')},
                   mtWarning);
            return stop(FinishOutcome::Result::Aborted, FinishOutcome::Stop::MinimumOrder);
        }
        // 11. The same with what the stock can serve.
        if (settings.exirgePedidoMinimo && minimum > panel.totalDisp + committed) {
            notice(QStringList{QStringLiteral("O total pedido atingiu o valor mínimo, mas alguns produtos estão com "
                                              "estoque zerado ou baixo."),
                               QStringLiteral("Valor mínimo do pedido R$ ") + amountText(minimum) + QLatin1Char('.'),
                               QStringLiteral("Valor do pedido com estoque  R$ ") + amountText(panel.totalDisp)
                                   + QLatin1Char('.')},
                   mtWarning);
            return stop(FinishOutcome::Result::Aborted, FinishOutcome::Stop::MinimumWithStock);
        }
        // 12. Minimum installment value.
        const int count = installmentCount(terms.count());
        if (settings.exirgePedidoMinimo && terms.count() != QLatin1String("1")
            && settings.valorMinimoParcelas > panel.totalPed / Money(count)) {
            notice(QStringList{QStringLiteral("O valor por parcela, tem que ser igual ou superior a R$ ")
                                   + amountText(settings.valorMinimoParcelas) + QLatin1Char('.'),
                               QStringLiteral("Por favor reduz o numero de parcelas!")},
                   mtWarning);
            return stop(FinishOutcome::Result::Aborted, FinishOutcome::Stop::InstallmentMinimum);
        }
        // 13. Status.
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
        // 14, 17, 18, 20. Header, items, working order, sequence: one transaction.
        storeOrder(db, buildOrderDocument(engine, terms, context, status, Clock::now()));
        out.status = status;
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        return stop(FinishOutcome::Result::Aborted, FinishOutcome::Stop::DatabaseError);
    }
    // 15. Upload.
    if (out.status == QLatin1String("C")) {
        WorkerTaskList::instance().append(kTaskEnviaPedidos);
        out.uploadQueued = true;
    }
    // 16, 19.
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
        db::exec(db, QStringLiteral("UPDATE PEDIDO SET STATUS = 'B' WHERE STATUS = 'A'"));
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
