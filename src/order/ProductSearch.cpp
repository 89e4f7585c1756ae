/*
 * Matches the search box text against products' folded search texts. SearchCondition tests one
 * product at a time. SearchIndex holds every product's haystack, id and bar code in three buffers,
 * each ending a product with '\n' and recording start offsets, and marks matches by scanning each
 * buffer for the first needle. Both apply the same rule: every word somewhere in the haystack, or
 * all words in typed order in the id or the bar code.
 */
#include "order/ProductSearch.h"

#include "base/SearchText.h"

#include <algorithm>
#include <cstring>

namespace quorvel::order {

namespace {
// First occurrence of `needle` in text[from, end).
const char *find(const QByteArray &text, qsizetype from, qsizetype end, const QByteArray &needle)
{
    // An empty or reversed range gives no match before memmem is reached, so end - from is never
    // negative when it is converted to size_t.
    if (from >= end)
        return nullptr;
    return static_cast<const char *>(
        memmem(text.constData() + from, size_t(end - from), needle.constData(), size_t(needle.size())));
}

const char *find(const QByteArray &text, qsizetype from, const QByteArray &needle)
{
    return find(text, from, text.size(), needle);
}
} // namespace

SearchCondition::SearchCondition(const QString &typed)
{
    // Blanks are the separators; runs of them count as one, and leading or
    // trailing blanks make no word.
    const QString folded = searchFolded(typed);
    // "  AB   CD " gives the words "AB" and "CD".
    m_words = folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &w : m_words) {
        QByteArray n = w.toUtf8();
        // A needle holding the separator could match across two products in the index, so newlines
        // are removed; a word made only of newlines gives no needle.
        n.replace('\n', QByteArray()); // the index separates products with it
        if (!n.isEmpty())
            m_needles << n;
    }
}

bool SearchCondition::matches(const QByteArray &haystack, const QByteArray &id, const QByteArray &barcode) const
{
    // No needles matches every product.
    if (m_needles.isEmpty())
        return true;
    bool all = true;
    for (const QByteArray &n : m_needles) {
        if (!find(haystack, 0, n)) {
            all = false;
            break;
        }
    }
    // The id and the bar code are tried only when the haystack misses a word.
    return all || inOrder(id) || inOrder(barcode);
}

bool SearchCondition::matches(const QString &haystack, const QString &id, const QString &barcode) const
{
    return matches(text(haystack), text(id), text(barcode));
}

bool SearchCondition::inOrder(const QByteArray &value) const
{
    if (value.isEmpty())
        return false;
    qsizetype from = 0;
    for (const QByteArray &n : m_needles) {
        const char *at = find(value, from, n);
        if (!at)
            return false;
        // The next needle is searched after the end of this one, so occurrences cannot overlap:
        // needles "12" then "23" fail on "123", because "23" is searched from index 2.
        from = (at - value.constData()) + n.size();
    }
    return true;
}

// Reassigning also resets each column's starts to {0}.
void SearchIndex::clear()
{
    *this = SearchIndex();
}

void SearchIndex::reserve(int products, qsizetype bytes)
{
    m_hay.text.reserve(bytes);
    for (Column *c : {&m_hay, &m_id, &m_barcode})
        c->starts.reserve(size_t(products) + 1);
}

void SearchIndex::append(const QByteArray &haystack, const QByteArray &id, const QByteArray &barcode)
{
    m_hay.append(haystack);
    m_id.append(id);
    m_barcode.append(barcode);
}

void SearchIndex::append(std::initializer_list<QStringView> haystack, QStringView id, QStringView barcode)
{
    m_hay.appendFolded(haystack);
    m_id.appendFolded({id});
    m_barcode.appendFolded({barcode});
}

void SearchIndex::Column::appendFolded(std::initializer_list<QStringView> parts)
{
    for (QStringView part : parts)
        appendSearchFolded(text, part);
    text += '\n';
    // The offset after the separator is where the next product starts.
    starts.push_back(int(text.size()));
}

void SearchIndex::Column::append(const QByteArray &value)
{
    text += value;
    text += '\n';
    starts.push_back(int(text.size()));
}

void SearchIndex::Column::mark(const QList<QByteArray> &needles, bool ordered, std::vector<char> &hit) const
{
    const QByteArray &first = needles.first();
    qsizetype from = 0;
    // Each occurrence of the first needle is mapped to its product by binary search. With starts
    // {0, 4, 9} and text "ABC\nDEFG\n", offset 5 falls in product 1, whose separator is at 8.
    while (const char *at = find(text, from, first)) {
        const int offset = int(at - text.constData());
        // The product holding this occurrence.
        const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
        const size_t product = size_t(it - starts.begin()) - 1;
        const int end = starts[product + 1] - 1; // the separator
        if (!hit[product]) {
            bool ok = true;
            // Ordered columns look for the other words after the first word's end; the haystack
            // lets them occur anywhere in the product. Both searches stop at the separator, so
            // they never reach the next product.
            qsizetype next = ordered ? offset + first.size() : starts[product];
            for (int i = 1; i < needles.size() && ok; ++i) {
                const char *found = find(text, next, end, needles[i]);
                if (!found)
                    ok = false;
                else if (ordered)
                    next = (found - text.constData()) + needles[i].size();
            }
            if (ok)
                hit[product] = 1;
        }
        // The scan jumps to the next product, so each product is tried only from the first
        // occurrence of the first word in it.
        from = starts[product + 1];
    }
}

std::vector<char> SearchIndex::matches(const SearchCondition &condition) const
{
    std::vector<char> hit(size_t(std::max(0, size())), condition.isEmpty() ? 1 : 0);
    if (condition.isEmpty())
        return hit;
    // The columns share `hit`, and a product already marked is skipped by the later columns.
    m_hay.mark(condition.needles(), false, hit);
    m_id.mark(condition.needles(), true, hit);
    m_barcode.mark(condition.needles(), true, hit);
    return hit;
}

size_t SearchIndex::memoryUsage() const
{
    size_t total = 0;
    for (const Column *c : {&m_hay, &m_id, &m_barcode})
        total += size_t(c->text.capacity()) + c->starts.capacity() * sizeof(int);
    return total;
}

QByteArray SearchCondition::text(const QString &value)
{
    return searchFoldedUtf8(value);
}

QByteArray SearchCondition::haystack(const QString &name, const QString &manufacturer, const QString &activeIngredient,
                                     const QString &reference)
{
    // The fields are joined with no separator, so a word can span two fields: a name ending "AB"
    // and a manufacturer starting "C" match "ABC".
    return text(name + manufacturer + activeIngredient + reference);
}

} // namespace quorvel::order
