// The order window driven as a user drives it, on the demo distributor's
// data: a customer and a price table chosen, quantities typed into the grids'
// quantity cells, the payment days typed, "Finalizar" pressed, and the stored
// order read back from the database.

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "demodata/DemoData.h"
#include "order/OrderWindowParts.h"
#include "order/ui/TFEmissaoPedido.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

#include <cmath>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::OrderWindowParts;
using quorvel::test::ProgramFolderFixture;

namespace {

// The clock is fixed at kNow before anything else runs, and the demo data is generated for kToday,
// so the stored DATA_PEDIDO and DATA_HORA_GRAVACAO can be compared with these exact values.
const QDate kToday(2024, 5, 10);
const QDateTime kNow(kToday, QTime(10, 0));
// The demo data set is narrowed to this user and loaded under it.
const QString kUser = QStringLiteral("0000000001");

// A product of the demo catalogue priced by the plain price table.
struct Item
{
    QString id;
    // Sale multiple. The tests treat 0 or 1 as "no multiple" (multiplo <= 1).
    qint64 multiplo = 0;
    // Units per box. The first test rounds item A up to whole boxes of this size.
    qint64 embalagem = 0;
    // Stock on hand. plainItems only returns products with at least 200.
    qint64 estoque = 0;
    // Price and the two discounts of the price-table row, as read from tabela_preco_item.
    Money preco, d1, d2;
    // Tax-substitution rates of the customer's state (none when !hasTax).
    bool hasTax = false;
    long double ri = 0, iva = 0, ric = 0, icmsi = 0;

    // Net price: the combined discount at 2 places, the price less it at 4
    // and then at 2 places, both as the database rounds.
    Money net() const
    {
        // Example: with a price of 10.00 and a combined discount of 12.34, the price less the
        // discount is 8.766, which becomes 8.7660 at 4 places and 8.77 at 2.
        const Money c = combinedDiscount(d1, d2).round2Db();
        return (preco - preco * c / Money(100)).rounded(4, Rounding::HalfAwayFromZero).round2Db();
    }
    // "% Desc." of the row: how far the net price is below the price.
    Money desconto() const
    {
        // If rounding leaves the net equal to the price, or there is no discount, the expected
        // DESCONTO is the default Money.
        if (!(net() < preco))
            return Money();
        // p is the net as a percentage of the price, minus 100, so it is negative. For example,
        // 8.77 of 10.00 gives 87.7 - 100 = -12.3. Negated and scaled by 100 this is 1230, which
        // stands for 12.30%, rounded by nearbyintl in the current rounding mode.
        const long double p = (static_cast<long double>(net().raw()) / preco.raw()) * 100.0L - 100.0L;
        return Money::fromRaw(qint64(std::nearbyintl(-p * 100.0L)) * 100);
    }
    // ST per unit, in extended precision, halves to even at the cent.
    Money valorSt() const
    {
        // Products without an ST row for the customer's state expect zero VALOR_ST and TOTAL_ST.
        if (!hasTax)
            return Money();
        // p is the net price in currency units rather than in raw Money units.
        const long double p = static_cast<long double>(net().raw()) / Money::Scale;
        // The price less ri percent, raised by iva percent and taxed at icmsi, less the price
        // reduced by ric percent taxed at icmsi. Example: p = 10, ri = ric = 0, iva = 40, icmsi =
        // 18 gives 10*1.4*0.18 - 10*0.18 = 2.52 - 1.80 = 0.72.
        const long double v =
            (p - ri * p / 100) * (1 + iva / 100) * icmsi / 100 - (p - ric * p / 100) * icmsi / 100;
        return Money::fromRaw(qint64(std::nearbyintl(v * 100.0L)) * 100);
    }
};

// Shorthand for reading database columns as Money. It is also used for quantities, which are then
// taken as whole numbers with toInt64.
Money money(const QVariant &v)
{
    return Money::fromVariant(v);
}

// Fresh demo database and session for each test. Members are destroyed in reverse order, so db is
// released before folder.
class DemoOrder
{
public:
    DemoOrder()
    {
        Clock::setFixed(kNow);
        db = folder.open();
        QString error;
        // Generation and loading both happen under the fixed clock. Any load failure aborts the
        // whole test run through qFatal instead of failing a single test.
        const demo::DataSet data = demo::forUser(demo::generate(demo::Scale::Small, 7, kToday), kUser);
        if (!demo::loadIntoDatabase(data, db, kUser, &error))
            qFatal("demo data: %s", qPrintable(error));
        // The synchronisation of today.
        db::exec(db, QStringLiteral("update parametros set data_hora_atualizacao = :agora"), {{":agora", kNow}});
        // Settings are cleared before ValidacaoInicial runs against this database, so nothing left
        // over from an earlier test reaches the window.
        SessionSettings::instance().clear();
        ValidacaoInicial(db, SessionSettings::instance(), QStringLiteral("Brenvale"));
        // The task list starts empty, so the later EnviaPedidos checks only see what this test
        // queued.
        WorkerTaskList::instance().clear();
    }
    // Undoes the process-wide state set in the constructor, so the next test starts with a normal
    // clock and an empty task list.
    ~DemoOrder()
    {
        WorkerTaskList::instance().clear();
        Clock::setFixed(QDateTime());
    }

    // A customer taxed by ST, with a term of at least 28 days and nothing
    // pending, and its first price table.
    bool chooseCustomer()
    {
        // Ordering by cliente_id makes the choice repeatable. Only the first matching customer is
        // used.
        QSqlQuery q = db::exec(db, QStringLiteral("select c.cliente_id, c.cnpj, c.uf from clientes c "
                                                  "where c.st = 'S' and c.prazo_medio_maximo >= 28 "
                                                  "and exists (select 1 from tabela_preco_cliente t where t.cliente_id = c.cliente_id) "
                                                  "and not exists (select 1 from vendas_pendentes v where v.cliente_id = c.cliente_id) "
                                                  "order by c.cliente_id"));
        // Returns false when no customer qualifies; callers wrap the call in QVERIFY.
        if (!q.next())
            return false;
        clienteId = q.value(0).toString();
        cnpj = q.value(1).toString();
        uf = q.value(2).toString();
        // The first query is finished before the table query runs on the same connection.
        q.finish();
        // A priority of 0 or null sorts as 9999, that is, last. Example: priorities 0, 2 and 1 are
        // tried in the order 1, 2, then the 0 one, with ties broken by table name.
        QSqlQuery t = db::exec(db,
                               QStringLiteral("select t.tabela_id, t.nome_tabela from tabela_preco_cliente c "
                                              "join tabela_preco t on t.tabela_id = c.tabela_id where c.cliente_id = :c "
                                              "order by coalesce(nullif(t.prioridade, 0), 9999), t.nome_tabela"),
                               {{":c", clienteId}});
        if (!t.next())
            return false;
        tabelaId = t.value(0).toString();
        nomeTabela = t.value(1).toString();
        return true;
    }

    // Products of the table with plenty of stock, no daily limit, no
    // promotion or combo and no block of any kind.
    QList<Item> plainItems()
    {
        QList<Item> out;
        // Column 11, the ST table's own key, is read only to learn whether the left join matched
        // for the customer's state.
        QSqlQuery q = db::exec(
            db,
            QStringLiteral("select p.produto_id, p.multiplo_venda, p.embalagem_padrao, e.quantidade, i.preco, "
                           "i.desconto1, i.desconto2, s.redutor_interno, s.iva_interno, s.redutor_interno_icms, "
                           "s.icms_interno, s.produto_id from produtos p "
                           "join tabela_preco_item i on i.produto_id = p.produto_id and i.tabela_id = :t "
                           "join estoque e on e.produto_id = p.produto_id "
                           "join categoria g on g.categoria_id = p.categoria_id "
                           "left join produtos_st s on s.produto_id = p.produto_id and s.uf = :uf "
                           "where e.quantidade >= 200 and coalesce(p.quantidade_limite_venda, 0) = 0 "
                           "and i.preco > 0 "
                           "and not exists (select 1 from tabela_promocional_item x where x.produto_id = p.produto_id) "
                           "and not exists (select 1 from produtos_blo_cliente b where b.produto_id = p.produto_id) "
                           "and not exists (select 1 from bloqueios_gerais g where g.origem_id in "
                           "(p.produto_id, p.fabricante_id, p.fornecedor_id, p.grupo_id)) "
                           "order by p.produto_id"),
            {{":t", tabelaId}, {":uf", uf}});
        while (q.next()) {
            Item it;
            it.id = q.value(0).toString();
            // Quantities come back as database numerics. They are read through Money and truncated
            // to whole units.
            it.multiplo = money(q.value(1)).toInt64();
            it.embalagem = money(q.value(2)).toInt64();
            it.estoque = money(q.value(3)).toInt64();
            it.preco = money(q.value(4));
            it.d1 = money(q.value(5));
            it.d2 = money(q.value(6));
            // hasTax comes from the joined key and not from the rates, because a matched row may
            // still have zero rates.
            it.hasTax = !q.value(11).isNull();
            it.ri = q.value(7).toDouble();
            it.iva = q.value(8).toDouble();
            it.ric = q.value(9).toDouble();
            it.icmsi = q.value(10).toDouble();
            out << it;
        }
        return out;
    }

    // Single-value query on this fixture's connection.
    QVariant scalar(const QString &sql, db::Params params = {}) { return db::scalar(db, sql, params); }

    ProgramFolderFixture folder;
    QSqlDatabase db;
    QString clienteId, cnpj, uf, tabelaId, nomeTabela;
};

// Opens the window and returns only once it is active, because the focus changes and key clicks
// that follow are aimed at its widgets.
void open(TFEmissaoPedido &w)
{
    w.show();
    QCoreApplication::processEvents(); // the opening runs right after the show
    w.activateWindow();
    QUORVEL_WAIT_UNTIL("the order window is active", [&] { return w.isActiveWindow(); });
}

// The customer and table chosen in the two selectors, as the drop-downs do.
void chooseHeader(TFEmissaoPedido &w, const DemoOrder &d)
{
    // The customer entry is found by its text starting with the CNPJ. setCurrentIndex alone does
    // not emit activated, so the signal is emitted the way a user's pick would emit it.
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
    // Confirms that the window actually took both choices before any item is typed.
    QCOMPARE(w.currentCustomer()->clienteId, d.clienteId);
    QCOMPARE(w.currentTable()->tabelaId, d.tabelaId);
}

// The product listed by typing its code in the search box.
int search(TFEmissaoPedido &w, const QString &produtoId)
{
    // Any previous search text is cleared so the new code replaces it.
    OrderWindowParts(w).search->clear();
    QTest::keyClicks(OrderWindowParts(w).search, produtoId);
    QTest::keyClick(OrderWindowParts(w).search, Qt::Key_Return);
    // The product's engine index is mapped to a row of the source model and then through the
    // grid's proxy, because the view shows proxy rows. Returns -1 when the product is not listed,
    // which typeQuantity then fails on.
    const int e = w.engine().indexOf(produtoId);
    const int row = OrderWindowParts(w).productModel()->rowOf(e);
    if (row < 0)
        return -1;
    auto *proxy = static_cast<QSortFilterProxyModel *>(OrderWindowParts(w).products->model());
    return proxy->mapFromSource(OrderWindowParts(w).productModel()->index(row, 0)).row();
}

int orderRow(TFEmissaoPedido &w, const QString &produtoId)
{
    // Same mapping as search, but for the in-order grid. Returns -1 when the product is not in the
    // working order.
    const int row = OrderWindowParts(w).orderModel()->rowOf(w.engine().indexOf(produtoId));
    if (row < 0)
        return -1;
    auto *proxy = static_cast<QSortFilterProxyModel *>(OrderWindowParts(w).inOrder->model());
    return proxy->mapFromSource(OrderWindowParts(w).orderModel()->index(row, 0)).row();
}

// Types a quantity into a grid's "Qtde." cell: the first key opens the
// cell's editor, the rest goes into it and Enter commits it.
void typeQuantity(QTableView *grid, int row, const QString &text)
{
    // A row of -1 from search or orderRow fails the test here.
    QVERIFY(row >= 0);
    const QModelIndex cell = grid->model()->index(row, OrderGridModel::ColQuantidade);
    grid->setFocus();
    grid->setCurrentIndex(cell);
    // The first character is sent to the grid itself. Finding a QLineEdit index widget whose text
    // is that character shows the key both opened the editor and was kept.
    QTest::keyClick(grid, text.at(0).toLatin1());
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    QVERIFY(editor);
    QCOMPARE(editor->text(), text.left(1));
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the editor from the event loop.
    QUORVEL_WAIT_UNTIL("the quantity editor is committed and closed", [&] { return !grid->indexWidget(cell); });
}

// Replaces the text of a payment box as typed, then Enter.
void typeInto(QLineEdit *box, const QString &text)
{
    box->setFocus();
    // Ctrl+A selects the existing text, so the typed text replaces it instead of being appended.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// produtos.quantidade holds the working order's quantity for each product. -1 means the product
// has no quantity, that is, it is not in the working order.
qint64 workingQuantity(DemoOrder &d, const QString &produtoId)
{
    const QVariant v = d.scalar(QStringLiteral("select quantidade from produtos where produto_id = :p"), {{":p", produtoId}});
    return v.isNull() ? -1 : v.toLongLong();
}

} // namespace

// Each slot builds its own DemoOrder, so the two tests share no database.
class TestOrderWindowE2e : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three items typed (one through the sale-multiple question, one changed
    // again in the in-order grid), two installments typed, "Finalizar" with
    // Sim / Sim: the order is stored and queued, the working order emptied.
    void typedOrderIsStored()
    {
        DemoOrder d;
        QVERIFY(d.chooseCustomer());
        const QList<Item> items = d.plainItems();
        std::optional<Item> a, b, c;
        // The else-if chain fills at most one slot per item. B takes the first product with a
        // multiple; A and C take the first two without one, and A must also have a box size.
        for (const Item &it : items) {
            if (!b && it.multiplo > 1)
                b = it;
            else if (!a && it.multiplo <= 1 && it.embalagem > 0)
                a = it;
            else if (!c && it.multiplo <= 1)
                c = it;
        }
        QVERIFY2(a && b && c, "the demo catalogue has plain products of each kind");

        // Created before the window. It records the dialog requests and their texts, and replies
        // from answers.
        ScriptedDialogPresenter dialogs;
        TFEmissaoPedido w({}, d.db);
        open(w);
        // The order number is checked before anything is typed.
        QCOMPARE(w.NumeroPedido(), QStringLiteral("00001"));
        chooseHeader(w, d);
        // Typed in lower case; the header is later expected to hold "PC123".
        QTest::keyClicks(OrderWindowParts(w).pedidoCliente, QStringLiteral("pc123"));

        // A: 3 in the product grid.
        typeQuantity(OrderWindowParts(w).products, search(w, a->id), QStringLiteral("3"));
        QCOMPARE(workingQuantity(d, a->id), 3);
        QCOMPARE(OrderWindowParts(w).orderModel()->rowCount(), 1);

        // B: one above its sale multiple; "Sim" takes the next multiple.
        const qint64 typedB = b->multiplo + 1;
        const qint64 storedB = 2 * b->multiplo;
        dialogs.answers = {mrYes};
        typeQuantity(OrderWindowParts(w).products, search(w, b->id), QString::number(typedB));
        // Lines in the question are separated by \r.
        const QString question = QStringLiteral("Esse produto, só pode ser vendido em quantidades múltiplas de %1!\r"
                                                "Exemplos: %1, %2 e %3.\rDeseja pedir %4 unidades?")
                                     .arg(b->multiplo)
                                     .arg(2 * b->multiplo)
                                     .arg(3 * b->multiplo)
                                     .arg(storedB);
        QCOMPARE(dialogs.texts(), QStringList{question});
        QCOMPARE(dialogs.requests.first().kind, int(mtConfirmation));
        QCOMPARE(workingQuantity(d, b->id), storedB);

        // C: 5 in the product grid.
        typeQuantity(OrderWindowParts(w).products, search(w, c->id), QStringLiteral("5"));
        // Each of A, B and C now has its own row in the in-order grid.
        QCOMPARE(OrderWindowParts(w).orderModel()->rowCount(), 3);

        // A again, in the in-order grid: whole boxes enough to pass the
        // minimum order and two installments of the minimum installment.
        const Money others = b->net() * Money(int(storedB)) + c->net() * Money(5);
        qint64 boxes = 1;
        // Finds the fewest whole boxes that bring the order to 450. Example: net 4.00, 12 per box
        // and others 300 give 348, 396, 444, then 492, so storedA = 48.
        while (a->net() * Money(int(a->embalagem * boxes)) + others < Money(450))
            ++boxes;
        const qint64 storedA = a->embalagem * boxes;
        // plainItems only guarantees 200 in stock, so the rounded-up quantity is checked against
        // A's stock.
        QVERIFY(storedA <= a->estoque);
        typeQuantity(OrderWindowParts(w).inOrder, orderRow(w, a->id), QString::number(storedA));
        QCOMPARE(workingQuantity(d, a->id), storedA);
        // Editing in the in-order grid leaves the product list empty.
        QCOMPARE(OrderWindowParts(w).productModel()->rowCount(), 0); // the product list closes

        struct Expected
        {
            const Item *item;
            qint64 quantity;
        };
        // The pointers refer to the Items held in a, b and c, which live until the end of the
        // test.
        const QList<Expected> expected{{&*a, storedA}, {&*b, storedB}, {&*c, 5}};
        Money total, totalSt;
        // The expected totals add up line totals built from the same per-unit net and ST values as
        // the stored rows.
        for (const Expected &e : expected) {
            total += e.item->net() * Money(int(e.quantity));
            totalSt += e.item->valorSt() * Money(int(e.quantity));
        }
        // The deferred totals of the in-order grid.
        QUORVEL_WAIT_UNTIL("the in-order total shows the expected amount",
                           [&] { return OrderWindowParts(w).total("totalPed")->text() == total.toDisplay(2); });
        QCOMPARE(OrderWindowParts(w).total("totalDisp")->text(), total.toDisplay(2));
        QCOMPARE(OrderWindowParts(w).total("totalSt")->text(), totalSt.toDisplay(2));

        // Two installments, 14 and 28 days.
        typeInto(OrderWindowParts(w).day(1), QStringLiteral("14"));
        typeInto(OrderWindowParts(w).day(2), QStringLiteral("28"));

        // Nothing may be queued before the order is finished.
        QVERIFY(!WorkerTaskList::instance().contains(QStringLiteral("EnviaPedidos")));
        dialogs.requests.clear();
        // The first Sim answers the save question and the second the send question.
        dialogs.answers = {mrYes, mrYes};
        QTest::mouseClick(OrderWindowParts(w).finalizar, Qt::LeftButton);
        QCOMPARE(dialogs.texts(),
                 (QStringList{QStringLiteral("Deseja gravar o pedido.:00001?"), QStringLiteral("Enviar o pedido.:00001?")}));

        // The header.
        QSqlQuery h = db::exec(d.db, QStringLiteral("select * from pedido"));
        QVERIFY(h.next());
        const QSqlRecord r = h.record();
        QCOMPARE(r.value("PEDIDO_ID").toString(), QStringLiteral("00001"));
        QCOMPARE(r.value("CLIENTE_ID").toString(), d.clienteId);
        QCOMPARE(r.value("CNPJ").toString(), d.cnpj);
        QCOMPARE(r.value("RAZAO_SOCIAL").toString(),
                 d.scalar(QStringLiteral("select razao_social from clientes where cliente_id = :c"), {{":c", d.clienteId}})
                     .toString());
        QCOMPARE(r.value("TABELA_ID").toString(), d.tabelaId);
        QCOMPARE(r.value("NOME_TABELA").toString(), d.nomeTabela);
        QCOMPARE(r.value("DATA_PEDIDO").toDate(), kToday);
        QCOMPARE(r.value("STATUS").toString(), QStringLiteral("C"));
        QCOMPARE(r.value("PRAZO1").toString(), QStringLiteral("14"));
        QCOMPARE(r.value("PRAZO2").toString(), QStringLiteral("28"));
        // Installments that were not typed are stored as "0".
        for (int i = 3; i <= 12; ++i)
            QCOMPARE(r.value(QStringLiteral("PRAZO%1").arg(i)).toString(), QStringLiteral("0"));
        QCOMPARE(r.value("PEDIDO_CLIENTE").toString(), QStringLiteral("PC123"));
        QCOMPARE(r.value("AUTENTICACAO").toString(),
                 d.scalar(QStringLiteral("select autenticacao from parametros")).toString());
        QCOMPARE(money(r.value("TOTAL_LIQUIDO")), total);
        // Equal to the order total, since every chosen product has enough stock.
        QCOMPARE(money(r.value("TOTAL_LIQUIDO_ESTOQUE")), total);
        QCOMPARE(money(r.value("TOTAL_ST")), totalSt);
        QCOMPARE(r.value("OBS_CLIENTE").toString(), QString());
        QCOMPARE(r.value("PEDIDO_INTEGRADO").toString(), QStringLiteral("N"));
        QCOMPARE(r.value("STATUS_RETORNO").toString(), QStringLiteral("P"));
        QCOMPARE(r.value("TIPO_PEDIDO_INTEGRACAO").toString(), QString());
        QCOMPARE(r.value("ALTERANDO").toString(), QStringLiteral("N"));
        QCOMPARE(r.value("FECHADA").toString(), QString());
        QCOMPARE(r.value("PEDIDO_DISTRIBUIDORA").toString(), QStringLiteral("0"));
        QVERIFY(!h.next());
        h.finish();

        // The items.
        QSqlQuery q = db::exec(d.db, QStringLiteral("select * from pedido_item where pedido_id = '00001'"));
        // Items are keyed by product, so the checks do not depend on the order of the stored rows.
        QHash<QString, QSqlRecord> stored;
        while (q.next())
            stored.insert(q.value("PRODUTO_ID").toString(), q.record());
        q.finish();
        QCOMPARE(stored.size(), 3);
        for (const Expected &e : expected) {
            QVERIFY2(stored.contains(e.item->id), qPrintable(e.item->id));
            const QSqlRecord &it = stored[e.item->id];
            QCOMPARE(it.value("TABELA_ID").toString(), d.tabelaId);
            QCOMPARE(it.value("QUANTIDADE").toString(), QString::number(e.quantity));
            // The selling price is the table price at 2 places by round2, not by the database
            // rounding used for the net.
            QCOMPARE(money(it.value("PRECO_VENDA")), e.item->preco.round2());
            QCOMPARE(money(it.value("DESCONTO")), e.item->desconto());
            QCOMPARE(money(it.value("PRECO_LIQUIDO")), e.item->net());
            QCOMPARE(money(it.value("TOTAL_LIQUIDO")), e.item->net() * Money(int(e.quantity)));
            QCOMPARE(money(it.value("VALOR_ST")), e.item->valorSt());
            QCOMPARE(money(it.value("TOTAL_ST")), e.item->valorSt() * Money(int(e.quantity)));
            QCOMPARE(it.value("TABELA_PROMOCIONAL_ID").toString(), QString());
            QCOMPARE(it.value("TABELA_PROMOCIONAL_ID_COMBO").toString(), QString());
            QCOMPARE(it.value("DATA_HORA_GRAVACAO").toDateTime(), kNow);
            QCOMPARE(it.value("BLOQUEADO").toString(), QStringLiteral("N"));
        }

        // The sequence, the working order, the upload, the window.
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from seq_pedido")).toInt(), 1);
        QCOMPARE(d.scalar(QStringLiteral("select pedido_id from seq_pedido")).toInt(), 1);
        // The working order is emptied: no product keeps a quantity or a promotional table.
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from produtos where quantidade is not null "
                                         "or tabela_promocional_id is not null"))
                     .toInt(),
                 0);
        // Sending was queued and the window closed itself.
        QVERIFY(WorkerTaskList::instance().contains(QStringLiteral("EnviaPedidos")));
        QVERIFY(!w.isVisible());
    }

    // An order under the minimum order value is not stored: the notice, and
    // the working order and the window stay for correction.
    void belowMinimumIsNotStored()
    {
        DemoOrder d;
        QVERIFY(d.chooseCustomer());
        const QList<Item> items = d.plainItems();
        std::optional<Item> a;
        // There is no break, so the last qualifying product is used. A net below 100 keeps 2 units
        // under the 300 minimum.
        for (const Item &it : items)
            if (it.multiplo <= 1 && it.net() < Money(100))
                a = it;
        QVERIFY(a);

        ScriptedDialogPresenter dialogs;
        TFEmissaoPedido w({}, d.db);
        open(w);
        chooseHeader(w, d);
        typeQuantity(OrderWindowParts(w).products, search(w, a->id), QStringLiteral("2"));
        QCOMPARE(workingQuantity(d, a->id), 2);
        const Money total = a->net() * Money(2);
        QCOMPARE(OrderWindowParts(w).total("totalPed")->text(), total.toDisplay(2));
        // Below the minimum of 300.00 the totals panel is dark red.
        QCOMPARE(OrderWindowParts(w).totals->palette().color(QPalette::Window), QColor(108, 0, 0));

        typeInto(OrderWindowParts(w).count, QStringLiteral("1"));
        dialogs.requests.clear();
        QTest::mouseClick(OrderWindowParts(w).finalizar, Qt::LeftButton);
        // The warning quotes the minimum as R$ 300,00 and the order total through toDisplay(2),
        // ending with a period.
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral("O total do pedido, não atingiu o valor mínimo.\r"
                                            "Valor mínimo do pedido R$ 300,00.\r"
                                            "Valor do pedido R$ ")
                             + total.toDisplay(2) + QLatin1Char('.')});
        QCOMPARE(dialogs.requests.first().kind, int(mtWarning));

        // Nothing is written and the sequence is untouched, so the number shown stays 00001.
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from pedido")).toInt(), 0);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from pedido_item")).toInt(), 0);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from seq_pedido")).toInt(), 0);
        // The working order keeps the typed quantity, ready to be corrected.
        QCOMPARE(workingQuantity(d, a->id), 2);
        QVERIFY(!WorkerTaskList::instance().contains(QStringLiteral("EnviaPedidos")));
        QVERIFY(w.isVisible());
        QCOMPARE(OrderWindowParts(w).orderModel()->rowCount(), 1);
        QCOMPARE(w.NumeroPedido(), QStringLiteral("00001"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestOrderWindowE2e)
#include "test_order_window_e2e.moc"
