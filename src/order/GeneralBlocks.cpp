#include "order/GeneralBlocks.h"

#include "db/Connection.h"

namespace quorvel::order {

void GeneralBlocks::load(const QSqlDatabase &db, const Customer &customer)
{
    clear();
    QSqlQuery q = db::exec(db,
                           QStringLiteral("SELECT ORIGEM_TIPO, ORIGEM_ID, AUTORIZADO FROM BLOQUEIOS_GERAIS "
                                          "WHERE (TIPO = 'UF' AND CODIGO_ID = :uf) "
                                          "OR (TIPO = 'CIDADE' AND CODIGO_ID = :cidade) "
                                          "OR (TIPO = 'CLIENTE' AND CODIGO_ID = :cliente)"),
                           {{":uf", customer.uf}, {":cidade", customer.cidadeId}, {":cliente", customer.clienteId}});
    while (q.next())
        add(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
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
    bool &authorised = m_byOrigin[kind][origemId];
    if (autorizado == QLatin1String("S"))
        authorised = true;
}

bool GeneralBlocks::allows(const QString &fabricanteId, const QString &fornecedorId, const QString &grupoId,
                           const QString &produtoId) const
{
    const QString *ids[4] = {&fabricanteId, &fornecedorId, &grupoId, &produtoId};
    bool anyRow = false;
    for (int kind = 0; kind < 4; ++kind) {
        const QHash<QString, bool> &h = m_byOrigin[kind];
        if (h.isEmpty() || ids[kind]->isEmpty())
            continue;
        const auto it = h.constFind(*ids[kind]);
        if (it == h.constEnd())
            continue;
        if (it.value())
            return true;
        anyRow = true;
    }
    return !anyRow;
}

void CustomerAvailability::load(const QSqlDatabase &db, const GeneralBlocks::Customer &customer)
{
    clear();
    QSqlQuery q = db::exec(db, QStringLiteral("SELECT PRODUTO_ID FROM PRODUTOS_BLO_CLIENTE WHERE CLIENTE_ID = :cliente"),
                           {{":cliente", customer.clienteId}});
    while (q.next())
        m_customerBlocked.insert(q.value(0).toString());
    q.finish();
    m_blocks.load(db, customer);
}

void CustomerAvailability::clear()
{
    m_customerBlocked.clear();
    m_blocks.clear();
}

} // namespace quorvel::order
