/*
 * Keeps two expression indexes on PRODUTOS that the program adds itself. It hands out the matching
 * WHERE conditions built from the same constant text that defines each index.
 */
#include "db/LocalIndexes.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::db {

namespace {

// Gives 1 for a row with a quantity, a combo mark, or a block flag that is NULL or not 'N', and
// NULL otherwise.
const char *const kWorkingRowExpression =
    "IIF(QUANTIDADE IS NOT NULL OR TABELA_PROMOCIONAL_ID IS NOT NULL OR "
    "BLOQUEADO IS DISTINCT FROM 'N', 1, NULL)";

const char *const kOrderRowExpression =
    "IIF(QUANTIDADE IS NOT NULL OR TABELA_PROMOCIONAL_ID IS NOT NULL, 1, NULL)";

struct LocalIndex {
  const char *name;
  const char *expression;
};

const LocalIndex kIndexes[] = {
    {"PRODUTOS_PEDIDO_ATUAL", kWorkingRowExpression},
    {"PRODUTOS_ITENS_PEDIDO", kOrderRowExpression},
};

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
  // Yields the index expression followed by " = 1", so the text matches the index definition
  // character for character.
  return QLatin1String(kWorkingRowExpression) + QStringLiteral(" = 1");
}

QString orderRowCondition() {
  return QLatin1String(kOrderRowExpression) + QStringLiteral(" = 1");
}

QStringList localIndexNames() {
  QStringList names;
  for (const LocalIndex &index : kIndexes)
    names << QLatin1String(index.name);
  return names;
}

bool ensureLocalIndexes(const QSqlDatabase &db, QString *error) {
  for (const LocalIndex &index : kIndexes) {
    const QString name = QLatin1String(index.name);
    if (indexExists(db, name, error))
      continue;
    // indexExists returns false both when the index is absent and when the lookup failed; only a
    // filled error tells the two apart.
    if (error && !error->isEmpty())
      return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE INDEX %1 ON PRODUTOS COMPUTED BY (%2)")
                    .arg(name, QLatin1String(index.expression)))) {
      // Another connection may have created it meanwhile.
      if (indexExists(db, name, nullptr))
        continue;
      if (error)
        *error = q.lastError().text();
      return false;
    }
  }
  return true;
}

} // namespace quorvel::db
