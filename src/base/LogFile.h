#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

namespace quorvel {

// Masks what must never reach a log: bearer tokens, JSON web tokens and the
// values of fields named like a password, token, key or secret ("Senha=...",
// "\"token\":\"...\"", "ServerToken: ..."). The rest of the text is kept.
QString redactSecrets(const QString &text);

// One line of the log: local time with milliseconds, level, category and the
// message (redacted; further lines of a message are indented).
QString formatLogLine(const QDateTime &when, QtMsgType type, const char *category, const QString &message);

// A size-bounded log file: quorvel.log is rotated to quorvel.log.1 (the older
// ones move up to .2 ... .keep, the oldest is dropped) before a line would
// take it past maxBytes. Safe to use from several threads.
class LogFile
{
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;
    static constexpr int kDefaultKeep = 5;

    explicit LogFile(QString path, qint64 maxBytes = kDefaultMaxBytes, int keep = kDefaultKeep);
    QString path() const { return m_path; }
    // Appends one line (a newline is added); false when the file cannot be written.
    bool append(const QString &line);

private:
    void rotate();

    QString m_path;
    qint64 m_maxBytes;
    int m_keep;
    QMutex m_mutex;
    QFile m_file;
};

// Installs the message handler of the running program while it lives: every
// message still goes to the handler that was there before (stderr), with its
// secrets masked, and is written to the log file. The previous handler comes
// back when the object is destroyed.
class LogFileHandler
{
public:
    explicit LogFileHandler(const QString &path, qint64 maxBytes = LogFile::kDefaultMaxBytes,
                            int keep = LogFile::kDefaultKeep);
    ~LogFileHandler();
    LogFileHandler(const LogFileHandler &) = delete;
    LogFileHandler &operator=(const LogFileHandler &) = delete;

    // The log file in the program folder: Logs/quorvel.log.
    static QString defaultPath();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    LogFile m_file;
    QtMessageHandler m_previous = nullptr;
};

} // namespace quorvel
