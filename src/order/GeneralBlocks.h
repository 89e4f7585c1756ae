#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>

namespace quorvel::order {

// The general blocks (BLOQUEIOS_GERAIS) that apply to one customer: rows of
// the four origin kinds scoped to the customer's state, city or id. A
// product is allowed when one applying row authorises it ('S') or when no
// row applies to it at all.
class GeneralBlocks
{
public:
    struct Customer
    {
        QString clienteId;
        QString uf;
        QString cidadeId;
    };

    // Reads the applying rows; throws db::DbError.
    void load(const QSqlDatabase &db, const Customer &customer);
    // Adds one row (for callers that read the rows themselves).
    void add(const QString &origemTipo, const QString &origemId, const QString &autorizado);
    void clear();

    bool allows(const QString &fabricanteId, const QString &fornecedorId, const QString &grupoId,
                const QString &produtoId) const;
    bool isEmpty() const;

private:
    // Per origin kind: origin id -> some applying row says 'S'.
    QHash<QString, bool> m_byOrigin[4];
};

} // namespace quorvel::order
