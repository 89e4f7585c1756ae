#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace quorvel::integration {

// A customer as the customer picker lists it.
struct CustomerEntry
{
    QString id;   // CLIENTE_ID
    QString cnpj; // CNPJ
    QString name; // RAZAO_SOCIAL
};

// Every customer, by company name. Throws db::DbError.
QList<CustomerEntry> customersByName(const QSqlDatabase &db);

} // namespace quorvel::integration
