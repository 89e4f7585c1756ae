/*
 * Lookups over the server's data. Users are found by id, compared as a number after the text is
 * checked to be digits only, or by a CNPJ of 14 digits with punctuation ignored. Tables are found
 * by name without regard to case, and the fixed list of synchronised tables carries their key
 * columns. Each lookup returns a pointer into the given data or into a static list, or null when
 * nothing matches; pointers into users stay valid only while that list is unchanged.
 */
#include "ServerData.h"

namespace quorvel::devserver {

namespace {

// Keeps only the characters QChar::isDigit accepts, in their order: "12.345-6" gives "123456".
QString digitsOf(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out.append(c);
    return out;
}

} // namespace

const ServerUser *ServerData::user(const QString &id) const
{
    const QString wanted = id.trimmed();
    // Any non-digit left after trimming (a sign, an inner space, a letter) refuses the id here, so
    // toULongLong never sees partly numeric text.
    if (wanted.isEmpty() || digitsOf(wanted) != wanted)
        return nullptr;
    bool ok = false;
    // More digits than 64 bits can hold makes ok false, so such an id finds no one.
    const qulonglong number = wanted.toULongLong(&ok);
    if (!ok)
        return nullptr;
    // Compared as numbers, so "1" and "0000000001" both give 1 and match the same user; the first
    // user in list order wins.
    for (const ServerUser &u : users)
        if (u.id.toULongLong() == number)
            return &u;
    return nullptr;
}

const ServerUser *ServerData::userByCnpj(const QString &cnpj) const
{
    const QString wanted = digitsOf(cnpj);
    // Mask characters are dropped first: "12.345.678/0001-90" becomes 14 digits and is accepted,
    // while any other digit count finds no one.
    if (wanted.size() != 14)
        return nullptr;
    // A user may hold several CNPJs; the first user with any matching one is returned.
    for (const ServerUser &u : users)
        for (const QString &c : u.cnpjs)
            if (digitsOf(c) == wanted)
                return &u;
    return nullptr;
}

// Returns the first table whose name matches ignoring case; the non-const overload below does the
// same for editing.
const demo::Table *findTable(const demo::DataSet &data, const QString &name)
{
    for (const demo::Table &t : data.tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

demo::Table *findTable(demo::DataSet &data, const QString &name)
{
    for (demo::Table &t : data.tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const QList<TableInfo> &serverTables()
{
    // Built once on the first call. The order is the request order, and an index naming several
    // key columns separates them with ';'.
    static const QList<TableInfo> tables = {
        {QStringLiteral("PARAMETROS"), QStringLiteral("ID")},
        {QStringLiteral("BLOQUEIOS_GERAIS"), QStringLiteral("CODIGO_ID;ORIGEM_ID;ORIGEM_TIPO;TIPO")},
        {QStringLiteral("CATEGORIA"), QStringLiteral("CATEGORIA_ID")},
        {QStringLiteral("CLIENTES"), QStringLiteral("CLIENTE_ID")},
        {QStringLiteral("ESTADOS"), QStringLiteral("UF")},
        {QStringLiteral("FABRICANTE"), QStringLiteral("FABRICANTE_ID")},
        {QStringLiteral("GRUPO_PRODUTO"), QStringLiteral("GRUPO_ID")},
        {QStringLiteral("GRUPO_PRODUTO_PRAZO"), QStringLiteral("GRUPO_ID;TABELA_ID")},
        {QStringLiteral("PRODUTOS_BLO_CLIENTE"), QStringLiteral("CLIENTE_ID;PRODUTO_ID")},
        {QStringLiteral("PRODUTOS_ST"), QStringLiteral("PRODUTO_ID;UF")},
        {QStringLiteral("TABELA_PRECO"), QStringLiteral("TABELA_ID")},
        {QStringLiteral("TABELA_PRECO_CLIENTE"), QStringLiteral("CLIENTE_ID;TABELA_ID")},
        {QStringLiteral("TABELA_PRECO_ITEM"), QStringLiteral("PRODUTO_ID;TABELA_ID")},
        {QStringLiteral("TABELA_PROMOCIONAL"), QStringLiteral("TABELA_ID")},
        {QStringLiteral("TABELA_PROMOCIONAL_CLIENTE"), QStringLiteral("CLIENTE_ID;TABELA_ID")},
        {QStringLiteral("TABELA_PROMOCIONAL_ITEM"), QStringLiteral("PRODUTO_ID;TABELA_ID;PROGRESSIVO_ID")},
        {QStringLiteral("TABELA_PROMOCIONAL_ITEM_BRINDE"), QStringLiteral("PRODUTO_ID;PRODUTO_REF_ID;TABELA_ID")},
        {QStringLiteral("TABELA_PROMOCIONAL_TABELA"), QStringLiteral("TABELA_ID;TABELA_PROMOCIONAL_ID")},
        {QStringLiteral("TITULOS"), QStringLiteral("CLIENTE_ID;DOCUMENTO")},
        {QStringLiteral("VENDAS_PENDENTES"), QStringLiteral("CLIENTE_ID")},
        {QStringLiteral("PRODUTOS"), QStringLiteral("PRODUTO_ID")},
        {QStringLiteral("ESTOQUE"), QStringLiteral("PRODUTO_ID")},
        {QStringLiteral("DESC_ADICIONAL_ITEM"), QStringLiteral("DESC_ID;CODIGO_ID;TIPO")},
        {QStringLiteral("DESC_ADICIONAL_ITEM_BLOQUEIO"), QStringLiteral("CODIGO_ID;TIPO")},
        {QStringLiteral("DESC_ADICIONAL"), QStringLiteral("DESC_ID")},
    };
    return tables;
}

const TableInfo *serverTable(const QString &name)
{
    // Only the asked name is trimmed before the case-blind comparison.
    for (const TableInfo &t : serverTables())
        if (t.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace quorvel::devserver
