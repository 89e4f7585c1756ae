/*
 * Keeps a process-wide list of task names in insertion order with no duplicates. Every method
 * locks the same mutex, so calls from different threads cannot interleave, and items() hands back
 * a copy that the caller reads without holding the lock.
 */
#include "app/WorkerTaskList.h"

namespace quorvel {

WorkerTaskList &WorkerTaskList::instance()
{
    static WorkerTaskList list;
    return list;
}

bool WorkerTaskList::append(const QString &task)
{
    QMutexLocker lock(&m_mutex);
    // A name already present returns false, so a task is listed at most once.
    if (m_items.contains(task))
        return false;
    m_items.append(task);
    return true;
}

bool WorkerTaskList::contains(const QString &task) const
{
    QMutexLocker lock(&m_mutex);
    return m_items.contains(task);
}

QString WorkerTaskList::first() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.isEmpty() ? QString() : m_items.first();
}

bool WorkerTaskList::remove(const QString &task)
{
    QMutexLocker lock(&m_mutex);
    return m_items.removeOne(task);
}

void WorkerTaskList::clear()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
}

QStringList WorkerTaskList::items() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

int WorkerTaskList::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.size();
}

} // namespace quorvel
