/*
 * Finds the two banner folders and maps promotional file names to promotion table ids. Deletes
 * promotional banners whose promotion is no longer in force, lists the slides, and tells what a
 * promotional banner opens. In the slide list a leading "*" marks promotional pictures, which
 * entryPromotionId skips before taking the id.
 */
#include "promo/Banners.h"

#include "base/Clock.h"
#include "base/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace quorvel::banners {

QString generalFolder()
{
    return programPath(QStringLiteral("\\Banners"));
}

QString promotionalFolder()
{
    return programPath(QStringLiteral("\\Banners Promocionais"));
}

QString promotionId(const QString &fileName)
{
    // "123-verao.jpg" gives "123", "45.jpg" gives "45", "x" gives "x"; the dash is sought first
    // even after a dot, so "a.b-c" gives "a.b".
    int end = fileName.indexOf(QLatin1Char('-'));
    if (end < 0)
        end = fileName.indexOf(QLatin1Char('.'));
    return end < 0 ? fileName : fileName.left(end);
}

QString entryPromotionId(const QString &entry)
{
    return promotionId(entry.mid(1));
}

bool isPromotionsEntry(const QString &entry)
{
    // A prefix test, so "promocoes2.jpg" counts as well.
    return entry.startsWith(QLatin1String("promocoes"));
}

bool isPromotionalEntry(const QString &entry)
{
    return entry.startsWith(QLatin1Char('*'));
}

QStringList removeExpiredPromotional(QSqlDatabase db, int startOffsetDays, int endOffsetDays)
{
    QStringList removed;
    QDir dir(promotionalFolder());
    const QDate today = Clock::today();
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // A promotion is current when it starts on or before today plus startOffsetDays and ends
        // on or after today plus endOffsetDays. With offsets 0 and 2 on the 10th, it must run at
        // least through the 12th.
        bool current = q.prepare(QStringLiteral(" select * from tabela_promocional where data_inicial<=:data_inicial "
                                                "and data_final>=:data_final and  tabela_id=:tabela_id"));
        if (current) {
            q.bindValue(QStringLiteral(":data_inicial"), today.addDays(startOffsetDays));
            q.bindValue(QStringLiteral(":data_final"), today.addDays(endOffsetDays));
            q.bindValue(QStringLiteral(":tabela_id"), promotionId(name));
            // A failed prepare or exec, or no row, counts as not current, and the file is deleted.
            current = q.exec() && q.next();
        }
        // Only names actually removed are reported.
        if (!current && QFile::remove(dir.filePath(name)))
            removed << name;
    }
    return removed;
}

QStringList slideEntries(QStringList *paths)
{
    QStringList entries;
    // The trailing "*" also lets names such as "x.jpg.old" through.
    const QStringList filter{QStringLiteral("*.jpg*")};
    QDir promo(promotionalFolder());
    for (const QString &name : promo.entryList(filter, QDir::Files, QDir::Name)) {
        // Promotional pictures come first and each group is sorted by name; paths, when given,
        // line up index by index with the entries.
        entries << QLatin1Char('*') + name;
        if (paths)
            *paths << promo.filePath(name);
    }
    QDir general(generalFolder());
    for (const QString &name : general.entryList(filter, QDir::Files, QDir::Name)) {
        entries << name;
        if (paths)
            *paths << general.filePath(name);
    }
    return entries;
}

BannerTarget promotionalTarget(const QSqlDatabase &db, const QString &promotionId)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * from tabela_promocional where tabela_id=:tabela_id"));
    q.bindValue(QStringLiteral(":tabela_id"), promotionId);
    // None for a failed query or an unknown id.
    if (!q.exec() || !q.next())
        return BannerTarget::None;
    const QString kind = q.value(QStringLiteral("TIPO")).toString();
    q.finish();
    // Kind "A" opens the promotion, "F" its combos; any other kind gives None.
    if (kind == QLatin1String("A"))
        return BannerTarget::Promotion;
    if (kind == QLatin1String("F"))
        return BannerTarget::Combos;
    return BannerTarget::None;
}

} // namespace quorvel::banners
