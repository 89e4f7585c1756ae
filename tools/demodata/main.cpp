// Writes a database with the demo data set for one user:
//   quorvel-demodata --scale small|large --seed S --user 0000000001 --out DB.FBD
#include "DemoData.h"

#include "base/Clock.h"
#include "db/Connection.h"
#include "db/SchemaUpgrade.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace quorvel;

// Prints the message to standard error and returns exit code 1, so every check in main can end
// with return fail(...).
static int fail(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gera um banco de dados com os dados de demonstração da distribuidora."));
    parser.addHelpOption();
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("small ou large"), QStringLiteral("scale"), QStringLiteral("small"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("semente do gerador"), QStringLiteral("seed"), QStringLiteral("1"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("usuário"), QStringLiteral("id"), QStringLiteral("0000000001"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("arquivo de saída (substituído)"), QStringLiteral("file"));
    const QCommandLineOption todayOption(QStringLiteral("today"), QStringLiteral("data de referência (AAAA-MM-DD)"), QStringLiteral("date"));
    const QCommandLineOption templateOption(QStringLiteral("template"), QStringLiteral("banco vazio de partida"), QStringLiteral("file"),
                                            QStringLiteral(QUORVEL_DB_NOVO));
    parser.addOptions({scaleOption, seedOption, userOption, outOption, todayOption, templateOption});
    // Handles --help and stops on unknown options before any value is read.
    parser.process(app);

    demo::Scale scale;
    // A scale other than small or large ends the run before anything is generated or written.
    if (!demo::parseScale(parser.value(scaleOption), &scale))
        return fail(QStringLiteral("--scale deve ser small ou large"));
    bool ok = false;
    // toUInt accepts only an unsigned 32-bit number, so a negative or non-numeric seed is refused.
    const quint32 seed = parser.value(seedOption).toUInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--seed deve ser um número"));
    const QString out = parser.value(outOption);
    if (out.isEmpty())
        return fail(QStringLiteral("--out é obrigatório"));
    // The reference date comes from the clock unless --today gives one in AAAA-MM-DD form; text
    // that does not parse gives an invalid date and stops the run.
    QDate today = Clock::today();
    if (parser.isSet(todayOption)) {
        today = QDate::fromString(parser.value(todayOption), Qt::ISODate);
        if (!today.isValid())
            return fail(QStringLiteral("--today inválido"));
    }
    const QString user = parser.value(userOption);

    QElapsedTimer timer;
    timer.start();
    // The whole data set is generated first, because the user can only be checked against the
    // generated data.
    const demo::DataSet data = demo::generate(scale, seed, today);
    if (!data.user(user))
        return fail(QStringLiteral("Usuário desconhecido: %1").arg(user));
    const qint64 generated = timer.restart();

    // QFile::copy does not overwrite, so an existing output file has to be removed first.
    if (QFileInfo::exists(out) && !QFile::remove(out))
        return fail(QStringLiteral("Não foi possível substituir %1").arg(out));
    if (!QFile::copy(parser.value(templateOption), out))
        return fail(QStringLiteral("Não foi possível copiar %1").arg(parser.value(templateOption)));
    // Owner read and write let the new file be opened for writing even if the copy kept the
    // template's permissions.
    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner);

    const QString connection = QStringLiteral("demodata");
    QString error;
    if (!db::openConnection(connection, QFileInfo(out).absoluteFilePath(), &error))
        return fail(error);
    int rc = 0;
    {
        QSqlDatabase db = db::connection(connection);
        db::SchemaUpgrade upgrade(db);
        if (!upgrade.run(QStringLiteral(QUORVEL_VERSION))) {
            rc = fail(QStringLiteral("Falha na atualização do banco"));
        } else {
            const qint64 upgraded = timer.restart();
            if (!demo::loadIntoDatabase(data, db, user, &error)) {
                rc = fail(error);
            } else {
                // Used only to count the user's rows for the summary line.
                const demo::DataSet mine = demo::forUser(data, user);
                qsizetype rows = 0;
                for (const demo::Table &t : mine.tables)
                    rows += t.rows.size();
                std::printf("%s: %lld linhas para o usuário %s (geração %lld ms, atualização %lld ms, carga %lld ms)\n",
                            qPrintable(out), (long long)rows, qPrintable(user), (long long)generated, (long long)upgraded,
                            (long long)timer.elapsed());
            }
        }
    }
    db::closeConnection(connection);
    return rc;
}
