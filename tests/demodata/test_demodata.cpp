/*
 * Tests the demo data generator, its per-user selection, its loading into a database and the CNPJ
 * and EAN-13 check-digit helpers. Data sets for seed 42 and kToday are kept per scale in
 * function-local statics, so the costly large set is built once and reused by several tests. The
 * tests compare that set with fresh generations to check determinism, then check volumes,
 * references, unique merge keys, promotion quantity bands and document numbers. They also check
 * what forUser keeps for one user and what loadIntoDatabase writes. Finally they check that the
 * promotion, combo and bonus-campaign readers find something to show in the loaded data.
 */
#include "demodata/DemoData.h"

#include "base/Clock.h"
#include "db/Connection.h"
#include "order/CombosDesc.h"
#include "promo/BonusCampaigns.h"
#include "promo/ComboKits.h"
#include "promo/Promotions.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QSqlQuery>
#include <QtTest>

#include <cmath>

using namespace quorvel;
using namespace quorvel::demo;
using quorvel::test::ProgramFolderFixture;

namespace {

// A fixed day, so that promotion date ranges and the DATA_ATUALIZACAO stamps are the same on every
// run; every generated promotion must cover it.
const QDate kToday(2024, 6, 12);

// Each static is built on its first use only, and C++ makes that initialisation happen once even
// when threads race. Any scale other than Small returns the Large set.
const DataSet &cached(Scale scale)
{
    if (scale == Scale::Small) {
        static const DataSet small = generate(Scale::Small, 42, kToday);
        return small;
    }
    static const DataSet large = generate(Scale::Large, 42, kToday);
    return large;
}

// Joins the values of the given columns with '|' to form a composite key. For example, TABELA_ID 1
// and PRODUTO_ID 55 give "1|55", the same form loadSmallScale builds from query results.
QString key(const Table &t, qsizetype row, const QStringList &columns)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << t.value(row, c).toString();
    return parts.join(u'|');
}

// Collects the distinct string forms of one column over all rows. Duplicates collapse, so the
// set's size counts distinct values, as in the check for five UF values.
QSet<QString> valuesOf(const Table *t, const QString &column)
{
    QSet<QString> out;
    for (qsizetype i = 0; i < t->rows.size(); ++i)
        out.insert(t->value(i, column).toString());
    return out;
}

// Compares money as whole cents so floating-point noise does not matter. For example, 19.9 * 100
// gives 1989.9999999999998, which llround turns into 1990.
qint64 cents(const QVariant &v)
{
    return std::llround(v.toDouble() * 100.0);
}

} // namespace

class TestDemoData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The scale goes in as an int and is cast back with Scale(scale), so the enum needs no
    // metatype registration.
    void sameSeedSameData_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("small") << int(Scale::Small);
        QTest::newRow("large") << int(Scale::Large);
    }

    void sameSeedSameData()
    {
        QFETCH(int, scale);
        const DataSet &a = cached(Scale(scale));
        // A fresh generation with the same seed and day must equal the cached one table by table.
        // The rows are compared with == and the table name goes into the failure message.
        const DataSet b = generate(Scale(scale), 42, kToday);
        QCOMPARE(a.tables.size(), b.tables.size());
        for (qsizetype i = 0; i < a.tables.size(); ++i) {
            QCOMPARE(a.tables[i].name, b.tables[i].name);
            QCOMPARE(a.tables[i].columns, b.tables[i].columns);
            QVERIFY2(a.tables[i].rows == b.tables[i].rows, qPrintable(a.tables[i].name));
        }
        QCOMPARE(a.users.size(), b.users.size());
        for (qsizetype i = 0; i < a.users.size(); ++i) {
            QCOMPARE(a.users[i].cnpjs, b.users[i].cnpjs);
            QCOMPARE(a.users[i].customerIds, b.users[i].customerIds);
        }
    }

    void otherSeedOtherData()
    {
        const DataSet &a = cached(Scale::Small);
        const DataSet b = generate(Scale::Small, 43, kToday);
        // Seed 43 must change the rows of each of these four tables.
        for (const char *name : {"PRODUTOS", "CLIENTES", "TABELA_PROMOCIONAL_ITEM", "TABELA_PRECO_ITEM"})
            QVERIFY2(a.table(QLatin1String(name))->rows != b.table(QLatin1String(name))->rows, name);
        // The fixed parts stay: table list, users and their statuses.
        QCOMPARE(a.tables.size(), b.tables.size());
        // User "0000000002" keeps status "B" under any seed.
        QCOMPARE(b.user(QStringLiteral("0000000002"))->status, QStringLiteral("B"));
    }

    void largeScaleVolumes()
    {
        const DataSet &d = cached(Scale::Large);
        QCOMPARE(d.table(QStringLiteral("PRODUTOS"))->rows.size(), 30000);
        QCOMPARE(d.table(QStringLiteral("CLIENTES"))->rows.size(), 1500);
        QCOMPARE(d.table(QStringLiteral("TABELA_PRECO"))->rows.size(), 8);
        QCOMPARE(d.table(QStringLiteral("BLOQUEIOS_GERAIS"))->rows.size(), 2000);
        QCOMPARE(valuesOf(d.table(QStringLiteral("PRODUTOS_ST")), QStringLiteral("UF")).size(), 5);

        const Table *promos = d.table(QStringLiteral("TABELA_PROMOCIONAL"));
        int open = 0, combos = 0;
        for (qsizetype i = 0; i < promos->rows.size(); ++i)
            (promos->value(i, QStringLiteral("TIPO")) == QStringLiteral("A") ? open : combos)++;
        QCOMPARE(open, 300);
        QCOMPARE(combos, 100);
        const qsizetype lines = d.table(QStringLiteral("TABELA_PROMOCIONAL_ITEM"))->rows.size();
        // Only a range is checked, because the number of promotion lines depends on the random
        // draws.
        QVERIFY2(lines > 22000 && lines < 28000, qPrintable(QString::number(lines)));

        // Every product is in the standard table.
        const Table *items = d.table(QStringLiteral("TABELA_PRECO_ITEM"));
        // Product ids found in price table "1". The set's size must equal the product count of
        // 30000, so every product is present.
        QSet<QString> inFirst;
        for (qsizetype i = 0; i < items->rows.size(); ++i)
            if (items->value(i, QStringLiteral("TABELA_ID")) == QStringLiteral("1"))
                inFirst.insert(items->value(i, QStringLiteral("PRODUTO_ID")).toString());
        QCOMPARE(inFirst.size(), 30000);
    }

    void referencesHold_data()
    {
        // Reuses the two scale rows, so the test runs on both the small and the large set.
        sameSeedSameData_data();
    }

    // Every id points at a row that exists, and every key the table
    // synchronisation merges on is unique.
    void referencesHold()
    {
        QFETCH(int, scale);
        const DataSet &d = cached(Scale(scale));
        const QSet<QString> products = valuesOf(d.table(QStringLiteral("PRODUTOS")), QStringLiteral("PRODUTO_ID"));
        const QSet<QString> customers = valuesOf(d.table(QStringLiteral("CLIENTES")), QStringLiteral("CLIENTE_ID"));
        const QSet<QString> priceTables = valuesOf(d.table(QStringLiteral("TABELA_PRECO")), QStringLiteral("TABELA_ID"));
        const QSet<QString> promotions = valuesOf(d.table(QStringLiteral("TABELA_PROMOCIONAL")), QStringLiteral("TABELA_ID"));

        // A foreign reference: a table and column whose every value must be in the target set of
        // existing ids.
        struct Ref
        {
            const char *table;
            const char *column;
            const QSet<QString> *target;
        };
        const Ref refs[] = {
            {"TABELA_PROMOCIONAL_ITEM", "PRODUTO_ID", &products}, {"TABELA_PROMOCIONAL_ITEM", "TABELA_ID", &promotions},
            {"TABELA_PROMOCIONAL_ITEM_BRINDE", "PRODUTO_ID", &products},
            {"TABELA_PROMOCIONAL_ITEM_BRINDE", "PRODUTO_REF_ID", &products},
            {"TABELA_PROMOCIONAL_CLIENTE", "CLIENTE_ID", &customers}, {"TABELA_PROMOCIONAL_TABELA", "TABELA_ID", &priceTables},
            {"TABELA_PROMOCIONAL_TABELA", "TABELA_PROMOCIONAL_ID", &promotions},
            {"TABELA_PRECO_ITEM", "PRODUTO_ID", &products}, {"TABELA_PRECO_ITEM", "TABELA_ID", &priceTables},
            {"TABELA_PRECO_CLIENTE", "CLIENTE_ID", &customers}, {"TABELA_PRECO_CLIENTE", "TABELA_ID", &priceTables},
            {"GRUPO_PRODUTO_PRAZO", "TABELA_ID", &priceTables}, {"PRODUTOS_ST", "PRODUTO_ID", &products},
            {"ESTOQUE", "PRODUTO_ID", &products}, {"ESTOQUE_NOVO", "PRODUTO_ID", &products},
            {"PRODUTOS_BLO_CLIENTE", "PRODUTO_ID", &products}, {"PRODUTOS_BLO_CLIENTE", "CLIENTE_ID", &customers},
            {"TITULOS", "CLIENTE_ID", &customers}, {"VENDAS_PENDENTES", "CLIENTE_ID", &customers},
        };
        for (const Ref &r : refs) {
            const Table *t = d.table(QLatin1String(r.table));
            // Each referencing table must exist and have rows, or the membership check below would
            // pass without checking anything.
            QVERIFY2(t && !t->rows.isEmpty(), r.table);
            for (const QString &v : valuesOf(t, QLatin1String(r.column)))
                QVERIFY2(r.target->contains(v), qPrintable(QStringLiteral("%1.%2 = %3").arg(QLatin1String(r.table), QLatin1String(r.column), v)));
        }
        for (const QString &v : valuesOf(d.table(QStringLiteral("PRODUTOS")), QStringLiteral("FABRICANTE_ID")))
            QVERIFY(valuesOf(d.table(QStringLiteral("FABRICANTE")), QStringLiteral("FABRICANTE_ID")).contains(v));

        // Keys the synchronisation merges on (and the local primary keys).
        const QList<QPair<const char *, QStringList>> keys = {
            {"PRODUTOS", {"PRODUTO_ID"}}, {"CLIENTES", {"CLIENTE_ID"}}, {"ESTOQUE", {"PRODUTO_ID"}},
            {"ESTOQUE_NOVO", {"PRODUTO_ID"}}, {"TABELA_PRECO_ITEM", {"PRODUTO_ID", "TABELA_ID"}},
            {"TABELA_PROMOCIONAL_ITEM", {"PRODUTO_ID", "TABELA_ID", "PROGRESSIVO_ID"}},
            {"TABELA_PROMOCIONAL_ITEM_BRINDE", {"PRODUTO_ID", "PRODUTO_REF_ID", "TABELA_ID"}},
            {"TABELA_PROMOCIONAL_CLIENTE", {"CLIENTE_ID", "TABELA_ID"}},
            {"TABELA_PROMOCIONAL_TABELA", {"TABELA_ID", "TABELA_PROMOCIONAL_ID"}},
            {"TABELA_PRECO_CLIENTE", {"CLIENTE_ID", "TABELA_ID"}}, {"GRUPO_PRODUTO_PRAZO", {"GRUPO_ID", "TABELA_ID"}},
            {"PRODUTOS_ST", {"PRODUTO_ID", "UF"}}, {"PRODUTOS_BLO_CLIENTE", {"CLIENTE_ID", "PRODUTO_ID"}},
            {"BLOQUEIOS_GERAIS", {"CODIGO_ID", "ORIGEM_ID", "ORIGEM_TIPO", "TIPO"}}, {"TITULOS", {"CLIENTE_ID", "DOCUMENTO"}},
            {"VENDAS_PENDENTES", {"CLIENTE_ID"}}, {"DESC_ADICIONAL", {"DESC_ID"}},
            {"DESC_ADICIONAL_ITEM", {"DESC_ID", "CODIGO_ID", "TIPO"}}, {"DESC_ADICIONAL_ITEM_BLOQUEIO", {"CODIGO_ID", "TIPO"}},
        };
        // Builds each row's composite key and fails on the first duplicate, naming the table and
        // the key.
        for (const auto &[name, columns] : keys) {
            const Table *t = d.table(QLatin1String(name));
            QSet<QString> seen;
            for (qsizetype i = 0; i < t->rows.size(); ++i) {
                const QString k = key(*t, i, columns);
                QVERIFY2(!seen.contains(k), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), k)));
                seen.insert(k);
            }
        }

        // Every customer a user serves exists and has a price table.
        const QSet<QString> withTable = valuesOf(d.table(QStringLiteral("TABELA_PRECO_CLIENTE")), QStringLiteral("CLIENTE_ID"));
        // Every user serves at least one customer, and each such customer is in CLIENTES and has a
        // TABELA_PRECO_CLIENTE link.
        for (const User &u : d.users) {
            QVERIFY(!u.customerIds.isEmpty());
            for (const QString &c : u.customerIds) {
                QVERIFY(customers.contains(c));
                QVERIFY2(withTable.contains(c), qPrintable(c));
            }
        }
    }

    void bandsDoNotOverlap_data()
    {
        sameSeedSameData_data();
    }

    void bandsDoNotOverlap()
    {
        QFETCH(int, scale);
        const DataSet &d = cached(Scale(scale));
        const Table *items = d.table(QStringLiteral("TABELA_PROMOCIONAL_ITEM"));
        // Groups (QUANTIDADE, QUANTIDADE_MAXIMA) pairs by promotion and product, so each group
        // lists one product's quantity bands.
        QHash<QString, QList<QPair<int, int>>> bands;
        for (qsizetype i = 0; i < items->rows.size(); ++i)
            bands[key(*items, i, {QStringLiteral("TABELA_ID"), QStringLiteral("PRODUTO_ID")})].append(
                {items->value(i, QStringLiteral("QUANTIDADE")).toInt(), items->value(i, QStringLiteral("QUANTIDADE_MAXIMA")).toInt()});
        int progressive = 0;
        for (auto it = bands.begin(); it != bands.end(); ++it) {
            QList<QPair<int, int>> list = it.value();
            // Sorting pairs orders the bands by their lower bound first.
            std::sort(list.begin(), list.end());
            // Counts the products that have more than one band; at least one such product must
            // exist.
            if (list.size() > 1)
                ++progressive;
            // The band rules: each lower bound is at least 1, and each band before the last ends
            // at or above its start and below the next start. For example, (1,5), (6,11), (12,0)
            // pass, while (1,6), (6,0) fail.
            for (qsizetype i = 0; i < list.size(); ++i) {
                QVERIFY(list[i].first >= 1);
                if (i + 1 < list.size()) {
                    QVERIFY2(list[i].second >= list[i].first, qPrintable(it.key()));
                    QVERIFY2(list[i].second < list[i + 1].first, qPrintable(it.key()));
                } else if (list.size() > 1) {
                    QCOMPARE(list[i].second, 0); // the last band is open ended
                }
            }
        }
        QVERIFY(progressive > 0);

        // Promotions are current on the day the data were made for.
        const Table *promos = d.table(QStringLiteral("TABELA_PROMOCIONAL"));
        for (qsizetype i = 0; i < promos->rows.size(); ++i) {
            // Every promotion starts on or before kToday and ends on or after it.
            QVERIFY(promos->value(i, QStringLiteral("DATA_INICIAL")).toDate() <= kToday);
            QVERIFY(promos->value(i, QStringLiteral("DATA_FINAL")).toDate() >= kToday);
        }
        // Promotion "121" must exist with TIPO "F".
        QVERIFY(promotionsIncludeCombo121(d));
    }

    void documentsAreValid_data()
    {
        sameSeedSameData_data();
    }

    void documentsAreValid()
    {
        QFETCH(int, scale);
        const DataSet &d = cached(Scale(scale));
        const Table *products = d.table(QStringLiteral("PRODUTOS"));
        QSet<QString> eans;
        for (qsizetype i = 0; i < products->rows.size(); ++i) {
            const QString ean = products->value(i, QStringLiteral("CODIGO_BARRA")).toString();
            QVERIFY2(isValidEan13(ean), qPrintable(ean));
            eans.insert(ean);
        }
        // The set is only as big as the row count if no EAN repeats.
        QCOMPARE(eans.size(), products->rows.size());

        const Table *customers = d.table(QStringLiteral("CLIENTES"));
        QSet<QString> cnpjs;
        for (qsizetype i = 0; i < customers->rows.size(); ++i) {
            const QString cnpj = customers->value(i, QStringLiteral("CNPJ")).toString();
            // 18 characters is the formatted form, such as "11.222.333/0001-81".
            QCOMPARE(cnpj.size(), 18);
            QVERIFY2(isValidCnpj(cnpj), qPrintable(cnpj));
            cnpjs.insert(cnpj);
        }
        QCOMPARE(cnpjs.size(), customers->rows.size());
        for (const User &u : d.users) {
            QVERIFY(!u.cnpjs.isEmpty());
            for (const QString &c : u.cnpjs) {
                QVERIFY(cnpjs.contains(c));
                // Each listed CNPJ must map back to the user that lists it.
                QCOMPARE(d.userByCnpj(c)->id, u.id);
            }
        }
    }

    void checkDigitHelpers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cnpj");
        QTest::addColumn<bool>("valid");
        // The same helper accepts the formatted and the bare digit forms. A wrong check digit, all
        // zeros, a short text or a letter is rejected.
        QTest::newRow("cnpj formatted") << "11.222.333/0001-81" << true << true;
        QTest::newRow("cnpj digits") << "11222333000181" << true << true;
        QTest::newRow("cnpj wrong digit") << "11.222.333/0001-82" << true << false;
        QTest::newRow("cnpj repeated") << "00.000.000/0000-00" << true << false;
        QTest::newRow("cnpj short") << "1122233300018" << true << false;
        QTest::newRow("ean valid") << "7891000315507" << false << true;
        QTest::newRow("ean wrong digit") << "7891000315508" << false << false;
        QTest::newRow("ean letters") << "789100031550X" << false << false;
        QTest::newRow("ean short") << "789100031550" << false << false;
    }

    void checkDigitHelpers()
    {
        QFETCH(QString, text);
        QFETCH(bool, cnpj);
        QFETCH(bool, valid);
        QCOMPARE(cnpj ? isValidCnpj(text) : isValidEan13(text), valid);
    }

    // What the server sends a user: its customers and what hangs on them.
    void userSelection()
    {
        const DataSet &d = cached(Scale::Small);
        const User *u1 = d.user(QStringLiteral("0000000001"));
        const User *u2 = d.user(QStringLiteral("0000000002"));
        const User *u3 = d.user(QStringLiteral("0000000003"));
        QVERIFY(u1 && u2 && u3);
        QVERIFY(u1->isActive());
        QVERIFY(u2->isBlocked());
        QCOMPARE(u3->status, QStringLiteral("N"));

        // The server-side selection for user 3: CLIENTES holds exactly that user's customers, and
        // every customer-linked table stays within them.
        const DataSet mine = forUser(d, u3->id);
        const QSet<QString> own(u3->customerIds.begin(), u3->customerIds.end());
        QCOMPARE(valuesOf(mine.table(QStringLiteral("CLIENTES")), QStringLiteral("CLIENTE_ID")), own);
        for (const char *name : {"TITULOS", "VENDAS_PENDENTES", "TABELA_PRECO_CLIENTE", "PRODUTOS_BLO_CLIENTE", "TABELA_PROMOCIONAL_CLIENTE"})
            QVERIFY2(own.contains(valuesOf(mine.table(QLatin1String(name)), QStringLiteral("CLIENTE_ID"))), name);
        // Products are not filtered: the user gets the whole catalogue.
        QCOMPARE(mine.table(QStringLiteral("PRODUTOS"))->rows.size(), d.table(QStringLiteral("PRODUTOS"))->rows.size());

        const Table *settings = mine.table(QStringLiteral("PARAMETROS"));
        QCOMPARE(settings->rows.size(), 1);
        QCOMPARE(settings->value(0, QStringLiteral("ID")).toString(), QStringLiteral("1"));
        QCOMPARE(settings->value(0, QStringLiteral("USUARIO_ID")).toString(), u3->id);
        QCOMPARE(settings->value(0, QStringLiteral("STATUS")).toString(), QStringLiteral("N"));

        // Price tables: only those given to the user's customers.
        const QSet<QString> tables = valuesOf(mine.table(QStringLiteral("TABELA_PRECO_CLIENTE")), QStringLiteral("TABELA_ID"));
        // The price tables sent are exactly those linked to the user's customers, and every price
        // item belongs to one of them.
        QCOMPARE(valuesOf(mine.table(QStringLiteral("TABELA_PRECO")), QStringLiteral("TABELA_ID")), tables);
        QVERIFY(tables.contains(valuesOf(mine.table(QStringLiteral("TABELA_PRECO_ITEM")), QStringLiteral("TABELA_ID"))));

        // A promotion that lists only other users' customers stays behind;
        // one without a list goes to everybody.
        const Table *links = d.table(QStringLiteral("TABELA_PROMOCIONAL_CLIENTE"));
        const QSet<QString> sent = valuesOf(mine.table(QStringLiteral("TABELA_PROMOCIONAL")), QStringLiteral("TABELA_ID"));
        // Maps each promotion that has a customer list to whether any customer on that list is the
        // user's; |= accumulates over the link rows.
        QHash<QString, bool> forOwn;
        for (qsizetype i = 0; i < links->rows.size(); ++i)
            forOwn[links->value(i, QStringLiteral("TABELA_ID")).toString()] |= own.contains(links->value(i, QStringLiteral("CLIENTE_ID")).toString());
        for (const QString &p : valuesOf(d.table(QStringLiteral("TABELA_PROMOCIONAL")), QStringLiteral("TABELA_ID")))
            QCOMPARE(sent.contains(p), !forOwn.contains(p) || forOwn.value(p));
        QVERIFY(sent.contains(valuesOf(mine.table(QStringLiteral("TABELA_PROMOCIONAL_ITEM")), QStringLiteral("TABELA_ID"))));

        // Blocks by customer, city or state of the user's customers only.
        const Table *blocks = mine.table(QStringLiteral("BLOQUEIOS_GERAIS"));
        const QSet<QString> cities = valuesOf(mine.table(QStringLiteral("CLIENTES")), QStringLiteral("CIDADE_ID"));
        const QSet<QString> states = valuesOf(mine.table(QStringLiteral("CLIENTES")), QStringLiteral("UF"));
        for (qsizetype i = 0; i < blocks->rows.size(); ++i) {
            const QString kind = blocks->value(i, QStringLiteral("TIPO")).toString();
            const QString code = blocks->value(i, QStringLiteral("CODIGO_ID")).toString();
            // TIPO "CLIENTE" compares the code with customer ids and "CIDADE" with the customers'
            // cities; any other kind compares it with their states.
            QVERIFY(kind == QLatin1String("CLIENTE") ? own.contains(code) : kind == QLatin1String("CIDADE") ? cities.contains(code) : states.contains(code));
        }
        // The set difference is empty, so tax rows cover only the states of the user's customers.
        QCOMPARE(valuesOf(mine.table(QStringLiteral("PRODUTOS_ST")), QStringLiteral("UF")) - states, QSet<QString>());

        // Nobody else's data for an unknown user.
        const DataSet none = forUser(d, QStringLiteral("0000000099"));
        // An unknown user still gets every table, but each one is empty.
        QCOMPARE(none.tables.size(), d.tables.size());
        for (const Table &t : none.tables)
            QVERIFY2(t.rows.isEmpty(), qPrintable(t.name));
    }

    // The small set goes into a database with the current schema: the row
    // counts and the money values come back as generated, and a second load
    // (another user) replaces the first.
    void loadSmallScale()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        const DataSet &d = cached(Scale::Small);
        // Fixes the clock so the loaded DATA_ATUALIZACAO stamps equal 09:00 on kToday, which the
        // count of products below relies on.
        Clock::setFixed(QDateTime(kToday, QTime(9, 0)));

        // Both users load into the same database. The counts checked after the second load match
        // user 3's selection, so that load replaced the first.
        for (const QString &userId : {QStringLiteral("0000000001"), QStringLiteral("0000000003")}) {
            QString error;
            QVERIFY2(loadIntoDatabase(d, db, userId, &error), qPrintable(error));
            const DataSet mine = forUser(d, userId);
            for (const Table &t : mine.tables) {
                const int rows = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + t.name).toInt();
                // The database always holds a single settings row.
                QCOMPARE(rows, t.name == QLatin1String("PARAMETROS") ? 1 : int(t.rows.size()));
            }
            QCOMPARE(db::scalar(db, QStringLiteral("SELECT USUARIO_ID FROM PARAMETROS WHERE ID='1'")).toString(), userId);
            QCOMPARE(db::scalar(db, QStringLiteral("SELECT AUTENTICACAO FROM PARAMETROS")).toString(), d.user(userId)->authentication);
            QCOMPARE(db::scalar(db, QStringLiteral("SELECT COR_PADRAO FROM PARAMETROS")).toString(), QStringLiteral("clWhite"));
        }
        // After the loop the status is user 3's, "N".
        QCOMPARE(db::scalar(db, QStringLiteral("SELECT STATUS FROM PARAMETROS")).toString(), QStringLiteral("N"));
        QCOMPARE(db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM PRODUTOS WHERE DATA_ATUALIZACAO = :t"),
                            {{":t", QDateTime(kToday, QTime(9, 0))}})
                     .toInt(),
                 int(d.table(QStringLiteral("PRODUTOS"))->rows.size()));

        // Every price and discount of the price tables, to the cent.
        const DataSet mine = forUser(d, QStringLiteral("0000000003"));
        const Table *items = mine.table(QStringLiteral("TABELA_PRECO_ITEM"));
        // Keyed "TABELA_ID|PRODUTO_ID", the same form the query loop builds, holding price and
        // first discount in cents.
        QHash<QString, QPair<qint64, qint64>> expected;
        for (qsizetype i = 0; i < items->rows.size(); ++i)
            expected.insert(key(*items, i, {QStringLiteral("TABELA_ID"), QStringLiteral("PRODUTO_ID")}),
                            {cents(items->value(i, QStringLiteral("PRECO"))), cents(items->value(i, QStringLiteral("DESCONTO1")))});
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT TABELA_ID, PRODUTO_ID, PRECO, DESCONTO1 FROM TABELA_PRECO_ITEM"));
        int seen = 0;
        while (q.next()) {
            const QString k = q.value(0).toString() + u'|' + q.value(1).toString();
            QVERIFY2(expected.contains(k), qPrintable(k));
            QCOMPARE(cents(q.value(2)), expected.value(k).first);
            QCOMPARE(cents(q.value(3)), expected.value(k).second);
            ++seen;
        }
        // Every row read was expected, and the count matches, so the table holds exactly the
        // expected items.
        QCOMPARE(seen, expected.size());

        // Resets the clock so later tests do not see the fixed time.
        Clock::setFixed(QDateTime());
    }

    // On the day of the data, every customer of the demo user sees open
    // promotions with price bands and gift lines, at least four combos with
    // "121" first, a campaign on every product and one on listed
    // manufacturers and products, and exclusions.
    void promoWindowsHaveSomethingToShow_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QDate>("today");
        // A second seed and day check that the guarantees do not hold only by chance for seed 42.
        QTest::newRow("seed 42") << quint32(42) << kToday;
        QTest::newRow("seed 7, another day") << quint32(7) << QDate(2025, 1, 31);
    }

    void promoWindowsHaveSomethingToShow()
    {
        QFETCH(quint32, seed);
        QFETCH(QDate, today);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        const QString user = QStringLiteral("0000000001");
        const DataSet d = generate(Scale::Small, seed, today);
        QString error;
        QVERIFY2(loadIntoDatabase(d, db, user, &error), qPrintable(error));
        promo::PromoSettings settings;
        settings.pricing = order::PricingSettings::read(db);
        // For each customer of user 1, the lowest-numbered linked price table is used; customers
        // without one are skipped.
        for (const QString &clienteId : d.user(user)->customerIds) {
            const QString cnpj =
                db::scalar(db, QStringLiteral("SELECT CNPJ FROM CLIENTES WHERE CLIENTE_ID = :c"), {{":c", clienteId}}).toString();
            const QString tabela = db::scalar(db, QStringLiteral("SELECT FIRST 1 TABELA_ID FROM TABELA_PRECO_CLIENTE "
                                                                 "WHERE CLIENTE_ID = :c ORDER BY TABELA_ID"),
                                              {{":c", clienteId}})
                                       .toString();
            if (tabela.isEmpty())
                continue;
            const std::optional<promo::PromoContext> context = promo::PromoContext::read(db, cnpj, tabela);
            QVERIFY(context);
            // The CombosDesc result is passed to both readers as the list of unavailable items.
            const QStringList unavailable = order::CombosDesc(db, clienteId);

            promo::PromotionCatalog catalog(db, settings);
            catalog.open(*context, unavailable, today);
            bool bands = false, gift = false;
            for (const promo::PromotionRow &p : catalog.promotions()) {
                if (p.combo)
                    continue;
                QHash<QString, int> perProduct;
                for (const promo::PromotionLine &l : catalog.lines(p.tabelaId)) {
                    // A product with more than one line in a non-combo promotion means price
                    // bands. A gift needs a line marked brinde that has gifts listed for its
                    // product.
                    bands = bands || ++perProduct[l.produtoId] > 1;
                    gift = gift || (l.brinde && !catalog.gifts(l.produtoId).isEmpty());
                }
            }
            QVERIFY2(bands && gift, qPrintable(clienteId));

            promo::ComboKits kits(db, settings);
            kits.open(*context, unavailable, today);
            QVERIFY2(kits.kits().size() >= 4, qPrintable(clienteId));
            // The combo list must start with promotion "121".
            QCOMPARE(kits.kits().first().tabelaId, QStringLiteral("121"));
        }

        promo::BonusCampaigns campaigns;
        campaigns.load(db, today);
        bool all = false, maker = false, product = false;
        for (const promo::BonusCampaign &c : campaigns.campaigns()) {
            // Needs at least one campaign covering all products, one item of kind "FAB" and one of
            // kind "PRO", plus a non-empty exclusion list.
            all = all || c.allProducts();
            for (const promo::BonusItem &i : c.items) {
                maker = maker || i.tipo == QLatin1String("FAB");
                product = product || i.tipo == QLatin1String("PRO");
            }
        }
        QVERIFY(all && maker && product);
        QVERIFY(!campaigns.exclusions().isEmpty());
    }

    void loadRefusesUnknownUser()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        QString error;
        // Loading for a user who is not in the data set fails, and the error text names the id.
        QVERIFY(!loadIntoDatabase(cached(Scale::Small), db, QStringLiteral("0000000099"), &error));
        QVERIFY(error.contains(QStringLiteral("0000000099")));
    }

private:
    // Finds promotion "121" and returns whether its TIPO is "F"; returns false when it is absent.
    static bool promotionsIncludeCombo121(const DataSet &d)
    {
        const Table *promos = d.table(QStringLiteral("TABELA_PROMOCIONAL"));
        for (qsizetype i = 0; i < promos->rows.size(); ++i)
            if (promos->value(i, QStringLiteral("TABELA_ID")) == QStringLiteral("121"))
                return promos->value(i, QStringLiteral("TIPO")) == QStringLiteral("F");
        return false;
    }
};

QTEST_GUILESS_MAIN(TestDemoData)
#include "test_demodata.moc"
