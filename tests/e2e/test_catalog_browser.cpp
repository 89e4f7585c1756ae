// The catalogue and the product picture in the real browser engine, against
// the reference server's demo catalogue: a product picked by the page's own
// click is shown by itself and put into the working order, which the window
// confirms; the picture window
// shows the server's drawing and hands the typed quantity back once; the
// remote page cannot reach the "local" scheme.
#include "order/PricingFixture.h"

#include "base/Dialogs.h"
#include "base/Installation.h"
#include "base/ProgramFolder.h"
#include "db/SessionSettings.h"
#include "app/ui/LocalScheme.h"
#include "catalog/CatalogOrder.h"
#include "catalog/ui/TFImagem.h"
#include "catalog/ui/TMainForm.h"
#include "devserver/CatalogPages.h"
#include "devserver/DevServer.h"
#include "devserver/ServerData.h"
#include "support/ScriptedDialogPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#ifdef QUORVEL_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

using namespace quorvel;
using namespace quorvel::test;

namespace {

#ifdef QUORVEL_HAVE_WEBENGINE
// Runs a script in the page and waits for its result.
QVariant runScript(QWebEnginePage *page, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &v) { *result = v; });
    if (!waitUntil(QStringLiteral("the page ran a script"), [&] { return result->has_value(); }))
        return QVariant();
    return **result;
}
#endif

} // namespace

class TestCatalogBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<PricingFixture> m_f;
    QString m_id;   // a product of the server's first catalogue page
    QString m_name;

private Q_SLOTS:
    void initTestCase()
    {
#ifndef QUORVEL_HAVE_WEBENGINE
        QSKIP("built without Qt WebEngine");
#endif
        m_server = std::make_unique<devserver::DevServer>(devserver::DevServerOptions{});
        QVERIFY(m_server->start());
        const devserver::ServerData data = m_server->core().data();
        m_id = devserver::catalogProducts(data.data).first();
        const demo::Table *products = devserver::findTable(data.data, QStringLiteral("PRODUTOS"));
        for (qsizetype row = 0; row < products->rows.size(); ++row)
            if (products->value(row, QStringLiteral("PRODUTO_ID")).toString() == m_id)
                m_name = products->value(row, QStringLiteral("NOME_PRODUTO")).toString();
        QVERIFY(!m_name.isEmpty());

        // The same product in the local database, priced for one customer.
        m_f = std::make_unique<PricingFixture>();
        m_f->customer(QStringLiteral("C1"));
        m_f->priceTable(QStringLiteral("T1"));
        ProductSpec p;
        p.id = m_id;
        p.name = m_name;
        m_f->product(p);
        m_f->tableItem(QStringLiteral("T1"), m_id);
        m_f->exec("update produtos set embalagem_padrao = 0");
        installation::setConfigValue(QStringLiteral("Padrao/CNPJ"), QStringLiteral("00.000.000/0001-C1"));
        installation::setConfigValue(QStringLiteral("Padrao/Tabela"), QStringLiteral("T1"));
        SessionSettings::instance().setText(QStringLiteral("LINK_CATALOGO"), m_server->baseUrl() + QStringLiteral("/catalogo/"));
        // Something the local scheme serves, for the page to try.
        QDir().mkpath(programPath(QStringLiteral("Logo")));
        QFile logo(programPath(QStringLiteral("Logo/logo.png")));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write(devserver::drawProductPicture(data.data, m_id));
    }

    void cleanupTestCase()
    {
        m_f.reset();
        m_server.reset();
    }

#ifdef QUORVEL_HAVE_WEBENGINE
    void pickAProductAndAddIt()
    {
        catalog::TMainForm window(m_f->db);
        int refreshes = 0;
        window.refreshOrderWindow = [&] { ++refreshes; };
        window.resize(1200, 800);
        window.show();
        QWebEnginePage *page = window.view()->page();
        QUORVEL_WAIT_UNTIL("the catalogue page is loaded", [&] {
            return page->url().path() == QLatin1String("/catalogo/")
                && runScript(page, QStringLiteral("document.readyState")).toString() == QLatin1String("complete");
        });
        QCOMPARE(page->url().host(), QStringLiteral("127.0.0.1"));

        // The remote page cannot load from the local scheme.
        runScript(page, QStringLiteral("window.localTry = 'waiting'; var i = new Image();"
                                       "i.onload = function () { window.localTry = 'loaded'; };"
                                       "i.onerror = function () { window.localTry = 'refused'; };"
                                       "i.src = 'local:/Logo/logo.png';"));
        QUORVEL_WAIT_UNTIL("the local image was tried", [&] {
            return runScript(page, QStringLiteral("window.localTry")).toString() != QLatin1String("waiting");
        });
        QCOMPARE(runScript(page, QStringLiteral("window.localTry")).toString(), QStringLiteral("refused"));

        // The page's own click picks the product, and the window shows it
        // by itself.
        ScriptedDialogPresenter dialogs;
        auto *panel = window.findChild<QWidget *>(QStringLiteral("painelPromocoes"));
        auto *name = window.findChild<QLabel *>(QStringLiteral("nomeProduto"));
        const QString code = QString::number(m_id.toULongLong());
        const QString click = QStringLiteral("document.getElementById('produto-%1').click();").arg(code);
        runScript(page, click);
        QCOMPARE(runScript(page, QStringLiteral("document.getElementById('formProdutoSelecionado').value")).toString(),
                 code);
        QUORVEL_WAIT_UNTIL("the picked product is shown", [&] { return panel->isVisible() && name->text() == m_name; });
        QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('|'))));

        // The product button still looks the pick up.
        window.findChild<QToolButton *>(QStringLiteral("produto"))->click();
        QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('|'))));
        QCOMPARE(name->text(), m_name);
        auto *box = window.findChild<QLineEdit *>(QStringLiteral("quantidade"));
        QTest::keyClicks(box, QStringLiteral("4"));
        window.findChild<QToolButton *>(QStringLiteral("adicionar"))->click();
        QCOMPARE(db::scalar(m_f->db, QStringLiteral("select quantidade from produtos where produto_id = :p"),
                            {{":p", m_id}})
                     .toLongLong(),
                 4);
        QCOMPARE(refreshes, 1);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("confirmacao"))->text(), catalog::addedText(m_name, 4));
        QVERIFY(!panel->isVisible());

        // The same product picked again shows its box again, with what the
        // order holds; the page letting go of it closes the box.
        runScript(page, click);
        QUORVEL_WAIT_UNTIL("the product is shown again", [&] { return panel->isVisible() && box->text() == QLatin1String("4"); });
        runScript(page, QStringLiteral("document.getElementById('formProdutoSelecionado').value = '';"));
        QUORVEL_WAIT_UNTIL("the box is closed", [&] { return !panel->isVisible(); });
        QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('|'))));

        // Host "home" stands for the catalogue address.
        page->load(QUrl(QStringLiteral("http://home/pagina/2")));
        QUORVEL_WAIT_UNTIL("the second page is loaded through home", [&] {
            return page->url().path() == QLatin1String("/catalogo/pagina/2");
        });
        QCOMPARE(page->url().host(), QStringLiteral("127.0.0.1"));
    }

    void pictureFromTheServer()
    {
        const QString base = m_server->baseUrl() + QStringLiteral("/imagens/produto/");
        const order::ProductImageRequest request{QString(), m_name, m_id, std::nullopt};
        catalog::TFImagem window(request, base);
        QCOMPARE(window.pictureUrl().toString(), base + QString::number(m_id.toULongLong()));
        bool checked = false;
        QTimer::singleShot(0, &window, [&] {
            QWebEnginePage *page = window.view()->page();
            if (!waitUntil(QStringLiteral("the picture is shown"), [&] {
                    return runScript(page, QStringLiteral("document.images.length ? document.images[0].naturalWidth : 0"))
                               .toInt()
                        == 400;
                })) {
                window.reject();
                return;
            }
            checked = true;
            auto *box = window.findChild<QLineEdit *>(QStringLiteral("quantidade"));
            QTest::keyClicks(box, QStringLiteral("9"));
            QTest::keyClick(box, Qt::Key_Return);
        });
        window.exec();
        QVERIFY(checked);
        QCOMPARE(window.result().quantidade, std::optional<qint64>(9));
    }
#endif
};

int main(int argc, char **argv)
{
    // As the program does: the scheme is known before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    registerLocalScheme();
    QApplication app(argc, argv);
    installLocalSchemeHandler();
    TestCatalogBrowser test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_catalog_browser.moc"
