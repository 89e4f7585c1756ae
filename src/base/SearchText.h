#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// How every search of the program compares texts: what the user types and
// what a list holds are both folded, so that "alcool" finds "ÁLCOOL EM GEL"
// and "acucar" finds "Açúcar". Folding decomposes each character (canonical
// decomposition), drops the combining marks it carries (accents, cedilla,
// tilde) and writes the rest in upper case. It works character by
// character, so the fold of a concatenation is the concatenation of the
// folds. Plain ASCII and Latin-1 text take a table; only other characters go
// through Unicode normalisation.
namespace quorvel {

QString searchFolded(QStringView text);
// The fold in UTF-8, appended to `out` (no intermediate strings).
void appendSearchFolded(QByteArray &out, QStringView text);
QByteArray searchFoldedUtf8(QStringView text);

// Whether `text`, folded, holds `foldedNeedle` (a text already folded with
// searchFolded). An empty needle is found in every text.
bool searchContains(QStringView text, QStringView foldedNeedle);

} // namespace quorvel
