/*
 * Checks that importing a barcode-and-quantity file from the order window adds to the order on
 * screen. Each data row prepares a customer, a price table tied to it, products P1 and P2 and a
 * quantity of 2 for P1. It then opens the window, writes a one-line file and scripts the import's
 * dialogs. The checks read the row count, the first dialog text and P1's stored quantity.
 */
#include "order/PricingFixture.h"

#include "base/Dialogs.h"
#include "base/Installation.h"
#include "db/SessionSettings.h"
#include "integration/ItemImportActions.h"
#include "integration/ui/OrderItemImport.h"
#include "order/OrderWindowParts.h"
#include "order/ui/TFEmissaoPedido.h"
#include "support/ScriptedDialogPresenter.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

// "Imp. Arq" in the order window: the file's quantities join the order in
// progress and the window shows them at once.
class TestOrderItemImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Session settings are a shared singleton, so each data row starts without the
        // CAMPOS_DEFAULT value set by the previous one.
        SessionSettings::instance().clear();
    }

    void mergesIntoTheOrderInProgress_data()
    {
        QTest::addColumn<bool>("underEdit");
        QTest::addColumn<int>("rows");
        // With no stored order, the file's P2 joins P1 for two rows; with one, the window keeps
        // its single row.
        QTest::newRow("order in progress") << false << 2;
        QTest::newRow("stored order under edit") << true << 1;
    }
    void mergesIntoTheOrderInProgress()
    {
        QFETCH(bool, underEdit);
        QFETCH(int, rows);
        PricingFixture f;
        f.customer(QStringLiteral("1"));
        f.priceTable(QStringLiteral("TA"));
        f.exec("insert into tabela_preco_cliente (cliente_id, tabela_id) values ('1', 'TA')");
        for (const char *id : {"P1", "P2"}) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QStringLiteral("PRODUTO ") + p.id;
            // Barcodes become 7891 and 7892, so the file line below points at P2.
            p.barcode = QStringLiteral("789") + p.id.right(1);
            f.product(p);
            f.tableItem(QStringLiteral("TA"), p.id);
        }
        f.quantity(QStringLiteral("P1"), 2);
        if (underEdit)
            f.exec("insert into pedido (pedido_id, cliente_id, tabela_id, status) values ('00009', '1', 'TA', 'A')");
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        installation::setConfigValue(QStringLiteral("Padrao/CNPJ"), QStringLiteral("00.000.000/0001-1"));
        installation::setConfigValue(QStringLiteral("Padrao/Tabela"), QStringLiteral("TA"));
        order::TFEmissaoPedido w;
        w.show();
        QCoreApplication::processEvents();
        // Before the import, the window loads P1's quantity of 2 as its only row.
        QCOMPARE(test::OrderWindowParts(w).orderModel()->rowCount(), 1);

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("itens.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("7892;6\r\n");
        file.close();
        ScriptedDialogPresenter dialogs;
        dialogs.answers << mrAll;
        dialogs.files << file.fileName();
        w.importarArquivo = [](order::TFEmissaoPedido *window) { integration::SpeedButton3Click(window); };
        w.importarArquivo(&w);
        QCOMPARE(test::OrderWindowParts(w).orderModel()->rowCount(), rows);
        QCOMPARE(dialogs.texts().first(), underEdit ? integration::kOrderUnderEditNotice : integration::orderFormatQuestion());
        // The import changes only the window: P1's stored quantity is still 2.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 2);
    }
};

// The test shows a window, so the full GUI application is started.
QTEST_MAIN(TestOrderItemImport)
#include "test_order_item_import.moc"
