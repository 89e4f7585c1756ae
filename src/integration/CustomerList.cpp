/*
 * Reads every row of clientes ordered by company name and keeps each one's id, CNPJ and company
 * name as text, with query errors raised by db::exec.
 */
#include "integration/CustomerList.h"

#include "db/Connection.h"

#include <QSqlQuery>

namespace quorvel::integration {

QList<CustomerEntry> customersByName(const QSqlDatabase &db)
{
    QList<CustomerEntry> customers;
    QSqlQuery q = db::exec(db, QStringLiteral("select * from clientes order by razao_social"));
    while (q.next())
        customers.append({q.value(QStringLiteral("CLIENTE_ID")).toString(), q.value(QStringLiteral("CNPJ")).toString(),
                          q.value(QStringLiteral("RAZAO_SOCIAL")).toString()});
    return customers;
}

} // namespace quorvel::integration
