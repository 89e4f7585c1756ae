/*
 * Masks secrets in log text, formats log lines and writes them to a size-bounded, rotating file.
 * redactSecrets applies four regular-expression passes, three of them through maskGroup, and
 * formatLogLine redacts and lays out one line. LogFile appends under its own mutex and rotates
 * before the file would grow past its limit. LogFileHandler installs a static Qt message handler
 * that reaches its LogFile through g_file and g_previous; the constructor, destructor and handler
 * touch these only under g_handlerMutex. A thread-local flag keeps a message raised during a write
 * from being written to the file again.
 */
#include "base/LogFile.h"

#include "base/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRecursiveMutex>
#include <QRegularExpression>

#include <cstdio>

namespace quorvel {

namespace {

const QString kMask = QStringLiteral("***");

// "Bearer <token>" and a whole "Authorization: <scheme> <value>" header.
const QRegularExpression &authorizationPattern()
{
    // Group 2 is the whole value after the colon or equals sign, scheme included, up to a quote,
    // line break, comma or semicolon. "Authorization: Bearer abc" becomes "Authorization: ***".
    static const QRegularExpression re(QStringLiteral(R"((\bauthorization["']?\s*[:=]\s*["']?)([^"'\r\n,;]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &bearerPattern()
{
    static const QRegularExpression re(QStringLiteral(R"((\bbearer\s+)([A-Za-z0-9._~+/=-]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Three dot-separated base64url parts starting with an encoded "{": a JSON web
// token, wherever it appears.
const QRegularExpression &webTokenPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"));
    return re;
}

// A field whose name speaks of a secret, followed by "=" or ":" and its value
// (quoted or up to the next blank or separator).
const QRegularExpression &secretFieldPattern()
{
    // Example: "token":"xyz" matches with group 2 "xyz" in quotes and becomes "token":"***", and
    // Senha=abc; becomes Senha=***;.
    static const QRegularExpression re(
        QStringLiteral(R"((\b[A-Za-z0-9_.-]*(?:senha|password|passwd|pwd|token|secret|chave|key)[A-Za-z0-9_.-]*["']?\s*[:=]\s*))"
                       R"(("(?:[^"\\]|\\.)*"|'[^']*'|[^\s"',;&}\]]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString maskGroup(const QString &text, const QRegularExpression &re, int group)
{
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between matches unchanged and replaces only the captured group. A quoted
        // value keeps its quotes around the mask.
        out += QStringView(text).mid(last, m.capturedStart(group) - last);
        const QString value = m.captured(group);
        const bool quoted = value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''));
        out += quoted ? value.front() + kMask + value.back() : kMask;
        last = m.capturedEnd(group);
    }
    // With no match, last stays 0 and the input is returned as it is.
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARN";
    case QtCriticalMsg:
        return "ERROR";
    case QtFatalMsg:
        return "FATAL";
    }
    return "?";
}

// The handler that is installed, guarded against a handler being removed
// while another thread logs.
QRecursiveMutex g_handlerMutex;
LogFile *g_file = nullptr;
QtMessageHandler g_previous = nullptr;
// The flag is per thread, so only a re-entry on the same thread skips the file.
thread_local bool t_inHandler = false;

void forward(QtMessageHandler previous, QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previous) {
        previous(type, context, message);
        return;
    }
    // With no previous handler, the message in Qt's own format goes to stderr.
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

} // namespace

QString redactSecrets(const QString &text)
{
    // Authorization runs before bearer so that a header value is masked whole. Web tokens are
    // replaced entirely, and the field pass runs last.
    QString out = maskGroup(text, authorizationPattern(), 2);
    out = maskGroup(out, bearerPattern(), 2);
    out.replace(webTokenPattern(), kMask);
    return maskGroup(out, secretFieldPattern(), 2);
}

QString formatLogLine(const QDateTime &when, QtMsgType type, const char *category, const QString &message)
{
    QString body = redactSecrets(message);
    // Example: "a\r\nb\n" becomes "a\n    b": line breaks are unified, trailing ones are dropped
    // and later lines are indented by four spaces.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    body.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    // A null or empty category name is logged as "default".
    const QString name = category && *category ? QString::fromLatin1(category) : QStringLiteral("default");
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ')
        + QString::fromLatin1(levelName(type)).leftJustified(5) + QLatin1Char(' ') + name + QLatin1String(": ") + body;
}

LogFile::LogFile(QString path, qint64 maxBytes, int keep)
    : m_path(std::move(path)), m_maxBytes(maxBytes), m_keep(qMax(1, keep)), m_file(m_path)
{
}

bool LogFile::append(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen()) {
        // The folder is created on the first write. A failed open returns false, and the next call
        // tries again.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    // An empty file is never rotated, so a line longer than maxBytes is still written instead of
    // rotating again and again.
    if (m_file.size() > 0 && m_file.size() + bytes.size() > m_maxBytes) {
        rotate();
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    const bool written = m_file.write(bytes) == bytes.size();
    m_file.flush();
    return written;
}

void LogFile::rotate()
{
    m_file.close();
    const auto numbered = [this](int n) { return m_path + QLatin1Char('.') + QString::number(n); };
    // Example with keep 5: .5 is removed, then .4 moves to .5 and so on down to .1 to .2, and the
    // live file becomes .1. The highest number goes first because rename does not overwrite an
    // existing file.
    QFile::remove(numbered(m_keep));
    for (int n = m_keep - 1; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    QFile::rename(m_path, numbered(1));
}

LogFileHandler::LogFileHandler(const QString &path, qint64 maxBytes, int keep) : m_file(path, maxBytes, keep)
{
    // The member and the globals are set under the handler mutex, so handle never sees a
    // half-installed state. forward reads the previous handler from g_previous.
    QMutexLocker lock(&g_handlerMutex);
    m_previous = qInstallMessageHandler(&LogFileHandler::handle);
    g_previous = m_previous;
    g_file = &m_file;
}

LogFileHandler::~LogFileHandler()
{
    QMutexLocker lock(&g_handlerMutex);
    // Clearing the globals under the same mutex means a handle call still waiting on the lock
    // finds g_file null and writes only to stderr.
    qInstallMessageHandler(m_previous);
    g_file = nullptr;
    g_previous = nullptr;
}

QString LogFileHandler::defaultPath()
{
    return programPath(QStringLiteral("\\Logs\\quorvel.log"));
}

void LogFileHandler::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The mutex is recursive because writing or forwarding may log again on this thread and
    // re-enter here.
    QMutexLocker lock(&g_handlerMutex);
    const QString redacted = redactSecrets(message);
    // A message raised while this handler writes (by the file itself) only
    // goes to stderr.
    if (g_file && !t_inHandler) {
        t_inHandler = true;
        // formatLogLine redacts the message itself, so the raw message is passed here. The
        // previous handler gets the redacted copy.
        g_file->append(formatLogLine(QDateTime::currentDateTime(), type, context.category, message));
        t_inHandler = false;
    }
    forward(g_previous, type, context, redacted);
}

} // namespace quorvel
