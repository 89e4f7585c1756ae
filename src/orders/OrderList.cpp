/*
 * Turns stored orders into what the order list shows and acts on. A status letter table gives each
 * letter its caption and row colour, and small helpers format money, counts, percentages and
 * dates. The loaders read orders and items from OrderStore, putting the highest numeric order id
 * first. masterMenuFor decides from the status letter which menu actions apply. OrderListActions
 * runs those actions with confirmation prompts and returns an Outcome telling the caller to do
 * nothing, reload the list, or open the order window. orderRequest is filled only when an edit or
 * clone has actually started; a database error is logged, shown, and answered with Reload.
 */
#include "orders/OrderList.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "order/WorkingOrder.h"


#include <algorithm>

namespace quorvel::orders {

namespace {

// One status letter with its caption and row colour.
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

// Linear search by exact letter. An unknown or empty letter gives nullptr, which statusCaption
// turns into "Outros" and statusColour into an invalid QColor.
const StatusInfo *statusInfo(const QString &letter)
{
    for (const StatusInfo &s : kStatuses)
        if (letter == QLatin1String(s.letter))
            return &s;
    return nullptr;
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
    // Nothing returned, or zero returned, gets the first colour. A partial return, for example 4
    // of 10 ordered, gets the second. A missing ordered quantity counts as 0, so any return is
    // then treated as complete.
    if (!returned || *returned == 0)
        return QColor(QStringLiteral("#FF7575"));
    if (*returned < ordered.value_or(0))
        return QColor(QStringLiteral("#FFE495"));
    return QColor();
}

QString moneyText(const std::optional<Money> &value)
{
    // Rounded half away from zero to two decimals before display; an empty optional gives an empty
    // string.
    return value ? value->rounded(2, Rounding::HalfAwayFromZero).toDisplay(2) : QString();
}

QString wholeText(const std::optional<qint64> &value)
{
    // The count is scaled to Money's raw units and shown with no decimals, so whole numbers use
    // the same display as money values.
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
    QList<OrderRow> rows = order::OrderStore(db).listOrders();
    for (OrderRow &row : rows)
        row.status = statusCaption(row.statusId);
    // Ids that do not parse as a number, after trimming, become -1 and sort after every numeric id
    // of zero or more.
    auto number = [](const QString &id) {
        bool ok = false;
        const qint64 n = id.trimmed().toLongLong(&ok);
        return ok ? n : -1;
    };
    // Descending by numeric id, for example "10", "9", then "abc". Equal numbers such as "7" and
    // "007", or two non-numeric ids, fall back to a descending string comparison. stable_sort
    // keeps the store's order for identical ids.
    std::stable_sort(rows.begin(), rows.end(), [&](const OrderRow &a, const OrderRow &b) {
        const qint64 na = number(a.pedidoId), nb = number(b.pedidoId);
        if (na != nb)
            return na > nb;
        return a.pedidoId > b.pedidoId;
    });
    return rows;
}

// Groups the items by order id, keeping listItems' order within each order.
QHash<QString, QList<OrderItemRow>> loadOrderItems(const QSqlDatabase &db)
{
    QHash<QString, QList<OrderItemRow>> items;
    for (const OrderItemRow &it : order::OrderStore(db).listItems())
        items[it.pedidoId] << it;
    return items;
}

MasterMenu masterMenuFor(const QString &letter, const QDate &dataPedido, const QDate &today)
{
    MasterMenu m;
    // Cloning is offered for every status except "A".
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
        // Returns are fetched for these statuses only when the order is at most two days old: with
        // today on the 10th, an order dated the 8th qualifies and one dated the 7th does not.
        // Letters outside the table, and "I", fall through to remove and clone.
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
    const auto header = order::OrderStore(m_db).orderUnderEdit();
    if (!header)
        return std::nullopt;
    return header->pedidoId;
}

void OrderListActions::deleteOrder(const QString &pedidoId, bool complementFirst)
{
    order::OrderStore(m_db).deleteOrder(pedidoId, complementFirst);
}

namespace {

// The order's customer, table, terms, remark and customer order number for
// the order window.
order::OrderWindowRequest editRequest(const order::StoredOrderHeader &header, const QString &cnpj, const QString &tabelaId)
{
    order::OrderWindowRequest request;
    request.cnpj = cnpj;
    request.tabelaId = tabelaId;
    request.prazos = header.prazos;
    request.obsCliente = header.obsCliente;
    request.pedidoCliente = header.pedidoCliente;
    return request;
}

// Another order is open in the order window: the notice, then the offer to
// go there and finish it.
OrderListActions::Outcome offerOrderWindow(const QString &notice, int kind, int noticeDefault, const QString &question)
{
    PopUpMessage(notice, kind, mbClose, noticeDefault);
    // The notice is always shown first; the follow-up question defaults to Yes.
    return PopUpMessage(question, mtConfirmation, mbYes | mbNo, mrYes) == mrYes ? OrderListActions::Outcome::OpenOrderWindow
                                                                                  : OrderListActions::Outcome::None;
}

} // namespace

OrderListActions::Outcome OrderListActions::Editar(const OrderRow &row)
{
    // Cleared first so a request left from an earlier action never reaches the order window.
    // Status "A" returns OpenOrderWindow with this empty request.
    orderRequest = {};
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
        // An order stored as under edit is checked before the working order itself, so its id can
        // be named in the question.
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
        // The status and the working order change together.
        const order::StoredOrderHeader header = order::WorkingOrder(m_db).beginEdit(row.pedidoId);
        // Customer and table come from the header returned by beginEdit, whereas Clonar takes them
        // from the list row.
        orderRequest = editRequest(header, header.cnpj, header.tabelaId);
    } catch (const db::DbError &e) {
        qCWarning(lcOrders).noquote() << "Order" << row.pedidoId << "could not be opened for editing:" << e.message();
        showError(QStringLiteral("Não foi possível editar o pedido ") + row.pedidoId + QLatin1Char('.'), e.message());
        // Reload so the list re-reads whatever state the failed edit left.
        return Outcome::Reload;
    }
    return Outcome::OpenOrderWindow;
}

OrderListActions::Outcome OrderListActions::Clonar(const OrderRow &row)
{
    static const QString notice =
        QStringLiteral(" Existe um pedido em modo de \"Edição\".\r Favor, finalizar o mesmo antes de clonar um pedido.");
    orderRequest = {};
    try {
        // The checks run in the opposite order to Editar, and the notice is informational with no
        // default button.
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
        // Merges the stored order into the working order; the request then opens the window on it.
        const order::StoredOrderHeader header = order::WorkingOrder(m_db).mergeStoredOrder(row.pedidoId);
        orderRequest = editRequest(header, row.cnpj, row.tabelaId);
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
    // Defaults to No. A failed delete still returns Reload after the error; a successful one shows
    // its message first.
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
    // Same as Excluir except that complementFirst is passed as true to OrderStore::deleteOrder.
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
    // Only queues the named worker task; the row is checked for presence but its content is not
    // used.
    if (row)
        WorkerTaskList::instance().append(QStringLiteral("BuscaRetornos"));
}

std::optional<QString> OrderListActions::codeToCopy(const QString &value)
{
    // An empty value means nothing was selected: the clerk is told and nothing is copied.
    if (value.isEmpty()) {
        PopUpMessage(QStringLiteral("Nenhum produto foi selecionado!"), mtInformation, mbClose, mrClose);
        return std::nullopt;
    }
    return value;
}

std::optional<QString> OrderListActions::codeToCopy(const OrderItemRow *item, Code code)
{
    // A null item becomes an empty value, so it gets the same "nothing selected" message.
    return codeToCopy(item ? (code == Code::Barra ? item->codigoBarra : item->produtoId) : QString());
}

} // namespace quorvel::orders
