/*
 * Keeps one running copy per title with a lock file and a local socket server, both named from a
 * hash of the title. The lock holder listens and emits showRequested when a client sends text
 * containing "SHOW". A copy that cannot lock connects and sends that text. acquireOrSignal
 * alternates the two until it gets the lock or runs out of attempts.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace quorvel::platform {

SingleInstance::SingleInstance(const QString &title, QObject *parent) : QObject(parent)
{
    // "quorvel-" plus the first 16 hex digits of the SHA-1 of the UTF-8 title: a fixed-length name
    // for any title, used for both the file and the socket.
    const QByteArray hash = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    m_key = QStringLiteral("quorvel-") + QString::fromLatin1(hash);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryAcquire()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(m_key + QStringLiteral(".lock")));
    // 0 turns off the age limit for treating the lock as stale.
    m_lock->setStaleLockTime(0);
    // tryLock(0) does not wait; on failure the lock object is dropped so nothing is held.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    // Clears a socket left by an ended holder; done only once the lock is held, so a live copy's
    // server is never removed.
    QLocalServer::removeServer(m_key);
    m_server = std::make_unique<QLocalServer>();
    // Only the same user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("SHOW"))
                    Q_EMIT showRequested();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    m_server->listen(m_key);
    return true;
}

bool SingleInstance::askRunningToShow()
{
    QLocalSocket socket;
    socket.connectToServer(m_key);
    // false when no server answers within 500 ms.
    if (!socket.waitForConnected(500))
        return false;
    socket.write("SHOW\n");
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::acquireOrSignal(int attempts, int intervalMs)
{
    for (int i = 0; i < attempts; ++i) {
        if (tryAcquire())
            return true;
        // The first request comes one interval after the first failed try; 10 attempts at 1000 ms
        // make 11 lock tries over about 10 s.
        QThread::msleep(intervalMs);
        askRunningToShow();
    }
    return tryAcquire();
}

} // namespace quorvel::platform
