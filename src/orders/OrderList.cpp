#include "orders/OrderList.h"

#include "app/Dialogs.h"
#include "app/Log.h"
#include "app/WorkerTaskList.h"
#include "db/Connection.h"
#include "order/OrderHandOver.h"
#include "order/WorkingOrder.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace quorvel::orders {

namespace {

struct StatusInfo
{
    const char *letter;
    const char *caption;
    const char *colour; // nullptr: unchanged
};

const StatusInfo kStatuses[] = {
    {"A", "Editando", nullptr},        {"B", "A Enviar", "#ECCD95"},  {"C", "Transmitindo", "#E8A466"},
    {"D", "Enviado", "#D3F091"},       {"E", "Em Análise", "#B0D0C5"}, {"F", "Processado", "#92AFC0"},
    {"G", "Faturado", "#72BEFC"},      {"H", "Em Transito", "#39A4FB"}, {"I", "Cancelado", "#FB6266"},
    {"J", "Entregue", "#39A4FB"},
};

const StatusInfo *statusInfo(const QString &letter)
{
    for (const StatusInfo &s : kStatuses)
        if (letter == QLatin1String(s.letter))
            return &s;
    return nullptr;
}

QString caseOverStatus()
{
    QString sql = QStringLiteral("case a.status");
    for (const StatusInfo &s : kStatuses)
        sql += QStringLiteral(" when '%1' then '%2'").arg(QLatin1String(s.letter), QString::fromUtf8(s.caption));
    sql += QStringLiteral(" else 'Outros' end as status,");
    return sql;
}

QString installmentText()
{
    QString sql = QStringLiteral("'['");
    for (int i = 1; i <= 12; ++i) {
        sql += QStringLiteral("||coalesce(a.prazo%1,'')").arg(i);
        sql += i < 12 ? QStringLiteral("||'] ['") : QStringLiteral("||']'");
    }
    return sql + QStringLiteral(" as Parcelamento ");
}

QString str(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}

std::optional<Money> money(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    return Money::fromVariant(v);
}

std::optional<qint64> whole(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    return Money::fromVariant(v).toInt64(Rounding::HalfAwayFromZero);
}

} // namespace

QString statusCaption(const QString &letter)
{
    const StatusInfo *s = statusInfo(letter);
    return s ? QString::fromUtf8(s->caption) : QStringLiteral("Outros");
}

QColor statusColour(const QString &letter)
{
    const StatusInfo *s = statusInfo(letter);
    return s && s->colour ? QColor(QLatin1String(s->colour)) : QColor();
}

QColor returnedQuantityColour(std::optional<qint64> ordered, std::optional<qint64> returned)
{
    if (!returned || *returned == 0)
        return QColor(QStringLiteral("#FF7575"));
    if (*returned < ordered.value_or(0))
        return QColor(QStringLiteral("#FFE495"));
    return QColor();
}

QString moneyText(const std::optional<Money> &value)
{
    return value ? value->rounded(2, Rounding::HalfAwayFromZero).toDisplay(2) : QString();
}

QString wholeText(const std::optional<qint64> &value)
{
    return value ? Money::fromRaw(*value * Money::Scale).toDisplay(0) : QString();
}

QString percentText(const std::optional<Money> &value)
{
    return value ? moneyText(value) + QLatin1Char('%') : QString();
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QList<OrderRow> loadOrders(const QSqlDatabase &db)
{
    const QString sql = QStringLiteral("select a.cnpj, a.tabela_id,a.pedido_id, a.data_pedido, a.razao_social,"
                                       "a.tabela_id||'-'||a.nome_tabela as tabela,")
        + QStringLiteral("a.data_hora_alteracao,total_liquido,total_liquido_retorno,total_st,a.fechada,a.obs_cliente,"
                         "a.pedido_distribuidora,")
        + caseOverStatus() + QStringLiteral("obs,") + QStringLiteral("STATUS AS STATUS_ID,") + installmentText()
        + QStringLiteral("from pedido a order by a.status, a.data_pedido desc, a.pedido_id desc");
    QList<OrderRow> rows;
    QSqlQuery q = db::exec(db, sql);
    while (q.next()) {
        const QSqlRecord r = q.record();
        OrderRow row;
        row.cnpj = str(r, "CNPJ");
        row.tabelaId = str(r, "TABELA_ID");
        row.pedidoId = str(r, "PEDIDO_ID");
        row.dataPedido = r.value(QStringLiteral("DATA_PEDIDO")).toDate();
        row.razaoSocial = str(r, "RAZAO_SOCIAL");
        row.tabela = str(r, "TABELA");
        row.dataHoraAlteracao = str(r, "DATA_HORA_ALTERACAO");
        row.totalLiquido = money(r, "TOTAL_LIQUIDO");
        row.totalLiquidoRetorno = money(r, "TOTAL_LIQUIDO_RETORNO");
        row.totalSt = money(r, "TOTAL_ST");
        row.fechada = str(r, "FECHADA");
        row.obsCliente = str(r, "OBS_CLIENTE");
        row.pedidoDistribuidora = str(r, "PEDIDO_DISTRIBUIDORA");
        // The case expression's literals come back blank-padded.
        row.status = str(r, "STATUS").trimmed();
        row.obs = str(r, "OBS");
        row.statusId = str(r, "STATUS_ID");
        row.parcelamento = str(r, "PARCELAMENTO");
        rows << row;
    }
    auto number = [](const QString &id) {
        bool ok = false;
        const qint64 n = id.trimmed().toLongLong(&ok);
        return ok ? n : -1;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const OrderRow &a, const OrderRow &b) {
        const qint64 na = number(a.pedidoId), nb = number(b.pedidoId);
        if (na != nb)
            return na > nb;
        return a.pedidoId > b.pedidoId;
    });
    return rows;
}

QHash<QString, QList<OrderItemRow>> loadOrderItems(const QSqlDatabase &db)
{
    QHash<QString, QList<OrderItemRow>> items;
    QSqlQuery q = db::exec(
        db, QStringLiteral("select i.pedido_id, i.produto_id, i.bloqueado, i.quantidade, i.quantidade_retorno, i.preco_venda,"
                           " i.desconto, i.desconto_retorno, i.preco_liquido, i.preco_liquido_retorno, i.total_liquido,"
                           " i.total_liquido_retorno, i.total_st, i.valor_st, p.codigo_barra, p.nome_produto,"
                           " f.nome_fabricante from pedido_item i join produtos p on p.produto_id=i.produto_id"
                           " join fabricante f on f.fabricante_id=p.fabricante_id order by p.nome_produto"));
    while (q.next()) {
        const QSqlRecord r = q.record();
        OrderItemRow it;
        it.pedidoId = str(r, "PEDIDO_ID");
        it.produtoId = str(r, "PRODUTO_ID");
        it.bloqueado = str(r, "BLOQUEADO");
        it.quantidade = whole(r, "QUANTIDADE");
        it.quantidadeRetorno = whole(r, "QUANTIDADE_RETORNO");
        it.precoVenda = money(r, "PRECO_VENDA");
        it.desconto = money(r, "DESCONTO");
        it.descontoRetorno = money(r, "DESCONTO_RETORNO");
        it.precoLiquido = money(r, "PRECO_LIQUIDO");
        it.precoLiquidoRetorno = money(r, "PRECO_LIQUIDO_RETORNO");
        it.totalLiquido = money(r, "TOTAL_LIQUIDO");
        it.totalLiquidoRetorno = money(r, "TOTAL_LIQUIDO_RETORNO");
        it.totalSt = money(r, "TOTAL_ST");
        it.valorSt = money(r, "VALOR_ST");
        it.codigoBarra = str(r, "CODIGO_BARRA");
        it.nomeProduto = str(r, "NOME_PRODUTO");
        it.nomeFabricante = str(r, "NOME_FABRICANTE");
        items[it.pedidoId] << it;
    }
    return items;
}

MasterMenu masterMenuFor(const QString &letter, const QDate &dataPedido, const QDate &today)
{
    MasterMenu m;
    m.clonar = true;
    if (letter == QLatin1String("A")) {
        m.editar = m.excluir = true;
        m.clonar = false;
    } else if (letter == QLatin1String("B")) {
        m.editar = m.excluir = true;
    } else if (letter == QLatin1String("C")) {
        // only clone
    } else if (letter == QLatin1String("D") || letter == QLatin1String("E") || letter == QLatin1String("F")) {
        m.buscarRetornos = m.remover = true;
    } else if (letter == QLatin1String("G") || letter == QLatin1String("H") || letter == QLatin1String("J")) {
        m.remover = true;
        m.buscarRetornos = dataPedido.isValid() && dataPedido >= today.addDays(-2);
    } else {
        m.remover = true;
    }
    return m;
}

OrderListActions::OrderListActions(QSqlDatabase db) : m_db(std::move(db)) {}

void OrderListActions::showError(const QString &what, const QString &detail)
{
    PopUpMessage(what + QStringLiteral("\r") + detail, mtError, mbClose, mrClose);
}

bool OrderListActions::workingOrderInUse() const
{
    return order::WorkingOrder(m_db).isInUse();
}

std::optional<QString> OrderListActions::orderUnderEdit() const
{
    QSqlQuery q = db::exec(m_db, QStringLiteral("select * from pedido where status='A'"));
    if (!q.next())
        return std::nullopt;
    return q.value(QStringLiteral("PEDIDO_ID")).toString();
}

void OrderListActions::deleteOrder(const QString &pedidoId, bool complementFirst)
{
    const QString items = QStringLiteral("delete from pedido_item where pedido_id=:pedido_id");
    const QString header = QStringLiteral("delete from pedido where pedido_id=:pedido_id");
    const QString complement = QStringLiteral("delete from pedido_item_complemento where pedido_id=:pedido_id");
    const QStringList order = complementFirst ? QStringList{complement, items, header} : QStringList{items, header, complement};
    db::Transaction transaction(m_db);
    for (const QString &sql : order)
        db::exec(m_db, sql, {{":pedido_id", pedidoId}});
    transaction.commit();
}

namespace {

// Forgets what an earlier edit or clone handed over.
void clearOrderEdit(order::OrderHandOver &h)
{
    h.CnpjEdicao.clear();
    h.TabelaEdicao.clear();
    h.PedidoClienteEdicao.clear();
    h.ObsCliente.clear();
    h.PrazosEdicao.clear();
}

// The order's terms, remark and customer order number for the order window.
void handOverTerms(const order::StoredOrderHeader &header)
{
    order::OrderHandOver &h = order::OrderHandOver::instance();
    h.PrazosEdicao = header.prazos;
    h.ObsCliente = header.obsCliente;
    h.PedidoClienteEdicao = header.pedidoCliente;
}

// Another order is open in the order window: the notice, then the offer to
// go there and finish it.
OrderListActions::Outcome offerOrderWindow(const QString &notice, int kind, int noticeDefault, const QString &question)
{
    PopUpMessage(notice, kind, mbClose, noticeDefault);
    return PopUpMessage(question, mtConfirmation, mbYes | mbNo, mrYes) == mrYes ? OrderListActions::Outcome::OpenOrderWindow
                                                                                  : OrderListActions::Outcome::None;
}

} // namespace

OrderListActions::Outcome OrderListActions::Editar(const OrderRow &row)
{
    const QString letter = row.statusId;
    if (letter == QLatin1String("A"))
        return Outcome::OpenOrderWindow;
    if (letter != QLatin1String("B")) {
        PopUpMessage(QStringLiteral("Status do pedido não permite que ele seja editado.\rSomente os status(A Enviar e "
                                    "Editando), podem ser editados."),
                     mtWarning, mbClose, mrClose);
        return Outcome::None;
    }
    try {
        if (const auto other = orderUnderEdit()) {
            return offerOrderWindow(QStringLiteral("Existe um pedido em  \"Edição\".\rPor favor, finalizar o mesmo antes de "
                                                   "editar um novo pedido."),
                                    mtWarning, mrClose,
                                    QStringLiteral("Deseja ir para tela de cadastro de pedido, para finalizar o pedido.:")
                                        + *other + QLatin1Char('?'));
        }
        if (workingOrderInUse()) {
            return offerOrderWindow(QStringLiteral("Existe um pedido em \"Edição\".\rPor favor, finalizar o mesmo antes de "
                                                   "editar um novo pedido."),
                                    mtWarning, mrClose,
                                    QStringLiteral("Deseja ir para tela de cadastro de pedido, para finalizar o mesmo?"));
        }
        if (PopUpMessage(QStringLiteral("Deseja editar o pedido.:") + row.pedidoId + QLatin1Char('?'), mtConfirmation,
                         mbYes | mbNo, mrNo)
            != mrYes)
            return Outcome::None;
        order::OrderHandOver &h = order::OrderHandOver::instance();
        clearOrderEdit(h);
        // The status and the working order change together.
        const order::StoredOrderHeader header = order::WorkingOrder(m_db).beginEdit(row.pedidoId);
        h.CnpjEdicao = header.cnpj;
        h.TabelaEdicao = header.tabelaId;
        handOverTerms(header);
    } catch (const db::DbError &e) {
        qCWarning(lcOrders).noquote() << "Order" << row.pedidoId << "could not be opened for editing:" << e.message();
        showError(QStringLiteral("Não foi possível editar o pedido ") + row.pedidoId + QLatin1Char('.'), e.message());
        return Outcome::Reload;
    }
    return Outcome::OpenOrderWindow;
}

OrderListActions::Outcome OrderListActions::Clonar(const OrderRow &row)
{
    static const QString notice =
        QStringLiteral(" Existe um pedido em modo de \"Edição\".\r Favor, finalizar o mesmo antes de clonar um pedido.");
    try {
        if (workingOrderInUse()) {
            return offerOrderWindow(
                notice, mtInformation, mrNone,
                QStringLiteral("Deseja ir para tela de cadastro de pedido, para finalizar o pedido em aberto?"));
        }
        if (const auto other = orderUnderEdit()) {
            return offerOrderWindow(notice, mtInformation, mrNone,
                                    QStringLiteral("Deseja ir para tela de cadastro de pedido, para finalizar o pedido.:")
                                        + *other + QLatin1Char('?'));
        }
        if (PopUpMessage(QStringLiteral("Deseja cloar o pedido.:") + row.pedidoId + QLatin1Char('?'), mtConfirmation,
                         mbYes | mbNo, mrNo)
            != mrYes)
            return Outcome::None;
        order::OrderHandOver &h = order::OrderHandOver::instance();
        clearOrderEdit(h);
        const order::StoredOrderHeader header = order::WorkingOrder(m_db).mergeStoredOrder(row.pedidoId);
        h.CnpjEdicao = row.cnpj;
        h.TabelaEdicao = row.tabelaId;
        handOverTerms(header);
    } catch (const db::DbError &e) {
        qCWarning(lcOrders).noquote() << "Order" << row.pedidoId << "could not be cloned:" << e.message();
        showError(QStringLiteral("Não foi possível clonar o pedido ") + row.pedidoId + QLatin1Char('.'), e.message());
        return Outcome::Reload;
    }
    return Outcome::OpenOrderWindow;
}

OrderListActions::Outcome OrderListActions::deleteAsked(const OrderRow &row, const QString &question, const QString &done,
                                                        int doneKind, bool complementFirst)
{
    if (PopUpMessage(question, mtConfirmation, mbYes | mbNo, mrNo) != mrYes)
        return Outcome::None;
    try {
        deleteOrder(row.pedidoId, complementFirst);
    } catch (const db::DbError &e) {
        qCWarning(lcOrders).noquote() << "Order" << row.pedidoId << "could not be deleted:" << e.message();
        showError(QStringLiteral("Não foi possível excluir o pedido ") + row.pedidoId + QLatin1Char('.'), e.message());
        return Outcome::Reload;
    }
    PopUpMessage(done, doneKind, mbClose, mrClose);
    return Outcome::Reload;
}

OrderListActions::Outcome OrderListActions::Excluir(const OrderRow &row)
{
    return deleteAsked(row, QStringLiteral("Deseja excluir o pedido.:") + row.pedidoId + QLatin1Char('?'),
                       QStringLiteral("Pedido excluido com sucesso!"), mtInformation, false);
}

OrderListActions::Outcome OrderListActions::ExcluirTecla(const OrderRow &row)
{
    return deleteAsked(row, QStringLiteral("Deseja excluir o pedido.:") + row.pedidoId + QLatin1Char('?'),
                       QStringLiteral("Pedido excluido com sucesso!"), mtInformation, true);
}

OrderListActions::Outcome OrderListActions::Remover(const OrderRow &row)
{
    return deleteAsked(row, QStringLiteral("Deseja remover o pedido.:") + row.pedidoId + QStringLiteral(" da lista?"),
                       QStringLiteral("Pedido removido com sucesso!\rLembrando que se este pedido já foi enviado, o mesmo "
                                      "não será cancelado na empresa."),
                       mtWarning, false);
}

void OrderListActions::BuscarRetornos(const OrderRow *row)
{
    if (row)
        WorkerTaskList::instance().append(QStringLiteral("BuscaRetornos"));
}

std::optional<QString> OrderListActions::codeToCopy(const QString &value)
{
    if (value.isEmpty()) {
        PopUpMessage(QStringLiteral("Nenhum produto foi selecionado!"), mtInformation, mbClose, mrClose);
        return std::nullopt;
    }
    return value;
}

std::optional<QString> OrderListActions::codeToCopy(const OrderItemRow *item, Code code)
{
    return codeToCopy(item ? (code == Code::Barra ? item->codigoBarra : item->produtoId) : QString());
}

} // namespace quorvel::orders
