#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::order {

// The search box's condition over precomputed upper-case texts: every word
// occurs somewhere in the haystack (name, manufacturer, active ingredient and
// reference run together), or the product id or the bar code holds the words
// in the typed order with anything between them. An empty text matches all.
class SearchCondition
{
public:
    SearchCondition() = default;
    explicit SearchCondition(const QString &typed);

    bool isEmpty() const { return m_words.isEmpty(); }
    const QStringList &words() const { return m_words; }

    bool matches(const QString &haystack, const QString &id, const QString &barcode) const;

    // Haystack of one product, upper case.
    static QString haystack(const QString &name, const QString &manufacturer, const QString &activeIngredient,
                            const QString &reference);

private:
    bool inOrder(const QString &text) const;
    QStringList m_words; // upper case, no blanks
};

} // namespace quorvel::order
