/*
 * Backs up and restores a database through the engine's service manager, in process. Each
 * operation makes a Service, attaches as SYSDBA with the given password, then hands run() a
 * request made of tagged parameters built by the add helpers. run() starts the action and reads
 * its text output until the service stops sending lines. The Service destructor detaches, so each
 * operation has its own attachment. Success also requires a non-empty output file. The error text
 * is the engine's status, else the last output line, else a fixed message.
 */
#include "platform/FirebirdServices.h"

#include <QFile>
#include <QFileInfo>

#include <ibase.h>

#include <string>

namespace quorvel::platform {

namespace {

// fb_interpret writes one message into buffer and moves p past it on each call, returning 0 when
// none are left; the messages are joined with newlines.
QString statusText(const ISC_STATUS *status)
{
    QString text;
    char buffer[512];
    const ISC_STATUS *p = status;
    while (fb_interpret(buffer, sizeof buffer, &p) > 0) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromLocal8Bit(buffer);
    }
    return text;
}

bool failed(const ISC_STATUS *status)
{
    // A status vector holds an error when it starts with 1 and the code after it is non-zero; {1,
    // 0, ...} means success.
    return status[0] == 1 && status[1] != 0;
}

// Attach parameters carry one-byte lengths, start parameters two-byte ones.
void addShort(std::string &buffer, char tag, const QByteArray &value)
{
    buffer += tag;
    // Only the low byte of the size is written, so the value must be shorter than 256 bytes for
    // the length to match.
    buffer += char(value.size() & 0xff);
    buffer.append(value.constData(), size_t(value.size()));
}

void addLong(std::string &buffer, char tag, const QByteArray &value)
{
    buffer += tag;
    // Two-byte length, low byte first: a 300-byte path gives 0x2C then 0x01; values must stay
    // below 65536 bytes.
    buffer += char(value.size() & 0xff);
    buffer += char((value.size() >> 8) & 0xff);
    buffer.append(value.constData(), size_t(value.size()));
}

void addNumber(std::string &buffer, char tag, quint32 value)
{
    buffer += tag;
    // Four bytes, lowest first: 1 is written as 01 00 00 00.
    for (int i = 0; i < 4; ++i)
        buffer += char((value >> (8 * i)) & 0xff);
}

// Owns one service-manager attachment; a handle of 0 means not attached.
class Service
{
public:
    ~Service()
    {
        // Detaches only after a successful attach; the status of the detach is ignored.
        if (m_handle) {
            ISC_STATUS_ARRAY status{};
            isc_service_detach(status, &m_handle);
        }
    }

    bool attach(const QString &password, QString *error)
    {
        std::string spb;
        // The parameter buffer must open with the version tag and number, before any tagged
        // parameter.
        spb += char(isc_spb_version);
        spb += char(isc_spb_current_version);
        addShort(spb, isc_spb_user_name, QByteArrayLiteral("SYSDBA"));
        if (!password.isEmpty())
            addShort(spb, isc_spb_password, password.toUtf8());
        ISC_STATUS_ARRAY status{};
        char name[] = "service_mgr";
        // A non-zero return is a failure; the handle is reset to 0 so the destructor does not
        // detach it.
        if (isc_service_attach(status, 0, name, &m_handle, static_cast<unsigned short>(spb.size()), spb.data())) {
            m_handle = 0;
            if (error)
                *error = statusText(status);
            return false;
        }
        return true;
    }

    // Starts the action and reads its output until the service ends.
    bool run(const std::string &request, QString *error)
    {
        ISC_STATUS_ARRAY status{};
        // The request opens with the action byte, followed by its parameters.
        if (isc_service_start(status, &m_handle, nullptr, static_cast<unsigned short>(request.size()), request.data())) {
            if (error)
                *error = statusText(status);
            return false;
        }
        QString lastLines;
        char items[] = {isc_info_svc_line};
        char buffer[8192];
        for (;;) {
            // Each query asks for a single output line; a query error ends the run with the
            // engine's text.
            if (isc_service_query(status, &m_handle, nullptr, 0, nullptr, sizeof items, items, sizeof buffer, buffer)) {
                if (error)
                    *error = statusText(status);
                return false;
            }
            const char *p = buffer;
            // The reply starts with the requested item's tag; any other first byte stops reading.
            if (*p++ != isc_info_svc_line)
                break;
            // Two bytes of length in the engine's portable order follow; a length of 0 means the
            // output has ended.
            const int length = isc_portable_integer(reinterpret_cast<const ISC_UCHAR *>(p), 2);
            p += 2;
            if (length == 0)
                break;
            // Only the latest line is kept; on success it becomes the text handed back through
            // error.
            lastLines = QString::fromLocal8Bit(p, length);
        }
        if (failed(status)) {
            if (error)
                *error = statusText(status);
            return false;
        }
        if (error)
            *error = lastLines;
        return true;
    }

private:
    isc_svc_handle m_handle = 0;
};

} // namespace

QString clientVersion()
{
    char text[256] = {};
    isc_get_client_version(text);
    const QString version = QString::fromLatin1(text);
    const int at = version.lastIndexOf(QLatin1String("Firebird "));
    return at < 0 ? QString() : version.mid(at + 9).trimmed();
}

bool backupDatabase(const QString &database, const QString &backupFile, const QString &password, QString *error)
{
    // Removing the old file first makes the size check below see only what this backup wrote.
    QFile::remove(backupFile);
    Service service;
    if (!service.attach(password, error))
        return false;
    std::string request;
    request += char(isc_action_svc_backup);
    addLong(request, isc_spb_dbname, QFile::encodeName(database));
    addLong(request, isc_spb_bkp_file, QFile::encodeName(backupFile));
    // Verbose output gives run() lines to read until the service finishes.
    request += char(isc_spb_verbose);
    QString output;
    const bool ok = service.run(request, &output);
    // QFileInfo gives size 0 for a missing file, so the engine's success alone is not enough.
    if (ok && QFileInfo(backupFile).size() > 0)
        return true;
    if (error)
        *error = output.isEmpty() ? QStringLiteral("backup failed: ") + backupFile : output;
    return false;
}

bool restoreDatabase(const QString &backupFile, const QString &database, const QString &password, QString *error)
{
    // Checked up front so the caller gets a clear message and an existing file is left alone.
    if (QFile::exists(database)) {
        if (error)
            *error = QStringLiteral("file exists: ") + database;
        return false;
    }
    Service service;
    if (!service.attach(password, error))
        return false;
    std::string request;
    request += char(isc_action_svc_restore);
    addLong(request, isc_spb_bkp_file, QFile::encodeName(backupFile));
    addLong(request, isc_spb_dbname, QFile::encodeName(database));
    // The create option goes as a four-byte number.
    addNumber(request, isc_spb_options, isc_spb_res_create);
    request += char(isc_spb_verbose);
    QString output;
    const bool ok = service.run(request, &output);
    // The same test as for the backup: the new database must exist and be non-empty.
    if (ok && QFileInfo(database).size() > 0)
        return true;
    // A failed restore leaves no half-made database behind.
    QFile::remove(database);
    if (error)
        *error = output.isEmpty() ? QStringLiteral("restore failed: ") + database : output;
    return false;
}

} // namespace quorvel::platform
