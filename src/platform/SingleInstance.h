#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace quorvel::platform {

// One running copy per application title. The first copy holds a lock file
// and listens on a local socket keyed by the title; another copy finds it by
// the lock and asks it to show itself.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &title, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock when no other copy holds it.
    bool tryAcquire();
    // Asks the running copy to show its window.
    bool askRunningToShow();

    // Up to `attempts` checks one `intervalMs` apart, asking the running copy
    // to show itself each time; true when this copy got the lock.
    bool acquireOrSignal(int attempts = 10, int intervalMs = 1000);

Q_SIGNALS:
    void showRequested();

private:
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace quorvel::platform
