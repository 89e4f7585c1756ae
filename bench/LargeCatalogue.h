#pragma once

// The large demo catalogue as a database file under build/bench-data/, built
// once and rebuilt only when the program version or the demo generator
// changes. The benchmark's CMakeLists defines QUORVEL_BINARY_DIR and
// QUORVEL_DEMODATA_SOURCE.

#include "db/Connection.h"
#include "db/LocalIndexes.h"
#include "db/SchemaUpgrade.h"
#include "demodata/DemoData.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>

#include <QSqlQuery>

#include <cstdio>
#include <optional>

namespace quorvel::bench {

// The demo day, generator seed and user of every large-catalogue benchmark.
inline const QDate kDemoDay(2024, 5, 10);
constexpr quint32 kDemoSeed = 20240510;
inline const QString kDemoUser = QStringLiteral("0000000001");

// `name` tells the files of different benchmarks apart; returns the file's
// path, or an empty text with `error` set.
inline QString largeCatalogue(const QString &name, quint32 seed, const QDate &today, const QString &userId,
                              QString *error)
{
    const QString folder = QStringLiteral(QUORVEL_BINARY_DIR) + QStringLiteral("/bench-data");
    QDir().mkpath(folder);
    // The generator's source and the local indexes the upgrade makes: a
    // change to either builds the file again.
    QFile generator(QStringLiteral(QUORVEL_DEMODATA_SOURCE));
    generator.open(QIODevice::ReadOnly);
    const QByteArray key = generator.readAll() + db::workingRowCondition().toUtf8() + db::orderRowCondition().toUtf8();
    const QString stamp =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(10));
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

struct PricedCustomer
{
    QString clienteId;
    QString cnpj;
    QString tabelaId;
};

// The customer the benchmarks price for: under ST, with the largest price
// table it may use (ties broken by the ids). `more` narrows the customers
// down (a condition on the alias c).
inline std::optional<PricedCustomer> largestTableCustomer(const QSqlDatabase &db, const QString &more = QString())
{
    QSqlQuery q = db::exec(db, QStringLiteral("select first 1 c.cliente_id, c.cnpj, t.tabela_id from clientes c "
                                              "join tabela_preco_cliente t on t.cliente_id = c.cliente_id "
                                              "where c.st = 'S'%1 order by (select count(*) from tabela_preco_item i "
                                              "where i.tabela_id = t.tabela_id) desc, c.cliente_id, t.tabela_id")
                                   .arg(more.isEmpty() ? QString() : QStringLiteral(" and (") + more + QLatin1Char(')')));
    if (!q.next())
        return std::nullopt;
    return PricedCustomer{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

} // namespace quorvel::bench
