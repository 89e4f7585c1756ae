/*
 * Tests ServerSession and the TTred_Comunica worker with scripted HTTP answers, a UI that records
 * its callbacks and operations that only log. FakeTransport takes answers in order from the test's
 * shared list and keeps every request, so a slot can count attempts and inspect bodies. init
 * empties those lists, the UI flags and the ConnectionValues and WorkerTaskList singletons before
 * every slot, because the singletons persist across slots. Each slot opens a fresh program folder
 * database through ProgramFolderFixture.
 */
#include "base/Dialogs.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"
#include "sync/ServerSession.h"
#include "sync/Worker.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using quorvel::test::ProgramFolderFixture;

namespace {

// Answers from a script, keeps every request.
class FakeTransport : public HttpTransport
{
public:
    // The lists belong to TestWorker and the transport only points at them, so the test object
    // must outlive every transport built here.
    QList<HttpAnswer> *answers;
    QList<HttpRequest> *requests;
    HttpAnswer send(const HttpRequest &request) override
    {
        requests->append(request);
        // An empty script yields status 0 with no body and an error text. A slot that scripts
        // nothing therefore sees every attempt fail.
        return answers->isEmpty() ? HttpAnswer{0, {}, QStringLiteral("sem rede")} : answers->takeFirst();
    }
};

// Each callback appends a tag to calls so slots can check which UI steps happened and in what
// order. The two window-open queries return flags the slot sets.
class RecordingUi : public WorkerUi
{
public:
    QStringList calls;
    bool firstRun = false;
    bool progressOpen = false;
    void stripFailure() override { calls << QStringLiteral("red"); }
    void stripConnected() override { calls << QStringLiteral("white"); }
    // section(' ', 0, -2) drops the last space-separated word of the message, so the expected
    // texts omit it.
    void startWindowMessage(const QString &t) override { calls << QStringLiteral("msg:") + t.section(QLatin1Char(' '), 0, -2); }
    void showFirstRunWindow(bool) override { calls << QStringLiteral("firstRun"); }
    void closeStartupWindow() override { calls << QStringLiteral("closeStartup"); }
    void closeFirstRunWindow() override { calls << QStringLiteral("closeFirstRun"); }
    void showProgressWindow(bool) override { calls << QStringLiteral("progress"); }
    bool firstRunWindowOpen() override { return firstRun; }
    bool progressWindowOpen() override { return progressOpen; }
};

// BuscaVersao always succeeds and EnviaPedidos always fails. Each table update logs its task name
// and returns tablesOk, so a slot can make a chain fail at its second step.
class CountingOperations : public SyncOperations
{
public:
    QStringList *log;
    bool tablesOk = true;
    bool BuscaVersao() override { *log << QStringLiteral("versao"); return true; }
    bool AtualizacaoTabelas(const QString &task) override { *log << task; return tablesOk; }
    bool EnviaPedidos() override { *log << QStringLiteral("envia"); return false; }
};

} // namespace

class TestWorker : public QObject
{
    Q_OBJECT

    QList<HttpAnswer> answers;
    QList<HttpRequest> requests;
    QStringList log;
    RecordingUi ui;

    // Builds a session over the given database with the shared UI and a transport wired to this
    // test's lists. The company name can be overridden to reach the unknown-company path.
    std::unique_ptr<ServerSession> session(QSqlDatabase db, const QString &company = QStringLiteral("Brenvale"))
    {
        auto t = std::make_unique<FakeTransport>();
        t->answers = &answers;
        t->requests = &requests;
        ServerConfig c{QStringLiteral("http://dir"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("api"),
                       QStringLiteral("secret")};
        return std::make_unique<ServerSession>(db, ui, std::move(t), c, company);
    }

private Q_SLOTS:
    void init()
    {
        answers.clear();
        requests.clear();
        log.clear();
        ui.calls.clear();
        ui.firstRun = false;
        ui.progressOpen = false;
        // These singletons survive between slots, so leftovers from an earlier slot would change
        // task and connection behaviour.
        ConnectionValues::instance().clear();
        WorkerTaskList::instance().clear();
    }

    // Each row gives the Obs text of an Erro answer, the message TrataErro must return and whether
    // local data is wiped. Only the row named blocked expects a wipe, which also opens the
    // first-run window.
    void errorMapping_data()
    {
        QTest::addColumn<QString>("obs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("wipe");
        QTest::newRow("blocked") << "usuario bloqueado" << "Este usuário está bloqueado!" << true;
        QTest::newRow("cnpj") << "cnpj nao cadastrado ou inativo" << "CNPJ está inatívo ou não foi cadastrado na empresa!" << false;
        QTest::newRow("unknown one") << "erro desconhecido" << "Retorno desconhecido, entre em contato com o suporte!" << false;
        QTest::newRow("unknown two") << "nao identificado" << "Retorno desconhecido, entre em contato com o suporte!!" << false;
        QTest::newRow("other") << "algo novo" << "Erro não catalogado" << false;
    }

    void errorMapping()
    {
        QFETCH(QString, obs);
        QFETCH(bool, wipe);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        // A single stock row makes a wipe visible as a count of 0.
        db::exec(db, QStringLiteral("insert into estoque (produto_id, quantidade) values ('1', 1)"));
        auto s = session(db);
        // The answer has the shape {"Erro":[{"Obs": text}]}, an array whose first object carries
        // the Obs text.
        nlohmann::ordered_json answer = {{"Erro", {{{"Obs", obs.toStdString()}}}}};
        QTEST(s->TrataErro(answer), "message");
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from estoque")).toInt(), wipe ? 0 : 1);
        QCOMPARE(ui.calls.contains(QStringLiteral("firstRun")), wipe);
    }

    // Five attempts without an answer forget the address; a 404 is one
    // attempt; "null" bodies are empty objects; 401 errors reach the start
    // windows; an expired token is forgotten.
    void requestPattern()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        // A stored address is set so the slot can check that it is erased after the failed
        // attempts, not only the in-memory URL.
        db::exec(db, QStringLiteral("update parametros set endereco_conexao='x'"));
        auto s = session(db);
        s->setServerBaseUrl(QStringLiteral("http://srv"));
        ServerSession::Answer a = s->call(QStringLiteral("ValidaUsuario"), "GET", nullptr, 1000);
        QCOMPARE(requests.size(), 5);
        QCOMPARE(a.status, 0);
        QVERIFY(s->serverBaseUrl().isEmpty());
        QCOMPARE(db::scalar(db, QStringLiteral("select endereco_conexao from parametros")).toString(), QString());

        s->setServerBaseUrl(QStringLiteral("http://srv"));
        requests.clear();
        // A 404 is a real answer: it costs one request, turns the strip red and keeps the address.
        answers << HttpAnswer{404, "nada", {}};
        a = s->call(QStringLiteral("X"), "GET", nullptr, 1000);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(ui.calls.last(), QStringLiteral("red"));
        QCOMPARE(s->serverBaseUrl(), QStringLiteral("http://srv"));

        // The mixed-case NuLL body still counts as ok() with an empty object.
        answers << HttpAnswer{200, "NuLL", {}};
        a = s->call(QStringLiteral("X"), "GET", nullptr, 1000);
        QVERIFY(a.ok() && a.object.empty());

        s->setServerToken(QStringLiteral("t"));
        // A 401 whose Obs reports an expired token clears the token and sends the message to the
        // start window.
        answers << HttpAnswer{401, R"({"Erro":[{"Obs":"token expirado"}]})", {}};
        s->call(QStringLiteral("X"), "GET", nullptr, 1000);
        QVERIFY(s->serverToken().isEmpty());
        QCOMPARE(ui.calls.last(), QStringLiteral("msg:Token expirado, entre em contato com o suporte!!"));

        // A body refused for its size is not downloaded again within the
        // call, and says nothing about the server's address.
        requests.clear();
        HttpAnswer large{0, {}, QStringLiteral("resposta maior que 10 bytes")};
        large.tooLarge = true;
        // The 200 answer behind the oversized one is never consumed, which proves the call made no
        // retry.
        answers << large << HttpAnswer{200, "{}", {}};
        a = s->call(QStringLiteral("X"), "GET", nullptr, 1000);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(a.status, 0);
        QCOMPARE(s->serverBaseUrl(), QStringLiteral("http://srv"));
        // The unused answer is dropped so it cannot feed the cancelled call below.
        answers.clear();

        // A cancelled session (the program closing) sends nothing more.
        auto cancellation = std::make_shared<Cancellation>();
        s->setCancellation(cancellation);
        cancellation->cancel();
        ui.calls.clear();
        answers << HttpAnswer{200, "{}", {}};
        a = s->call(QStringLiteral("X"), "GET", nullptr, 1000);
        QCOMPARE(a.status, 0);
        // No UI call at all means cancellation reports neither failure nor connection on the
        // strip.
        QCOMPARE(ui.calls, QStringList());
        QCOMPARE(s->serverBaseUrl(), QStringLiteral("http://srv"));
    }

    void loginStoresUserAndDecidesRefresh()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        auto s = session(db);
        s->setServerBaseUrl(QStringLiteral("http://srv"));
        answers << HttpAnswer{200, R"({"Dados":[{"UsuarioId":"0000000009","Status":"S","Autenticacao":"AB1"}]})", {}};
        QVERIFY(s->Login(QStringLiteral("12345678000199"), QStringLiteral("N")));
        // ordered_json keeps member order, so the key list checks the order of the request body as
        // well as its contents.
        const auto body = nlohmann::ordered_json::parse(requests.last().body.toStdString());
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"User", "Pas", "UsuarioId", "Cnpj"}));
        // The request carries the second Login argument as UsuarioId, while the stored user id
        // comes from the answer.
        QCOMPARE(QString::fromStdString(body["UsuarioId"]), QStringLiteral("N"));
        QVERIFY(s->serverToken().isEmpty()); // no "authorization": the next task logs in again
        QCOMPARE(s->currentUserId(), QStringLiteral("0000000009"));
        // Concatenating the columns with || compares user id, status and autenticacao in one value
        // (0000000009 + S + AB1).
        QCOMPARE(db::scalar(db, QStringLiteral("select usuario_id || status || autenticacao from parametros")).toString(),
                 QStringLiteral("0000000009SAB1"));
        QVERIFY(ui.calls.contains(QStringLiteral("closeFirstRun")));
        QVERIFY(ui.calls.contains(QStringLiteral("progress"))); // never synchronised
        // Logging in queues a general update as the only task.
        QCOMPARE(WorkerTaskList::instance().items(), QStringList{QStringLiteral("AtualizaGeral")});
    }

    void unknownCompanyEnds()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        auto s = session(db, QStringLiteral("Outra"));
        ScriptedDialogPresenter dialogs;
        // An unknown company fails before any request and shows exactly one dialog, which the
        // presenter created here captures.
        QVERIFY(!s->BuscaBaseURL());
        QVERIFY(requests.isEmpty());
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Empresa não definida, entre em contato com o suporte.")});
    }

    // Tasks: unknown names and blanks go; a failing task stays at the front;
    // a synchronisation chain stops at its first failure.
    void taskCycle()
    {
        ProgramFolderFixture folder;
        // The worker takes two factories, one building the operations for its session and one
        // building its transport. tablesOk is false, so every table update fails.
        TTred_Comunica worker(ui, folder.databasePath(), QStringLiteral("Brenvale"), [this](ServerSession &) {
            auto ops = std::make_unique<CountingOperations>();
            ops->log = &log;
            ops->tablesOk = false;
            return ops;
        }, [this] {
            auto t = std::make_unique<FakeTransport>();
            t->answers = &answers;
            t->requests = &requests;
            return t;
        });
        QVERIFY(worker.prepare());
        // Every pass comes after the longest retry pause.
        qint64 clockMs = 0;
        // Each read of the clock adds kCeilingMs and returns the new total, so every pacing check
        // sees the longest pause as already past.
        worker.retryPacing().setClock([&clockMs] { return clockMs += RetryPacing::kCeilingMs; });
        worker.session()->setServerBaseUrl(QStringLiteral("http://srv"));
        worker.session()->setCurrentUserId(QStringLiteral("1"));
        worker.session()->setServerToken(QStringLiteral("tok"));
        WorkerTaskList &tasks = WorkerTaskList::instance();
        tasks.append(QStringLiteral(" "));
        tasks.append(QStringLiteral("Desconhecida"));
        tasks.append(QStringLiteral("EnviaPedidos"));
        worker.pass();
        // The blank and unknown names are removed, while the failing EnviaPedidos stays queued.
        QCOMPARE(tasks.items(), (QStringList{"EnviaPedidos"}));
        worker.pass();
        worker.pass();
        // Three passes logged only two sends, so not every pass runs the failing task.
        QCOMPARE(log, (QStringList{"envia", "envia"}));
        QCOMPARE(tasks.items(), (QStringList{"EnviaPedidos"}));
        tasks.clear();
        log.clear();
        tasks.append(QStringLiteral("AtualizaEstoque"));
        worker.pass();
        // The chain runs BuscaVersao first, then the table update. The update fails, so the task
        // remains.
        QCOMPARE(log, (QStringList{"versao", "AtualizaEstoque"}));
        QCOMPARE(tasks.items(), (QStringList{"AtualizaEstoque"}));
        // append returns false for a name that starts a longer name already queued, as it does for
        // BuscaRetornos below.
        QVERIFY(!tasks.append(QStringLiteral("Atualiza")));
        tasks.clear();
        tasks.append(QStringLiteral("BuscaRetornosNotas"));
        QVERIFY(!tasks.append(QStringLiteral("BuscaRetornos")));
        // release ends the worker's use of its session before the folder fixture goes away.
        worker.release();
    }

    // A task that keeps failing is tried again after 1 s, 2 s, 4 s... up to
    // the ceiling, with the strip red meanwhile: an hour of one pass a second
    // makes 22 tries, not 3600. A success brings the pause back to 1 s.
    void failingTaskBacksOff()
    {
        ProgramFolderFixture folder;
        // This is a raw pointer to operations owned by the worker, kept so the slot can flip
        // tablesOk later.
        CountingOperations *operations = nullptr;
        TTred_Comunica worker(ui, folder.databasePath(), QStringLiteral("Brenvale"), [&](ServerSession &) {
            auto ops = std::make_unique<CountingOperations>();
            ops->log = &log;
            ops->tablesOk = false;
            operations = ops.get();
            return ops;
        }, [this] {
            auto t = std::make_unique<FakeTransport>();
            t->answers = &answers;
            t->requests = &requests;
            return t;
        });
        QVERIFY(worker.prepare());
        qint64 nowMs = 0;
        // The clock returns nowMs unchanged, and the loop advances it by one second per pass.
        worker.retryPacing().setClock([&nowMs] { return nowMs; });
        worker.session()->setServerBaseUrl(QStringLiteral("http://srv"));
        worker.session()->setCurrentUserId(QStringLiteral("1"));
        worker.session()->setServerToken(QStringLiteral("tok"));
        WorkerTaskList &tasks = WorkerTaskList::instance();
        const QString task = QStringLiteral("AtualizaEstoque");
        tasks.append(task);
        // The idle clock, which runs while the synchronisation waits for its
        // pause, is kept out: only the task's own tries are counted.
        ui.progressOpen = true;

        QList<qint64> triedAt;
        for (int second = 0; second < 3600; ++second, nowMs += 1000) {
            const qsizetype before = log.count(task);
            worker.pass();
            // A try is counted only when the task's name was logged again during this pass.
            if (log.count(task) > before)
                triedAt << nowMs / 1000;
            QCOMPARE(tasks.items(), QStringList{task});
        }
        // The gaps double from 1 s up to 256 s and then stay at 256 s: after 1023, tries fall at
        // 1279 and so on up to 3583, giving ten more tries for a total of 22.
        QCOMPARE(triedAt.mid(0, 12), (QList<qint64>{0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 767, 1023}));
        QCOMPARE(triedAt.size(), 22);
        // Each failed try turns the strip red once, so the red count equals the 22 tries.
        QCOMPARE(ui.calls.count(QStringLiteral("red")), 22);
        // The operations only log, so the worker sends nothing through the transport in this slot.
        QVERIFY(requests.isEmpty());

        // The server mends: the task goes through at its next try; the next
        // failure waits one second again.
        operations->tablesOk = true;
        // Passing once per simulated second until the queue is empty lets the worker wait out
        // whatever pause is still pending.
        while (tasks.count() > 0) {
            worker.pass();
            nowMs += 1000;
        }
        operations->tablesOk = false;
        tasks.append(task);
        log.clear();
        worker.pass(); // fails
        nowMs += 999;
        // At 999 ms after the new failure the pause has not elapsed, so no try is logged.
        worker.pass();
        QCOMPARE(log.count(task), 1);
        nowMs += 1;
        // Exactly 1000 ms after the failure the task is tried again, showing the pause went back
        // to one second after the success.
        worker.pass();
        QCOMPARE(log.count(task), 2);
        worker.release();
    }
};

QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
