/*
 * Qt tests of the order list: status captions and colours, returned-quantity colours, the context
 * menu by status and age, the loading of orders and items, the table models, and the list's
 * actions. Each test gets a new program folder and database in init, with the clock fixed to one
 * day at 10:00 and the worker task list cleared; cleanup releases them in reverse. Dialogs are
 * answered by a ScriptedDialogPresenter, given one answer per dialog in the order the rows pair
 * them, and its texts() holds every message shown, which the tests compare word for word.
 */
#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/WorkerTaskList.h"
#include "orders/OrderList.h"
#include "orders/OpenTitles.h"
#include "orders/OrderListModels.h"
#include "orders/Shortages.h"
#include "orders/OrdersFixture.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::orders;
using namespace quorvel::test;

namespace {

// The day the clock is fixed to; order dates and menu ages are measured from it.
const QDate kToday(2026, 3, 5);
using Outcome = OrderListActions::Outcome;

// Finds the order by id in the full loaded list, or gives a default-constructed row when no order
// matches.
OrderRow rowOf(const QSqlDatabase &db, const QString &id)
{
    for (const OrderRow &r : loadOrders(db))
        if (r.pedidoId == id)
            return r;
    return {};
}

// The read-only list models share one contract: the rows are replaced as a
// whole (one reset), a row is found by position and nothing past either
// end, every cell is selectable and none editable, and each column has its
// caption.
template <typename Model, typename Row> void checkRowTable(const QList<Row> &rows)
{
    // QAbstractItemModelTester checks the model's contract on every later call and reports a
    // breach as a QtTest failure.
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setRows(rows);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), int(rows.size()));
    QCOMPARE(model.columnCount(), int(Model::ColumnCount));
    // A valid parent has no children: the model is a flat table.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    // rowAt gives a pointer into the stored rows, so the last one is compared by address; callers
    // must pass at least one row for this and index(0, 0) to mean anything.
    QCOMPARE(model.rowAt(int(rows.size()) - 1), &model.rows().last());
    QVERIFY(!model.rowAt(-1));
    QVERIFY(!model.rowAt(int(rows.size())));
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::NoItemFlags));
    for (int column = 0; column < model.columnCount(); ++column)
        QVERIFY2(!model.headerData(column, Qt::Horizontal).toString().isEmpty(), qPrintable(QString::number(column)));
    // One column past the end has no caption at all.
    QVERIFY(!model.headerData(model.columnCount(), Qt::Horizontal).isValid());
    // Clearing is another whole reset, the second one counted.
    model.setRows({});
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.rowAt(0));
}

} // namespace

// Lets QFETCH and addColumn carry these types in the data tables.
Q_DECLARE_METATYPE(quorvel::orders::MasterMenu)
Q_DECLARE_METATYPE(quorvel::orders::OrderListActions::Outcome)

class TestOrderList : public QObject
{
    Q_OBJECT

private:
    // Owns the program folder whose database m_db opens; cleanup drops m_db before resetting it.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;

    QString status(const QString &id) const
    {
        return db::scalar(m_db, QStringLiteral("select status from pedido where pedido_id=:id"), {{":id", id}}).toString();
    }
    // Reads a working-order column on PRODUTOS; the column name goes into the SQL text and the
    // product id is bound.
    QVariant working(const QString &column, const QString &produto) const
    {
        return db::scalar(m_db, QStringLiteral("select %1 from produtos where produto_id=:p").arg(column), {{":p", produto}});
    }

    // Order 00042 "A Enviar" with two items, one in a combo, and a third
    // whose product is gone.
    void orderToEdit(const QString &letter = QStringLiteral("B"))
    {
        // F1 is the manufacturer that addProduct uses by default, so the order's products have a
        // manufacturer.
        addManufacturer(m_db, QStringLiteral("F1"), QStringLiteral("Fabricante Um"));
        addProduct(m_db, QStringLiteral("P1"), QStringLiteral("Dipirona"));
        addProduct(m_db, QStringLiteral("P2"), QStringLiteral("Amoxicilina"));
        // P3 is not part of the order; tests give it a quantity to make the working order
        // non-empty.
        addProduct(m_db, QStringLiteral("P3"), QStringLiteral("Fora do pedido"));
        addOrder(m_db, QStringLiteral("00042"), letter, kToday,
                 {{QStringLiteral("PRAZO1"), QStringLiteral("28")},
                  {QStringLiteral("PRAZO2"), QStringLiteral("35")},
                  {QStringLiteral("OBS_CLIENTE"), QStringLiteral("urgente")},
                  {QStringLiteral("PEDIDO_CLIENTE"), QStringLiteral("PC9")}});
        // P1's saved time is the day before at 8:30, which editLoadsWorkingOrder expects to see
        // carried into the working order.
        addItem(m_db, QStringLiteral("00042"), QStringLiteral("P1"), 3,
                {{QStringLiteral("TABELA_PROMOCIONAL_ID_COMBO"), QString(QLatin1String(""))},
                 {QStringLiteral("DATA_HORA_GRAVACAO"), QDateTime(kToday.addDays(-1), QTime(8, 30))}});
        addItem(m_db, QStringLiteral("00042"), QStringLiteral("P2"), 6, {{QStringLiteral("TABELA_PROMOCIONAL_ID_COMBO"), QStringLiteral("K1")}});
        // P9 has no product row, so loading must skip it.
        addItem(m_db, QStringLiteral("00042"), QStringLiteral("P9"), 1);
    }

private Q_SLOTS:
    void init()
    {
        Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        // The task list is a shared singleton; clearing it keeps tasks queued by earlier tests out
        // of the counts.
        WorkerTaskList::instance().clear();
    }
    void cleanup()
    {
        // The database handle is dropped before the folder that holds the file goes away.
        m_db = QSqlDatabase();
        m_folder.reset();
        // An empty QDateTime resets the fixed clock for the next test.
        Clock::setFixed(QDateTime());
    }

    // Captions and colours of each letter, from the list's own query.
    void statusCaptionsAndColours_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("drawn"); // what the list's cell shows; the caption when empty
        QTest::newRow("A") << "A" << "Editando" << "" << "";
        QTest::newRow("B") << "B" << "A Enviar" << "#eccd95" << "";
        QTest::newRow("C") << "C" << "Transmitindo" << "#e8a466" << "";
        QTest::newRow("D") << "D" << "Enviado" << "#d3f091" << "";
        QTest::newRow("E") << "E" << "Em Análise" << "#b0d0c5" << "";
        QTest::newRow("F") << "F" << "Processado" << "#92afc0" << "";
        QTest::newRow("G") << "G" << "Faturado" << "#72befc" << "";
        // Only H's caption differs from its cell: the query gives "Em Transito" and the model
        // draws it with the accent.
        QTest::newRow("H") << "H" << "Em Transito" << "#39a4fb" << "Em Trânsito";
        QTest::newRow("I") << "I" << "Cancelado" << "#fb6266" << "";
        QTest::newRow("J") << "J" << "Entregue" << "#39a4fb" << "";
        // Any unlisted letter is "Outros", with no colour.
        QTest::newRow("other letter") << "X" << "Outros" << "" << "";
    }
    void statusCaptionsAndColours()
    {
        QFETCH(QString, letter);
        QFETCH(QString, colour);
        addOrder(m_db, QStringLiteral("00001"), letter, kToday);
        const QList<OrderRow> rows = loadOrders(m_db);
        QCOMPARE(rows.size(), 1);
        QTEST(rows.first().status, "caption");
        QTEST(statusCaption(letter), "caption");
        QCOMPARE(rows.first().statusId, letter);
        const QColor c = statusColour(letter);
        // An invalid colour is compared as an empty string, matching the rows that have none.
        QCOMPARE(c.isValid() ? c.name() : QString(), colour);
        QFETCH(QString, drawn);
        OrderMasterModel master;
        master.setRows(rows);
        // The model's Situacao cell shows the drawn text when one is given and the caption
        // otherwise.
        QCOMPARE(master.index(0, OrderMasterModel::Situacao).data().toString(),
                 drawn.isEmpty() ? rows.first().status : drawn);
    }

    void returnedQuantityColours_data()
    {
        QTest::addColumn<QVariant>("ordered");
        QTest::addColumn<QVariant>("returned");
        QTest::addColumn<QString>("colour");
        QTest::newRow("not returned") << QVariant(3) << QVariant() << "#ff7575";
        // Nothing returned and zero returned are both the red shade.
        QTest::newRow("none served") << QVariant(3) << QVariant(0) << "#ff7575";
        // Fewer returned than ordered, 2 of 3, gives the yellow shade; 3 or more gives no colour.
        QTest::newRow("short") << QVariant(3) << QVariant(2) << "#ffe495";
        QTest::newRow("all served") << QVariant(3) << QVariant(3) << "";
        QTest::newRow("more served") << QVariant(3) << QVariant(4) << "";
    }
    void returnedQuantityColours()
    {
        QFETCH(QVariant, ordered);
        QFETCH(QVariant, returned);
        // An invalid QVariant in the data table stands for an absent quantity.
        auto opt = [](const QVariant &v) { return v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt; };
        const QColor c = returnedQuantityColour(opt(ordered), opt(returned));
        QTEST(c.isValid() ? c.name() : QString(), "colour");
    }

    void masterMenu_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("items"); // E X C R M
        // A can be edited and deleted but not cloned; B adds cloning; C only clones.
        QTest::newRow("A") << "A" << 0 << "EX...";
        QTest::newRow("B") << "B" << 0 << "EXC..";
        QTest::newRow("C") << "C" << 0 << "..C..";
        // D to F offer returns and removal at any age, even 40 days old.
        QTest::newRow("D") << "D" << 40 << "..CRM";
        QTest::newRow("E") << "E" << 0 << "..CRM";
        QTest::newRow("F") << "F" << 0 << "..CRM";
        QTest::newRow("G yesterday") << "G" << 1 << "..CRM";
        QTest::newRow("H two days ago") << "H" << 2 << "..CRM";
        // G and J lose the returns item from three days on; H two days old still has it.
        QTest::newRow("G three days ago") << "G" << 3 << "..C.M";
        QTest::newRow("J three days ago") << "J" << 3 << "..C.M";
        QTest::newRow("I") << "I" << 0 << "..C.M";
        QTest::newRow("other") << "Z" << 0 << "..C.M";
    }
    void masterMenu()
    {
        QFETCH(QString, letter);
        QFETCH(int, daysAgo);
        // The order date is today moved back by daysAgo, and today is passed in, so the age is all
        // that varies.
        const MasterMenu m = masterMenuFor(letter, kToday.addDays(-daysAgo), kToday);
        QString items;
        items += m.editar ? 'E' : '.';
        items += m.excluir ? 'X' : '.';
        items += m.clonar ? 'C' : '.';
        items += m.buscarRetornos ? 'R' : '.';
        items += m.remover ? 'M' : '.';
        QTEST(items, "items");
    }

    // Rows newest number first; detail rows by product name, without the
    // items whose product or manufacturer is missing.
    void listing()
    {
        addManufacturer(m_db, QStringLiteral("F1"), QStringLiteral("Fabricante Um"));
        addProduct(m_db, QStringLiteral("P1"), QStringLiteral("Zinco"));
        addProduct(m_db, QStringLiteral("P2"), QStringLiteral("Aspirina"));
        // F9 is never added, so P3's item has no manufacturer and is left out.
        addProduct(m_db, QStringLiteral("P3"), QStringLiteral("Sem fabricante"), QStringLiteral("F9"));
        addOrder(m_db, QStringLiteral("00007"), QStringLiteral("B"), kToday,
                 {{QStringLiteral("PRAZO1"), QStringLiteral("28")},
                  {QStringLiteral("PRAZO2"), QStringLiteral("35")},
                  {QStringLiteral("TOTAL_LIQUIDO"), 1234.5},
                  {QStringLiteral("TOTAL_ST"), 10.0}});
        addOrder(m_db, QStringLiteral("00010"), QStringLiteral("G"), kToday.addDays(-3));
        addOrder(m_db, QStringLiteral("00009"), QStringLiteral("A"), kToday);
        addItem(m_db, QStringLiteral("00007"), QStringLiteral("P1"), 1200, {{QStringLiteral("DESCONTO"), 12.5}});
        addItem(m_db, QStringLiteral("00007"), QStringLiteral("P2"), 2);
        addItem(m_db, QStringLiteral("00007"), QStringLiteral("P3"), 2);
        // P8 has no product row, so this item is left out as well.
        addItem(m_db, QStringLiteral("00007"), QStringLiteral("P8"), 2);

        const QList<OrderRow> rows = loadOrders(m_db);
        QStringList ids;
        for (const OrderRow &r : rows)
            ids << r.pedidoId;
        // Sorted by number, highest first, not by date: 00010 is the oldest order but comes first.
        QCOMPARE(ids, (QStringList{"00010", "00009", "00007"}));
        const OrderRow &r = rows.last();
        QCOMPARE(r.tabela, QStringLiteral("T1-Tabela Um"));
        // Twelve bracketed instalment slots; the unset ones show as empty brackets.
        QCOMPARE(r.parcelamento, QStringLiteral("[28] [35] [] [] [] [] [] [] [] [] [] []"));
        // Money uses dot thousands and comma decimals: 1234.5 gives "1.234,50".
        QCOMPARE(moneyText(r.totalLiquido), QStringLiteral("1.234,50"));
        QVERIFY(!r.totalLiquidoRetorno.has_value());

        const auto items = loadOrderItems(m_db);
        QCOMPARE(items.value(QStringLiteral("00007")).size(), 2);
        // Of the two remaining items, Aspirina sorts before Zinco by product name.
        QCOMPARE(items.value(QStringLiteral("00007")).at(0).nomeProduto, QStringLiteral("Aspirina"));
        const OrderItemRow &zinco = items.value(QStringLiteral("00007")).at(1);
        QCOMPARE(zinco.nomeFabricante, QStringLiteral("Fabricante Um"));
        // 1200 units print with a thousands dot, 12.5 as "12,50%".
        QCOMPARE(wholeText(zinco.quantidade), QStringLiteral("1.200"));
        QCOMPARE(percentText(zinco.desconto), QStringLiteral("12,50%"));
    }

    void models()
    {
        addManufacturer(m_db, QStringLiteral("F1"), QStringLiteral("Fabricante Um"));
        addProduct(m_db, QStringLiteral("P1"), QStringLiteral("Dipirona"));
        addProduct(m_db, QStringLiteral("P2"), QStringLiteral("Soro"));
        addOrder(m_db, QStringLiteral("00001"), QStringLiteral("F"), kToday);
        addOrder(m_db, QStringLiteral("00002"), QStringLiteral("A"), kToday);
        // Returned 0 and 3 of 5 ordered give the red and yellow shades checked below.
        addItem(m_db, QStringLiteral("00001"), QStringLiteral("P1"), 5, {{QStringLiteral("QUANTIDADE_RETORNO"), 0}});
        addItem(m_db, QStringLiteral("00001"), QStringLiteral("P2"), 5, {{QStringLiteral("QUANTIDADE_RETORNO"), 3}});

        OrderMasterModel master;
        QAbstractItemModelTester masterTester(&master, QAbstractItemModelTester::FailureReportingMode::QtTest);
        master.setRows(loadOrders(m_db));
        QCOMPARE(master.rowCount(), 2);
        QCOMPARE(master.headerData(OrderMasterModel::Situacao, Qt::Horizontal).toString(), QStringLiteral("Situação"));
        // Row 0 is 00002, status A, since numbers sort downwards; Editando has no colour.
        QCOMPARE(master.index(0, OrderMasterModel::Situacao).data().toString(), QStringLiteral("Editando"));
        QVERIFY(!master.index(0, OrderMasterModel::Situacao).data(Qt::BackgroundRole).isValid());
        QCOMPARE(master.index(1, OrderMasterModel::Situacao).data(Qt::BackgroundRole).value<QColor>(), QColor("#92AFC0"));
        // Only the Situacao cell is coloured, not the rest of the row.
        QVERIFY(!master.index(1, OrderMasterModel::Pedido).data(Qt::BackgroundRole).isValid());
        QCOMPARE(master.index(1, OrderMasterModel::StatusId).data().toString(), QStringLiteral("F"));
        QCOMPARE(master.index(1, OrderMasterModel::DtaPedido).data().toString(), QStringLiteral("05/03/2026"));
        // The default net total of 100 shows as "100,00".
        QCOMPARE(master.index(1, OrderMasterModel::TotalLiq).data().toString(), QStringLiteral("100,00"));

        OrderItemsModel items;
        QAbstractItemModelTester itemsTester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
        items.setRows(loadOrderItems(m_db).value(QStringLiteral("00001")));
        QCOMPARE(items.rowCount(), 2);
        QCOMPARE(items.headerData(OrderItemsModel::QtdeRet, Qt::Horizontal).toString(), QStringLiteral("Qtde. Ret."));
        QCOMPARE(items.index(0, OrderItemsModel::QtdeRet).data(Qt::BackgroundRole).value<QColor>(), QColor("#FF7575"));
        QCOMPARE(items.index(1, OrderItemsModel::QtdeRet).data(Qt::BackgroundRole).value<QColor>(), QColor("#FFE495"));
        // Only the returned-quantity cell is coloured.
        QVERIFY(!items.index(1, OrderItemsModel::Qtde).data(Qt::BackgroundRole).isValid());
        items.setRows({});
        QCOMPARE(items.rowCount(), 0);
    }

    void readOnlyListModels()
    {
        // Each row sets one field only; the contract check needs the row count and addresses, not
        // the contents.
        OrderRow order;
        order.pedidoId = QStringLiteral("00001");
        OrderItemRow item;
        item.produtoId = QStringLiteral("P1");
        TitleRow title;
        title.documento = QStringLiteral("D1");
        ShortageRow shortage{QStringLiteral("789"), QStringLiteral("P1"), QStringLiteral("Dipirona"), QStringLiteral("F1")};
        checkRowTable<OrderMasterModel>(QList<OrderRow>{order, order});
        checkRowTable<OrderItemsModel>(QList<OrderItemRow>{item, item, item});
        checkRowTable<OpenTitlesModel>(QList<TitleRow>{title});
        checkRowTable<ShortagesModel>(QList<ShortageRow>{shortage, shortage});
    }

    // "Editar Pedido": the paths by status and by what is already being
    // edited, with their exact messages.
    void editPaths_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("situation"); // "", "other A", "working order"
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<Outcome>("outcome");
        // Shown when the status is neither A Enviar nor Editando.
        const QString notAllowed = QStringLiteral("Status do pedido não permite que ele seja editado.\rSomente os status(A "
                                                  "Enviar e Editando), podem ser editados.");
        // Differs from the next message only by the two spaces after "em", so the comparison shows
        // which path produced it.
        const QString otherA = QStringLiteral("Existe um pedido em  \"Edição\".\rPor favor, finalizar o mesmo antes de "
                                              "editar um novo pedido.");
        const QString working = QStringLiteral("Existe um pedido em \"Edição\".\rPor favor, finalizar o mesmo antes de "
                                               "editar um novo pedido.");
        // A letter-A order goes straight to the order window with no dialog.
        QTest::newRow("editing goes to the order window") << "A" << "" << QList<int>{} << QStringList{} << Outcome::OpenOrderWindow;
        QTest::newRow("sent order refused") << "D" << "" << QList<int>{} << QStringList{notAllowed} << Outcome::None;
        // Another order, 00050, is in A: a notice closed with mrClose, then a question naming
        // 00050.
        QTest::newRow("another in edit, go") << "B" << "other A" << QList<int>{mrClose, mrYes}
                                              << QStringList{otherA, "Deseja ir para tela de cadastro de pedido, para finalizar o pedido.:00050?"}
                                              << Outcome::OpenOrderWindow;
        QTest::newRow("another in edit, stay") << "B" << "other A" << QList<int>{mrClose, mrNo}
                                                << QStringList{otherA, "Deseja ir para tela de cadastro de pedido, para finalizar o pedido.:00050?"}
                                                << Outcome::None;
        // A non-empty working order gives a question that names no order.
        QTest::newRow("working order in use") << "B" << "working order" << QList<int>{mrClose, mrYes}
                                               << QStringList{working, "Deseja ir para tela de cadastro de pedido, para finalizar o mesmo?"}
                                               << Outcome::OpenOrderWindow;
        // With nothing in edit, only the confirmation is asked, and No ends it.
        QTest::newRow("declined") << "B" << "" << QList<int>{mrNo} << QStringList{"Deseja editar o pedido.:00042?"} << Outcome::None;
    }
    void editPaths()
    {
        QFETCH(QString, letter);
        QFETCH(QString, situation);
        QFETCH(QList<int>, answers);
        orderToEdit(letter);
        // A second order in letter A counts as another order being edited.
        if (situation == QLatin1String("other A"))
            addOrder(m_db, QStringLiteral("00050"), QStringLiteral("A"), kToday);
        // A quantity on P3 makes the working order non-empty.
        if (situation == QLatin1String("working order"))
            db::exec(m_db, QStringLiteral("update produtos set quantidade=1 where produto_id='P3'"));
        ScriptedDialogPresenter dialogs;
        dialogs.answers = answers;
        OrderListActions actions(m_db);
        QTEST(actions.Editar(rowOf(m_db, QStringLiteral("00042"))), "outcome");
        QTEST(dialogs.texts(), "texts");
        // None of these paths loads 00042: its status, the window request and P1's working
        // quantity stay as they were, even when the outcome opens the order window.
        QCOMPARE(status(QStringLiteral("00042")), letter);
        QVERIFY(!actions.orderRequest.editsOrder());
        QVERIFY(working(QStringLiteral("quantidade"), QStringLiteral("P1")).isNull());
    }

    // Accepted: the order goes to "A", its items into the working order and
    // its header values into the order window's request.
    void editLoadsWorkingOrder()
    {
        orderToEdit();
        ScriptedDialogPresenter dialogs;
        // One Yes to the confirmation, which is the only dialog asked.
        dialogs.answers = {mrYes};
        OrderListActions actions(m_db);
        QCOMPARE(actions.Editar(rowOf(m_db, QStringLiteral("00042"))), Outcome::OpenOrderWindow);
        QCOMPARE(dialogs.requests.size(), 1);
        // The confirmation defaults to No.
        QCOMPARE(dialogs.requests.first().defaultResult, int(mrNo));
        QCOMPARE(status(QStringLiteral("00042")), QStringLiteral("A"));
        QCOMPARE(working(QStringLiteral("quantidade"), QStringLiteral("P1")).toInt(), 3);
        // The item's empty combo id is stored in the working order as null.
        QVERIFY(working(QStringLiteral("tabela_promocional_id"), QStringLiteral("P1")).isNull());
        // P1 keeps the saved time from its order item; P2, which has none, gets the fixed clock's
        // time.
        QCOMPARE(working(QStringLiteral("data_hora_alteracao"), QStringLiteral("P1")).toDateTime(),
                 QDateTime(kToday.addDays(-1), QTime(8, 30)));
        QCOMPARE(working(QStringLiteral("quantidade"), QStringLiteral("P2")).toInt(), 6);
        QCOMPARE(working(QStringLiteral("tabela_promocional_id"), QStringLiteral("P2")).toString(), QStringLiteral("K1"));
        QCOMPARE(working(QStringLiteral("data_hora_alteracao"), QStringLiteral("P2")).toDateTime(), QDateTime(kToday, QTime(10, 0)));
        QVERIFY(working(QStringLiteral("quantidade"), QStringLiteral("P3")).isNull());
        // P9's item adds no product row, so PRODUTOS still has its three rows.
        QCOMPARE(db::scalar(m_db, QStringLiteral("select count(*) from produtos")).toInt(), 3);

        const order::OrderWindowRequest &h = actions.orderRequest;
        QCOMPARE(h.cnpj, QStringLiteral("11222333000181"));
        QCOMPARE(h.tabelaId, QStringLiteral("T1"));
        QCOMPARE(h.pedidoCliente, QStringLiteral("PC9"));
        QCOMPARE(h.obsCliente, QStringLiteral("urgente"));
        // The request carries all twelve instalment slots, the unset ones empty.
        QCOMPARE(h.prazos.size(), 12);
        QCOMPARE(h.prazos.mid(0, 3), (QStringList{"28", "35", ""}));
    }

    void clonePaths_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<Outcome>("outcome");
        const QString notice = QStringLiteral(" Existe um pedido em modo de \"Edição\".\r Favor, finalizar o mesmo antes de "
                                              "clonar um pedido.");
        QTest::newRow("working order in use") << "working order" << QList<int>{mrClose, mrYes}
                                               << QStringList{notice, "Deseja ir para tela de cadastro de pedido, para finalizar o pedido em aberto?"}
                                               << Outcome::OpenOrderWindow;
        QTest::newRow("another in edit") << "other A" << QList<int>{mrClose, mrNo}
                                          << QStringList{notice, "Deseja ir para tela de cadastro de pedido, para finalizar o pedido.:00050?"}
                                          << Outcome::None;
        // Text as the action shows it, compared word for word.
        QTest::newRow("declined") << "" << QList<int>{mrNo} << QStringList{"Deseja cloar o pedido.:00042?"} << Outcome::None;
    }
    void clonePaths()
    {
        QFETCH(QString, situation);
        QFETCH(QList<int>, answers);
        // Cloning is offered for a G order, so the source is in G.
        orderToEdit(QStringLiteral("G"));
        if (situation == QLatin1String("other A"))
            addOrder(m_db, QStringLiteral("00050"), QStringLiteral("A"), kToday);
        if (situation == QLatin1String("working order"))
            db::exec(m_db, QStringLiteral("update produtos set quantidade=2 where produto_id='P3'"));
        ScriptedDialogPresenter dialogs;
        dialogs.answers = answers;
        OrderListActions actions(m_db);
        QTEST(actions.Clonar(rowOf(m_db, QStringLiteral("00042"))), "outcome");
        QTEST(dialogs.texts(), "texts");
        // On every path here P1 stays out of the working order.
        QVERIFY(working(QStringLiteral("quantidade"), QStringLiteral("P1")).isNull());
    }

    // Cloning copies the items and leaves the source order as it was.
    void cloneLeavesSourceUntouched()
    {
        orderToEdit(QStringLiteral("G"));
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes};
        OrderListActions actions(m_db);
        QCOMPARE(actions.Clonar(rowOf(m_db, QStringLiteral("00042"))), Outcome::OpenOrderWindow);
        QCOMPARE(status(QStringLiteral("00042")), QStringLiteral("G"));
        // The source keeps all three items, including P9's.
        QCOMPARE(count(m_db, QStringLiteral("pedido_item"), QStringLiteral("00042")), 3);
        QCOMPARE(working(QStringLiteral("quantidade"), QStringLiteral("P1")).toInt(), 3);
        // Both items with a product go into the working order; their combo and time are not
        // checked here.
        QCOMPARE(working(QStringLiteral("quantidade"), QStringLiteral("P2")).toInt(), 6);
        const order::OrderWindowRequest &h = actions.orderRequest;
        QCOMPARE(h.cnpj, QStringLiteral("11222333000181"));
        QCOMPARE(h.tabelaId, QStringLiteral("T1"));
        QCOMPARE(h.prazos.first(), QStringLiteral("28"));
        QCOMPARE(h.obsCliente, QStringLiteral("urgente"));
    }

    // Excluir, the Delete key and "Remover pedido da lista": all three
    // remove the header, items and complement rows of that order only.
    void deletions_data()
    {
        QTest::addColumn<int>("command"); // 0 Excluir, 1 Delete key, 2 Remover
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("done");
        QTest::addColumn<int>("doneKind");
        QTest::newRow("excluir") << 0 << "B" << "Deseja excluir o pedido.:00042?" << "Pedido excluido com sucesso!" << int(mtInformation);
        QTest::newRow("delete key on a sent order") << 1 << "F" << "Deseja excluir o pedido.:00042?" << "Pedido excluido com sucesso!"
                                                    << int(mtInformation);
        QTest::newRow("remover") << 2 << "G" << "Deseja remover o pedido.:00042 da lista?"
                                 << "Pedido removido com sucesso!\rLembrando que se este pedido já foi enviado, o mesmo não será "
                                    "cancelado na empresa."
                                 << int(mtWarning);
    }
    void deletions()
    {
        QFETCH(int, command);
        QFETCH(QString, letter);
        QFETCH(QString, question);
        QFETCH(QString, done);
        QFETCH(int, doneKind);
        // A second order 00043 with an item and a complement row, plus a complement row for 00042,
        // lets the checks show that only 00042's rows go.
        auto setUp = [&] {
            orderToEdit(letter);
            addOrder(m_db, QStringLiteral("00043"), letter, kToday);
            addItem(m_db, QStringLiteral("00043"), QStringLiteral("P1"), 1);
            for (const char *id : {"00042", "00043"})
                insertRow(m_db, QStringLiteral("PEDIDO_ITEM_COMPLEMENTO"),
                          {{QStringLiteral("PEDIDO_ID"), QString::fromLatin1(id)}, {QStringLiteral("CODIGO_BARRA"), QStringLiteral("789")}});
        };
        // Dispatches the row's command to Excluir, ExcluirTecla or Remover.
        auto runCommand = [&](OrderListActions &actions) {
            const OrderRow row = rowOf(m_db, QStringLiteral("00042"));
            return command == 0 ? actions.Excluir(row) : command == 1 ? actions.ExcluirTecla(row) : actions.Remover(row);
        };
        setUp();
        // The same actions object first sees the refusal, then the acceptance.
        OrderListActions actions(m_db);
        {
            ScriptedDialogPresenter dialogs;
            dialogs.answers = {mrNo};
            QCOMPARE(runCommand(actions), Outcome::None);
            QCOMPARE(dialogs.texts(), QStringList{question});
            // The question defaults to No, and refusing leaves the order in place.
            QCOMPARE(dialogs.requests.first().defaultResult, int(mrNo));
            QCOMPARE(count(m_db, QStringLiteral("pedido"), QStringLiteral("00042")), 1);
        }
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes};
        // After acceptance the list is asked to reload.
        QCOMPARE(runCommand(actions), Outcome::Reload);
        QCOMPARE(dialogs.texts(), (QStringList{question, done}));
        // Deleting ends with an information message, removing with a warning.
        QCOMPARE(dialogs.requests.last().kind, doneKind);
        for (const char *table : {"pedido", "pedido_item", "pedido_item_complemento"}) {
            QCOMPARE(count(m_db, QLatin1String(table), QStringLiteral("00042")), 0);
            QCOMPARE(count(m_db, QLatin1String(table), QStringLiteral("00043")), 1);
        }
    }

    // A failing step leaves the order whole.
    void deletionIsAllOrNothing()
    {
        orderToEdit();
        // Without the complement table one deletion step fails.
        db::exec(m_db, QStringLiteral("drop table pedido_item_complemento"));
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes};
        OrderListActions actions(m_db);
        actions.Excluir(rowOf(m_db, QStringLiteral("00042")));
        // Header and items are all still there after the failure.
        QCOMPARE(count(m_db, QStringLiteral("pedido"), QStringLiteral("00042")), 1);
        QCOMPARE(count(m_db, QStringLiteral("pedido_item"), QStringLiteral("00042")), 3);
        // The failure ends with an error dialog and no success message.
        QCOMPARE(dialogs.requests.last().kind, int(mtError));
        QVERIFY(!dialogs.texts().contains(QStringLiteral("Pedido excluido com sucesso!")));
    }

    void fetchReturnsQueuesOnce()
    {
        OrderListActions actions(m_db);
        // A null row queues nothing.
        actions.BuscarRetornos(nullptr);
        QCOMPARE(WorkerTaskList::instance().count(), 0);
        const OrderRow row;
        // Asked twice for the same row, the task list holds one BuscaRetornos entry.
        actions.BuscarRetornos(&row);
        actions.BuscarRetornos(&row);
        QCOMPARE(WorkerTaskList::instance().items(), QStringList{"BuscaRetornos"});
    }

    void copyCodes()
    {
        OrderItemRow item;
        item.produtoId = QStringLiteral("P1");
        ScriptedDialogPresenter dialogs;
        // A product code is returned with no dialog.
        QCOMPARE(OrderListActions::codeToCopy(&item, OrderListActions::Code::Produto), std::optional<QString>(QStringLiteral("P1")));
        QVERIFY(dialogs.requests.isEmpty());
        // The item has no bar code, so nothing is returned, and a message is shown as for a
        // missing item.
        QVERIFY(!OrderListActions::codeToCopy(&item, OrderListActions::Code::Barra));
        QVERIFY(!OrderListActions::codeToCopy(nullptr, OrderListActions::Code::Produto));
        // The empty bar code and the null item each show the same information message.
        QCOMPARE(dialogs.texts(), (QStringList{"Nenhum produto foi selecionado!", "Nenhum produto foi selecionado!"}));
        QCOMPARE(dialogs.requests.first().kind, int(mtInformation));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestOrderList)
#include "test_order_list.moc"
