/*
 * Checks with the server for a newer program, for engine files and for runtime files, and installs
 * what arrives. BuscaVersao asks CheckVersao first, then downloads. It needs a manifest signed
 * with the configured public key that names a newer version, and it checks the program file
 * against the manifest's size and SHA-256 and against its own signature. It then writes the
 * manifest-listed files beside it and swaps the running executable through a backup copy and a
 * rename. BuscaArquivosFirebird and BuscaArquivos write only names on their home lists and inside
 * the program folder. Module state shares g_mutex, and g_startedByRestart decides whether written
 * files wait for the next start instead of restarting now.
 */
#include "sync/Updates.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/HomeSetup.h"
#include "base/Installation.h"
#include "base/Log.h"
#include "base/PackagedInstallation.h"
#include "base/ProgramFolder.h"
#include "base/WorkerTaskList.h"
#include "db/Columns.h"
#include "platform/FirebirdServices.h"
#include "sync/FileDownloads.h"
#include "sync/PackedText.h"
#include "sync/ServerOperations.h"
#include "sync/WireFormat.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlQuery>

#include <sodium.h>

#include <atomic>

#include <cstdio>

namespace quorvel::sync {

using json = nlohmann::ordered_json;

namespace updates {

namespace {

// Guards the three strings below. g_startedByRestart is atomic and needs no lock.
QMutex g_mutex;
QString g_executable;
QString g_engineVersion;
// Null until the first announcement; after that it holds the last offered version, or an empty,
// non-null string.
QString g_announcedVersion;
std::atomic<bool> g_startedByRestart{false};

} // namespace

// When set, the functions that wrote files report that they take effect at the next start instead
// of restarting the program.
void setStartedByRestart(bool started)
{
    g_startedByRestart = started;
}

bool startedByRestart()
{
    return g_startedByRestart;
}

QString restartLeftText()
{
    return QStringLiteral("Arquivos atualizados! Serão usados no próximo início do aplicativo.");
}

QString packagedUpdateText(const QString &version)
{
    // An empty version gives the text without a version number.
    const QString offered = version.isEmpty() ? QStringLiteral("Nova versão do aplicativo disponível")
                                              : QStringLiteral("Nova versão do aplicativo disponível: ") + version;
    return offered + QStringLiteral(". Atualize pelo gerenciador de pacotes do sistema.");
}

bool executableFromPackage()
{
    // Looks at the folder of the running executable, not at the current directory.
    return packaged::isPackageFolder(QFileInfo(runningExecutable()).absolutePath());
}

QString programRestartText()
{
    return QStringLiteral("Existe uma nova versão para atualizar.\rNada do que está sendo feito será perdido!");
}

QString filesRestartText()
{
    return QStringLiteral("É necessário reiniciar o aplicativo!.\rNada do que está sendo feito será perdido!");
}

QString backupStamp(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return QStringLiteral("%1%2%3%4%5I%6")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute())
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> confinedPath(const QString &folder, const QString &name, bool subfolders)
{
    QString relative = name;
    // Backslashes count as separators, so Windows-style names are checked the same way.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Blank, rooted and colon-bearing names (drive letters, streams) are refused before any part
    // is looked at.
    if (relative.trimmed().isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QLatin1Char(':')))
        return std::nullopt;
    for (const QChar c : relative) {
        // Control characters, including tab and newline, refuse the name.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    const QStringList parts = relative.split(QLatin1Char('/'));
    // Without subfolders, exactly one part is allowed, so "sub/a.dll" is refused while "a.dll"
    // passes.
    if (!subfolders && parts.size() != 1)
        return std::nullopt;
    for (const QString &part : parts) {
        // Empty parts and parts of dots (and blanks) only: "", ".", "..", ". .".
        bool dotsOnly = true;
        for (const QChar c : part)
            dotsOnly = dotsOnly && (c == QLatin1Char('.') || c == QLatin1Char(' '));
        // This also catches the empty parts of "a//b" and of a trailing slash, as well as "../x".
        if (dotsOnly)
            return std::nullopt;
    }
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = resolvePath(base, relative);
    // As a last check, the resolved path must lie strictly under the cleaned base folder; the
    // folder itself does not count.
    if (!path.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    return path;
}

bool listedName(const QStringList &list, const QString &name)
{
    // Case-insensitive, with either slash, so "DB\\X.DLL" matches a list entry "db/x.dll".
    QString wanted = name;
    wanted.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (QString entry : list) {
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString publicKeySetting()
{
    return installation::configValue(installation::config::UpdatePublicKey).toString().trimmed();
}

Signature checkSignature(const QByteArray &bytes, const std::optional<QByteArray> &signature, const QString &publicKeyBase64)
{
    // The order decides which refusal is reported: a missing or bad key comes before a missing
    // signature, and a wrong-length signature is Invalid without being verified.
    if (publicKeyBase64.isEmpty())
        return Signature::NoKey;
    // Strict decoding: any invalid base64 character, or a decoded key not exactly
    // crypto_sign_PUBLICKEYBYTES long, gives BadKey.
    const auto key = QByteArray::fromBase64Encoding(publicKeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return Signature::BadKey;
    if (!signature)
        return Signature::Missing;
    if (signature->size() != crypto_sign_BYTES)
        return Signature::Invalid;
    // A failed sodium_init is reported as Invalid, so nothing is accepted without a verification.
    if (sodium_init() < 0)
        return Signature::Invalid;
    const int result = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature->constData()),
                                                   reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                   static_cast<unsigned long long>(bytes.size()),
                                                   reinterpret_cast<const unsigned char *>(key.decoded.constData()));
    return result == 0 ? Signature::Valid : Signature::Invalid;
}

QString refusalText(Signature result)
{
    switch (result) {
    case Signature::Valid:
        return QString();
    case Signature::NoKey:
        return QStringLiteral("Atualização recusada: chave pública não configurada!");
    case Signature::BadKey:
        return QStringLiteral("Atualização recusada: chave pública inválida!");
    case Signature::Missing:
        return QStringLiteral("Atualização recusada: versão sem assinatura!");
    case Signature::Invalid:
        return QStringLiteral("Atualização recusada: assinatura inválida!");
    }
    return QString();
}

QString runningExecutable()
{
    QMutexLocker lock(&g_mutex);
    // Cached at the first call with an application instance; with none and no path set, it stays
    // empty.
    if (g_executable.isEmpty() && QCoreApplication::instance())
        g_executable = QCoreApplication::applicationFilePath();
    return g_executable;
}

void setRunningExecutable(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    g_executable = path;
}

void setEngineVersionOverride(const QString &version)
{
    QMutexLocker lock(&g_mutex);
    g_engineVersion = version;
}

QString engineVersion(QSqlDatabase db)
{
    {
        QMutexLocker lock(&g_mutex);
        // A non-empty override wins over the database.
        if (!g_engineVersion.isEmpty())
            return g_engineVersion;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')as versao FROM RDB$DATABASE")) && q.next()) {
        const QString version = db::field(q, "VERSAO").toString().trimmed();
        if (!version.isEmpty())
            return version;
    }
    // When the query fails or returns an empty version, the client library's version stands in.
    return platform::clientVersion();
}

int majorVersion(const QString &version)
{
    // The first dotted part: "3.0.10" gives 3, and a text that is not a number gives 0.
    return version.section(QLatin1Char('.'), 0, 0).trimmed().toInt();
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    // Missing and non-numeric parts count as 0. So "1.2" equals "1.2.0", and "1.10" is newer than
    // "1.9" because the parts compare as numbers.
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qlonglong x = left.value(i).toLongLong();
        const qlonglong y = right.value(i).toLongLong();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool Manifest::lists(const QString &name, const QByteArray &bytes) const
{
    for (const File &f : files) {
        // The first entry with a matching name decides; a size or hash mismatch there returns
        // false without looking further.
        if (listedName({f.name}, name))
            return f.size == bytes.size() && f.sha256 == QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }
    return false;
}

std::optional<Manifest> parseManifest(const QByteArray &bytes)
{
    // Too deep a nesting is refused before parsing starts.
    if (jsonNestingDepth(std::string_view(bytes.constData(), size_t(bytes.size()))) > 8)
        return std::nullopt;
    // Parsing without exceptions: malformed text yields a non-object value, which is refused
    // below.
    const json document = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    Manifest m;
    m.version = stringMember(document, "Versao").value_or(QString()).trimmed();
    static const QRegularExpression versionText(QStringLiteral("^\\d+(\\.\\d+){0,3}$"));
    // One to four dot-separated numbers, nothing else.
    if (!versionText.match(m.version).hasMatch())
        return std::nullopt;
    const auto files = document.find("Arquivos");
    if (files == document.end() || !files->is_array())
        return std::nullopt;
    for (const json &entry : *files) {
        const auto name = stringMember(entry, "Nome");
        const auto size = entry.is_object() ? entry.find("Tamanho") : entry.end();
        const auto hash = stringMember(entry, "Sha256");
        // Any malformed entry refuses the whole manifest, not just that entry. An empty file list
        // is accepted.
        if (!name || !hash || size == entry.end() || !size->is_number_integer())
            return std::nullopt;
        Manifest::File f;
        f.name = *name;
        f.size = size->get<qint64>();
        f.sha256 = QByteArray::fromHex(hash->toLatin1());
        // 32 bytes is the length of a SHA-256 digest; a hash that does not decode to exactly that
        // refuses the manifest.
        if (f.sha256.size() != 32)
            return std::nullopt;
        m.files.append(f);
    }
    return m;
}

bool installProgram(const QString &downloaded, QString *why)
{
    // why must not be null: every failure writes to it.
    const QString exe = runningExecutable();
    const QFileInfo info(exe);
    const QString backupFolder = programPath(QStringLiteral("\\Conexoes\\Versoes\\Backup"));
    QDir().mkpath(backupFolder);
    const QString backup = QDir(backupFolder).filePath(info.fileName());
    // An earlier backup is moved aside under a stamped name first, because QFile::rename does not
    // replace an existing file.
    if (QFile::exists(backup)) {
        const QString stamped = backup + backupStamp(Clock::now()) + QStringLiteral(".exe");
        QFile::remove(stamped);
        if (!QFile::rename(backup, stamped)) {
            *why = QStringLiteral("não foi possível guardar a cópia anterior");
            return false;
        }
    }
    // The backup is copied under a passing name and renamed, so that it is
    // never a half copy.
    const QString backupPart = backup + QStringLiteral(".parcial");
    QFile::remove(backupPart);
    if (!QFile::copy(exe, backupPart) || !QFile::rename(backupPart, backup)) {
        QFile::remove(backupPart);
        *why = QStringLiteral("não foi possível copiar o aplicativo atual");
        return false;
    }
    // The new program is copied beside the running one, in its folder, so the final rename stays
    // within one directory.
    const QString side = info.absoluteDir().filePath(info.fileName() + QStringLiteral(".novo"));
    QFile::remove(side);
    if (!QFile::copy(downloaded, side)) {
        QFile::remove(side);
        *why = QStringLiteral("não foi possível copiar a nova versão");
        return false;
    }
    // Keeps the old file's permissions and adds owner read, write and execute, so the swapped-in
    // file can run.
    QFile::setPermissions(side, QFile::permissions(exe) | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // One rename replaces the running program; the process that runs keeps
    // its own file open.
    if (std::rename(QFile::encodeName(side).constData(), QFile::encodeName(exe).constData()) != 0) {
        QFile::remove(side);
        *why = QStringLiteral("não foi possível instalar a nova versão");
        return false;
    }
    return true;
}

} // namespace updates

using namespace updates;

namespace {

// The timeout passed to every server call in this file.
constexpr int kTimeout = 300000;
const QString kProgramName = QStringLiteral("Vatur.exe");
const QString kSignatureName = QStringLiteral("Vatur.exe.sig");
const QString kManifestName = QStringLiteral("Vatur.manifest");
const QString kManifestSignatureName = QStringLiteral("Vatur.manifest.sig");

// Whether the file at `path` holds exactly `bytes`.
bool sameFileContent(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

const json *arrayMember(const json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// The detached signature: its 64 bytes packed like a file, or the base64
// text of them packed like a file. An unreadable one counts as a wrong one.
QByteArray readSignature(const QString &content)
{
    // An unreadable or wrongly sized signature becomes an empty array, which checkSignature then
    // reports as Invalid rather than Missing.
    const auto bytes = unpackFile(content);
    if (!bytes)
        return QByteArray();
    if (bytes->size() == crypto_sign_BYTES)
        return *bytes;
    const auto decoded = fromBase64Lenient(QString::fromLatin1(*bytes).trimmed());
    return decoded && decoded->size() == crypto_sign_BYTES ? *decoded : QByteArray();
}

// Asks whether a newer program exists; `offered` gets the version the
// server names for it, when it names one.
bool CheckVersao(ServerSession &s, const json &document, QString *offered)
{
    WorkerUi &ui = s.ui();
    ui.progressMessage(QStringLiteral("Verificando versão do aplicativo!"));
    const ServerSession::Answer answer = s.call(QStringLiteral("CheckVersao"), "POST", &document, kTimeout);
    // A refused call clears the session token, which makes the later Busca* calls return false at
    // once.
    if (answer.refused()) {
        s.setServerToken(QString());
        return false;
    }
    const json *data = answer.ok() ? arrayMember(answer.object, "Dados") : nullptr;
    if (!data)
        return false;
    bool update = false;
    // Only elements with the flag count, and the last such element decides both the flag and the
    // offered version.
    for (const json &element : *data) {
        const auto flag = stringMember(element, "Atualizar");
        if (!flag)
            continue;
        update = *flag == QLatin1String("S");
        *offered = update ? stringMember(element, "Versao").value_or(QString()).trimmed() : QString();
        ui.progressMessage(update ? QStringLiteral("Aplicativo desatualizado!") : QStringLiteral("Aplicativo atualizado!"));
    }
    if (update)
        qCInfo(lcSync).noquote() << "Version check: the server offers version" << (offered->isEmpty() ? QStringLiteral("?") : *offered)
                                 << "(this is" << TTred_Comunica::programVersion() + QLatin1Char(')');
    else
        qCInfo(lcSync).noquote() << "Version check: version" << TTred_Comunica::programVersion() << "is current";
    return update;
}

// A packaged program's files belong to the package manager: the user is
// told which version the server offers (once per version and run), and
// the synchronisation goes on with the installed one.
void announcePackagedUpdate(WorkerUi &ui, const QString &offered)
{
    const QString text = packagedUpdateText(offered);
    qCInfo(lcSync).noquote() << "Update not installed: a packaged program is updated by the package manager";
    ui.progressMessage(text);
    bool first = false;
    {
        QMutexLocker lock(&g_mutex);
        // A null stored version means nothing has been announced yet. Storing an empty, non-null
        // string for a null offer makes the next null offer count as already announced, because
        // null and empty compare equal.
        first = g_announcedVersion.isNull() || g_announcedVersion != offered;
        g_announcedVersion = offered.isNull() ? QString(QLatin1String("")) : offered;
    }
    if (first)
        ui.alert(text, QString());
}

// The program's signature and the signed manifest of a download answer.
struct SigningParts
{
    std::optional<QByteArray> signature;
    std::optional<QByteArray> manifestBytes;
    std::optional<QByteArray> manifestSignature;
};

// The signatures and the manifest may come before or after the files.
SigningParts readSigningParts(const json &data)
{
    SigningParts parts;
    // For each name, the last matching element wins.
    for (const json &element : data) {
        const auto name = stringMember(element, "Nome");
        const auto content = stringMember(element, "ArquivoBase64");
        if (!name || !content)
            continue;
        if (name->compare(kSignatureName, Qt::CaseInsensitive) == 0)
            parts.signature = readSignature(*content);
        else if (name->compare(kManifestSignatureName, Qt::CaseInsensitive) == 0)
            parts.manifestSignature = readSignature(*content);
        else if (name->compare(kManifestName, Qt::CaseInsensitive) == 0)
            parts.manifestBytes = unpackFile(*content).value_or(QByteArray());
    }
    return parts;
}

// Why the manifest refuses the update, empty when it is signed, readable
// and offers a newer version (then `manifest` holds it).
QString manifestRefusal(const SigningParts &parts, std::optional<Manifest> &manifest)
{
    if (!parts.manifestBytes)
        return QStringLiteral("Atualização recusada: versão sem manifesto!");
    // The manifest's signature is checked before its contents are parsed.
    if (const Signature check = checkSignature(*parts.manifestBytes, parts.manifestSignature, publicKeySetting());
        check != Signature::Valid)
        return refusalText(check);
    if (!(manifest = parseManifest(*parts.manifestBytes)))
        return QStringLiteral("Atualização recusada: manifesto inválido!");
    // The offered version must be strictly newer than the running one.
    if (compareVersions(manifest->version, TTred_Comunica::programVersion()) <= 0)
        return QStringLiteral("Atualização recusada: a versão %1 não é mais nova que a atual (%2)!")
            .arg(manifest->version, TTred_Comunica::programVersion());
    return QString();
}

bool isSigningElement(const QString &name)
{
    return name.compare(kSignatureName, Qt::CaseInsensitive) == 0 || name.compare(kManifestName, Qt::CaseInsensitive) == 0
        || name.compare(kManifestSignatureName, Qt::CaseInsensitive) == 0;
}

bool wantedElement(const std::optional<QString> &name, const std::optional<QString> &content)
{
    // Content "Atualizado" marks an element with nothing to write.
    return name && !name->isEmpty() && content && *content != QLatin1String("Atualizado");
}

// The program file of the answer, and why the update is refused (empty
// when it is not).
struct ProgramCheck
{
    std::optional<QByteArray> bytes;
    QString refusal;
};

// The program is checked whole (manifest, size, hash, signature) before
// anything of the answer is written; any file to write while the manifest
// is refused refuses the update.
ProgramCheck checkProgram(const json &data, const SigningParts &parts, const std::optional<Manifest> &manifest,
                          const QString &refusedManifest)
{
    ProgramCheck program;
    for (const json &element : data) {
        const auto name = stringMember(element, "Nome");
        const auto content = stringMember(element, "ArquivoBase64");
        if (!wantedElement(name, content) || isSigningElement(*name))
            continue;
        // The first real file while the manifest is refused refuses everything. An answer of
        // signing elements alone passes with no program bytes.
        if (!refusedManifest.isEmpty()) {
            program.refusal = refusedManifest;
            return program;
        }
        if (name->compare(kProgramName, Qt::CaseInsensitive) != 0)
            continue;
        program.bytes = unpackFile(*content);
        // The manifest is set here, since an empty refusedManifest means manifestRefusal parsed
        // it.
        if (!program.bytes || !manifest->lists(*name, *program.bytes)) {
            program.refusal = QStringLiteral("Atualização recusada: arquivo diferente do manifesto!");
            return program;
        }
        const Signature check = checkSignature(*program.bytes, parts.signature, publicKeySetting());
        if (check != Signature::Valid) {
            program.refusal = refusalText(check);
            return program;
        }
    }
    return program;
}

// Files beside the program go to the versions folder when the manifest
// lists them with their size and hash.
void writeFilesBeside(WorkerUi &ui, const json &data, const std::optional<Manifest> &manifest, const QString &versions)
{
    for (const json &element : data) {
        const auto name = stringMember(element, "Nome");
        const auto content = stringMember(element, "ArquivoBase64");
        if (!wantedElement(name, content) || isSigningElement(*name) || name->compare(kProgramName, Qt::CaseInsensitive) == 0)
            continue;
        // The name must stay inside the versions folder and match the manifest's size and hash;
        // otherwise it is reported and skipped.
        const auto asSent = confinedPath(versions, *name);
        const auto bytes = unpackFile(*content);
        if (!asSent || !bytes || !manifest->lists(*name, *bytes)) {
            reportRefusedName(ui, *name);
            continue;
        }
        QFile::remove(*asSent);
        QString error;
        writeDownloadedFile(*asSent, *bytes, &error);
    }
}

// Writes the checked program to the versions folder and puts it in the
// running one's place; returns why it could not (empty once installed).
QString installDownloaded(WorkerUi &ui, const QString &versions, const QByteArray &program)
{
    const QString target = QDir(versions).filePath(QFileInfo(runningExecutable()).fileName());
    // Removed first, so the write starts from no file.
    QFile::remove(target);
    QString error;
    if (!writeDownloadedFile(target, program, &error))
        return QStringLiteral("Atualização não instalada: ") + error;
    ui.progressMessage(QStringLiteral("Subistituindo aplicativo!"));
    QString why;
    if (!installProgram(target, &why))
        return QStringLiteral("Atualização não instalada: ") + why + QLatin1Char('!');
    return QString();
}

} // namespace

bool BuscaVersao(ServerSession &s)
{
    // Without a token, no server call is made.
    if (s.serverToken().isEmpty())
        return false;
    WorkerUi &ui = s.ui();
    json application = json::object();
    application["Nome"] = toStd(kProgramName);
    application["Versao"] = toStd(TTred_Comunica::programVersion());
    json document = json::object();
    document["Aplicativos"] = json::array({application});
    QString offered;
    if (!CheckVersao(s, document, &offered))
        return true;
    if (executableFromPackage()) {
        announcePackagedUpdate(ui, offered);
        return true;
    }

    ui.progressMessage(QStringLiteral("Download versão!"));
    // Kept so that keepCurrentVersion can restore it after the download clears the session's
    // token.
    const QString token = s.serverToken();
    const ServerSession::Answer answer = s.call(QStringLiteral("DownloadVersao"), "POST", &document, kTimeout);
    ui.progressMessage(QStringLiteral("Download concluído!"));
    s.setServerToken(QString());
    const json *data = answer.ok() ? arrayMember(answer.object, "Dados") : nullptr;
    if (!data)
        return false;

    // Nothing of the answer is written unless the signed manifest offers a
    // newer version and lists the file with its size and hash.
    const SigningParts parts = readSigningParts(*data);
    std::optional<Manifest> manifest;
    const QString refusedManifest = manifestRefusal(parts, manifest);

    // A refused or failed installation leaves the running version in place
    // and lets the synchronisation go on with it (a retry on every pass would
    // only download the same file again).
    auto keepCurrentVersion = [&](const QString &why) {
        qCInfo(lcSync).noquote() << "Update refused, this version stays:" << why;
        ui.progressMessage(why);
        s.setServerToken(token);
        return true;
    };

    // The program is checked before anything is written, so a refusal leaves the disk as it was.
    const ProgramCheck program = checkProgram(*data, parts, manifest, refusedManifest);
    if (!program.refusal.isEmpty())
        return keepCurrentVersion(program.refusal);
    const QString versions = programPath(QStringLiteral("\\Conexoes\\Versoes"));
    QDir().mkpath(versions + QStringLiteral("/Backup"));
    writeFilesBeside(ui, *data, manifest, versions);
    // Side files may already be written when the answer turns out to hold no program.
    if (!program.bytes) {
        qCWarning(lcSync) << "Update not installed: the answer holds no program file";
        return false;
    }

    if (const QString failure = installDownloaded(ui, versions, *program.bytes); !failure.isEmpty())
        return keepCurrentVersion(failure);
    qCInfo(lcSync).noquote() << "Update installed: version" << manifest->version << "replaces" << TTred_Comunica::programVersion();
    // A copy started by a restart does not restart again; the new version waits for the next
    // start.
    if (startedByRestart()) {
        qCWarning(lcSync) << "A new version was installed; it starts with the next start of the program (this copy was "
                             "started by a restart)";
        ui.progressMessage(restartLeftText());
        return true;
    }
    // Pending worker tasks are dropped before the program restarts itself.
    WorkerTaskList::instance().clear();
    ui.restartProgram(programRestartText(), runningExecutable());
    return false;
}

bool BuscaArquivosFirebird(ServerSession &s)
{
    // The engine comes with the system: a major-3 engine is the expected one.
    const QString version = engineVersion(s.database());
    // A major-3 engine needs nothing, and the caller carries on.
    if (majorVersion(version) == 3)
        return true;
    if (s.serverToken().isEmpty())
        return false;
    WorkerUi &ui = s.ui();
    auto showError = [](const QString &text) {
        PopUpMessage(QStringLiteral("Erro: \r") + text, mtError, mbClose, mrClose);
    };

    // The database is backed up by the engine that wrote it; without that
    // backup the engine is not replaced.
    const QString live = programPath(QStringLiteral("\\DB\\DB.FBD"));
    const QString fbk = programPath(QStringLiteral("\\DB\\DB.FBK"));
    const QString copy25 = programPath(QStringLiteral("\\DB\\DB25.FBD"));
    const QString restored = programPath(QStringLiteral("\\DB\\DB_BACKUP.FBD"));
    QString error;
    // Without a backup made by the current engine, nothing of the engine is replaced.
    if (!platform::backupDatabase(live, fbk, installation::databasePassword(), &error)) {
        showError(error);
        return false;
    }
    QFile::remove(copy25);
    QFile::remove(restored);
    // A plain copy of the live file is kept beside it before anything changes.
    QFile::copy(live, copy25);

    ui.progressMessage(QStringLiteral("Verificando arquivos DB!"));
    json list = json::array();
    for (const QString &entry : home::engineFiles()) {
        json item = json::object();
        item["NomeArquivo"] = toStd(entry);
        list.push_back(item);
    }
    json body = json::object();
    body["Arquivos"] = list;
    const ServerSession::Answer answer = s.call(QStringLiteral("DownloadArquivosFirebird"), "POST", &body, kTimeout);
    ui.progressMessage(QStringLiteral("Verificação de arquivos concluída!"));
    if (!answer.ok())
        return false;

    bool restart = false;
    if (const json *data = arrayMember(answer.object, "Dados")) {
        for (const json &element : *data) {
            const auto name = stringMember(element, "NomeArquivo");
            const auto content = stringMember(element, "Conteudo");
            if (!name || name->isEmpty() || !content || content->isEmpty())
                continue;
            ui.progressMessage(QStringLiteral("Processando arquivos!"));
            // Only names on the engine list, and only inside the program folder.
            const auto path = listedName(home::engineFiles(), *name) ? confinedPath(programFolder(), *name)
                                                                     : std::nullopt;
            if (!path) {
                reportRefusedName(ui, *name);
                continue;
            }
            const auto bytes = unpackFile(*content);
            if (!bytes) {
                showError(QStringLiteral("conteúdo inválido em ") + *name);
                continue;
            }
            const QFileInfo info(*path);
            if (info.exists()) {
                // An existing file is renamed with a "Deletar" prefix instead of being
                // overwritten; its earlier set-aside copy is removed first.
                const QString setAside = info.absoluteDir().filePath(QStringLiteral("Deletar") + info.fileName());
                QFile::remove(setAside);
                QFile::rename(*path, setAside);
            }
            if (!writeDownloadedFile(*path, *bytes, &error)) {
                showError(error);
                continue;
            }
            restart = true;
        }
    }

    // The new engine restores the backup beside the live file; the data
    // module puts it in place at the next start, which must come now so that
    // nothing written meanwhile is lost.
    if (QFile::exists(fbk)) {
        if (platform::restoreDatabase(fbk, restored, installation::databasePassword(), &error))
            restart = true;
        else
            showError(error);
        const QString folder = QFileInfo(runningExecutable()).absolutePath();
        // These older runtime files are renamed with the same "Deletar" prefix when present.
        for (const char *old : {"icudt30.dll", "icuin30.dll", "icuuc30.dll", "msvcp80.dll", "msvcr80.dll"}) {
            const QString path = QDir(folder).filePath(QLatin1String(old));
            if (QFile::exists(path))
                QFile::rename(path, QDir(folder).filePath(QStringLiteral("Deletar") + QLatin1String(old)));
        }
    }
    if (restart && startedByRestart()) {
        qCWarning(lcSync) << "Engine files were written; they are used from the next start (this copy was started by a restart)";
        ui.progressMessage(restartLeftText());
    } else if (restart) {
        ui.restartProgram(filesRestartText(), runningExecutable());
    }
    // Always false, whether or not anything was written.
    return false;
}

bool BuscaArquivos(ServerSession &s)
{
    if (s.serverToken().isEmpty())
        return false;
    WorkerUi &ui = s.ui();
    ui.progressMessage(QStringLiteral("Verificando arquivos!"));
    json list = json::array();
    for (const QString &entry : home::runtimeFiles()) {
        json item = json::object();
        item["NomeArquivo"] = toStd(entry);
        // S or N tells the server whether the file already exists in the program folder.
        item["Existe"] = QFile::exists(programPath(entry)) ? "S" : "N";
        list.push_back(item);
    }
    json body = json::object();
    body["Arquivos"] = list;
    const ServerSession::Answer answer = s.call(QStringLiteral("DownloadArquivos"), "POST", &body, kTimeout);
    ui.progressMessage(QStringLiteral("Verificação de arquivos concluída!"));
    if (!answer.ok())
        return false;

    bool success = true;
    bool restart = false;
    if (const json *data = arrayMember(answer.object, "Dados")) {
        for (const json &element : *data) {
            const auto name = stringMember(element, "NomeArquivo");
            const auto content = stringMember(element, "Conteudo");
            if (!name || name->isEmpty() || !content || content->isEmpty())
                continue;
            // Only the program's own runtime files, and only inside the
            // program folder: the executable itself is replaced only by a
            // signed update.
            const auto path = listedName(home::runtimeFiles(), *name) ? confinedPath(programFolder(), *name)
                                                                      : std::nullopt;
            if (!path) {
                reportRefusedName(ui, *name);
                continue;
            }
            // "Delete" removes the file, and "Ok" leaves it as it is.
            if (*content == QLatin1String("Delete")) {
                QFile::remove(*path);
            } else if (*content != QLatin1String("Ok")) {
                ui.progressMessage(QStringLiteral("Processando arquivos!"));
                const auto bytes = unpackFile(*content);
                QString error;
                if (!bytes)
                    error = QStringLiteral("conteúdo inválido em ") + *name;
                // The file as it is on disk already: nothing to write, and
                // nothing to restart for.
                if (bytes && sameFileContent(*path, *bytes))
                    continue;
                // A failed write is shown and clears success, but the loop goes on with the other
                // files.
                if (bytes && writeDownloadedFile(*path, *bytes, &error)) {
                    restart = true;
                } else {
                    ui.progressMessage(QStringLiteral("Erro ao gravar arquivo: ") + error);
                    success = false;
                }
            }
        }
    }
    if (restart && startedByRestart()) {
        qCWarning(lcSync) << "Runtime files were written; they are used from the next start (this copy was started by a "
                             "restart)";
        ui.progressMessage(restartLeftText());
    } else if (restart) {
        ui.restartProgram(filesRestartText(), runningExecutable());
        // A restart ends this pass with false.
        return false;
    }
    return success;
}

} // namespace quorvel::sync
