// Creates a database file at the program's current schema: a new file
// holding the settings table, brought up to date by the program's own schema
// upgrade, which records this build's version. A first start on a copy of it
// (DB_NOVO.FBD) builds nothing; an older file still upgrades at its start.
// With --user the settings row names a user (demo installations), so the
// first start synchronises at once instead of asking for one.
#include "db/Connection.h"
#include "db/DatabaseFile.h"
#include "db/SchemaUpgrade.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <string>

namespace {

const QString kConnection = QStringLiteral("mkdb");

bool build(const QString &path, const QString &user, const QString &kind, QString *message)
{
    if (!quorvel::db::openConnection(kConnection, path, message))
        return false;
    bool ok = true;
    {
        QSqlDatabase db = quorvel::db::connection(kConnection);
        if (!quorvel::db::SchemaUpgrade(db).run(QStringLiteral(QUORVEL_VERSION))) {
            *message = QStringLiteral("A atualização do esquema falhou");
            ok = false;
        } else if (!user.isEmpty()) {
            ok = quorvel::db::tryExec(db, QStringLiteral("update parametros set usuario_id=:u, tipo_conexao=:t"),
                                      {{":u", user}, {":t", kind}}, message);
        }
    }
    quorvel::db::closeConnection(kConnection);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "uso: %s ARQUIVO.FBD [--user USUARIO] [--connection Interna|Externa]\n", argv[0]);
        return 2;
    }
    const QString path = args.at(1);
    const QString user = args.contains(QStringLiteral("--user")) ? args.value(args.indexOf(QStringLiteral("--user")) + 1) : QString();
    const QString kind = args.contains(QStringLiteral("--connection"))
        ? args.value(args.indexOf(QStringLiteral("--connection")) + 1)
        : QStringLiteral("Externa");
    std::string error;
    if (!quorvel::db::createDatabaseFile(path.toStdString(), std::string(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QString message;
    if (!build(path, user, kind, &message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        // No half-built file is left where the build or a program folder
        // would take it for a finished one.
        QFile::remove(path);
        return 1;
    }
    return 0;
}
