#pragma once

#include "base/Money.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace quorvel::order {

// A customer of the order window's selector.
struct CustomerEntry
{
    QString clienteId;
    QString cnpj;
    QString razaoSocial;
    QString uf;
    QString cidadeId;
    QString st;
    qint64 prazoMedioMaximo = 0;
    QString displayText() const { return cnpj + QStringLiteral(" - ") + razaoSocial; }
};

// A price table offered for a customer.
struct PriceTableEntry
{
    QString tabelaId;
    QString nome;
    QString condicaoPgto;
    Money valorMinimo;
    qint64 prioridade = 9999; // 0 or null count as 9999
};

// Customers whose state exists in ESTADOS, by company name. Throws db::DbError.
QList<CustomerEntry> customerList(const QSqlDatabase &db);

// The tables linked to the customer, by priority and then name; with a
// closed-package payment kind other than 'A', only the tables of that kind.
QList<PriceTableEntry> priceTablesFor(const QSqlDatabase &db, const QString &clienteId,
                                      const QString &tipoPgtoFechada = QString());

// The tables offered in the order window for a customer (none without
// one); a database error is logged and offers none.
QList<PriceTableEntry> offeredTables(const QSqlDatabase &db, const CustomerEntry *customer,
                                     const QString &tipoPgtoFechada);

// The table to preselect: the first one when its priority is below 10,
// else the wanted one when offered; -1 for none.
int preselectTable(const QList<PriceTableEntry> &tables, const QString &wantedId);

// Entries of the two filter lists: every category name, and the names of
// the manufacturers that have a product; both sorted by name.
QStringList categoryNames(const QSqlDatabase &db);
QStringList manufacturerNames(const QSqlDatabase &db);

} // namespace quorvel::order
