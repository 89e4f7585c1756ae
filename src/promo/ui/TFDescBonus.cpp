/*
 * Shows the bonus-discount campaigns held in a BonusCampaigns object in three tables: the
 * campaigns, with a search box, and the items of the current campaign on the first page, and the
 * excluded items on the second. The constructor builds the widgets, wires a current-cell change to
 * fillItems and the search text to applyFilter, then calls reload. reload reads the campaigns for
 * today, refills both lists and makes the campaign from focusedCampaign current, which fills the
 * item table through the currentCellChanged connection when the cell changes. The tables are
 * filled only from m_campaigns, so reload must run again whenever that data changes.
 */
#include "promo/ui/TFDescBonus.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "base/SearchText.h"
#include "widgets/GridTexts.h"
#include "db/Connection.h"
#include "promo/ui/PromoWidgets.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel::promo {

namespace {

// Column indexes of the campaign table, in the same order as the headers given to makeTable.
// CDesconto and CNovo are filled but hidden, and because they are hidden the search skips them.
enum CampaignColumn { CDescricao, CDesconto, CInicio, CFinal, CTodos, CMinimo, CNovo };

// An invalid date, such as a default-constructed QDate, gives an empty cell instead of text.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

} // namespace

// A db that is not valid, including the default QSqlDatabase, falls back to db::connection().
TFDescBonus::TFDescBonus(QSqlDatabase db, QWidget *parent)
    : QWidget(parent), m_db(db.isValid() ? db : db::connection())
{
    setObjectName(QStringLiteral("TFDescBonus"));
    setWindowTitle(QStringLiteral("Descontos Bônus"));
    // Qt deletes the window when it closes, so anything holding a pointer to it must not use that
    // pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    addHeading(this, layout, QStringLiteral("Descontos Bônus"));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(m_pages, 1);

    auto *requirements = new QWidget(m_pages);
    auto *reqLayout = new QVBoxLayout(requirements);
    m_find = new QLineEdit(requirements);
    m_find->setObjectName(QStringLiteral("find"));
    m_find->setPlaceholderText(grid::searchPrompt());
    reqLayout->addWidget(m_find);
    m_campaignTable = makeTable(requirements, QStringLiteral("campaigns"),
                                {QStringLiteral("Descrição"), QStringLiteral("% Desc."), QStringLiteral("Início"),
                                 QStringLiteral("Final"), QStringLiteral("Todos Produtos"), QStringLiteral("Pedido Mínimo"),
                                 QStringLiteral("NOVO")});
    // Several campaigns can be selected at once, but only the current row drives the item table.
    m_campaignTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_campaignTable->setColumnHidden(CDesconto, true);
    m_campaignTable->setColumnHidden(CNovo, true);
    reqLayout->addWidget(m_campaignTable, 2);
    m_itemTable = makeTable(requirements, QStringLiteral("campaignItems"),
                            {QStringLiteral("Tipo"), QStringLiteral("Código"), QStringLiteral("Descrição"),
                             QStringLiteral("% Desc.")});
    reqLayout->addWidget(m_itemTable, 1);
    m_pages->addTab(requirements, QStringLiteral("Requisitos"));

    auto *excluded = new QWidget(m_pages);
    auto *exLayout = new QVBoxLayout(excluded);
    m_exclusionTable = makeTable(excluded, QStringLiteral("exclusions"),
                                 {QStringLiteral("Código"), QStringLiteral("Tipo"), QStringLiteral("Descrição")});
    exLayout->addWidget(m_exclusionTable);
    m_pages->addTab(excluded, QStringLiteral("Desconsiderados"));
    // A page of rules exists but is never shown.
    m_pages->addTab(new QWidget(m_pages), QStringLiteral("Regras"));
    // Index 2 is the third tab added above, so this line depends on the order of the addTab calls.
    m_pages->setTabVisible(2, false);

    // currentCellChanged gives -1 when no cell is current; fillItems treats that as no campaign
    // and empties the item table.
    connect(m_campaignTable, &QTableWidget::currentCellChanged, this, [this](int row) { fillItems(row); });
    connect(m_find, &QLineEdit::textChanged, this, &TFDescBonus::applyFilter);

    // Reading happens in the constructor, so the window holds data as soon as it exists.
    reload();
}

void TFDescBonus::reload()
{
    // On a database error the message is logged and shown in a popup; the tables below are still
    // refilled from whatever m_campaigns holds.
    try {
        m_campaigns.load(m_db, Clock::today());
    } catch (const db::DbError &e) {
        qCWarning(lcPromo) << "bonus campaigns not read:" << e.message();
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
    // Returns to the first page so the refreshed campaign list is the one in view.
    m_pages->setCurrentIndex(0);
    fillCampaigns();
    fillExclusions();
    m_campaignTable->resizeColumnsToContents();
    // The first campaign limited to listed items is focused and its items
    // shown; without one nothing is.
    const int focused = m_campaigns.focusedCampaign();
    // For focusedCampaign() == 2, row 2 becomes current and fillItems(2) runs through the
    // connection. For -1, fillItems is called directly and the item table is left empty.
    if (focused >= 0)
        m_campaignTable->setCurrentCell(focused, CDescricao);
    else
        fillItems(-1);
    m_itemTable->resizeColumnsToContents();
}

// Rows follow the order of campaigns(), so a table row index is also an index into that vector;
// fillItems relies on this.
void TFDescBonus::fillCampaigns()
{
    const QVector<BonusCampaign> &list = m_campaigns.campaigns();
    m_campaignTable->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const BonusCampaign &c = list[row];
        m_campaignTable->setItem(row, CDescricao, cell(c.descricao()));
        m_campaignTable->setItem(row, CDesconto, numberCell(c.desconto().toDisplay(2)));
        m_campaignTable->setItem(row, CInicio, cell(dateText(c.dataInicial)));
        m_campaignTable->setItem(row, CFinal, cell(dateText(c.dataFinal)));
        m_campaignTable->setItem(row, CTodos, cell(c.todosProdutos()));
        m_campaignTable->setItem(row, CMinimo, numberCell(c.pedidoMinimoTexto()));
        m_campaignTable->setItem(row, CNovo, cell(c.novo));
    }
}

// campaign is a table row. Out-of-range values, including -1, leave the table empty. A campaign
// with no items shows a single row holding kBonusAllItems in the first column instead of no rows.
void TFDescBonus::fillItems(int campaign)
{
    // Clearing first makes every return path drop the rows of the previous campaign.
    m_itemTable->setRowCount(0);
    if (campaign < 0 || campaign >= m_campaigns.campaigns().size())
        return;
    const BonusCampaign &c = m_campaigns.campaigns()[campaign];
    if (c.items.isEmpty()) {
        m_itemTable->setRowCount(1);
        m_itemTable->setItem(0, 0, cell(kBonusAllItems));
        return;
    }
    m_itemTable->setRowCount(int(c.items.size()));
    for (int row = 0; row < c.items.size(); ++row) {
        const BonusItem &i = c.items[row];
        m_itemTable->setItem(row, 0, cell(i.tipoTexto()));
        m_itemTable->setItem(row, 1, cell(i.codigo));
        m_itemTable->setItem(row, 2, cell(i.descricao));
        m_itemTable->setItem(row, 3, numberCell(i.desconto.toDisplay(2)));
    }
}

// An empty exclusion list shows one row holding kBonusNoExclusions in the first column instead of
// no rows.
void TFDescBonus::fillExclusions()
{
    const QVector<BonusItem> &list = m_campaigns.exclusions();
    if (list.isEmpty()) {
        m_exclusionTable->setRowCount(1);
        m_exclusionTable->setItem(0, 0, cell(kBonusNoExclusions));
        return;
    }
    m_exclusionTable->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const BonusItem &i = list[row];
        m_exclusionTable->setItem(row, 0, cell(i.codigo));
        m_exclusionTable->setItem(row, 1, cell(i.tipoTexto()));
        m_exclusionTable->setItem(row, 2, cell(i.descricao));
    }
    m_exclusionTable->resizeColumnsToContents();
}

// Hides each campaign row unless one of its visible columns contains the trimmed search text. Both
// sides go through the same folding helpers from base/SearchText. An empty search shows every row.
void TFDescBonus::applyFilter(const QString &text)
{
    const QString needle = searchFolded(text.trimmed());
    for (int row = 0; row < m_campaignTable->rowCount(); ++row) {
        // When the needle is empty, match starts out true, so the column loop is skipped and the
        // row stays visible.
        bool match = needle.isEmpty();
        for (int c = 0; !match && c < m_campaignTable->columnCount(); ++c)
            match = !m_campaignTable->isColumnHidden(c) && searchContains(m_campaignTable->item(row, c)->text(), needle);
        m_campaignTable->setRowHidden(row, !match);
    }
}

} // namespace quorvel::promo
