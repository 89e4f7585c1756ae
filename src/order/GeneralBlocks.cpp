/*
 * Loads the BLOQUEIOS_GERAIS rows that apply to one customer into four maps, one per origin kind,
 * and decides whether a product's manufacturer, supplier, group or id passes them.
 * CustomerAvailability adds the customer's own set of blocked products on top of these blocks.
 * Each overload taking a database opens a LoadReader on the connection path and delegates to the
 * reader overload. The reader overloads clear first, so a reload replaces the earlier state. The
 * reader calls the column callback before any row, so the captured positions are set by the time
 * add reads them.
 */
#include "order/GeneralBlocks.h"

#include "order/LoadReader.h"

namespace quorvel::order {

void GeneralBlocks::load(const QSqlDatabase &db, const Customer &customer)
{
    // Path::Connection keeps the reads on the connection itself, so writes of a transaction open
    // on it are visible.
    LoadReader reader(db, LoadReader::Path::Connection);
    load(reader, customer);
}

void GeneralBlocks::load(LoadReader &reader, const Customer &customer)
{
    // Without this, rows of an earlier customer would stay in the maps.
    clear();
    int origemTipo = 0, origemId = 0, autorizado = 0;
    reader.select(QStringLiteral("SELECT ORIGEM_TIPO, ORIGEM_ID, AUTORIZADO FROM BLOQUEIOS_GERAIS "
                                 "WHERE (TIPO = 'UF' AND CODIGO_ID = :uf) "
                                 "OR (TIPO = 'CIDADE' AND CODIGO_ID = :cidade) "
                                 "OR (TIPO = 'CLIENTE' AND CODIGO_ID = :cliente)"),
                  {{QStringLiteral(":uf"), customer.uf},
                   {QStringLiteral(":cidade"), customer.cidadeId},
                   {QStringLiteral(":cliente"), customer.clienteId}},
                  [&](const LoadColumns &c) {
                      // These positions are captured once per statement and used by the row
                      // callback below.
                      origemTipo = c["ORIGEM_TIPO"];
                      origemId = c["ORIGEM_ID"];
                      autorizado = c["AUTORIZADO"];
                  },
                  [&](const LoadRow &r) { add(r.text(origemTipo), r.text(origemId), r.text(autorizado)); });
}

void GeneralBlocks::clear()
{
    for (auto &h : m_byOrigin)
        h.clear();
}

bool GeneralBlocks::isEmpty() const
{
    for (const auto &h : m_byOrigin)
        if (!h.isEmpty())
            return false;
    return true;
}

void GeneralBlocks::add(const QString &origemTipo, const QString &origemId, const QString &autorizado)
{
    int kind;
    if (origemTipo == QLatin1String("FABRICANTE"))
        kind = 0;
    else if (origemTipo == QLatin1String("FORNECEDOR"))
        kind = 1;
    else if (origemTipo == QLatin1String("GRUPO_PRODUTO"))
        kind = 2;
    else if (origemTipo == QLatin1String("PRODUTO"))
        kind = 3;
    else
        return;
    // The first row for an id inserts false, whatever its flag. A later 'S' sets it to true, and
    // no later row sets it back. Rows (PRODUTO, 10, N) then (PRODUTO, 10, S) end as true, and so
    // does the reverse order.
    bool &authorised = m_byOrigin[kind][origemId];
    if (autorizado == QLatin1String("S"))
        authorised = true;
}

bool GeneralBlocks::allows(const QString &fabricanteId, const QString &fornecedorId, const QString &grupoId,
                           const QString &produtoId) const
{
    // The order matches the kind numbers that add gives: manufacturer 0, supplier 1, group 2,
    // product 3.
    const QString *ids[4] = {&fabricanteId, &fornecedorId, &grupoId, &produtoId};
    bool anyRow = false;
    for (int kind = 0; kind < 4; ++kind) {
        const QHash<QString, bool> &h = m_byOrigin[kind];
        // An empty id cannot match a row, so that kind is passed over.
        if (h.isEmpty() || ids[kind]->isEmpty())
            continue;
        const auto it = h.constFind(*ids[kind]);
        if (it == h.constEnd())
            continue;
        // One authorising row in any kind allows the product, even when another kind has a
        // refusing row.
        if (it.value())
            return true;
        anyRow = true;
    }
    // Refused only when some row matched and none authorised; with no matching row at all, the
    // product is allowed.
    return !anyRow;
}

void CustomerAvailability::load(const QSqlDatabase &db, const GeneralBlocks::Customer &customer)
{
    LoadReader reader(db, LoadReader::Path::Connection);
    load(reader, customer);
}

void CustomerAvailability::load(LoadReader &reader, const GeneralBlocks::Customer &customer)
{
    clear();
    int produtoId = 0;
    reader.select(QStringLiteral("SELECT PRODUTO_ID FROM PRODUTOS_BLO_CLIENTE WHERE CLIENTE_ID = :cliente"),
                  {{QStringLiteral(":cliente"), customer.clienteId}},
                  [&](const LoadColumns &c) { produtoId = c["PRODUTO_ID"]; },
                  [&](const LoadRow &r) { m_customerBlocked.insert(r.text(produtoId)); });
    // Both reads share the same reader, and so the same snapshot or transaction.
    m_blocks.load(reader, customer);
}

void CustomerAvailability::clear()
{
    m_customerBlocked.clear();
    m_blocks.clear();
}

} // namespace quorvel::order
