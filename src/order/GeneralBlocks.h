#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace quorvel::order {

class LoadReader;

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
    void load(LoadReader &reader, const Customer &customer);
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

// Whether a product may be sold to one customer: it is not in the
// customer's own block list (PRODUTOS_BLO_CLIENTE) and the general blocks
// allow it. The product lists, the promotions and the combos all ask this.
class CustomerAvailability
{
public:
    // Reads the customer's blocked products and the applying general
    // blocks; throws db::DbError.
    void load(const QSqlDatabase &db, const GeneralBlocks::Customer &customer);
    void load(LoadReader &reader, const GeneralBlocks::Customer &customer);
    void clear();

    bool blockedForCustomer(const QString &produtoId) const { return m_customerBlocked.contains(produtoId); }
    bool allows(const QString &produtoId, const QString &fabricanteId, const QString &fornecedorId,
                const QString &grupoId) const
    {
        return !m_customerBlocked.contains(produtoId) && m_blocks.allows(fabricanteId, fornecedorId, grupoId, produtoId);
    }
    const GeneralBlocks &generalBlocks() const { return m_blocks; }

private:
    QSet<QString> m_customerBlocked;
    GeneralBlocks m_blocks;
};

} // namespace quorvel::order
