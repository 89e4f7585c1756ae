/*
 * Folds text for search that ignores accents and case, through a fast path and a Unicode path that
 * give the same result. ASCII characters are upper-cased inline; from the first non-ASCII
 * character on, the rest of the text goes through a 256-entry table when all of it is Latin-1, or
 * through foldByNormalisation otherwise. The table itself is built once from foldByNormalisation.
 * appendSearchFolded writes the same fold as UTF-8 directly into a byte array.
 */
#include "base/SearchText.h"

#include <array>

namespace quorvel {

namespace {

// The fold through Unicode: decomposition, marks dropped, upper case.
QString foldByNormalisation(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        // A surrogate pair is tested as one code point, so a non-spacing mark outside the BMP is
        // dropped whole; a lone surrogate falls through to the check below and is kept.
        if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
            if (QChar::category(code) != QChar::Mark_NonSpacing) {
                kept.append(c);
                kept.append(decomposed.at(i + 1));
            }
            ++i;
            continue;
        }
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    }
    // Upper case is applied after the marks are dropped, and it may change the length: "ß" becomes
    // "SS".
    return kept.toUpper();
}

// The fold of every Latin-1 character, computed once through the general
// path so that both paths always agree.
struct Latin1Folds
{
    std::array<QString, 256> text;
    std::array<QByteArray, 256> utf8;

    Latin1Folds()
    {
        for (int c = 0; c < 256; ++c) {
            const QChar ch{char16_t(c)};
            // Each entry is the full fold of one character, so it may hold more than one
            // character.
            text[size_t(c)] = foldByNormalisation(QStringView(&ch, 1));
            utf8[size_t(c)] = text[size_t(c)].toUtf8();
        }
    }
};

const Latin1Folds &latin1Folds()
{
    // Built on first use; a function-local static is initialised only once, even when several
    // threads call at the same time.
    static const Latin1Folds folds;
    return folds;
}

constexpr char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

bool isLatin1(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

} // namespace

QString searchFolded(QStringView text)
{
    // Sized for the all-ASCII case, where each input unit gives exactly one output unit and no
    // reallocation happens.
    QString out(text.size(), Qt::Uninitialized);
    QChar *p = out.data();
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            break;
        *p++ = QChar(asciiUpper(c));
    }
    if (i == text.size())
        return out;
    // Cut back to the ASCII prefix already written, so "abç" keeps "AB" before the rest is folded.
    out.truncate(p - out.constData());
    const QStringView rest = text.mid(i);
    // If any unit of the rest is above 0xFF, the whole remainder takes the Unicode path, its ASCII
    // and Latin-1 characters included; since folding works character by character, the result is
    // the same.
    if (!isLatin1(rest))
        return out + foldByNormalisation(rest);
    const Latin1Folds &folds = latin1Folds();
    for (const QChar c : rest)
        out += folds.text[c.unicode()];
    return out;
}

void appendSearchFolded(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *p = out.data() + start;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            break;
        *p++ = char(asciiUpper(c));
    }
    if (i == text.size())
        return;
    out.truncate(p - out.constData());
    const QStringView rest = text.mid(i);
    if (!isLatin1(rest)) {
        out += foldByNormalisation(rest).toUtf8();
        return;
    }
    const Latin1Folds &folds = latin1Folds();
    // ASCII characters after the first non-ASCII one are still upper-cased inline instead of
    // through the table.
    for (const QChar c : rest) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out += char(asciiUpper(u));
        else
            out += folds.utf8[u];
    }
}

QByteArray searchFoldedUtf8(QStringView text)
{
    QByteArray out;
    appendSearchFolded(out, text);
    return out;
}

bool searchContains(QStringView text, QStringView foldedNeedle)
{
    // Tested before folding, so an empty needle never causes the text to be folded.
    if (foldedNeedle.isEmpty())
        return true;
    return searchFolded(text).contains(foldedNeedle);
}

} // namespace quorvel
