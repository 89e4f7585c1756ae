#pragma once

#include <QSortFilterProxyModel>
#include <QString>

namespace quorvel::widgets {

// The search box of a list: a row shows when the text of one of its columns
// (the filter column, or every column) holds the typed text, both folded as
// every search of the program folds them (base/SearchText.h: accents and
// case do not matter). An empty text shows every row.
class SearchFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Connect a search box's textChanged here.
    void setSearchText(const QString &typed);
    const QString &foldedSearchText() const { return m_folded; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_folded;
};

} // namespace quorvel::widgets
