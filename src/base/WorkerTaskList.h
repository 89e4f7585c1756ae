#pragma once

#include <QMutex>
#include <QStringList>

namespace quorvel {

// Ordered task names for the worker thread. A name is appended only when the
// list's text does not contain it yet; test and append happen under one lock.
class WorkerTaskList
{
public:
    static WorkerTaskList &instance();

    bool append(const QString &task); // false when already queued
    bool contains(const QString &task) const;
    QString first() const;            // empty when the list is empty
    bool remove(const QString &task);
    void clear();
    QStringList items() const;
    // Drops the blank entries at the front; returns the first real one.
    QString takeBlanksAndPeek();
    int count() const;

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

} // namespace quorvel
