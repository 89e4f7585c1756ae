#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace quorvel::banners {

// Promotional table id of a promotional banner file name: the part before
// the first "-", else before the first ".", else the whole name.
QString promotionId(const QString &fileName);

// Id of a slide entry ("*123-verao.jpg"): from the second character up to
// the first "-", or up to the first "." when there is no "-".
QString entryPromotionId(const QString &entry);

// Deletes the promotional banners whose promotion does not cover today
// shifted by the day offsets (or cannot be read). Returns the deleted names.
QStringList removeExpiredPromotional(QSqlDatabase db, int startOffsetDays, int endOffsetDays);

// Slide entries in slide order: "*" + name for promotional pictures, then the
// general pictures; only names matching "*.jpg*". `paths` gets the files.
QStringList slideEntries(QStringList *paths = nullptr);

// What a double click on a promotional banner opens.
enum class BannerTarget {
    None,      // an unknown promotion or another kind
    Promotion, // kind "A": the order window on the promotion
    Combos,    // kind "F": the order window on the promotion's combos
};
BannerTarget promotionalTarget(const QSqlDatabase &db, const QString &promotionId);

bool isPromotionsEntry(const QString &entry); // general banner standing for the promotions window
bool isPromotionalEntry(const QString &entry);

QString generalFolder();     // \Banners
QString promotionalFolder(); // \Banners Promocionais

} // namespace quorvel::banners
