/*
 * A proxy that hides each row whose text does not contain the folded search text, checking one
 * column or every column.
 */
#include "widgets/SearchFilter.h"

#include "base/SearchText.h"

namespace quorvel::widgets {

void SearchFilterProxy::setSearchText(const QString &typed)
{
    QString folded = searchFolded(typed);
    // The comparison is on folded text, so a change of only case or accents does not filter again.
    if (folded == m_folded)
        return;
    m_folded = std::move(folded);
    invalidateFilter();
}

bool SearchFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_folded.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return true;
    // A filterKeyColumn of -1 checks every column, and 2 checks only column 2; the first match
    // accepts the row.
    const int only = filterKeyColumn();
    const int columns = source->columnCount(sourceParent);
    for (int c = 0; c < columns; ++c) {
        if (only >= 0 && c != only)
            continue;
        const QString text = source->index(sourceRow, c, sourceParent).data(filterRole()).toString();
        if (searchContains(text, m_folded))
            return true;
    }
    return false;
}

} // namespace quorvel::widgets
