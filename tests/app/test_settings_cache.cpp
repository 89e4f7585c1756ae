#include "base/Colors.h"
#include "app/HomeChecks.h"
#include "db/SessionSettings.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

Q_DECLARE_METATYPE(quorvel::home::NewOrderGate)

class TestSettingsCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void termRules_data()
    {
        QTest::addColumn<QVariant>("multiplo");
        QTest::addColumn<QVariant>("limite");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("expectedMultiplo");
        QTest::addColumn<int>("expectedLimite");
        QTest::newRow("zeros") << QVariant(0) << QVariant(0) << "" << 1 << 5000;
        QTest::newRow("nulls") << QVariant() << QVariant() << "" << 1 << 5000;
        QTest::newRow("set") << QVariant(15) << QVariant(90) << "P" << 15 << 90;
        QTest::newRow("M forces") << QVariant(7) << QVariant(90) << "M" << 7 << 5000;
    }

    void termRules()
    {
        QFETCH(QVariant, multiplo);
        QFETCH(QVariant, limite);
        QFETCH(QString, tipo);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("update parametros set prazo_multiplo=:m, prazo_limite=:l, prazo_tipo=:t, status='S', "
                                    "perc_emb_padrao=50.5, dif_data_inicial_promo=3"),
                 {{":m", multiplo}, {":l", limite}, {":t", tipo}});
        SessionSettings settings;
        const HomeState state = ValidacaoInicial(db, settings, QStringLiteral("Brenvale"));
        QVERIFY(state.ok);
        QTEST(settings.integer(QStringLiteral("PRAZO_MULTIPLO")), "expectedMultiplo");
        QTEST(settings.integer(QStringLiteral("prazo_limite")), "expectedLimite");
        QCOMPARE(settings.text(QStringLiteral("perc_emb_padrao")), QStringLiteral("50.5"));
        QCOMPARE(settings.integer(QStringLiteral("DIF_DATA_INICIAL_PROMO")), 3);
        QCOMPARE(settings.text(QStringLiteral("RESPEITA_PRECO_MIN_PRODUTO")), QStringLiteral("S"));
    }

    void buttonsAndCaption()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        SessionSettings settings;
        // Never synchronised, no status: only the fixed items remain.
        HomeState state = ValidacaoInicial(db, settings, QStringLiteral("Brenvale"));
        QVERIFY(state.ok);
        QVERIFY(state.visibleButtons.isEmpty());
        QCOMPARE(state.caption, QStringLiteral("QUORVEL - BRENVALE -> USUÁRIO -   -> ATUALIZAÇÃO - NUNCA"));

        db::exec(db, QStringLiteral("update parametros set status='S', usuario_id='0000000001', nome_usuario='João Silva', "
                                    "portifolio='S', catalogo='S', link_catalogo='', conexao_remota='S', "
                                    "data_hora_atualizacao='2026-12-14 08:05:09', cor_padrao='clSkyBlue', cor_background='roxo'"));
        state = ValidacaoInicial(db, settings, QStringLiteral("Brenvale"));
        const QSet<HomeButton> expected{HomeButton::Portfolio, HomeButton::TeamViewer, HomeButton::NovoPedido,
                                        HomeButton::Pedidos, HomeButton::Promocoes, HomeButton::Titulos};
        QCOMPARE(state.visibleButtons, expected); // catalogue hidden without a link
        QCOMPARE(state.caption,
                 QStringLiteral("QUORVEL - BRENVALE -> USUÁRIO - 0000000001 JOÃO SILVA -> ATUALIZAÇÃO - 14/12/2026 08:05:09"));
        QCOMPARE(state.standardColor, QColor(0xA6, 0xCA, 0xF0));
        QCOMPARE(state.backgroundColor, QColor(Qt::white));

        db::exec(db, QStringLiteral("update parametros set link_catalogo='http://catalogo'"));
        QVERIFY(ValidacaoInicial(db, settings, QStringLiteral("x")).visibleButtons.contains(HomeButton::Catalogo));
        // A support installation shows settings and utilities.
        const HomeState support = ValidacaoInicial(db, settings, QStringLiteral("x"), true);
        QVERIFY(support.visibleButtons.contains(HomeButton::Configuracoes));
        QVERIFY(support.visibleButtons.contains(HomeButton::Utilitarios));
    }

    // Every key names a column of the settings row the program ships, once:
    // a key that does not would stop the reading of the whole row.
    void everyKeyIsAColumnOfTheRow()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        const std::optional<db::SettingsRecord> row = db::SettingsStore(db).read();
        QVERIFY(row);
        QSet<QString> seen;
        for (const setting::Key *key : setting::All) {
            QVERIFY2(row->has(*key), key->column);
            QVERIFY2(!seen.contains(key->name()), key->column);
            seen.insert(key->name());
        }
        for (const setting::Key *key : setting::Cached)
            QVERIFY2(seen.contains(key->name()), key->column);
    }

    void missingColumnHidesButtons()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("update parametros set status='S', valor_minimo_pedido=100"));
        db::exec(db, QStringLiteral("alter table parametros drop cor_padrao"));
        SessionSettings settings;
        const HomeState state = ValidacaoInicial(db, settings, QStringLiteral("Brenvale"), true);
        QVERIFY(!state.ok);
        QVERIFY(state.visibleButtons.isEmpty());
        QCOMPARE(settings.integer(QStringLiteral("valor_minimo_pedido")), 100); // values read before stay
    }

    void inactiveUserWipesButKeepsWorkingOrder()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("update parametros set status='N'"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id, quantidade) values ('1', 3)"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id, quantidade) values ('2', 0)"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id) values ('3')"));
        db::exec(db, QStringLiteral("insert into estoque (produto_id, quantidade) values ('1', 3)"));
        db::exec(db, QStringLiteral("insert into tabela_preco (tabela_id) values ('T')"));
        db::exec(db, QStringLiteral("insert into titulos (cliente_id) values ('C')"));
        db::exec(db, QStringLiteral("insert into clientes (cliente_id) values ('C')"));
        SessionSettings settings;
        const HomeState state = ValidacaoInicial(db, settings, QStringLiteral("Brenvale"));
        QVERIFY(state.wiped);
        QVERIFY(state.visibleButtons.isEmpty());
        QCOMPARE(db::scalar(db, QStringLiteral("select list(produto_id) from produtos")).toString(), QStringLiteral("1"));
        for (const char *table : {"estoque", "tabela_preco", "titulos"})
            QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt(), 0);
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from clientes")).toInt(), 1);
    }

    // "Novo Pedido": no customer only warns; a day of data before today
    // refreshes first, and never refreshed does not open the window.
    void newOrderGate_data()
    {
        QTest::addColumn<bool>("customers");
        QTest::addColumn<QVariant>("lastUpdate");
        QTest::addColumn<home::NewOrderGate>("expected");
        const QDate today(2026, 5, 20);
        QTest::newRow("no customer") << false << QVariant(QDateTime(today, QTime(9, 0))) << home::NewOrderGate::NoCustomers;
        QTest::newRow("never") << true << QVariant() << home::NewOrderGate::NeverSynchronised;
        QTest::newRow("yesterday late") << true << QVariant(QDateTime(today.addDays(-1), QTime(23, 59, 59)))
                                        << home::NewOrderGate::Stale;
        QTest::newRow("midnight") << true << QVariant(QDateTime(today, QTime(0, 0))) << home::NewOrderGate::Ready;
        QTest::newRow("this morning") << true << QVariant(QDateTime(today, QTime(8, 30))) << home::NewOrderGate::Ready;
    }

    void newOrderGate()
    {
        QFETCH(bool, customers);
        QFETCH(QVariant, lastUpdate);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        if (customers)
            db::exec(db, QStringLiteral("insert into clientes (cliente_id) values ('C')"));
        db::exec(db, QStringLiteral("update parametros set data_hora_atualizacao=:d"), {{":d", lastUpdate}});
        QTEST(home::newOrderGate(db, QDate(2026, 5, 20)), "expected");
    }

    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("valid");
        QTest::newRow("name") << "clWhite" << QColor(Qt::white) << true;
        QTest::newRow("name any case") << "CLRED" << QColor(Qt::red) << true;
        QTest::newRow("decimal bgr") << "16711680" << QColor(0, 0, 255) << true;
        QTest::newRow("hex bgr") << "$0000FF00" << QColor(0, 255, 0) << true;
        QTest::newRow("garbage") << "azul" << QColor(Qt::white) << false;
        QTest::newRow("empty") << "" << QColor(Qt::white) << false;
        QTest::newRow("negative") << "-5" << QColor(Qt::white) << false;
    }

    void colours()
    {
        QFETCH(QString, text);
        bool ok = true;
        QTEST(colorFromSetting(text, &ok), "color");
        QTEST(ok, "valid");
    }
};

QTEST_GUILESS_MAIN(TestSettingsCache)
#include "test_settings_cache.moc"
