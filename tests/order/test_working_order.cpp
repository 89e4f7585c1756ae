/*
 * Tests WorkingOrder, the order being typed, against the database that PricingFixture builds for
 * each test. The order lives in the produtos rows themselves and in a few parametros columns. The
 * tests cover quantities and combos, clearing, and parking the order in produtos_temp and bringing
 * it back, including recovery after a run dies in between. They also cover order numbering,
 * loading a stored order for editing, and the defaults file. The helpers at the top build product
 * specs, take snapshots of the produtos columns that make up the order, and count this
 * connection's full scans of PRODUTOS in the engine's monitoring tables.
 */
#include "PricingFixture.h"

#include "base/Installation.h"
#include "db/Connection.h"
#include "order/WorkingOrder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

namespace {

// Builds a spec with only the id and a name set, so "P1" becomes "PRODUTO P1"; every other field
// keeps the ProductSpec default.
ProductSpec prod(const char *id)
{
    ProductSpec p;
    p.id = QString::fromLatin1(id);
    p.name = QStringLiteral("PRODUTO ") + p.id;
    return p;
}

// produto_id -> "quantity|combo|bloqueado|change time"
QMap<QString, QString> scratch(const QSqlDatabase &db)
{
    // Each value joins six fields, so the blocked-discount columns desconto_bloqueado and
    // promocional_bloqueado are compared too. The QMap keeps the rows sorted by produto_id.
    QMap<QString, QString> out;
    QSqlQuery q = db::exec(db, QStringLiteral("select produto_id, quantidade, tabela_promocional_id, bloqueado, "
                                              "data_hora_alteracao, desconto_bloqueado, promocional_bloqueado from produtos"));
    // Only a null quantity is spelled "null"; other nulls become empty strings, so a row with no
    // combo reads like "4||…".
    while (q.next())
        out.insert(q.value(0).toString(), QStringList{q.value(1).isNull() ? QStringLiteral("null") : q.value(1).toString(),
                                                      q.value(2).toString(), q.value(3).toString(),
                                                      q.value(4).toDateTime().toString(Qt::ISODate),
                                                      q.value(5).toString(), q.value(6).toString()}
                                              .join(QLatin1Char('|')));
    return out;
}

// Rows of PRODUTOS this connection has read by a full scan so far.
qint64 scannedProductRows(const QSqlDatabase &db)
{
    // The monitoring tables keep one picture per transaction: a new one each time.
    db::Transaction t(db);
    // Sums sequential (full-scan) reads of PRODUTOS in the attachment-level statistics (stat_group
    // 1) of this connection only. coalesce turns "no statistics row yet" into 0, so the first
    // sample is a number and not null.
    const qint64 rows = db::scalar(db, QStringLiteral("select coalesce(sum(r.mon$record_seq_reads), 0) from mon$table_stats s "
                                                      "join mon$record_stats r on r.mon$stat_id = s.mon$record_stat_id "
                                                      "join mon$attachments a on a.mon$stat_id = s.mon$stat_id "
                                                      "where s.mon$table_name = 'PRODUTOS' and s.mon$stat_group = 1 "
                                                      "and a.mon$attachment_id = current_connection"))
                            .toLongLong();
    t.commit();
    return rows;
}

} // namespace

// Each private slot is one test case; a slot ending in _data supplies the rows for the slot of the
// same name.
class TestWorkingOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quantitiesAndItems()
    {
        PricingFixture f;
        for (const char *id : {"P1", "P2", "P3"})
            f.product(prod(id));
        WorkingOrder w(f.db);
        QVERIFY(!w.isInUse());
        const QDateTime first = w.setQuantity(QStringLiteral("P1"), 5);
        QCOMPARE(first, QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
        // Advancing the clock between calls gives each item its own change time, so the order of
        // items() can be checked.
        Clock::advance(60);
        w.setQuantity(QStringLiteral("P2"), 2);
        Clock::advance(60);
        w.setComboQuantity(QStringLiteral("P3"), 4, QStringLiteral("CB"));
        QVERIFY(w.isInUse());

        // items() lists the newest change first: P3, set last, comes before P2 and P1.
        QList<WorkingItem> items = w.items();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].produtoId, QStringLiteral("P3"));
        QCOMPARE(items[0].tabelaPromocionalId, QStringLiteral("CB"));
        QCOMPARE(items[1].produtoId, QStringLiteral("P2"));
        QCOMPARE(items[2].produtoId, QStringLiteral("P1"));
        QCOMPARE(items[2].quantidade, qint64(5));
        QCOMPARE(items[2].dataHoraAlteracao, first);

        // Zero or an empty quantity takes the item out and still records the time.
        Clock::advance(60);
        // After these two calls only P3 is left, so a quantity of 0 and std::nullopt both remove
        // an item.
        w.setQuantity(QStringLiteral("P2"), 0);
        w.setQuantity(QStringLiteral("P1"), std::nullopt);
        items = w.items();
        QCOMPARE(items.size(), 1);
        QVERIFY(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P2'")).isNull());
        QCOMPARE(db::scalar(f.db, QStringLiteral("select data_hora_alteracao from produtos where produto_id='P2'")).toDateTime(),
                 Clock::now());

        // Blocks P1 and sets a closed package, so that clear() and resetClosedPackage() each have
        // something to undo.
        f.exec("update produtos set bloqueado = 'S' where produto_id = 'P1'");
        f.exec("update parametros set promocao_fechada='S', tipo_pgto_fechada='B', tabela_id_fechada='T1'");
        w.clear();
        w.resetClosedPackage();
        QVERIFY(!w.isInUse());
        // All three rows are back to unblocked, with no combo and no quantity, and this includes
        // the blocked P1.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select count(*) from produtos where bloqueado = 'N' "
                                                 "and tabela_promocional_id is null and quantidade is null"))
                     .toInt(),
                 3);
        // coalesce shows nulls as '-', so "N--" means promocao_fechada is 'N' and both other
        // columns are null.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select promocao_fechada || coalesce(tipo_pgto_fechada, '-') || "
                                                 "coalesce(tabela_id_fechada, '-') from parametros"))
                     .toString(),
                 QStringLiteral("N--"));
    }

    // Every statement that looks for the working order finds it through the
    // local index, never by reading the whole of PRODUTOS: the condition the
    // statements carry must stay the indexed expression.
    void findsTheOrderWithoutScanningProducts()
    {
        // Forty products, P00 to P39: arg pads the number to two digits, so 3 becomes "P03".
        PricingFixture f;
        for (int i = 0; i < 40; ++i)
            f.product(prod(qPrintable(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')))));
        WorkingOrder w(f.db);
        w.clear();
        w.setQuantity(QStringLiteral("P03"), 2);
        w.setComboQuantity(QStringLiteral("P07"), 4, QStringLiteral("CB"));
        // The blocked P11 lets the final count check that clear() also reaches blocked rows.
        f.exec("update produtos set bloqueado = 'S' where produto_id = 'P11'");

        // The calls run in list order against one order, so state carries from one call to the
        // next: setKit works on the CB kit set above, and restore follows park.
        const QList<std::pair<const char *, std::function<void()>>> statements = {
            {"items", [&] { QCOMPARE(w.items().size(), 2); }},
            {"markedRows", [&] { QCOMPARE(w.markedRows().size(), 2); }},
            {"kitRows", [&] { QCOMPARE(w.kitRows(QStringLiteral("CB")).size(), 1); }},
            {"comboMarks", [&] { QCOMPARE(w.comboMarks(), QStringList{QStringLiteral("CB")}); }},
            {"isInUse", [&] { QVERIFY(w.isInUse()); }},
            {"setKit", [&] { w.setKit(QStringLiteral("CB"), {{QStringLiteral("P07"), 6}}); }},
            {"removeKit", [&] { w.removeKit(QStringLiteral("XX")); }},
            {"park", [&] { w.park(); }},
            {"restore", [&] { w.restore(); }},
            {"removeAllItems", [&] { w.removeAllItems(); }},
            {"clear", [&] { w.clear(); }},
        };
        for (const auto &[name, run] : statements) {
            // The scan count is sampled before and after each call. Any full read of PRODUTOS
            // raises the sum, and QVERIFY2 then names the statement that caused it.
            const qint64 before = scannedProductRows(f.db);
            run();
            QVERIFY2(scannedProductRows(f.db) == before, name);
        }
        // The clearing reached the blocked row as well.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select count(*) from produtos where bloqueado = 'N'")).toInt(), 40);
    }

    // A quantity typed while the table synchronisation's transaction holds
    // the product row is written once that transaction has ended.
    void quantityWaitsForTheSynchronisation()
    {
        PricingFixture f;
        f.product(prod("P1"));
        // The second thread opens its own connections by file path, because a Qt SQL connection
        // may only be used in the thread that created it.
        const QString path = f.folder.databasePath();
        // holding is released once the sync update holds the P1 row, and only then does the main
        // thread try to write.
        std::promise<void> holding;
        // written is set by the main thread after setQuantity returns. The sync thread checks that
        // it is still false before committing, which proves the write did not finish while the row
        // was held.
        std::atomic<bool> written{false};
        std::thread sync([&] {
            {
                QString error;
                QVERIFY(db::openConnection(QStringLiteral("sync"), path, &error));
                // The watch connection is separate so the monitoring query runs outside the
                // transaction that holds the row.
                QVERIFY(db::openConnection(QStringLiteral("watch"), path, &error));
                QSqlDatabase other = db::connection(QStringLiteral("sync"));
                const QSqlDatabase watch = db::connection(QStringLiteral("watch"));
                db::Transaction transaction(other);
                db::exec(other, QStringLiteral("update produtos set nome_produto='NOVO' where produto_id='P1'"));
                holding.set_value();
                // Commits only once the window's statement waits for this
                // row: the engine lists it as running. Each look is its own
                // transaction, so the monitoring tables are read afresh.
                QUORVEL_WAIT_UNTIL("the quantity statement waits for the held product row", [&] {
                    // Counts statements from other attachments whose text contains 'quantidade',
                    // which is the window's write waiting on the row.
                    return db::scalar(watch, QStringLiteral("select count(*) from mon$statements "
                                                            "where mon$state = 1 and mon$attachment_id <> current_connection "
                                                            "and mon$sql_text containing 'quantidade'"))
                               .toInt()
                        > 0;
                });
                QVERIFY(!written);
                transaction.commit();
            }
            db::closeConnection(QStringLiteral("sync"));
            db::closeConnection(QStringLiteral("watch"));
        });
        // Blocks until the sync thread holds the row.
        holding.get_future().wait();
        QString failure;
        try {
            // A DbError is kept rather than failed on at once, so the thread is always joined.
            // Destroying a std::thread that is still joinable would call std::terminate.
            WorkingOrder(f.db).setQuantity(QStringLiteral("P1"), 7);
        } catch (const db::DbError &e) {
            failure = e.message();
        }
        written = true;
        sync.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // "7NOVO" shows that both writes survived: the sync's new name and the typed quantity.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade || nome_produto from produtos where produto_id='P1'")).toString(),
                 QStringLiteral("7NOVO"));
    }

    // An integration run sets the user's order aside and gives it back whole.
    void parkAndRestore()
    {
        PricingFixture f;
        for (const char *id : {"P1", "P2", "P3", "P4"})
            f.product(prod(id));
        // The order to park holds P1 with a plain quantity of 3 and P2 in combo CB. P1 is also
        // blocked with discount values, and P3 has quantity 0.
        f.quantity(QStringLiteral("P1"), 3, QString(), QDateTime(QDate(2024, 5, 9), QTime(8, 0)));
        f.quantity(QStringLiteral("P2"), 6, QStringLiteral("CB"), QDateTime(QDate(2024, 5, 9), QTime(8, 30)));
        f.exec("update produtos set bloqueado='S', desconto_bloqueado=2.5, promocional_bloqueado='X' where produto_id='P1'");
        f.quantity(QStringLiteral("P3"), 0);
        // This snapshot is compared field by field after restore().
        const QMap<QString, QString> before = scratch(f.db);

        WorkingOrder w(f.db);
        w.park();
        QVERIFY(!w.isInUse());
        // Only the two rows with a quantity, P1 and P2, went into produtos_temp.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select count(*) from produtos_temp")).toInt(), 2);
        QCOMPARE(db::scalar(f.db, QStringLiteral("select count(*) from produtos where tabela_promocional_id is not null")).toInt(), 0);

        // The imported order is built and finished meanwhile.
        w.setQuantity(QStringLiteral("P4"), 9);
        w.setQuantity(QStringLiteral("P1"), 1);
        w.clear();

        // restore() must bring back P1 and P2 exactly, including the blocked flag, the discount
        // columns and the change times, and must empty produtos_temp.
        w.restore();
        QMap<QString, QString> after = scratch(f.db);
        for (const QString &id : {QStringLiteral("P1"), QStringLiteral("P2")})
            QCOMPARE(after.value(id), before.value(id));
        QVERIFY(after.value(QStringLiteral("P3")).startsWith(QLatin1String("null|")));
        QCOMPARE(w.items().size(), 2);
        QCOMPARE(db::scalar(f.db, QStringLiteral("select count(*) from produtos_temp")).toInt(), 0);
    }

    // A process killed between park() and restore(): the next start (or the
    // product synchronisation, whichever comes first) takes the imported
    // leftovers out and gives back the user's order and closed package.
    void interruptedParkIsRecovered_data()
    {
        // Both rows run the same body; bySync chooses between mergeParkedBack() and
        // recoverInterruptedRun().
        QTest::addColumn<bool>("bySync");
        QTest::newRow("at start") << false;
        QTest::newRow("by the product synchronisation") << true;
    }
    void interruptedParkIsRecovered()
    {
        QFETCH(bool, bySync);
        PricingFixture f;
        for (const char *id : {"P1", "P2", "P4"})
            f.product(prod(id));
        f.quantity(QStringLiteral("P1"), 3, QString(), QDateTime(QDate(2024, 5, 9), QTime(8, 0)));
        f.quantity(QStringLiteral("P2"), 6, QStringLiteral("CB"), QDateTime(QDate(2024, 5, 9), QTime(8, 30)));
        f.exec("update parametros set promocao_fechada='S', tipo_pgto_fechada=null, tabela_id_fechada='77'");
        QMap<QString, QString> before = scratch(f.db);
        // Renders the closed package with '-' for nulls, so the setup above reads "S-77".
        auto closed = [&f] {
            return db::scalar(f.db, QStringLiteral("select coalesce(promocao_fechada,'-') || coalesce(tipo_pgto_fechada,'-') "
                                                   "|| coalesce(tabela_id_fechada,'-') from parametros"))
                .toString();
        };

        // Every step uses a new WorkingOrder, so no object state carries from one step to the
        // next, as if each ran in a separate process.
        WorkingOrder(f.db).park();
        // The import had begun: an item in, the closed package reset.
        WorkingOrder(f.db).setQuantity(QStringLiteral("P4"), 9);
        WorkingOrder(f.db).resetClosedPackage();
        QVERIFY(closed() != QStringLiteral("S-77"));

        // restarted plays the part of the next process start.
        WorkingOrder restarted(f.db);
        if (bySync)
            restarted.mergeParkedBack();
        else
            QVERIFY(restarted.recoverInterruptedRun());
        // The user's rows exactly; the imported item is gone (its change
        // time stays, as after any removal).
        auto userRows = [&f] {
            QMap<QString, QString> rows = scratch(f.db);
            const QString imported = rows.take(QStringLiteral("P4"));
            return std::make_pair(rows, imported.section(QLatin1Char('|'), 0, 1));
        };
        // P4 is dropped from the reference as well, so both sides compare only the user's rows.
        before.remove(QStringLiteral("P4"));
        QCOMPARE(userRows(), std::make_pair(before, QStringLiteral("null|")));
        QCOMPARE(closed(), QStringLiteral("S-77"));
        QVERIFY(!restarted.hasParkedItems());
        // A second recovery finds nothing to do and leaves the rows as they were.
        QVERIFY(!restarted.recoverInterruptedRun());
        QCOMPARE(userRows(), std::make_pair(before, QStringLiteral("null|")));
    }

    void nextOrderNumber_data()
    {
        QTest::addColumn<QList<int>>("sequence");
        QTest::addColumn<QStringList>("orders");
        QTest::addColumn<QString>("expected");
        // The next number is the largest seq_pedido counter plus one, moved past any number
        // already in pedido and padded to five digits. For example, counter 41 skips the used
        // 00042 and 00043 and gives 00044; an empty database gives 00001.
        QTest::newRow("empty") << QList<int>() << QStringList() << "00001";
        QTest::newRow("skips used numbers") << QList<int>{41} << QStringList{"00042", "00043"} << "00044";
        QTest::newRow("largest counter") << QList<int>{7, 12} << QStringList() << "00013";
        // The padding is a minimum width only, so 99999 + 1 gives "100000".
        QTest::newRow("six digits") << QList<int>{99999} << QStringList() << "100000";
    }
    void nextOrderNumber()
    {
        QFETCH(QList<int>, sequence);
        QFETCH(QStringList, orders);
        QFETCH(QString, expected);
        PricingFixture f;
        for (int s : sequence)
            f.exec("insert into seq_pedido (pedido_id) values (:n)", {{":n", s}});
        for (const QString &o : orders)
            f.exec("insert into pedido (pedido_id, status) values (:id, 'B')", {{":id", o}});
        QCOMPARE(WorkingOrder(f.db).nextOrderNumber(), expected);
    }

    void editStoredOrder()
    {
        PricingFixture f;
        for (const char *id : {"P1", "P2", "P3"})
            f.product(prod(id));
        // Order 00007 has prazo1 30 and prazo2 60; the header read back below maps them to
        // prazos[0] and prazos[1].
        f.exec("insert into pedido (pedido_id, cliente_id, cnpj, tabela_id, status, pedido_cliente, obs_cliente, prazo1, "
               "prazo2) values ('00007', '1', '11.111.111/0001-11', 'T1', 'B', 'PC-9', 'entregar cedo', '30', '60')");
        // P1 keeps an empty combo and its own save time, while P2 has a combo and no save time.
        // GONE has no product row, and P3 belongs to another order, 00008.
        f.exec("insert into pedido_item (pedido_id, produto_id, quantidade, tabela_promocional_id_combo, data_hora_gravacao) "
               "values ('00007', 'P1', 4, '', :d)",
               {{":d", QDateTime(QDate(2024, 5, 1), QTime(11, 0))}});
        f.exec("insert into pedido_item (pedido_id, produto_id, quantidade, tabela_promocional_id_combo) "
               "values ('00007', 'P2', 6, 'CB')");
        f.exec("insert into pedido_item (pedido_id, produto_id, quantidade) values ('00007', 'GONE', 1)");
        f.exec("insert into pedido_item (pedido_id, produto_id, quantidade) values ('00008', 'P3', 1)");

        WorkingOrder w(f.db);
        QVERIFY(!w.orderUnderEdit());
        // beginEdit() returns the stored header, and prazos always has 12 entries.
        const StoredOrderHeader h = w.beginEdit(QStringLiteral("00007"));
        QCOMPARE(h.cnpj, QStringLiteral("11.111.111/0001-11"));
        QCOMPARE(h.tabelaId, QStringLiteral("T1"));
        QCOMPARE(h.pedidoCliente, QStringLiteral("PC-9"));
        QCOMPARE(h.obsCliente, QStringLiteral("entregar cedo"));
        QCOMPARE(h.prazos.size(), 12);
        QCOMPARE(h.prazos[1], QStringLiteral("60"));

        const auto underEdit = w.orderUnderEdit();
        QVERIFY(underEdit);
        QCOMPARE(underEdit->pedidoId, QStringLiteral("00007"));
        const QMap<QString, QString> s = scratch(f.db);
        // P1 is loaded with quantity 4, no combo and its stored time. P2 has no stored time and
        // gets the current clock, 2024-05-10 10:00. P3 stays empty because its item is in order
        // 00008.
        QVERIFY(s.value(QStringLiteral("P1")).startsWith(QLatin1String("4||")));
        QVERIFY(s.value(QStringLiteral("P1")).contains(QLatin1String("2024-05-01T11:00:00")));
        QVERIFY(s.value(QStringLiteral("P2")).startsWith(QLatin1String("6|CB|")));
        QVERIFY(s.value(QStringLiteral("P2")).contains(QLatin1String("2024-05-10T10:00:00")));
        QVERIFY(s.value(QStringLiteral("P3")).startsWith(QLatin1String("null|")));
    }

    void defaultsFile()
    {
        PricingFixture f;
        // With no saved file, read(true) gives the defaults: empty cnpj, qtdPrazo "1", first prazo
        // "7", last prazo "0", font "10".
        OrderDefaults d = OrderDefaults::read(true);
        QCOMPARE(d.cnpj, QString());
        QCOMPARE(d.qtdPrazo, QStringLiteral("1"));
        QCOMPARE(d.prazos.size(), 12);
        QCOMPARE(d.prazos[0], QStringLiteral("7"));
        QCOMPARE(d.prazos[11], QStringLiteral("0"));
        QCOMPARE(d.font, QStringLiteral("10"));

        d.cnpj = QStringLiteral("11.111.111/0001-11");
        d.tabela = QStringLiteral("T2");
        d.qtdPrazo = QStringLiteral("3");
        // The padded " 0 " in the first slot reads back as "7", and the empty third slot reads
        // back as "0", as the checks below show.
        d.prazos[0] = QStringLiteral(" 0 ");
        d.prazos[1] = QStringLiteral("30");
        d.prazos[2] = QString();
        d.font = QStringLiteral("12");
        d.write();

        // write() stores the values in the installation config file, under the [Padrao] group.
        QFile ini(installation::configPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("[Padrao]"));

        OrderDefaults back = OrderDefaults::read(true);
        QCOMPARE(back.cnpj, d.cnpj);
        QCOMPARE(back.tabela, QStringLiteral("T2"));
        QCOMPARE(back.qtdPrazo, QStringLiteral("3"));
        QCOMPARE(back.prazos[0], QStringLiteral("7"));
        QCOMPARE(back.prazos[1], QStringLiteral("30"));
        QCOMPARE(back.prazos[2], QStringLiteral("0"));
        QCOMPARE(back.font, QStringLiteral("12"));
        // read(false) leaves cnpj and tabela empty but still reads the prazos.
        const OrderDefaults withoutCustomer = OrderDefaults::read(false);
        QCOMPARE(withoutCustomer.cnpj, QString());
        QCOMPARE(withoutCustomer.tabela, QString());
        QCOMPARE(withoutCustomer.prazos[1], QStringLiteral("30"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestWorkingOrder)
#include "test_working_order.moc"
