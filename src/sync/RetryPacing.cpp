/*
 * Spaces out retries after failures: each failure doubles the pause up to a ceiling, a success
 * clears it, and due() compares the clock against the time the pause ends.
 */
#include "sync/RetryPacing.h"

#include <QElapsedTimer>

namespace quorvel::sync {

RetryPacing::RetryPacing(Clock clock) : m_clock(std::move(clock)) {}

void RetryPacing::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_pauseMs = 0;
    m_nextMs = 0;
}

qint64 RetryPacing::now() const
{
    if (m_clock)
        return m_clock();
    // Without an injected clock, a timer started on the first call serves every instance.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

bool RetryPacing::due() const
{
    return m_pauseMs == 0 || now() >= m_nextMs;
}

void RetryPacing::failed()
{
    // The pause doubles per failure: 1000, 2000, 4000 ms and so on, reaching the 256000 ms ceiling
    // at the ninth failure and staying there.
    m_pauseMs = m_pauseMs == 0 ? kFirstPauseMs : qMin(kCeilingMs, m_pauseMs * 2);
    m_nextMs = now() + m_pauseMs;
}

void RetryPacing::succeeded()
{
    m_pauseMs = 0;
    m_nextMs = 0;
}

} // namespace quorvel::sync
