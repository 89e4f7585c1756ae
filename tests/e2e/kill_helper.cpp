// Runs one operation of the program on a program folder, for the tests that
// end it with SIGKILL at chosen moments (test_kill_runs.cpp). It prints
// "begin" once the database is open and the operation starts, and "end"
// when it is done, so that a kill can be aimed inside the operation.
//
//   quorvel-kill-helper upgrade   HOME VERSION
//   quorvel-kill-helper integrate HOME
//   quorvel-kill-helper finish    HOME CUSTOMER TABLE ORDER_NUMBER CUSTOMER_ORDER
//   quorvel-kill-helper swap      HOME EXECUTABLE DOWNLOADED

#include "base/Dialogs.h"
#include "base/ProgramFolder.h"
#include "db/SessionSettings.h"
#include "db/Connection.h"
#include "db/SchemaUpgrade.h"
#include "db/SettingsStore.h"
#include "integration/IntegrationTimers.h"
#include "integration/ImportedOrderFinisher.h"
#include "sync/Updates.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace quorvel;

namespace {

void say(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

int fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return fail(QStringLiteral("usage: quorvel-kill-helper OPERATION HOME ..."));
    const QString operation = args.at(0);
    setProgramFolder(args.at(1));

    if (operation == QLatin1String("swap")) {
        if (args.size() < 4)
            return fail(QStringLiteral("swap HOME EXECUTABLE DOWNLOADED"));
        sync::updates::setRunningExecutable(args.at(2));
        say("begin");
        QString why;
        if (!sync::updates::installProgram(args.at(3), &why))
            return fail(why);
        say("end");
        return 0;
    }

    QString error;
    if (!db::openConnection(db::kMainConnection, QDir(args.at(1)).filePath(QStringLiteral("db/DB.FBD")), &error))
        return fail(error);
    QSqlDatabase db = db::connection();
    // The settings cache, as the home window fills it at every start.
    if (operation != QLatin1String("upgrade"))
        ValidacaoInicial(db, SessionSettings::instance(), QStringLiteral("Brenvale"), false);
    try {
        if (operation == QLatin1String("upgrade") && args.size() >= 3) {
            say("begin");
            if (!db::SchemaUpgrade(db).run(args.at(2)))
                return fail(QStringLiteral("upgrade failed"));
        } else if (operation == QLatin1String("integrate")) {
            integration::IntegrationSettings settings = integration::IntegrationSettings::load(db);
            settings.closedPaymentType = db::SettingsStore(db).closedPackage().paymentType;
            integration::IntegrationRun run(db, settings, integration::OrderFileImporter::defaultTableFor(settings));
            integration::ImportedOrderFinisher finisher(db);
            say("begin");
            const integration::IntegrationRunResult result = run.run(&finisher);
            if (!result.error.isEmpty() || !result.notStarted.isEmpty() || result.import.aborted)
                return fail(result.error + result.notStarted + result.import.message);
        } else if (operation == QLatin1String("finish") && args.size() >= 6) {
            integration::ImportedOrderFinisher finisher(db);
            integration::OrderFinisher::Order order;
            order.customerId = args.at(2);
            order.tableId = args.at(3);
            order.orderNumber = args.at(4);
            order.customerOrder = args.at(5);
            say("begin");
            if (finisher.finish(order) != integration::OrderFinisher::Outcome::Saved)
                return fail(QStringLiteral("the order was not stored (stop %1)").arg(int(finisher.lastOutcome().stop)));
        } else {
            return fail(QStringLiteral("unknown operation ") + operation);
        }
    } catch (const db::DbError &e) {
        return fail(e.message());
    }
    say("end");
    return 0;
}
