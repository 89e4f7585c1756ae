// Creates an empty database file with the settings table, the starting point
// that the schema upgrade brings to the current schema. With --user the
// settings row names a user (demo installations), so the first start
// synchronises at once instead of asking for one.
#include "db/Connection.h"
#include "db/DatabaseFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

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
    if (user.isEmpty())
        return 0;
    QString message;
    if (!quorvel::db::openConnection(QStringLiteral("mkdb"), path, &message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }
    const bool ok = quorvel::db::tryExec(quorvel::db::connection(QStringLiteral("mkdb")),
                                         QStringLiteral("insert into parametros (id) values ('1')"), {}, &message)
        && quorvel::db::tryExec(quorvel::db::connection(QStringLiteral("mkdb")),
                                QStringLiteral("alter table parametros add usuario_id varchar(10), add tipo_conexao varchar(20)"),
                                {}, &message)
        && quorvel::db::tryExec(quorvel::db::connection(QStringLiteral("mkdb")),
                                QStringLiteral("update parametros set usuario_id=:u, tipo_conexao=:t"),
                                {{":u", user}, {":t", kind}}, &message);
    quorvel::db::closeConnection(QStringLiteral("mkdb"));
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(message));
    return ok ? 0 : 1;
}
