#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <vector>

namespace quorvel::order {

// The search box's condition over precomputed folded texts (accents dropped,
// upper case: base/SearchText.h), the typed text folded the same way: every
// word occurs somewhere in the haystack (name, manufacturer, active
// ingredient and reference run together), or the product id or the bar code
// holds the words in the typed order with anything between them. An empty
// text matches all.
class SearchCondition
{
public:
    SearchCondition() = default;
    explicit SearchCondition(const QString &typed);

    bool isEmpty() const { return m_words.isEmpty(); }
    const QStringList &words() const { return m_words; }

    const QList<QByteArray> &needles() const { return m_needles; }

    // The texts are folded UTF-8 (see text()).
    bool matches(const QByteArray &haystack, const QByteArray &id, const QByteArray &barcode) const;
    bool matches(const QString &haystack, const QString &id, const QString &barcode) const;

    // Search text of a product field or of the haystack: folded UTF-8.
    static QByteArray text(const QString &value);
    static QByteArray haystack(const QString &name, const QString &manufacturer, const QString &activeIngredient,
                               const QString &reference);

private:
    bool inOrder(const QByteArray &text) const;
    QStringList m_words;         // folded, no blanks
    QList<QByteArray> m_needles; // the words in UTF-8
};

// The search texts of many products laid end to end, so that a search runs
// over a few contiguous buffers instead of visiting every product.
class SearchIndex
{
public:
    void clear();
    void reserve(int products, qsizetype bytes);
    // Appends the next product's texts (see SearchCondition::text()).
    void append(const QByteArray &haystack, const QByteArray &id, const QByteArray &barcode);
    // The same from the product's fields, folded straight into the index.
    void append(std::initializer_list<QStringView> haystack, QStringView id, QStringView barcode);
    int size() const { return int(m_hay.starts.size()) - 1; }

    // One flag per product: it satisfies the condition.
    std::vector<char> matches(const SearchCondition &condition) const;
    size_t memoryUsage() const;

private:
    struct Column
    {
        QByteArray text;
        std::vector<int> starts{0}; // product i spans [starts[i], starts[i + 1] - 1), a separator follows
        void append(const QByteArray &value);
        void appendFolded(std::initializer_list<QStringView> parts);
        void mark(const QList<QByteArray> &needles, bool ordered, std::vector<char> &hit) const;
    };
    Column m_hay;
    Column m_id;
    Column m_barcode;
};

} // namespace quorvel::order
