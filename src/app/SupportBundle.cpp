/*
 * Builds the help-desk bundle. supportBundleEntries reads Config.ini's secret values once, then
 * gathers the log files, a versions text, a database summary and Config.ini, passing each through
 * the same masking. tarGz packs the entries into one ustar archive compressed as gzip, and
 * writeSupportBundle joins the two and writes the result in one step; readTarGz reverses tarGz to
 * read a bundle back. The database summary uses a connection under its own name, opened and closed
 * within databaseText. Each file is read from at most its last 8 MiB.
 */
#include "app/SupportBundle.h"

#include "base/Installation.h"
#include "base/LogFile.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "db/DataModule.h"
#include "db/SchemaNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

#include <ibase.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace quorvel::support {

namespace {

// Every masked value becomes this text, both in Config.ini's secret keys and wherever a secret
// value appears in any other entry.
const QString kMask = QStringLiteral("***");
// Connection name used only inside databaseText, which closes it on the failure path and on the
// success path.
const QString kConnection = QStringLiteral("support-bundle");
// Secret values shorter than this are neither collected nor replaced, because replacing a one- or
// two-character value would garble unrelated text throughout the bundle.
constexpr int kMinSecretLength = 3;
// Larger files are cut to their last part: the end of a log is what tells.
constexpr qint64 kMaxEntryBytes = 8 * 1024 * 1024;

// A key counts as secret when any of these words appears anywhere in it, ignoring case:
// "SenhaBanco" and "ApiKey" match, and so does any key that merely contains "key".
bool secretKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral("senha|password|passwd|pwd|token|secret|chave|key|autentica"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(key).hasMatch();
}

// An unreadable file yields empty bytes rather than an error. Example: a 10 MiB log skips its
// first 2 MiB and returns the last 8 MiB, which may begin in the middle of a line or of a UTF-8
// character.
QByteArray readTail(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    if (f.size() > kMaxEntryBytes)
        f.seek(f.size() - kMaxEntryBytes);
    return f.readAll();
}

// engineVersion comes from databaseText, so that must run first; an empty value is printed as
// "desconhecido".
QString versionsText(const QString &engineVersion)
{
    // Zero-filled so the buffer still reads as an empty, terminated string should the call leave
    // it untouched.
    char client[256] = {};
    isc_get_client_version(client);
    QStringList lines;
    lines << QStringLiteral("Quorvel %1").arg(QStringLiteral(QUORVEL_VERSION));
    lines << QStringLiteral("Empresa: %1").arg(installation::readCompanyName());
    lines << QStringLiteral("Pasta do programa: %1").arg(QDir::toNativeSeparators(programFolder()));
    lines << QStringLiteral("Qt: %1 (compilado com %2)").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    lines << QStringLiteral("Firebird (biblioteca cliente): %1").arg(QString::fromLatin1(client));
    lines << QStringLiteral("Firebird (motor do banco): %1").arg(engineVersion.isEmpty() ? QStringLiteral("desconhecido") : engineVersion);
    lines << QStringLiteral("zlib: %1").arg(QString::fromLatin1(zlibVersion()));
    lines << QStringLiteral("Sistema: %1, núcleo %2 %3, %4")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                      QSysInfo::currentCpuArchitecture());
    lines << QStringLiteral("Gerado em: %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The row count of every table of the schema, and the settings record's
// version and refresh moments. Sets `engineVersion` when the database opens.
QString databaseText(QString *engineVersion)
{
    const QString path = db::TDM::liveDatabasePath();
    QStringList lines;
    lines << QStringLiteral("Banco: %1").arg(QDir::toNativeSeparators(path));
    // When the file is missing only its path is reported and no connection is tried.
    if (!QFileInfo::exists(path)) {
        lines << QStringLiteral("O arquivo do banco não existe.");
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    lines << QStringLiteral("Tamanho: %1 bytes").arg(QFileInfo(path).size());
    QString error;
    // closeConnection runs on this failure path as well as after the queries below.
    if (!db::openConnection(kConnection, path, &error)) {
        lines << QStringLiteral("O banco não pôde ser aberto: %1").arg(error);
        db::closeConnection(kConnection);
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    {
        // Scoped so this handle no longer exists when closeConnection is called below.
        const QSqlDatabase db = db::connection(kConnection);
        // A failing query leaves engineVersion empty, which versionsText then reports as unknown.
        try {
            *engineVersion = db::scalar(db, QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"))
                                 .toString()
                                 .trimmed();
        } catch (const db::DbError &) {
            engineVersion->clear();
        }
        // Only these three columns of the settings record are read, never the whole row.
        // Date-times are written in ISO form, and a failing read writes the error message in place
        // of the value.
        for (const char *column : {"VERSAO", "DATA_HORA_ATUALIZACAO", "DATA_HORA_ATUALIZACAO_ESTOQUE"}) {
            QString value;
            try {
                const QVariant v = db::scalar(db, QStringLiteral("SELECT FIRST 1 %1 FROM PARAMETROS").arg(QLatin1String(column)));
                value = v.userType() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate) : v.toString();
            } catch (const db::DbError &e) {
                value = e.message();
            }
            lines << QStringLiteral("PARAMETROS.%1: %2").arg(QLatin1String(column), value);
        }
        lines << QString() << QStringLiteral("Linhas por tabela:");
        // Each table is counted on its own; a table that cannot be read shows the reason and the
        // loop goes on to the next.
        for (const db::TableName &table : db::TableName::all()) {
            QString count;
            try {
                count = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table.text()).toString();
            } catch (const db::DbError &e) {
                count = QStringLiteral("não lida (%1)").arg(e.message());
            }
            lines << QStringLiteral("%1: %2").arg(table.text(), count);
        }
    }
    db::closeConnection(kConnection);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ustar header fields, written as the format wants them.
void putOctal(char *field, int width, quint64 value)
{
    // Octal ASCII digits, zero-padded to width-1 and ended by a NUL. Example: width 8 and value
    // 0644 give "0000644" and a NUL. A value needing more digits keeps only its first width-1
    // digits.
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    std::memcpy(field, digits.constData(), size_t(qMin<qsizetype>(digits.size(), width - 1)));
    field[width - 1] = '\0';
}

// One 512-byte ustar header: the name cut to 100 bytes, mode 0644, uid and gid 0, the size, the
// time clamped at 0, type '0' (a regular file) and the "ustar" magic with version "00".
QByteArray tarHeader(const QByteArray &name, qint64 size, qint64 mtime)
{
    QByteArray h(512, '\0');
    char *p = h.data();
    std::memcpy(p, name.constData(), size_t(qMin<qsizetype>(name.size(), 100)));
    putOctal(p + 100, 8, 0644);
    putOctal(p + 108, 8, 0);
    putOctal(p + 116, 8, 0);
    putOctal(p + 124, 12, quint64(size));
    putOctal(p + 136, 12, quint64(qMax<qint64>(0, mtime)));
    // The checksum is summed with its own field set to eight spaces, as the format requires, and
    // is then written as six octal digits, a NUL and a space.
    std::memset(p + 148, ' ', 8);
    p[156] = '0';
    std::memcpy(p + 257, "ustar", 6);
    std::memcpy(p + 263, "00", 2);
    quint32 sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += quint8(p[i]);
    const QByteArray digits = QByteArray::number(sum, 8).rightJustified(6, '0');
    std::memcpy(p + 148, digits.constData(), 6);
    p[154] = '\0';
    p[155] = ' ';
    return h;
}

// Reads digits until width is reached or a non-octal byte appears, so a field that starts with a
// space or a NUL gives 0.
quint64 readOctal(const char *field, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width && field[i] >= '0' && field[i] <= '7'; ++i)
        value = value * 8 + quint64(field[i] - '0');
    return value;
}

} // namespace

// Reads the file as UTF-8 lines and keeps the value of each key that secretKey matches; lines
// starting with ';' or '#' and lines with nothing before '=' are skipped. Surrounding double
// quotes are stripped, so Senha="abc123" yields abc123. A missing file gives an empty list;
// duplicates are kept.
QStringList configSecrets(const QString &configPath)
{
    QStringList out;
    QFile f(configPath);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (!secretKey(line.left(eq)))
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"'))
            value = value.mid(1, value.size() - 2);
        if (value.size() >= kMinSecretLength)
            out << value;
    }
    // The longest first, so that a secret inside another is masked whole.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return out;
}

// Applies redactSecrets first, then replaces every occurrence of each secret, case-sensitively, in
// the order of the list.
QString maskSecrets(const QString &text, const QStringList &secrets)
{
    QString out = redactSecrets(text);
    for (const QString &secret : secrets)
        if (secret.size() >= kMinSecretLength)
            out.replace(secret, kMask);
    return out;
}

// Edits the raw lines in place: a secret key with a non-empty value becomes its text up to '='
// followed by ***, and a trailing '\r' is put back so CRLF files keep their line ends. Example:
// "Senha = x1\r" becomes "Senha =***\r". Comment lines and empty values are left unchanged.
QByteArray maskedConfig(const QByteArray &ini)
{
    QList<QByteArray> lines = ini.split('\n');
    for (QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.trimmed().startsWith(QLatin1Char(';')) || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        if (secretKey(line.left(eq)) && !line.mid(eq + 1).trimmed().isEmpty())
            raw = (line.left(eq + 1) + kMask).toUtf8() + (raw.endsWith('\r') ? "\r" : "");
    }
    return lines.join('\n');
}

// Entries come out in this order: the log files, versoes.txt, banco.txt, then Config.ini when it
// exists.
QList<BundleEntry> supportBundleEntries()
{
    QList<BundleEntry> out;
    const QStringList secrets = configSecrets(installation::configPath());

    // The log and its rotated copies, newest first.
    const QFileInfo log(LogFileHandler::defaultPath());
    const QDir logs(log.absolutePath());
    // Matches the log file itself and every name made of it plus a dot and a suffix, sorted by
    // name, so the base file comes before its suffixed copies.
    QStringList names = logs.entryList({log.fileName(), log.fileName() + QStringLiteral(".*")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        out.append({QStringLiteral("logs/") + name,
                    maskSecrets(QString::fromUtf8(readTail(logs.filePath(name))), secrets).toUtf8()});

    QString engineVersion;
    // databaseText must run before versionsText, because it supplies the engine version.
    const QString database = databaseText(&engineVersion);
    out.append({QStringLiteral("versoes.txt"), maskSecrets(versionsText(engineVersion), secrets).toUtf8()});
    out.append({QStringLiteral("banco.txt"), maskSecrets(database, secrets).toUtf8()});

    // Config.ini is masked twice: maskedConfig replaces the secret keys' values, then maskSecrets
    // catches those same values anywhere else in the file.
    if (QFileInfo::exists(installation::configPath()))
        out.append({QStringLiteral("Config.ini"),
                    maskSecrets(QString::fromUtf8(maskedConfig(readTail(installation::configPath()))), secrets).toUtf8()});
    return out;
}

// Builds the whole tar in memory: each entry gets a header carrying `moment` as its time, then its
// bytes, then zero padding to a 512-byte boundary; two zero blocks end the archive. Example: a
// 700-byte entry takes 512 + 700 + 324 bytes.
QByteArray tarGz(const QString &folder, const QList<BundleEntry> &entries, const QDateTime &moment)
{
    QByteArray tar;
    for (const BundleEntry &e : entries) {
        tar += tarHeader((folder + QLatin1Char('/') + e.name).toUtf8(), e.bytes.size(), moment.toSecsSinceEpoch());
        tar += e.bytes;
        tar += QByteArray((512 - e.bytes.size() % 512) % 512, '\0');
    }
    tar += QByteArray(1024, '\0');

    z_stream z{};
    // Window bits 15 + 16 select gzip framing rather than a bare zlib stream.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound sizes the output for the worst case, so one deflate call with Z_FINISH
    // completes the stream; any other result returns empty bytes.
    QByteArray out(qsizetype(deflateBound(&z, uLong(tar.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(tar.data());
    z.avail_in = uInt(tar.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

// Inflates in 64 KiB steps until the stream ends; any other result, truncated input included,
// gives an empty list.
QList<BundleEntry> readTarGz(const QByteArray &bytes)
{
    QByteArray tar;
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        tar.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        return {};

    QList<BundleEntry> out;
    qsizetype at = 0;
    // Stops at the first header whose name begins with NUL, the end-of-archive block. Only the
    // name and size are taken from each header, and a size that runs past the data discards every
    // entry read so far.
    while (at + 512 <= tar.size()) {
        const char *h = tar.constData() + at;
        if (h[0] == '\0')
            break;
        const QString name = QString::fromUtf8(h, qsizetype(strnlen(h, 100)));
        const qint64 size = qint64(readOctal(h + 124, 12));
        at += 512;
        if (size < 0 || at + size > tar.size())
            return {};
        out.append({name, tar.mid(at, size)});
        // Skips the padding to the next header: a 700-byte entry moves the position 1024 bytes.
        at += (size + 511) / 512 * 512;
    }
    return out;
}

bool writeSupportBundle(const QString &path, QString *error)
{
    // The time is taken once, so the folder name and every header's time agree.
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray bytes = tarGz(QStringLiteral("quorvel-suporte-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                   supportBundleEntries(), now);
    if (bytes.isEmpty()) {
        *error = QStringLiteral("o pacote não pôde ser comprimido");
        return false;
    }
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
    // leaves any earlier file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace quorvel::support
