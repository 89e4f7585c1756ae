#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Combos (promotional tables of type 'F') in the working order: whether
// combos are offered to the customer, the kit check that keeps every kit in
// the order whole and sellable (ValidaCombosInseridos), which combos the
// "Abrir Combo" button opens, and removing a whole kit.
namespace quorvel::order {

class GeneralBlocks;

inline const QString kMsgRemoveCombo = QStringLiteral("Tem certeza que quer remover esse combo?\rIsso é irreversível.");

struct ComboSettings
{
    int difDataInicialPromo = 0; // DIF_DATA_INICIAL_PROMO, days
    int difDataFinalPromo = 0;   // DIF_DATA_FINAL_PROMO, days

    // The bounds of a combo in force (promotionStartBound / EndBound).
    QDate startBound(const QDate &today) const;
    QDate endBound(const QDate &today) const;

    static ComboSettings fromSession();
};

// What happened to one kit in the check.
struct KitDecision
{
    enum class Action { Kept, Removed, Rebuilt };
    QString comboId;
    Action action = Action::Kept;
    qint64 kits = 0; // kits put back by a rebuild
};

struct ComboCheck
{
    bool offerChecked = false;      // a customer was chosen
    bool offerVisible = false;      // "Abrir Combos" shows: some current combo is available
    QStringList unavailable;        // the customer's unavailable combos (CombosDesc)
    QList<KitDecision> kits;        // one per combo mark found in the working order
    bool changed() const;           // a kit was removed or rebuilt
};

class ComboRules
{
public:
    ComboRules(QSqlDatabase db, ComboSettings settings);

    const ComboSettings &settings() const { return m_settings; }

    // ValidaCombosInseridos. The offer needs a customer; the kit check needs
    // the price table (the kits are checked against its items). Throws
    // db::DbError; the kit changes of one call are written in one
    // transaction.
    ComboCheck ValidaCombosInseridos(const QString &clienteId, const QString &tabelaId);

    // The kit check alone, for the kits of `marks` (one transaction).
    ComboCheck checkKits(const QString &clienteId, const QString &tabelaId, const QStringList &marks);

    // "Abrir Combo" of a row: the row's combo when it is in one, else every
    // current combo with a line for the product that the customer can take,
    // each followed by ","; empty when there is none (nothing opens).
    // Runs ValidaCombosInseridos first.
    QString combosToOpen(const QString &clienteId, const QString &tabelaId, const QString &produtoId,
                         const QString &comboMark);

    // "Remover Combo": asks, and on "Sim" takes every product of the kit out
    // of the order. True when the kit was removed.
    bool removeCombo(const QString &comboMark);

    // The kit leaves the order (quantity and combo mark emptied).
    void removeKit(const QString &comboId);

private:
    KitDecision checkKit(const QString &comboId, const QString &clienteId, const QString &tabelaId,
                         const GeneralBlocks &blocks, const QDate &today);

    QSqlDatabase m_db;
    ComboSettings m_settings;
};

} // namespace quorvel::order
