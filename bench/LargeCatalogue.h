#pragma once

// The large demo catalogue as a database file under build/bench-data/, built
// once and rebuilt only when the program version or the demo generator
// changes. The benchmark's CMakeLists defines QUORVEL_BINARY_DIR and
// QUORVEL_DEMODATA_SOURCE.

#include "db/Connection.h"
#include "db/SchemaUpgrade.h"
#include "demodata/DemoData.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

namespace quorvel::bench {

// `name` tells the files of different benchmarks apart; returns the file's
// path, or an empty text with `error` set.
inline QString largeCatalogue(const QString &name, quint32 seed, const QDate &today, const QString &userId,
                              QString *error)
{
    const QString folder = QStringLiteral(QUORVEL_BINARY_DIR) + QStringLiteral("/bench-data");
    QDir().mkpath(folder);
    QFile generator(QStringLiteral(QUORVEL_DEMODATA_SOURCE));
    generator.open(QIODevice::ReadOnly);
    const QString stamp =
        QString::fromLatin1(QCryptographicHash::hash(generator.readAll(), QCryptographicHash::Sha1).toHex().left(10));
    const QString target = folder + QStringLiteral("/%1-large-%2-%3-%4.FBD")
                                        .arg(name)
                                        .arg(seed)
                                        .arg(stamp, QStringLiteral(QUORVEL_VERSION));
    if (QFile::exists(target))
        return target;
    const QString work = target + QStringLiteral(".tmp");
    QFile::remove(work);
    if (!QFile::copy(QStringLiteral(QUORVEL_BINARY_DIR) + QStringLiteral("/DB_NOVO.FBD"), work)) {
        *error = QStringLiteral("DB_NOVO.FBD missing");
        return QString();
    }
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
    std::fprintf(stderr, "Building the large catalogue once (%s)...\n", qPrintable(target));
    bool ok = false;
    {
        if (!db::openConnection(QStringLiteral("bench-build"), work, error))
            return QString();
        QSqlDatabase db = db::connection(QStringLiteral("bench-build"));
        db::SchemaUpgrade upgrade(db);
        ok = upgrade.run(QStringLiteral(QUORVEL_VERSION))
             && demo::loadIntoDatabase(demo::generate(demo::Scale::Large, seed, today), db, userId, error);
    }
    db::closeConnection(QStringLiteral("bench-build"));
    if (!ok)
        return QString();
    QFile::rename(work, target);
    return target;
}

} // namespace quorvel::bench
