// The promotions and combos windows driven as a user drives them, beside the
// order window, on the demo distributor's data: a kit count typed in the
// combos window and the order finished; a quantity typed in the promotions
// window and the order window's line priced by the promotion's band.

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "demodata/DemoData.h"
#include "order/OrderWindowParts.h"
#include "order/Pricing.h"
#include "order/ui/TFEmissaoPedido.h"
#include "app/ui/PromoWiring.h"
#include "promo/ui/TFCombos.h"
#include "promo/ui/TFPromocoes.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::OrderWindowParts;
using quorvel::test::ProgramFolderFixture;

namespace {

const QDate kToday(2024, 5, 10);
const QDateTime kNow(kToday, QTime(10, 0));
const QString kUser = QStringLiteral("0000000001");

// The demo data of the demo user, synchronised today; the minimum order
// value is not asked for, so that one kit makes an order.
class DemoOrder
{
public:
    DemoOrder()
    {
        Clock::setFixed(kNow);
        db = folder.open();
        QString error;
        const demo::DataSet data = demo::forUser(demo::generate(demo::Scale::Small, 7, kToday), kUser);
        if (!demo::loadIntoDatabase(data, db, kUser, &error))
            qFatal("demo data: %s", qPrintable(error));
        db::exec(db, QStringLiteral("update parametros set data_hora_atualizacao = :agora, exirge_pedido_minimo = 'N'"),
                 {{":agora", kNow}});
        SessionSettings::instance().clear();
        ValidacaoInicial(db, SessionSettings::instance(), QStringLiteral("Brenvale"));
        WorkerTaskList::instance().clear();
    }
    ~DemoOrder()
    {
        WorkerTaskList::instance().clear();
        Clock::setFixed(QDateTime());
    }

    // A customer with a term of at least 28 days, nothing pending, and the
    // standard price table "1", which lists every product.
    bool chooseCustomer()
    {
        QSqlQuery q = db::exec(db, QStringLiteral("select c.cliente_id, c.cnpj, t.nome_tabela from clientes c "
                                                  "join tabela_preco_cliente x on x.cliente_id = c.cliente_id "
                                                  "join tabela_preco t on t.tabela_id = x.tabela_id "
                                                  "where x.tabela_id = '1' and c.prazo_medio_maximo >= 28 "
                                                  "and not exists (select 1 from vendas_pendentes v where v.cliente_id = c.cliente_id) "
                                                  "order by c.cliente_id"));
        if (!q.next())
            return false;
        clienteId = q.value(0).toString();
        cnpj = q.value(1).toString();
        nomeTabela = q.value(2).toString();
        return true;
    }

    QVariant scalar(const QString &sql, db::Params params = {}) { return db::scalar(db, sql, params); }

    ProgramFolderFixture folder;
    QSqlDatabase db;
    QString clienteId, cnpj, nomeTabela;
};

void open(TFEmissaoPedido &w)
{
    w.show();
    QCoreApplication::processEvents();
    w.activateWindow();
    (void)test::waitUntil(QStringLiteral("the order window is active"), [&] { return w.isActiveWindow(); });
}

void chooseHeader(TFEmissaoPedido &w, const DemoOrder &d)
{
    QComboBox *customer = OrderWindowParts(w).customer;
    const int c = customer->findText(d.cnpj, Qt::MatchStartsWith);
    QVERIFY(c >= 0);
    customer->setCurrentIndex(c);
    Q_EMIT customer->activated(c);
    QComboBox *table = OrderWindowParts(w).table;
    const int t = table->findText(d.nomeTabela);
    QVERIFY(t >= 0);
    table->setCurrentIndex(t);
    Q_EMIT table->activated(t);
    QCOMPARE(w.currentCustomer()->clienteId, d.clienteId);
}

// Types into a cell's editor as the user does: the first key opens it,
// Enter posts it.
void typeInto(QTableWidget *t, int row, int col, const QString &text)
{
    t->setFocus();
    t->setCurrentCell(row, col);
    QWidget *editor = t->indexWidget(t->model()->index(row, col));
    if (!editor) {
        QTest::keyClick(t, text.at(0).toLatin1());
        editor = t->indexWidget(t->model()->index(row, col));
        QVERIFY(editor);
        QTest::keyClicks(editor, text.mid(1));
    } else {
        qobject_cast<QLineEdit *>(editor)->selectAll();
        QTest::keyClicks(editor, text);
    }
    QTest::keyClick(editor, Qt::Key_Return);
}

struct KitLine
{
    QString produtoId;
    qint64 quantidade;
    Money precoLiquido;
};

QList<KitLine> kitLines(DemoOrder &d, const QString &comboId)
{
    QList<KitLine> out;
    QSqlQuery q = db::exec(d.db, QStringLiteral("select produto_id, quantidade, preco, desconto1, desconto2 "
                                                "from tabela_promocional_item where tabela_id = :t order by produto_id"),
                           {{":t", comboId}});
    while (q.next())
        out << KitLine{q.value(0).toString(), Money::fromVariant(q.value(1)).toInt64(),
                       netPrice(Money::fromVariant(q.value(2)), Money::fromVariant(q.value(3)),
                                Money::fromVariant(q.value(4)))};
    return out;
}

} // namespace

class TestPromoE2e : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The combos window opens over the order window (by its timer or its
    // "Abrir Combos" button); two kits of "121" typed in "Qtd"; "Finalizar"
    // stores the kit's lines at the kit's prices and empties the working
    // order, combo marks included.
    void kitCountTypedAndOrderFinished()
    {
        DemoOrder d;
        QVERIFY(d.chooseCustomer());
        ScriptedDialogPresenter dialogs;
        TFEmissaoPedido w({}, d.db);
        promo::attachToOrderWindow(w, {});

        // Whenever the combos window shows, the first time two kits of
        // "121" are typed; then it is closed.
        int shown = 0;
        bool typed = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto *combos = qobject_cast<promo::TFCombos *>(QApplication::activeModalWidget());
            if (!combos)
                return;
            ++shown;
            if (!typed) {
                auto *kits = combos->findChild<QTableWidget *>(QStringLiteral("kits"));
                QCOMPARE(kits->item(0, 0)->text(), QStringLiteral("121"));
                typeInto(kits, 0, 2, QStringLiteral("2"));
                typed = true;
            }
            combos->done(0);
        });
        driver.start(20);

        open(w);
        chooseHeader(w, d);
        if (!shown)
            QTest::mouseClick(OrderWindowParts(w).abrirCombos, Qt::LeftButton);
        (void)test::waitUntil(QStringLiteral("the quantity is typed"), [&] { return typed; });

        const QList<KitLine> lines = kitLines(d, QStringLiteral("121"));
        QVERIFY(lines.size() >= 2);
        for (const KitLine &l : lines) {
            QCOMPARE(d.scalar(QStringLiteral("select quantidade from produtos where produto_id = :p"), {{":p", l.produtoId}})
                         .toLongLong(),
                     2 * l.quantidade);
            QCOMPARE(d.scalar(QStringLiteral("select tabela_promocional_id from produtos where produto_id = :p"),
                              {{":p", l.produtoId}})
                         .toString(),
                     QStringLiteral("121"));
        }
        // The order window shows the kit.
        (void)test::waitUntil(QStringLiteral("the order grid shows every line"), [&] { return OrderWindowParts(w).orderModel()->rowCount() == lines.size(); });

        dialogs.requests.clear();
        QTest::mouseClick(OrderWindowParts(w).finalizar, Qt::LeftButton);
        QVERIFY2(dialogs.texts().contains(QStringLiteral("Deseja gravar o pedido.:00001?")),
                 qPrintable(dialogs.texts().join(QLatin1String(" | "))));

        QSqlQuery q = db::exec(d.db, QStringLiteral("select produto_id, quantidade, preco_liquido, tabela_promocional_id, "
                                                    "tabela_promocional_id_combo from pedido_item where pedido_id = '00001'"));
        QHash<QString, QSqlRecord> stored;
        while (q.next())
            stored.insert(q.value(0).toString(), q.record());
        q.finish();
        QCOMPARE(stored.size(), lines.size());
        for (const KitLine &l : lines) {
            QVERIFY2(stored.contains(l.produtoId), qPrintable(l.produtoId));
            const QSqlRecord &r = stored[l.produtoId];
            QCOMPARE(r.value(1).toString(), QString::number(2 * l.quantidade));
            QCOMPARE(Money::fromVariant(r.value(2)), l.precoLiquido);
            QCOMPARE(r.value(3).toString(), QStringLiteral("121"));
            QCOMPARE(r.value(4).toString(), QStringLiteral("121"));
        }
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from produtos where quantidade is not null "
                                         "or tabela_promocional_id is not null"))
                     .toInt(),
                 0);
        driver.stop();
    }

    // A quantity typed into a band of an open promotion: the order window,
    // refreshed, prices the line by that band.
    void promotionQuantityPricesTheBand()
    {
        DemoOrder d;
        QVERIFY(d.chooseCustomer());
        ScriptedDialogPresenter dialogs;
        TFEmissaoPedido w({}, d.db);
        open(w);
        chooseHeader(w, d); // the order window remembers the customer and the table

        // The demo promotion "301" has a product in two bands.
        QSqlQuery q = db::exec(d.db, QStringLiteral("select produto_id, quantidade, preco, desconto1, desconto2 "
                                                    "from tabela_promocional_item where tabela_id = '301' "
                                                    "and progressivo_id = '9000002'"));
        QVERIFY(q.next());
        const QString produtoId = q.value(0).toString();
        const qint64 bandStart = Money::fromVariant(q.value(1)).toInt64();
        const Money bandNet =
            netPrice(Money::fromVariant(q.value(2)), Money::fromVariant(q.value(3)), Money::fromVariant(q.value(4)));
        q.finish();

        promo::TFPromocoes p({}, d.db);
        QObject::connect(&p, &promo::TFPromocoes::orderChanged, &w, [&w] { w.AtualizarPedidos(); });
        p.show();
        auto *promotions = p.findChild<QTableWidget *>(QStringLiteral("promotions"));
        (void)test::waitUntil(QStringLiteral("the promotions are listed"), [&] { return promotions->rowCount() > 0; });
        p.expandPromotion(QStringLiteral("301"));
        int row = -1;
        for (int i = 0; i < p.lines().size(); ++i)
            if (p.lines()[i].produtoId == produtoId && p.lines()[i].qtdMin == bandStart)
                row = i;
        QVERIFY(row >= 0);
        typeInto(p.findChild<QTableWidget *>(QStringLiteral("lines")), row, 10, QString::number(bandStart));
        (void)test::waitUntil(QStringLiteral("the promotion line holds the typed quantity"), [&] { return p.lines().size() > row && p.lines()[row].quantidade.value_or(0) >= bandStart; });

        const int index = w.engine().indexOf(produtoId);
        QVERIFY(index >= 0);
        (void)test::waitUntil(QStringLiteral("the product is in the order grid"), [&] { return OrderWindowParts(w).orderModel()->rowOf(index) >= 0; });
        const PricedItem &priced = w.engine().priced(index, GridKind::InOrder);
        QCOMPARE(priced.precoLiquido, bandNet);
        QVERIFY(priced.promoTable >= 0);
        QCOMPARE(w.engine().promoTable(priced.promoTable).id, QStringLiteral("301"));
    }
};

QTEST_MAIN(TestPromoE2e)
#include "test_promo_e2e.moc"
