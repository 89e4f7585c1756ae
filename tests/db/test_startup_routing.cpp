/*
 * Tests db::routeForUser on its own and db::StartupRouting::run on a real settings table
 * (parametros) in a fixture database. runRouting builds a routing with two callbacks: one collects
 * the message lines, and one counts upgrade calls and returns the chosen upgrade result. The
 * upgrade callback also notes whether data_hora_atualizacao was already null when it was called.
 * Data-driven rows vary the stored version, the user id and the upgrade outcome, and two further
 * tests cover an emptied and a dropped settings table. Each test opens its own
 * ProgramFolderFixture, so no two tests share a database.
 */
#include "db/Connection.h"
#include "db/StartupRouting.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace quorvel;
using quorvel::db::StartupRoute;
using quorvel::test::ProgramFolderFixture;

// StartupRoute has to be a registered metatype to serve as a QTest column type in addColumn and
// QTEST.
Q_DECLARE_METATYPE(quorvel::db::StartupRoute)

namespace {

const QString kProgramVersion = QStringLiteral("7.7.7.7");

// What one run of the routing did.
struct RunRecord
{
    StartupRoute route = StartupRoute::Stay;
    // Counts calls to the upgrade callback; every test here expects 0 or 1.
    int upgrades = 0;
    QStringList messages;
    bool clearedBeforeUpgrade = false; // the last full synchronisation, when the upgrade began
};

// closingAsksToQuit is passed straight to run(); only missingTable sets it, to get Stay back
// instead of FirstRun.
RunRecord runRouting(const QSqlDatabase &db, bool upgradeSucceeds, bool closingAsksToQuit = false)
{
    RunRecord record;
    db::StartupRouting routing(db, kProgramVersion,
                               {[&record](const QString &text) { record.messages << text; },
                                [&record, upgradeSucceeds, db] {
                                    ++record.upgrades;
                                    // The column is read inside the callback, so this records its
                                    // value at the moment the upgrade starts. run() sets it to
                                    // current_timestamp first, so a null here would mean the
                                    // routing cleared it before upgrading.
                                    record.clearedBeforeUpgrade =
                                        db::scalar(db, QStringLiteral("select data_hora_atualizacao from parametros")).isNull();
                                    // This return value is the upgrade result the routing sees;
                                    // run_data expects the same route whether it is true or false.
                                    return upgradeSucceeds;
                                }});
    record.route = routing.run(closingAsksToQuit);
    return record;
}

} // namespace

class TestStartupRouting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routeForUser_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<StartupRoute>("expected");
        // The cases show the rule: after trimming, a user id must be all digits. "0" and " 42 "
        // count as users, while empty, blank, "12a" and "1.5" do not.
        QTest::newRow("empty") << "" << StartupRoute::FirstRun;
        QTest::newRow("blanks") << "   " << StartupRoute::FirstRun;
        QTest::newRow("letters") << "abc" << StartupRoute::FirstRun;
        QTest::newRow("digits then letter") << "12a" << StartupRoute::FirstRun;
        QTest::newRow("decimal point") << "1.5" << StartupRoute::FirstRun;
        QTest::newRow("ten digits") << "0000000001" << StartupRoute::FullSynchronisation;
        QTest::newRow("blanks around") << " 42 " << StartupRoute::FullSynchronisation;
        QTest::newRow("zero") << "0" << StartupRoute::FullSynchronisation;
    }

    void routeForUser()
    {
        QFETCH(QString, userId);
        QTEST(db::routeForUser(userId), "expected");
    }

    // The whole run on a real settings row: the upgrade runs only for
    // another version, a failed upgrade routes as a successful one, and
    // every run empties the last full synchronisation, after the upgrade
    // (before it, an older file may lack the column).
    void run_data()
    {
        QTest::addColumn<QVariant>("storedVersion");
        QTest::addColumn<QVariant>("userId");
        QTest::addColumn<bool>("upgradeSucceeds");
        QTest::addColumn<int>("expectedUpgrades");
        QTest::addColumn<StartupRoute>("expectedRoute");
        const QVariant current(kProgramVersion);
        const QVariant user(QStringLiteral("0000000001"));
        QTest::newRow("same version, user") << current << user << true << 0 << StartupRoute::FullSynchronisation;
        QTest::newRow("same version, no user") << current << QVariant() << true << 0 << StartupRoute::FirstRun;
        QTest::newRow("same version, user not a number")
            << current << QVariant(QStringLiteral("abc")) << true << 0 << StartupRoute::FirstRun;
        QTest::newRow("older version, user") << QVariant(QStringLiteral("1.0.0.0")) << user << true << 1
                                             << StartupRoute::FullSynchronisation;
        // A null stored version counts as another version, so the upgrade runs once.
        QTest::newRow("no version, no user") << QVariant() << QVariant() << true << 1 << StartupRoute::FirstRun;
        QTest::newRow("failed upgrade, user") << QVariant(QStringLiteral("1.0.0.0")) << user << false << 1
                                              << StartupRoute::FullSynchronisation;
        // An empty-string user routes like a null one, even after a failed upgrade.
        QTest::newRow("failed upgrade, no user") << QVariant(QStringLiteral("1.0.0.0")) << QVariant(QStringLiteral(""))
                                                 << false << 1 << StartupRoute::FirstRun;
    }

    void run()
    {
        QFETCH(QVariant, storedVersion);
        QFETCH(QVariant, userId);
        QFETCH(bool, upgradeSucceeds);
        QFETCH(int, expectedUpgrades);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        // Gives data_hora_atualizacao a value, so the null check at the end proves that this run
        // emptied it.
        db::exec(db, QStringLiteral("update parametros set versao=:v, usuario_id=:u, data_hora_atualizacao=current_timestamp"),
                 {{":v", storedVersion}, {":u", userId}});
        const RunRecord record = runRouting(db, upgradeSucceeds);
        QTEST(record.route, "expectedRoute");
        QTEST(record.upgrades, "expectedUpgrades");
        // With an upgrade, exactly one message appears (the upgrade notice) and the column still
        // held its value when the upgrade began. Without an upgrade, nothing is shown.
        if (expectedUpgrades > 0) {
            QCOMPARE(record.messages, QStringList{db::StartupRouting::kUpgradeMessage});
            QVERIFY(!record.clearedBeforeUpgrade);
        }
        else
            QVERIFY(record.messages.isEmpty());
        QVERIFY(db::scalar(db, QStringLiteral("select data_hora_atualizacao from parametros")).isNull());
    }

    // An empty table has no version: the upgrade runs, and without a user
    // the first-run window follows.
    void emptyTable()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        // With no row there is no stored version, so the upgrade runs even though the user is also
        // missing.
        db::exec(db, QStringLiteral("delete from parametros"));
        const RunRecord record = runRouting(db, true);
        QCOMPARE(record.upgrades, 1);
        QCOMPARE(record.route, StartupRoute::FirstRun);
    }

    // Without the table nothing is upgraded: the message line tells to
    // wait and the first-run window opens, unless closing asks to quit.
    void missingTable()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        // Without the table the upgrade callback is never called, yet the upgrade message is still
        // shown.
        db::exec(db, QStringLiteral("drop table parametros"));
        RunRecord record = runRouting(db, true);
        QCOMPARE(record.route, StartupRoute::FirstRun);
        QCOMPARE(record.upgrades, 0);
        QCOMPARE(record.messages, QStringList{db::StartupRouting::kUpgradeMessage});
        // Second run on the same table-less database: asking to quit on close changes the route to
        // Stay.
        record = runRouting(db, true, true);
        QCOMPARE(record.route, StartupRoute::Stay);
        QCOMPARE(record.upgrades, 0);
    }
};

QTEST_GUILESS_MAIN(TestStartupRouting)
#include "test_startup_routing.moc"
