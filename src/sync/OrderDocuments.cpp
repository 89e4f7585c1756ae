/*
 * Builds the JSON bodies for sending an order and for asking about returns, and reads the server's
 * answers. The builders read database records through helpers that turn a null column into empty
 * text, and they write every member as a string. The readers accept loose input: textValue takes
 * strings, whole numbers or null, and numberValue defers to parseWireNumber. Any return or item
 * missing a required member is skipped rather than failing the whole answer.
 */
#include "sync/OrderDocuments.h"

#include "db/Connection.h"
#include "order/OrderStore.h"
#include "sync/WireFormat.h"


#include <cmath>

namespace quorvel::sync {

using json = nlohmann::ordered_json;

namespace {

// A null column gives an empty string rather than the text of a null variant.
QString text(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}

Money number(const QSqlRecord &r, const char *column)
{
    return Money::fromVariant(r.value(QLatin1String(column)));
}

// A null date becomes empty text; any other is formatted by wireDate.
QString date(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    if (v.isNull())
        return QString();
    return wireDate(v.toDate());
}

void put(json &object, const char *member, const QString &value)
{
    object[member] = toStd(value);
}

// A member that holds text on the wire: strings as they are, numbers in
// digits, null as empty. Anything else cannot be read.
std::optional<QString> textValue(const json &object, const char *member)
{
    // A missing member gives nothing, while an explicit null gives empty text, so callers can tell
    // them apart.
    const auto it = object.find(member);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return fromStd(it->get<std::string>());
    if (it->is_null())
        return QString();
    if (it->is_number_integer() || it->is_number_unsigned()) {
        // Integers are written as their JSON digits: 42 gives "42".
        return QString::fromStdString(it->dump());
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Whole floats under 1e15 become integer digits, so 1234.0 gives "1234"; 12.5, NaN and
        // infinity give nothing.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Money> numberValue(const json &object, const char *member)
{
    const auto it = object.find(member);
    if (it == object.end())
        return std::nullopt;
    return parseWireNumber(*it);
}

} // namespace

json OrderJsonBuilder::header(const QSqlRecord &order, const QString &usuarioId)
{
    json capa = json::object();
    put(capa, "PEDIDO_ID", text(order, "PEDIDO_ID"));
    put(capa, "DATA_PEDIDO", date(order, "DATA_PEDIDO"));
    put(capa, "PEDIDO_CLIENTE", text(order, "PEDIDO_CLIENTE"));
    put(capa, "CLIENTE_ID", text(order, "CLIENTE_ID"));
    put(capa, "TABELA_ID", text(order, "TABELA_ID"));
    // Columns PRAZO1 to PRAZO12, in that order.
    for (int i = 1; i <= 12; ++i) {
        const QByteArray name = "PRAZO" + QByteArray::number(i);
        put(capa, name.constData(), text(order, name.constData()));
    }
    put(capa, "FECHADA", text(order, "FECHADA"));
    const QString total = wireShortAmount(number(order, "TOTAL_LIQUIDO"));
    put(capa, "TOTAL_LIQUIDO", total);
    const Money stock = number(order, "TOTAL_LIQUIDO_ESTOQUE");
    // A zero stock total repeats the net total: with TOTAL_LIQUIDO 150 and a zero stock total,
    // both members carry the same text.
    put(capa, "TOTAL_LIQUIDO_ESTOQUE", stock.isZero() ? total : wireShortAmount(stock));
    put(capa, "OBS_CLIENTE", text(order, "OBS_CLIENTE"));
    put(capa, "AUTENTICACAO", text(order, "AUTENTICACAO"));
    put(capa, "USUARIO_ID", usuarioId);
    return capa;
}

json OrderJsonBuilder::item(const QSqlRecord &r)
{
    json line = json::object();
    put(line, "PEDIDO_ID", text(r, "PEDIDO_ID"));
    put(line, "PRODUTO_ID", text(r, "PRODUTO_ID"));
    put(line, "TABELA_ID", text(r, "TABELA_ID"));
    // Item quantities are written with wireWhole and item money with wireAmount, while the
    // header's totals use wireShortAmount.
    put(line, "QUANTIDADE", wireWhole(number(r, "QUANTIDADE")));
    put(line, "PRECO_VENDA", wireAmount(number(r, "PRECO_VENDA")));
    put(line, "DESCONTO", wireAmount(number(r, "DESCONTO")));
    put(line, "PRECO_LIQUIDO", wireAmount(number(r, "PRECO_LIQUIDO")));
    put(line, "TOTAL_LIQUIDO", wireAmount(number(r, "TOTAL_LIQUIDO")));
    put(line, "TABELA_PROMOCIONAL_ID", text(r, "TABELA_PROMOCIONAL_ID"));
    put(line, "BLOQUEADO", text(r, "BLOQUEADO"));
    put(line, "DATA_HORA_ALTERACAO", text(r, "DATA_HORA_ALTERACAO"));
    return line;
}

json OrderJsonBuilder::build(const QSqlDatabase &db, const QSqlRecord &order, const QString &usuarioId)
{
    json doc = json::object();
    json capa = json::array();
    capa.push_back(header(order, usuarioId));
    json items = json::array();
    // Items are read from the order store by the order's PEDIDO_ID.
    for (const QSqlRecord &line : order::OrderStore(db).itemRecords(text(order, "PEDIDO_ID")))
        items.push_back(item(line));
    // "capa" is an array holding the single header.
    doc["capa"] = std::move(capa);
    doc["item"] = std::move(items);
    return doc;
}

json ReturnsRequestBuilder::entry(const QSqlRecord &order)
{
    json e = json::object();
    put(e, "PedidoId", text(order, "PEDIDO_ID"));
    put(e, "Autenticacao", text(order, "AUTENTICACAO"));
    put(e, "ClienteId", text(order, "CLIENTE_ID"));
    put(e, "DataPedido", date(order, "DATA_PEDIDO"));
    put(e, "Status", text(order, "STATUS"));
    return e;
}

json ReturnsRequestBuilder::build(const QList<QSqlRecord> &orders)
{
    json list = json::array();
    for (const QSqlRecord &r : orders)
        list.push_back(entry(r));
    json body = json::object();
    body["Pedidos"] = std::move(list);
    return body;
}

Money ReturnedItem::totalLiquido() const
{
    // The whole quantity becomes a Money by scaling it to raw units, so 3 units become fromRaw(3 *
    // Scale), that is 3. It is multiplied by the net price, then round2Db is applied.
    return (precoLiquido * Money::fromRaw(quantidade * Money::Scale)).round2Db();
}

QString localOrderNumber(const json &value)
{
    // A missing or unreadable number gives empty text; others are left-padded with zeros to five
    // digits, so 42 gives "00042", while longer numbers such as 123456 stay whole.
    const auto n = parseWireWhole(value);
    if (!n)
        return QString();
    return QString::number(*n).rightJustified(5, QLatin1Char('0'));
}

QList<OrderReturn> readReturns(const json &answer)
{
    QList<OrderReturn> out;
    // An answer that is not an object, or has no "Retornos" array, yields no returns.
    if (!answer.is_object())
        return out;
    const auto list = answer.find("Retornos");
    if (list == answer.end() || !list->is_array())
        return out;
    for (const json &element : *list) {
        if (!element.is_object())
            continue;
        OrderReturn r;
        const auto idText = textValue(element, "PedidoId");
        if (!idText || idText->trimmed().isEmpty())
            continue;
        r.pedidoIdText = *idText;
        // at() cannot throw here, since textValue found the member; localOrderNumber may still
        // give empty text, which skips the entry below.
        r.pedidoId = localOrderNumber(element.at("PedidoId"));
        const auto status = textValue(element, "Status");
        const auto distribuidora = textValue(element, "PedidoDistribuidora");
        const auto nota = textValue(element, "NumeroNota");
        const auto total = numberValue(element, "TotalLiquido");
        // Status must be exactly one character after trimming; a null distributor order or invoice
        // number arrives as empty text and is accepted.
        if (r.pedidoId.isEmpty() || !status || status->trimmed().size() != 1 || !distribuidora || !nota || !total)
            continue;
        r.status = status->trimmed();
        r.pedidoDistribuidora = *distribuidora;
        r.numeroNota = *nota;
        r.totalLiquido = *total;
        const auto items = element.find("Itens");
        // A return without an "Itens" array is still kept, with no items.
        if (items != element.end() && items->is_array()) {
            for (const json &line : *items) {
                if (!line.is_object())
                    continue;
                const auto produto = textValue(line, "ProdutoId");
                const auto quantidade = numberValue(line, "Quantidade");
                const auto desconto = numberValue(line, "Desconto");
                const auto preco = numberValue(line, "PrecoLiquido");
                if (!produto || produto->trimmed().isEmpty() || !quantidade || !desconto || !preco)
                    continue;
                // Served quantities are whole numbers, never below zero.
                if (quantidade->raw() < 0 || quantidade->raw() % Money::Scale != 0)
                    continue;
                ReturnedItem it;
                it.produtoId = produto->trimmed();
                // Exact after the check above: a Quantidade of 5 gives 5, while 2.5 was already
                // skipped.
                it.quantidade = quantidade->raw() / Money::Scale;
                it.desconto = *desconto;
                it.precoLiquido = *preco;
                r.itens << it;
            }
        }
        out << r;
    }
    return out;
}

QList<QString> confirmedNumbers(const json &answer, bool *hasDados)
{
    QList<QString> out;
    // Reset first so every early return reports no "Dados".
    if (hasDados)
        *hasDados = false;
    if (!answer.is_object())
        return out;
    const auto data = answer.find("Dados");
    if (data == answer.end() || !data->is_array())
        return out;
    // Set only once "Dados" is an array, even an empty one.
    if (hasDados)
        *hasDados = true;
    for (const json &element : *data) {
        QString number;
        if (element.is_object()) {
            if (const auto t = textValue(element, "PedidoId"))
                number = t->trimmed();
        }
        // One entry per element, empty when the element is not an object or has no readable
        // PedidoId, so positions match the answer's list.
        out << number;
    }
    return out;
}

} // namespace quorvel::sync
