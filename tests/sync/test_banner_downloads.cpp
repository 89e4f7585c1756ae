/*
 * Tests the two banner downloads against FakeServer in a temporary program folder. Each test
 * starts with the clock fixed to a set day and both promotion-date offsets at zero. It then builds
 * a Setup, seeds promotions and banner files, and scripts the server's reply. Finally it checks
 * the return value, the changed flag, the files left in the folder, what was sent and the progress
 * messages. The data-driven answers test runs every reply case once for the general operation and
 * once for the promotional one.
 */
#include "FakeServer.h"

#include "promo/Banners.h"
#include "base/Clock.h"
#include "db/SessionSettings.h"
#include "db/Connection.h"
#include "support/TestSupport.h"
#include "sync/PackedText.h"
#include "sync/ServerOperations.h"
#include "sync/WireFormat.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using quorvel::test::FakeServer;
using quorvel::test::ProgramFolderFixture;
using quorvel::test::RecordingUi;
using json = nlohmann::ordered_json;

namespace {

// Promotions are placed relative to this day with addDays, so their validity does not depend on
// the real date.
const QDate kToday(2026, 3, 10);

// Creates missing parent folders first. A failing QVERIFY returns only from this helper, not from
// the test.
void touch(const QString &path, const QByteArray &bytes = "jpeg")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList names(const QString &folder)
{
    // Sorted by name, so comparisons do not depend on the listing order of the file system.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

json imageNames(const QStringList &list)
{
    // Each name becomes a {"Nome": name} object, the form of the request's "Imagens" list.
    json images = json::array();
    for (const QString &name : list)
        images.push_back(json{{"Nome", toStd(name)}});
    return images;
}

} // namespace

class TestBannerDownloads : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order. The session, which refers to ui and server, goes
    // first, and the folder, whose destructor closes the connection, goes last.
    struct Setup
    {
        ProgramFolderFixture folder;
        QSqlDatabase db;
        FakeServer server;
        RecordingUi ui;
        std::unique_ptr<ServerSession> session;
    };

    std::unique_ptr<Setup> setup()
    {
        auto s = std::make_unique<Setup>();
        s->db = s->folder.open();
        // makeSession clears ConnectionValues and signs the session in with a token, so a test
        // clears the token itself when it needs none.
        s->session = test::makeSession(s->db, s->ui, s->server);
        return s;
    }

    static void addPromotion(QSqlDatabase db, const QString &id, const QDate &from, const QDate &to)
    {
        db::exec(db,
                 QStringLiteral("insert into tabela_promocional (tabela_id, data_inicial, data_final, tipo) "
                                "values (:id, :ini, :fim, 'A')"),
                 {{":id", id}, {":ini", from}, {":fim", to}});
    }

    static json answer(const json &deletions, const json &files)
    {
        // A null argument leaves its member out, so answer(json(), files) sends no "Deletar".
        json element = json::object();
        if (!deletions.is_null())
            element["Deletar"] = deletions;
        if (!files.is_null())
            element["Arquivos"] = files;
        // The reply carries its single element inside a one-item "Dados" array.
        return json{{"Dados", json::array({element})}};
    }

private Q_SLOTS:
    void init()
    {
        // With both offsets at zero, a promotion is valid exactly from its initial to its final
        // date.
        Clock::setFixed(QDateTime(kToday, QTime(9, 0)));
        SessionSettings::instance().setNumber(QStringLiteral("DIF_DATA_INICIAL_PROMO"), Money(0));
        SessionSettings::instance().setNumber(QStringLiteral("DIF_DATA_FINAL_PROMO"), Money(0));
    }

    void cleanup()
    {
        // The clock and the shared singletons are reset so later tests start from the defaults.
        Clock::setFixed(QDateTime());
        SessionSettings::instance().clear();
        ConnectionValues::instance().clear();
    }

    // Before the request, banners of promotions that are not valid today
    // go; the request lists what is left and the valid promotions.
    void promotionalCleanUp()
    {
        auto s = setup();
        // Only 123 is valid today: it began nine days ago and ends in 21 days.
        addPromotion(s->db, QStringLiteral("123"), kToday.addDays(-9), kToday.addDays(21));
        addPromotion(s->db, QStringLiteral("77"), kToday.addDays(-30), kToday.addDays(-1)); // ended yesterday
        addPromotion(s->db, QStringLiteral("88"), kToday.addDays(1), kToday.addDays(30));   // starts tomorrow
        const QString folder = s->folder.path(QStringLiteral("Banners Promocionais"));
        // "1234" shares the prefix "123" but must still go, because a name belongs to a promotion
        // only as the bare id or the id followed by '-' or '.'. "abc.jpg" and the files of 77 and
        // 88 go too.
        for (const char *name : {"123-verao.jpg", "123.jpg", "123", "1234", "77-fim.jpg", "77", "88-x.jpg", "abc.jpg"})
            touch(folder + QLatin1Char('/') + QLatin1String(name));
        s->server.replies[QStringLiteral("DownloadBannersPromocionais")] = {200, json{{"Dados", json::array()}}};

        bool changed = false;
        QVERIFY(BuscaBannersPromocional(*s->session, &changed));

        // The flag is set by the local deletions alone, since the reply's "Dados" is empty.
        QVERIFY(changed);
        const QStringList kept{QStringLiteral("123"), QStringLiteral("123-verao.jpg"), QStringLiteral("123.jpg")};
        QCOMPARE(names(folder), kept);
        QCOMPARE(s->server.operations(), QStringList{QStringLiteral("DownloadBannersPromocionais")});
        json expected = json::object();
        expected["Imagens"] = imageNames(kept);
        // The request lists the files left after the clean-up and only the promotions valid today.
        expected["Promocoes"] = json::array({json{{"TabelaId", "123"}}});
        QCOMPARE(s->server.sent[0].body, expected);
        QCOMPARE(s->ui.messages, QStringList({QStringLiteral("Verificando banners promocionais!"),
                                              QStringLiteral("Verificação de banners promocionais concluída!")}));
    }

    // The day offsets of the settings move the validity window.
    void promotionalOffsets()
    {
        auto s = setup();
        // With this offset the promotion that ended yesterday still counts as valid: its banner
        // stays and the request is sent.
        SessionSettings::instance().setNumber(QStringLiteral("DIF_DATA_FINAL_PROMO"), Money(-2));
        addPromotion(s->db, QStringLiteral("77"), kToday.addDays(-30), kToday.addDays(-1));
        const QString folder = s->folder.path(QStringLiteral("Banners Promocionais"));
        touch(folder + QStringLiteral("/77-fim.jpg"));
        s->server.replies[QStringLiteral("DownloadBannersPromocionais")] = {200, json::object()};
        bool changed = false;
        QVERIFY(BuscaBannersPromocional(*s->session, &changed));
        // No file was deleted and the reply had no "Dados", so nothing changed.
        QVERIFY(!changed);
        QCOMPARE(names(folder), QStringList{QStringLiteral("77-fim.jpg")});
        QCOMPARE(s->server.sent.size(), 1);
    }

    // Without a valid promotion nothing is asked, even without a token.
    void noValidPromotion()
    {
        auto s = setup();
        addPromotion(s->db, QStringLiteral("77"), kToday.addDays(-30), kToday.addDays(-1));
        touch(s->folder.path(QStringLiteral("Banners Promocionais/77-fim.jpg")));
        s->session->setServerToken(QString());
        bool changed = false;
        QVERIFY(BuscaBannersPromocional(*s->session, &changed));
        // The deletion of the expired banner sets the flag, and no request is sent because no
        // promotion is valid.
        QVERIFY(changed);
        QVERIFY(s->server.sent.isEmpty());
        QVERIFY(names(s->folder.path(QStringLiteral("Banners Promocionais"))).isEmpty());

        // With a valid promotion, a missing token is a failure.
        addPromotion(s->db, QStringLiteral("5"), kToday, kToday);
        changed = false;
        // The call now fails before any request, and the flag stays clear because the folder is
        // already empty.
        QVERIFY(!BuscaBannersPromocional(*s->session, &changed));
        QVERIFY(!changed);
        QVERIFY(s->server.sent.isEmpty());
    }

    // How the answers of both operations change a banner folder.
    void answers_data()
    {
        QTest::addColumn<bool>("promotional");
        QTest::addColumn<int>("status");
        QTest::addColumn<json>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QStringList>("files"); // the folder afterwards
        QTest::addColumn<int>("refused");

        // The written file must hold exactly these bytes once the reply's text is unpacked.
        const QString picture = packFile("new picture");
        auto file = [&](const char *name, const QString &content) {
            return json{{"Nome", name}, {"ArquivoBase64", toStd(content)}};
        };
        // Every case begins with these two files; a row that expects them afterwards means the
        // folder was left alone.
        const QStringList start{QStringLiteral("5-a.jpg"), QStringLiteral("5.jpg")};
        for (const bool promo : {false, true}) {
            const char *kind = promo ? "promotional: " : "general: ";
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(kind) + QLatin1String(name)));
            };
            row("nothing") << promo << 200 << json{{"Dados", json::array()}} << true << false << start << 0;
            row("no Dados") << promo << 200 << json::object() << true << false << start << 0;
            // Deleting a file that is not there still marks the folder as changed.
            row("delete missing file") << promo << 200 << answer(json::array({json{{"Nome", "gone.jpg"}}}), json())
                                       << true << true << start << 0;
            row("delete") << promo << 200 << answer(json::array({json{{"Nome", "5.jpg"}}}), json()) << true << true
                          << QStringList{QStringLiteral("5-a.jpg")} << 0;
            // 5-a.jpg is overwritten and 5-b.jpg is added; the sorted listing shows three files.
            row("write and replace")
                << promo << 200
                << answer(json(), json::array({file("5-a.jpg", picture), file("5-b.jpg", picture)})) << true << true
                << QStringList{QStringLiteral("5-a.jpg"), QStringLiteral("5-b.jpg"), QStringLiteral("5.jpg")} << 0;
            // Writing stops at the unreadable entry: 5-b.jpg is already on disk, so the call fails
            // yet reports a change, and 5-d.jpg is never written.
            row("unreadable content stops")
                << promo << 200
                << answer(json(), json::array({file("5-b.jpg", picture), file("5-c.jpg", QStringLiteral("???")),
                                               file("5-d.jpg", picture)}))
                << false << true
                << QStringList{QStringLiteral("5-a.jpg"), QStringLiteral("5-b.jpg"), QStringLiteral("5.jpg")} << 0;
            // Two deletions and three files carry names with a path in them. Each is refused with
            // one message, five in all, and the call still succeeds with the folder untouched.
            row("hostile names")
                << promo << 200
                << answer(json::array({json{{"Nome", "../db/DB.FBD"}}, json{{"Nome", "/tmp/x.jpg"}}}),
                          json::array({file("..\\evil.jpg", picture), file("sub/x.jpg", picture),
                                       file("C:\\x.jpg", picture)}))
                << true << false << start << 5;
            // A refused token and a server error both fail the call without changing the folder.
            row("refused") << promo << 401 << json::parse(R"({"Erro":[{"Obs":"token expirado"}]})") << false << false
                           << start << 0;
            row("other status") << promo << 500 << json::object() << false << false << start << 0;
        }
    }

    void answers()
    {
        QFETCH(bool, promotional);
        QFETCH(int, status);
        QFETCH(json, reply);
        QFETCH(bool, result);
        QFETCH(bool, changed);
        QFETCH(QStringList, files);
        QFETCH(int, refused);

        auto s = setup();
        // One promotion valid today, so the promotional request is actually sent.
        addPromotion(s->db, QStringLiteral("5"), kToday, kToday);
        const QString folder = s->folder.path(promotional ? QStringLiteral("Banners Promocionais") : QStringLiteral("Banners"));
        // The old picture gets different bytes from the new one, so a replacement writes other
        // content.
        touch(folder + QStringLiteral("/5-a.jpg"), "old picture");
        touch(folder + QStringLiteral("/5.jpg"));
        const QString operation = promotional ? QStringLiteral("DownloadBannersPromocionais") : QStringLiteral("DownloadBanners");
        s->server.replies[operation] = {status, reply};

        bool marked = false;
        const bool ok = promotional ? BuscaBannersPromocional(*s->session, &marked) : BuscaBanners(*s->session, &marked);

        QCOMPARE(ok, result);
        QCOMPARE(marked, changed);
        QCOMPARE(names(folder), files);
        QStringList sent = s->server.operations();
        // Duplicates are removed, so the check holds however many times the one operation was
        // sent.
        sent.removeDuplicates();
        QCOMPARE(sent, QStringList{operation});
        // Only the general body is compared here; the promotional one also carries "Promocoes",
        // checked in promotionalCleanUp.
        if (!promotional)
            QCOMPARE(s->server.sent[0].body, json({{"Imagens", imageNames({"5-a.jpg", "5.jpg"})}}));
        if (files.contains(QStringLiteral("5-b.jpg"))) {
            QFile written(folder + QStringLiteral("/5-b.jpg"));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), QByteArray("new picture"));
        }
        int reported = 0;
        for (const QString &m : s->ui.messages)
            reported += m.startsWith(QLatin1String("Arquivo recusado")) ? 1 : 0;
        QCOMPARE(reported, refused);
        // The database must survive the "../db/DB.FBD" deletion, and no evil.jpg may appear in the
        // program folder or next to the banner folder.
        QVERIFY(QFile::exists(s->folder.databasePath()));
        QVERIFY(!QFile::exists(s->folder.path(QStringLiteral("evil.jpg"))));
        QVERIFY(!QFile::exists(QFileInfo(folder).dir().filePath(QStringLiteral("evil.jpg"))));
    }

    // The general download has no promotion check, so a missing token fails at once and nothing is
    // sent.
    void generalWithoutToken()
    {
        auto s = setup();
        s->session->setServerToken(QString());
        bool changed = false;
        QVERIFY(!BuscaBanners(*s->session, &changed));
        QVERIFY(s->server.sent.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBannerDownloads)
#include "test_banner_downloads.moc"
