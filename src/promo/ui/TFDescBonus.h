#pragma once

#include "promo/BonusCampaigns.h"

#include <QSqlDatabase>
#include <QWidget>

class QLineEdit;
class QTableWidget;
class QTabWidget;

namespace quorvel::promo {

// "Descontos Bônus": the additional-discount campaigns in force, read-only.
// Page "Requisitos" lists the campaigns and the items of the focused one,
// page "Desconsiderados" the items every campaign leaves out.
class TFDescBonus : public QWidget
{
    Q_OBJECT

public:
    explicit TFDescBonus(QSqlDatabase db = QSqlDatabase(), QWidget *parent = nullptr);

    const BonusCampaigns &campaigns() const { return m_campaigns; }
    // Reads the campaigns again (a synchronisation brought new ones).
    void reload();

private:
    void fillCampaigns();
    void fillItems(int campaign);
    void fillExclusions();
    void applyFilter(const QString &text);

    QSqlDatabase m_db;
    BonusCampaigns m_campaigns;
    QTabWidget *m_pages = nullptr;
    QLineEdit *m_find = nullptr;
    QTableWidget *m_campaignTable = nullptr;
    QTableWidget *m_itemTable = nullptr;
    QTableWidget *m_exclusionTable = nullptr;
};

} // namespace quorvel::promo
