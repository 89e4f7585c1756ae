/*
 * Single process-wide time source that returns either real time or a moment pinned by tests,
 * guarded by a mutex so the worker and user-interface threads can share it.
 */
#include "base/Clock.h"

#include <QMutex>

namespace quorvel {

namespace {
// Guards fixedMoment; every accessor locks it.
QMutex mutex;
QDateTime fixedMoment;
} // namespace

QDateTime Clock::now()
{
    QMutexLocker lock(&mutex);
    return fixedMoment.isValid() ? fixedMoment : QDateTime::currentDateTime();
}

QDate Clock::today()
{
    return now().date();
}

void Clock::setFixed(const QDateTime &moment)
{
    QMutexLocker lock(&mutex);
    fixedMoment = moment;
}

void Clock::advance(qint64 seconds)
{
    QMutexLocker lock(&mutex);
    // On a real clock advancing does nothing.
    if (fixedMoment.isValid())
        fixedMoment = fixedMoment.addSecs(seconds);
}

} // namespace quorvel
