#pragma once

#include <QList>
#include <QString>

// What a clerk types into a list's search box against what the list holds,
// and whether the row is found: accents and case do not matter. The same
// table runs against the folding itself, the order window's product list
// and the other lists with a search box. Every case answers the same under
// both ways a list searches (the product list's words found anywhere, the
// other lists' whole text found in one column).
namespace quorvel::test {

struct SearchCase
{
    const char *name;
    QString typed;
    QString text; // the product name or the cell
    bool found;
};

inline QList<SearchCase> searchCases()
{
    return {
        {"typed without accents", QStringLiteral("alcool"), QStringLiteral("ÁLCOOL EM GEL 70%"), true},
        {"typed with accents, stored without", QStringLiteral("Álcool"), QStringLiteral("ALCOOL ETILICO"), true},
        {"lower case", QStringLiteral("dipirona"), QStringLiteral("DIPIRONA SÓDICA 500MG"), true},
        {"cedilla stored", QStringLiteral("acucar"), QStringLiteral("AÇÚCAR MASCAVO"), true},
        {"cedilla typed", QStringLiteral("coração"), QStringLiteral("Xarope Coracao"), true},
        {"tilde and acute mixed", QStringLiteral("pão de ló"), QStringLiteral("Bolo PAO DE LO"), true},
        {"diaeresis", QStringLiteral("pinguim"), QStringLiteral("PINGÜIM INFANTIL"), true},
        {"digits and sign", QStringLiteral("gel 70%"), QStringLiteral("Álcool em Gel 70%"), true},
        {"other digits", QStringLiteral("500mg"), QStringLiteral("DIPIRONA 1G"), false},
        {"other letters", QStringLiteral("alcool"), QStringLiteral("ALCATRÃO"), false},
        {"acute at the end", QStringLiteral("cafe"), QStringLiteral("CAFÉ"), true},
        {"empty finds everything", QString(), QStringLiteral("ÁGUA OXIGENADA"), true},
    };
}

} // namespace quorvel::test
