/*
 * Holds the worker thread's queue of task names in one process-wide list, guarded by a single
 * mutex that each method holds for its whole body, so every call sees and leaves a consistent
 * list. Names are read from the front by first or takeBlanksAndPeek, and removed by value, one
 * occurrence per call.
 */
#include "base/WorkerTaskList.h"

namespace quorvel {

WorkerTaskList &WorkerTaskList::instance()
{
    static WorkerTaskList list;
    return list;
}

bool WorkerTaskList::append(const QString &task)
{
    QMutexLocker lock(&m_mutex);
    // The presence test is a search in the list's text, so a name inside a
    // longer queued name counts as present.
    if (m_items.join(QStringLiteral("\r\n")).contains(task))
        return false;
    m_items.append(task);
    return true;
}

bool WorkerTaskList::contains(const QString &task) const
{
    QMutexLocker lock(&m_mutex);
    // Uses the same text search as append, so a needle that spans two entries across the CR LF
    // joiner is also reported as present.
    return m_items.join(QStringLiteral("\r\n")).contains(task);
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
    // Returns a copy, so a caller can iterate it without holding the lock.
    return m_items;
}

QString WorkerTaskList::takeBlanksAndPeek()
{
    QMutexLocker lock(&m_mutex);
    while (!m_items.isEmpty() && m_items.first().trimmed().isEmpty())
        m_items.removeFirst();
    // Only leading blank entries are removed; blank entries further back stay in the list.
    return m_items.isEmpty() ? QString() : m_items.first();
}

int WorkerTaskList::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.size();
}

} // namespace quorvel
