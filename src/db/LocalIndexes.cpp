#include "db/LocalIndexes.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::db {

namespace {

const char *const kWorkingRowExpression =
    "IIF(QUANTIDADE IS NOT NULL OR TABELA_PROMOCIONAL_ID IS NOT NULL OR "
    "BLOQUEADO IS DISTINCT FROM 'N', 1, NULL)";

bool indexExists(const QSqlDatabase &db, const QString &name, QString *error) {
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :name"));
  q.bindValue(QStringLiteral(":name"), name);
  if (!q.exec()) {
    if (error)
      *error = q.lastError().text();
    return false;
  }
  return q.next();
}

} // namespace

QString workingRowCondition() {
  return QLatin1String(kWorkingRowExpression) + QStringLiteral(" = 1");
}

QString workingOrderIndexName() {
  return QStringLiteral("PRODUTOS_PEDIDO_ATUAL");
}

bool ensureLocalIndexes(const QSqlDatabase &db, QString *error) {
  const QString name = workingOrderIndexName();
  if (indexExists(db, name, error))
    return true;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("CREATE INDEX %1 ON PRODUTOS COMPUTED BY (%2)")
                  .arg(name, QLatin1String(kWorkingRowExpression)))) {
    // Another connection may have created it meanwhile.
    if (indexExists(db, name, nullptr))
      return true;
    if (error)
      *error = q.lastError().text();
    return false;
  }
  return true;
}

} // namespace quorvel::db
