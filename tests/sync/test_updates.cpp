/*
 * Tests the update routines of the sync layer against a FakeServer: the backup stamp, confining
 * server-given names to a folder, the signed program update with its manifest checks, version
 * answers that install nothing, runtime file downloads and the database engine conversion. Each
 * case builds a fresh program folder through install(), which opens the database, writes an
 * executable, points the update code at it and makes a session. cleanup() then resets the global
 * clock, running executable, engine override, worker tasks and connection values so no case leaks
 * into the next. SyncLogCapture collects the info lines the update code logs, and KeyPair signs
 * payloads with libsodium.
 */
#include "FakeServer.h"

#include "base/Clock.h"
#include "base/HomeSetup.h"
#include "base/Installation.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "db/DataModule.h"
#include "support/TestSupport.h"
#include "sync/PackedText.h"
#include "sync/ServerOperations.h"
#include "sync/Updates.h"
#include "sync/WireFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <sodium.h>

using namespace quorvel;
using namespace quorvel::sync;
using quorvel::test::FakeServer;
using quorvel::test::ProgramFolderFixture;
using quorvel::test::RecordingUi;
using json = nlohmann::ordered_json;

namespace {

// The synchronisation's info lines logged while it lives.
class SyncLogCapture
{
public:
    // Clears the shared list first, so a test reads only lines logged while this capture lives.
    // The handler keeps info messages of the quorvel.sync category and does not pass any message
    // on to the previous handler.
    SyncLogCapture()
    {
        lines().clear();
        // The lambda captures nothing so it converts to a QtMessageHandler function pointer; it
        // therefore reaches the list through the static lines() instead of a member.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            // context.category can be null, so it is checked before a QByteArray is built from it.
            if (type == QtInfoMsg && context.category && QByteArray(context.category) == "quorvel.sync")
                lines() << message;
        });
    }
    // Restores whatever handler was active before, so captures must be destroyed in the reverse
    // order of their creation.
    ~SyncLogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        // A function-local static holds the lines, and they stay readable after the capture is
        // gone.
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

// Each instance generates a new key pair, so a temporary KeyPair() signs with a key that the
// test's configured public key will not verify.
struct KeyPair
{
    // Both buffers are sized from the libsodium constants before crypto_sign_keypair fills them in
    // place.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    // Produces a detached signature of crypto_sign_BYTES bytes; the "short" row of programUpdate
    // keeps only its first 40.
    QByteArray sign(const QByteArray &bytes) const
    {
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, so comparing with an empty QByteArray
    // checks that the file is absent.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so callers can write into paths such as
    // Conexoes/Versoes/Backup or plugins/ that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY inside a void helper returns only from this helper on failure; the calling test goes
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The key names are parameters because program downloads use Nome/ArquivoBase64 while runtime and
// engine files use NomeArquivo/Conteudo.
json fileElement(const char *nameKey, const QString &name, const char *contentKey, const QString &content)
{
    json e = json::object();
    e[nameKey] = toStd(name);
    e[contentKey] = toStd(content);
    return e;
}

// Wraps the elements under "Dados", the reply shape every successful answer in these tests uses.
json data(const json &elements)
{
    json body = json::object();
    body["Dados"] = elements;
    return body;
}

} // namespace

class TestUpdates : public QObject
{
    Q_OBJECT

private:
    // One key pair for the whole test object; its base64 public key is what the tests store under
    // Atualizacao/ChavePublica.
    KeyPair m_keys;
    // The two programs differ in their bytes, so hashes and signatures tell which one ended up in
    // each file.
    const QByteArray m_oldProgram = QByteArrayLiteral("\x7f" "ELF the running program");
    const QByteArray m_newProgram = QByteArrayLiteral("\x7f" "ELF the new program, version 2");

    // A program folder with a stand-in executable and an earlier backup.
    struct Installed
    {
        // Opening this fixture gives the database the rest of the members work with.
        ProgramFolderFixture folder;
        QSqlDatabase db;
        QString exe;
        FakeServer server;
        RecordingUi ui;
        // Declared last so it is destroyed first, before the server, UI and database it was
        // created from.
        std::unique_ptr<ServerSession> session;
    };

    std::unique_ptr<Installed> install(const QByteArray &program)
    {
        // The fields are filled in order: the database is opened before the executable is written,
        // and the running executable is set before the session is made.
        auto i = std::make_unique<Installed>();
        i->db = i->folder.open();
        i->exe = i->folder.path(QStringLiteral("quorvel"));
        writeAll(i->exe, program);
        // Owner read, write and execute only; programUpdate later checks that the installed
        // replacement still has the owner execute bit.
        QFile::setPermissions(i->exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        updates::setRunningExecutable(i->exe);
        i->session = test::makeSession(i->db, i->ui, i->server);
        return i;
    }

    // A manifest of `version` listing `files` (name, bytes).
    static QByteArray manifestFor(const QString &version, const QList<QPair<QString, QByteArray>> &files)
    {
        // Each listed file carries its name, its size in bytes and the lowercase hex SHA-256 of
        // those bytes, so a changed byte changes the hash but not the size.
        json list = json::array();
        for (const auto &[name, bytes] : files)
            list.push_back(json{{"Nome", toStd(name)},
                                {"Tamanho", bytes.size()},
                                {"Sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()}});
        // An ordered_json dump keeps Versao before Arquivos, so the signed bytes are the same on
        // every run.
        return QByteArray::fromStdString(json{{"Versao", toStd(version)}, {"Arquivos", list}}.dump());
    }

    void offerUpdate(FakeServer &server, const json &elements)
    {
        // Atualizar "S" makes the version check ask for a download, and the download then returns
        // the given elements.
        server.replies[QStringLiteral("CheckVersao")] = {200, data(json::array({json{{"Atualizar", "S"}}}))};
        server.replies[QStringLiteral("DownloadVersao")] = {200, data(elements)};
    }

private Q_SLOTS:
    // libsodium must be initialised before any KeyPair is created; sodium_init returns 1 when it
    // is already initialised and a negative value on failure.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    // Runs after every row of every test, undoing the global state that install() and the tests
    // change.
    void cleanup()
    {
        Clock::setFixed(QDateTime());
        updates::setRunningExecutable(QString());
        updates::setEngineVersionOverride(QString());
        WorkerTaskList::instance().clear();
        ConnectionValues::instance().clear();
    }

    // The stamp is day, month, year, hour, minute, "I", seconds; the minute has no leading zero,
    // so 08:05:09 on 14 Dec 2026 gives 14122026 08 5 I 09.
    void backupStamp_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("minute without zero") << QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9)) << "14122026085I09";
        QTest::newRow("two-digit minute") << QDateTime(QDate(2026, 1, 2), QTime(23, 45, 0)) << "020120262345I00";
        // The two adjacent literals join into 31072027000I01: hour 00, then minute 0 written as a
        // single digit.
        QTest::newRow("midnight") << QDateTime(QDate(2027, 7, 31), QTime(0, 0, 1)) << "3107202700" "0I01";
    }

    void backupStamp()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, stamp);
        QCOMPARE(updates::backupStamp(moment), stamp);
    }

    void confinedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("subfolders");
        // Names use backslash separators; a result path uses forward slashes and the folder's own
        // spelling of existing subfolders.
        QTest::addColumn<QString>("expected"); // relative to the folder; empty: refused
        QTest::newRow("plain") << "DB_NOVO.FBD" << true << "DB_NOVO.FBD";
        QTest::newRow("backslash folder") << "logo\\logo.png" << true << "logo/logo.png";
        // The existing folder "logo" matches "LOGO", and the result takes its spelling from the
        // disk.
        QTest::newRow("existing folder other case") << "LOGO\\x.png" << true << "logo/x.png";
        QTest::newRow("parent") << "..\\evil.dll" << true << "";
        QTest::newRow("parent inside") << "logo\\..\\..\\evil.dll" << true << "";
        QTest::newRow("parent slash") << "../evil" << true << "";
        QTest::newRow("dot") << "./x" << true << "";
        QTest::newRow("dots and blank") << ". .\\x" << true << "";
        QTest::newRow("absolute unix") << "/etc/passwd" << true << "";
        QTest::newRow("absolute backslash") << "\\Windows\\x.dll" << true << "";
        QTest::newRow("drive") << "C:\\x.dll" << true << "";
        QTest::newRow("drive relative") << "C:x.dll" << true << "";
        // A colon after the first character is refused as well as a drive prefix.
        QTest::newRow("stream") << "a.jpg:hidden" << true << "";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("blank") << "  " << true << "";
        QTest::newRow("empty part") << "logo\\\\x.png" << true << "";
        QTest::newRow("control character") << QStringLiteral("a\nb.jpg") << true << "";
        // With subfolders off, any separator at all makes the name refused.
        QTest::newRow("subfolder refused") << "sub\\x.jpg" << false << "";
        QTest::newRow("plain without subfolders") << "12-x.jpg" << false << "12-x.jpg";
    }

    void confinedNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, subfolders);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The "logo" folder must exist for the case-matching row to find it.
        QDir(dir.path()).mkpath(QStringLiteral("logo"));
        const auto path = updates::confinedPath(dir.path(), name, subfolders);
        if (expected.isEmpty())
            QVERIFY2(!path, qPrintable(path.value_or(QString())));
        else
            QCOMPARE(path.value_or(QString()), QDir(dir.path()).filePath(expected));
    }

    // The whole update path against the server stand-in: what is replaced,
    // kept, stamped and asked for, by the kind of signature.
    void programUpdate_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("keyConfigured");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("manifest");
        // Chosen to be newer than QUORVEL_VERSION, which the installed rows expect to replace.
        const QString newer = QStringLiteral("999.0.0.0");
        QTest::newRow("signed") << "valid" << true << "" << newer;
        QTest::newRow("signature first") << "valid-first" << true << "" << newer;
        QTest::newRow("signature as base64 text") << "valid-text" << true << "" << newer;
        QTest::newRow("unsigned") << "none" << true << updates::refusalText(updates::Signature::Missing) << newer;
        QTest::newRow("other key") << "other-key" << true << updates::refusalText(updates::Signature::Invalid) << newer;
        QTest::newRow("other bytes") << "other-bytes" << true << updates::refusalText(updates::Signature::Invalid) << newer;
        QTest::newRow("short signature") << "short" << true << updates::refusalText(updates::Signature::Invalid) << newer;
        QTest::newRow("no key configured") << "valid" << false << updates::refusalText(updates::Signature::NoKey) << newer;
        // The manifest: a signed release of an older or the same version is
        // refused, and so is one whose file is not the one it lists.
        QTest::newRow("downgrade") << "valid" << true
                                   << QStringLiteral("Atualização recusada: a versão 0.0.0.1 não é mais nova que a atual (%1)!")
                                          .arg(QStringLiteral(QUORVEL_VERSION))
                                   << "0.0.0.1";
        QTest::newRow("same version") << "valid" << true
                                      << QStringLiteral("Atualização recusada: a versão %1 não é mais nova que a atual (%1)!")
                                             .arg(QStringLiteral(QUORVEL_VERSION))
                                      << QStringLiteral(QUORVEL_VERSION);
        // An empty manifest column sends neither Vatur.manifest nor its signature.
        QTest::newRow("no manifest") << "valid" << true << "Atualização recusada: versão sem manifesto!" << "";
        QTest::newRow("manifest signed by another key")
            << "valid" << true << updates::refusalText(updates::Signature::Invalid) << "other-key";
        // The manifest hashes a copy of the new program with one byte changed, while the real
        // program is sent.
        QTest::newRow("other file than listed")
            << "valid" << true << "Atualização recusada: arquivo diferente do manifesto!" << "other-hash";
        // The bytes are replaced after building but still signed with the right key, so only
        // parsing can fail.
        QTest::newRow("manifest not readable") << "valid" << true << "Atualização recusada: manifesto inválido!" << "garbage";
    }
    void programUpdate()
    {
        QFETCH(QString, signature);
        QFETCH(bool, keyConfigured);
        QFETCH(QString, refusal);
        QFETCH(QString, manifest);

        auto i = install(m_oldProgram);
        // Without this value the update code has no key to verify with, giving the NoKey refusal.
        if (keyConfigured)
            installation::setConfigValue(QStringLiteral("Atualizacao/ChavePublica"),
                                         QString::fromLatin1(m_keys.publicKey.toBase64()));
        const QString backupFolder = i->folder.path(QStringLiteral("Conexoes/Versoes/Backup"));
        // An earlier backup already sits under the program's name; a successful update renames it
        // with the stamp of the fixed clock set next.
        writeAll(backupFolder + QStringLiteral("/quorvel"), "an earlier backup");
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9)));
        // Two queued tasks: a successful update empties the list, a refusal leaves both.
        WorkerTaskList::instance().append(QStringLiteral("AtualizaGeral"));
        WorkerTaskList::instance().append(QStringLiteral("EnviaPedidos"));

        QByteArray sig;
        // The "none" row matches no branch, so sig stays empty and no signature element is sent.
        if (signature.startsWith(QLatin1String("valid")))
            sig = m_keys.sign(m_newProgram);
        else if (signature == QLatin1String("other-key"))
            sig = KeyPair().sign(m_newProgram);
        else if (signature == QLatin1String("other-bytes"))
            sig = m_keys.sign(m_oldProgram);
        else if (signature == QLatin1String("short"))
            sig = m_keys.sign(m_newProgram).left(40);
        // The element is named Vatur.exe, yet the update writes over the running executable named
        // quorvel.
        const json program = fileElement("Nome", "Vatur.exe", "ArquivoBase64", packFile(m_newProgram));
        // Files sent beside the program: only the one the manifest lists is
        // written.
        const QByteArray notes("notas da versão");
        // extra.so is sent but not listed in the manifest, so it must not be written anywhere.
        json elements = json::array({program, fileElement("Nome", "notas/leia.txt", "ArquivoBase64", packFile(notes)),
                                     fileElement("Nome", "extra.so", "ArquivoBase64", packFile("not listed"))});
        if (!sig.isEmpty()) {
            // The "valid-text" row sends the signature as base64 text instead of raw bytes.
            const QByteArray carried = signature == QLatin1String("valid-text") ? sig.toBase64() : sig;
            const json sigElement = fileElement("Nome", "Vatur.exe.sig", "ArquivoBase64", packFile(carried));
            // Placing the signature before the program checks that element order does not matter.
            if (signature == QLatin1String("valid-first"))
                elements.insert(elements.begin(), sigElement);
            else
                elements.push_back(sigElement);
        }
        if (!manifest.isEmpty()) {
            QByteArray listed = m_newProgram;
            if (manifest == QLatin1String("other-hash"))
                listed[5] = 'X';
            // The manifest lists the notes under a backslash name while the download element uses
            // a forward slash.
            QByteArray bytes = manifestFor(manifest.contains(QLatin1Char('.')) ? manifest : QStringLiteral("999.0.0.0"),
                                           {{QStringLiteral("Vatur.exe"), listed}, {QStringLiteral("notas\\leia.txt"), notes}});
            if (manifest == QLatin1String("garbage"))
                bytes = "[1,2";
            const QByteArray manifestSig = manifest == QLatin1String("other-key") ? KeyPair().sign(bytes) : m_keys.sign(bytes);
            elements.push_back(fileElement("Nome", "Vatur.manifest", "ArquivoBase64", packFile(bytes)));
            elements.push_back(fileElement("Nome", "Vatur.manifest.sig", "ArquivoBase64", packFile(manifestSig)));
        }
        offerUpdate(i->server, elements);

        // Installed just before the check, so the lines read below come only from this BuscaVersao
        // call.
        SyncLogCapture log;
        // false means the chain stops because the program restarts; true means synchronisation
        // continues.
        const bool result = BuscaVersao(*i->session);
        const QStringList logged = SyncLogCapture::lines();

        // The decision is in the log: offered, then installed or refused
        // with the reason the user was shown.
        QVERIFY2(!logged.isEmpty() && logged.first().startsWith(QLatin1String("Version check: the server offers version ")),
                 qPrintable(logged.join(QLatin1Char('\n'))));
        if (refusal.isEmpty())
            QCOMPARE(logged.last(), QStringLiteral("Update installed: version 999.0.0.0 replaces " QUORVEL_VERSION));
        else
            QCOMPARE(logged.last(), QStringLiteral("Update refused, this version stays: ") + refusal);

        // Both requests carry the program's name and version.
        QCOMPARE(i->server.operations(), QStringList({"CheckVersao", "DownloadVersao"}));
        // Both the check and the download send the program name and the compiled version.
        const json expected = json::parse(R"({"Aplicativos":[{"Nome":"Vatur.exe","Versao":")" QUORVEL_VERSION R"("}]})");
        QCOMPARE(i->server.sent[0].body, expected);
        QCOMPARE(i->server.sent[1].body, expected);
        // The download goes out with the session's token, which a successful update later clears.
        QCOMPARE(i->server.sent[1].token, QStringLiteral("token-1"));
        QVERIFY(i->ui.messages.contains(QStringLiteral("Aplicativo desatualizado!")));
        QVERIFY(i->ui.messages.contains(QStringLiteral("Download concluído!")));

        const QString versions = i->folder.path(QStringLiteral("Conexoes/Versoes"));
        if (refusal.isEmpty()) {
            QVERIFY(!result); // the chain stops: the program restarts
            QCOMPARE(readAll(i->exe), m_newProgram);
            QVERIFY(QFile::permissions(i->exe) & QFile::ExeOwner);
            // Replaced by one rename: nothing is set aside beside it.
            QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("VaturDeletar.exe"))));
            QVERIFY(!QFile::exists(i->exe + QStringLiteral(".novo")));
            // The running program is moved into the backup folder under its plain name.
            QCOMPARE(readAll(backupFolder + QStringLiteral("/quorvel")), m_oldProgram);
            // The earlier backup now carries the stamp of 14 Dec 2026 08:05:09 and an .exe suffix.
            QCOMPARE(readAll(backupFolder + QStringLiteral("/quorvel14122026085I09.exe")), QByteArray("an earlier backup"));
            // Copies of the new program and the listed notes are kept under Conexoes/Versoes.
            QCOMPARE(readAll(versions + QStringLiteral("/quorvel")), m_newProgram);
            QCOMPARE(readAll(versions + QStringLiteral("/notas/leia.txt")), notes);
            QVERIFY(!QFile::exists(versions + QStringLiteral("/extra.so")));
            QCOMPARE(i->ui.messages.last(), QStringLiteral("Subistituindo aplicativo!"));
            QCOMPARE(i->ui.restarts.size(), 1);
            QCOMPARE(i->ui.restarts[0].message, updates::programRestartText());
            QCOMPARE(i->ui.restarts[0].executable, i->exe);
            QCOMPARE(WorkerTaskList::instance().count(), 0);
            QVERIFY(i->session->serverToken().isEmpty());
        } else {
            // On any refusal the folder, the backup and the queued tasks stay as they were, and
            // the token is kept.
            QVERIFY(result); // the synchronisation goes on with the current version
            QCOMPARE(readAll(i->exe), m_oldProgram);
            QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("VaturDeletar.exe"))));
            QVERIFY(!QFile::exists(versions + QStringLiteral("/quorvel")));
            QVERIFY(!QFile::exists(versions + QStringLiteral("/notas/leia.txt")));
            // The backup folder still holds only the earlier backup, unstamped.
            QCOMPARE(QDir(backupFolder).entryList(QDir::Files), QStringList{QStringLiteral("quorvel")});
            QCOMPARE(readAll(backupFolder + QStringLiteral("/quorvel")), QByteArray("an earlier backup"));
            QCOMPARE(i->ui.messages.last(), refusal);
            QVERIFY(!i->ui.messages.contains(QStringLiteral("Subistituindo aplicativo!")));
            QVERIFY(i->ui.restarts.isEmpty());
            QCOMPARE(WorkerTaskList::instance().count(), 2);
            QCOMPARE(i->session->serverToken(), QStringLiteral("token-1"));
        }
    }

    // Answers that do not lead to an installation.
    void versionAnswers_data()
    {
        // A null body together with status 0 registers no reply at all.
        QTest::addColumn<json>("check");      // CheckVersao reply body; null: no answer
        QTest::addColumn<int>("checkStatus");
        QTest::addColumn<json>("download");   // DownloadVersao reply body
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<bool>("tokenKept");

        const json update = data(json::array({json{{"Atualizar", "S"}}}));
        const json current = data(json::array({json{{"Atualizar", "N"}}}));
        const json atualizado = data(json::array({json{{"Nome", "Vatur.exe"}, {"ArquivoBase64", "Atualizado"}}}));
        const QStringList both{QStringLiteral("CheckVersao"), QStringLiteral("DownloadVersao")};
        const QStringList check{QStringLiteral("CheckVersao")};

        QTest::newRow("current") << current << 200 << json() << true << check << true;
        // Several elements: only the last one's Atualizar value counts, here "N".
        QTest::newRow("last element decides")
            << data(json::array({json{{"Atualizar", "S"}}, json{{"Atualizar", "N"}}})) << 200 << json() << true << check
            << true;
        // With no reply the check is sent more than once, hence the duplicate removal below;
        // synchronisation still continues.
        QTest::newRow("no answer") << json() << 0 << json() << true << check << true;
        // An error reply to the check drops the token but lets synchronisation go on.
        QTest::newRow("refused") << json::parse(R"({"Erro":[{"Obs":"parametros invalidos"}]})") << 400 << json() << true
                                 << check << false;
        // A single element whose content is "Atualizado" installs nothing and stops the chain.
        QTest::newRow("only Atualizado") << update << 200 << atualizado << false << both << false;
        QTest::newRow("empty name")
            << update << 200 << data(json::array({json{{"Nome", ""}, {"ArquivoBase64", packFile("x").toStdString()}}}))
            << false << both << false;
        QTest::newRow("download refused") << update << 200 << json::parse(R"({"Erro":[{"Obs":"erro desconhecido"}]})")
                                          << false << both << false;
    }

    void versionAnswers()
    {
        QFETCH(json, check);
        QFETCH(int, checkStatus);
        QFETCH(json, download);
        QFETCH(bool, result);
        QFETCH(QStringList, operations);
        QFETCH(bool, tokenKept);

        auto i = install(m_oldProgram);
        installation::setConfigValue(QStringLiteral("Atualizacao/ChavePublica"),
                                     QString::fromLatin1(m_keys.publicKey.toBase64()));
        // Status 0 leaves CheckVersao without any reply.
        if (checkStatus != 0)
            i->server.replies[QStringLiteral("CheckVersao")] = {checkStatus, check};
        if (!download.is_null())
            i->server.replies[QStringLiteral("DownloadVersao")] = {download.contains("Erro") ? 400 : 200, download};

        QCOMPARE(BuscaVersao(*i->session), result);
        QStringList sent = i->server.operations();
        // A request with no answer is sent again, so repeats are removed before comparing.
        sent.removeDuplicates(); // a request without an answer is tried again
        QCOMPARE(sent, operations);
        QCOMPARE(readAll(i->exe), m_oldProgram);
        QVERIFY(i->ui.restarts.isEmpty());
        QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("Conexoes/Versoes/quorvel"))));
        // The token is present exactly when the row expects it kept.
        QCOMPARE(!i->session->serverToken().isEmpty(), tokenKept);
    }

    void versionWithoutToken()
    {
        auto i = install(m_oldProgram);
        // With an empty token neither routine sends any request and both return false.
        i->session->setServerToken(QString());
        QVERIFY(!BuscaVersao(*i->session));
        QVERIFY(!BuscaArquivos(*i->session));
        QVERIFY(i->server.sent.isEmpty());
    }

    // Runtime files: what each answer does to the program folder and
    // whether the program restarts.
    void runtimeFiles_data()
    {
        QTest::addColumn<json>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("dbNovoKept");
        QTest::addColumn<QByteArray>("logo"); // content of logo/logo.png; empty: absent
        QTest::addColumn<int>("refused");

        // The packed form of the picture, the form a file's content must take to be written.
        const QString png = packFile("PNG picture");
        // "Ok" leaves the named file as it is.
        auto ok = [](const char *name) { return json{{"NomeArquivo", name}, {"Conteudo", "Ok"}}; };
        QTest::newRow("only Ok") << data(json::array({ok("DB_NOVO.FBD"), ok("logo\\logo.png"), ok("logo\\Icone.ico")}))
                                 << true << false << true << QByteArray() << 0;
        // "Delete" removes the file from the program folder.
        QTest::newRow("Delete") << data(json::array({json{{"NomeArquivo", "DB_NOVO.FBD"}, {"Conteudo", "Delete"}}}))
                                << true << false << false << QByteArray() << 0;
        // Writing a file returns false and asks for a restart.
        QTest::newRow("written")
            << data(json::array({ok("DB_NOVO.FBD"), fileElement("NomeArquivo", "logo\\logo.png", "Conteudo", png)}))
            << false << true << true << QByteArray("PNG picture") << 0;
        // Content that cannot be unpacked writes nothing; the call returns false without a
        // restart.
        QTest::newRow("unreadable content")
            << data(json::array({fileElement("NomeArquivo", "logo\\logo.png", "Conteudo", "not packed")})) << false
            << false << true << QByteArray() << 0;
        // An element with an empty name or empty content is skipped, so DB_NOVO.FBD stays.
        QTest::newRow("empty members skipped")
            << data(json::array({json{{"NomeArquivo", ""}, {"Conteudo", "Delete"}},
                                 json{{"NomeArquivo", "DB_NOVO.FBD"}, {"Conteudo", ""}}}))
            << true << false << true << QByteArray() << 0;
        // Each of the six is refused and reported, including the running executable's name and a
        // delete inside db, so the database file stays.
        QTest::newRow("hostile names")
            << data(json::array({fileElement("NomeArquivo", "..\\evil.so", "Conteudo", png),
                                 fileElement("NomeArquivo", "/tmp/quorvel-evil", "Conteudo", png),
                                 fileElement("NomeArquivo", "C:\\evil.dll", "Conteudo", png),
                                 fileElement("NomeArquivo", "logo\\..\\..\\evil.so", "Conteudo", png),
                                 fileElement("NomeArquivo", "quorvel", "Conteudo", png),
                                 json{{"NomeArquivo", "db\\DB.FBD"}, {"Conteudo", "Delete"}}}))
            << true << false << true << QByteArray() << 6;
        QTest::newRow("refused") << json::parse(R"({"Erro":[{"Obs":"erro desconhecido"}]})") << false << false << true
                                 << QByteArray() << 0;
    }

    void runtimeFiles()
    {
        QFETCH(json, answer);
        QFETCH(bool, result);
        QFETCH(bool, restart);
        QFETCH(bool, dbNovoKept);
        QFETCH(QByteArray, logo);
        QFETCH(int, refused);

        auto i = install(m_oldProgram);
        // Error bodies get status 400, the rest 200.
        i->server.replies[QStringLiteral("DownloadArquivos")] = {answer.contains("Erro") ? 400 : 200, answer};
        // Taken before the call, to check afterwards that nothing else appeared.
        const QStringList before = QDir(i->folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QCOMPARE(BuscaArquivos(*i->session), result);

        // The request lists three known files with Existe "S" for DB_NOVO.FBD, which the folder
        // has, and "N" for the logo files it lacks.
        const json expected = json::parse(R"({"Arquivos":[{"NomeArquivo":"DB_NOVO.FBD","Existe":"S"},)"
                                          R"({"NomeArquivo":"logo\\logo.png","Existe":"N"},)"
                                          R"({"NomeArquivo":"logo\\Icone.ico","Existe":"N"}]})");
        QCOMPARE(i->server.sent.size(), 1);
        QCOMPARE(i->server.sent[0].body, expected);
        QCOMPARE(i->ui.messages.first(), QStringLiteral("Verificando arquivos!"));
        QVERIFY(i->ui.messages.contains(QStringLiteral("Verificação de arquivos concluída!")));
        QCOMPARE(QFile::exists(i->folder.path(QStringLiteral("DB_NOVO.FBD"))), dbNovoKept);
        QCOMPARE(readAll(i->folder.path(QStringLiteral("logo/logo.png"))), logo);
        QCOMPARE(i->ui.restarts.size(), restart ? 1 : 0);
        if (restart)
            QCOMPARE(i->ui.restarts[0].message, updates::filesRestartText());

        int reported = 0;
        // Each message starting "Arquivo recusado" counts as one refused file.
        for (const QString &m : i->ui.messages)
            reported += m.startsWith(QLatin1String("Arquivo recusado")) ? 1 : 0;
        QCOMPARE(reported, refused);
        QCOMPARE(readAll(i->exe), m_oldProgram);
        QVERIFY(QFile::exists(i->folder.databasePath()));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/quorvel-evil")));
        // The folder above the program folder must not receive evil.so from the parent-path names.
        QVERIFY(!QFile::exists(QFileInfo(i->folder.path()).dir().filePath(QStringLiteral("evil.so"))));
        // Nothing else appeared in the program folder.
        QStringList after = QDir(i->folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Writing logo/logo.png may create the logo folder, so it is left out of the comparison.
        after.removeAll(QStringLiteral("logo"));
        QStringList expectedAfter = before;
        if (!dbNovoKept)
            expectedAfter.removeAll(QStringLiteral("DB_NOVO.FBD"));
        QCOMPARE(after, expectedAfter);
    }

    // The engine step: a major-3 engine needs nothing.
    void engineCurrent()
    {
        auto i = install(m_oldProgram);
        // The real engine reports major version 3, so no download is requested.
        QCOMPARE(updates::majorVersion(updates::engineVersion(i->db)), 3);
        QVERIFY(BuscaArquivosFirebird(*i->session));
        QVERIFY(i->server.sent.isEmpty());
    }

    // Another engine: the database is backed up by the engine's service,
    // the engine files are written (the old ones set aside), the backup is
    // restored beside the live file, and after the restart the data module
    // puts the restored database in place.
    void engineConversion()
    {
        auto i = install(m_oldProgram);
        // A known row, used later to prove the data survives the backup and restore.
        db::exec(i->db, QStringLiteral("insert into tabela_promocional (tabela_id, data_inicial, data_final, tipo) "
                                       "values (:id, :ini, :fim, 'A')"),
                 {{":id", QStringLiteral("4242")}, {":ini", QDate(2026, 1, 1)}, {":fim", QDate(2026, 12, 31)}});
        // An existing engine file, which must be set aside with a Deletar prefix instead of
        // overwritten.
        writeAll(i->folder.path(QStringLiteral("plugins/engine12.dll")), "old engine");
        // A 2.5.9 engine has major version 2, which starts the conversion.
        updates::setEngineVersionOverride(QStringLiteral("2.5.9"));
        i->server.replies[QStringLiteral("DownloadArquivosFirebird")] = {
            200, data(json::array({fileElement("NomeArquivo", "plugins\\engine12.dll", "Conteudo", packFile("new engine")),
                                   fileElement("NomeArquivo", "firebird.conf", "Conteudo", packFile("conf")),
                                   fileElement("NomeArquivo", "..\\outside.dll", "Conteudo", packFile("x")),
                                   fileElement("NomeArquivo", "unlisted.dll", "Conteudo", packFile("x"))}))};

        // false because the program must restart after the engine files change.
        QVERIFY(!BuscaArquivosFirebird(*i->session));

        QCOMPARE(i->server.operations(), QStringList{QStringLiteral("DownloadArquivosFirebird")});
        const json &sent = i->server.sent[0].body["Arquivos"];
        // The request names every file of home::engineFiles, starting with intl\fbintl.conf.
        QCOMPARE(int(sent.size()), home::engineFiles().size());
        QCOMPARE(sent[0], json::parse(R"({"NomeArquivo":"intl\\fbintl.conf"})"));
        QCOMPARE(readAll(i->folder.path(QStringLiteral("plugins/engine12.dll"))), QByteArray("new engine"));
        QCOMPARE(readAll(i->folder.path(QStringLiteral("plugins/Deletarengine12.dll"))), QByteArray("old engine"));
        QCOMPARE(readAll(i->folder.path(QStringLiteral("firebird.conf"))), QByteArray("conf"));
        QVERIFY(!QFile::exists(QFileInfo(i->folder.path()).dir().filePath(QStringLiteral("outside.dll"))));
        QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("unlisted.dll"))));
        // The engine's backup, the file kept under the old version and the restored database all
        // exist with data.
        QVERIFY(QFileInfo(i->folder.path(QStringLiteral("db/DB.FBK"))).size() > 0);
        QVERIFY(QFileInfo(i->folder.path(QStringLiteral("db/DB25.FBD"))).size() > 0);
        QVERIFY(QFileInfo(i->folder.path(QStringLiteral("db/DB_BACKUP.FBD"))).size() > 0);
        QCOMPARE(i->ui.restarts.size(), 1);
        QCOMPARE(i->ui.restarts[0].message, updates::filesRestartText());

        // Next start: the restored file replaces the live one.
        db::exec(i->db, QStringLiteral("delete from tabela_promocional"));
        // Session, handle and connection are released first, so the live file is no longer open
        // when it is replaced.
        i->session.reset();
        i->db = QSqlDatabase();
        db::closeConnection(QStringLiteral("conexao"));
        // Moves the restored DB_BACKUP.FBD over the live database, after which the backup file is
        // gone.
        QVERIFY(db::TDM::finishPendingSwap());
        QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("db/DB_BACKUP.FBD"))));
        const QSqlDatabase reopened = i->folder.open();
        QCOMPARE(db::scalar(reopened, QStringLiteral("select tabela_id from tabela_promocional")).toString(),
                 QStringLiteral("4242"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestUpdates)
#include "test_updates.moc"
