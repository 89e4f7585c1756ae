#include "order/ProductSearch.h"

namespace quorvel::order {

SearchCondition::SearchCondition(const QString &typed)
{
    // Blanks are the separators; runs of them count as one, and leading or
    // trailing blanks make no word.
    const QString upper = typed.toUpper();
    m_words = upper.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool SearchCondition::matches(const QString &haystack, const QString &id, const QString &barcode) const
{
    if (m_words.isEmpty())
        return true;
    bool all = true;
    for (const QString &w : m_words) {
        if (!haystack.contains(w)) {
            all = false;
            break;
        }
    }
    return all || inOrder(id) || inOrder(barcode);
}

bool SearchCondition::inOrder(const QString &text) const
{
    if (text.isEmpty())
        return false;
    qsizetype from = 0;
    for (const QString &w : m_words) {
        const qsizetype at = text.indexOf(w, from);
        if (at < 0)
            return false;
        from = at + w.size();
    }
    return true;
}

QString SearchCondition::haystack(const QString &name, const QString &manufacturer, const QString &activeIngredient,
                                  const QString &reference)
{
    return (name + manufacturer + activeIngredient + reference).toUpper();
}

} // namespace quorvel::order
