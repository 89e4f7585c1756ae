#pragma once

#include <QtGlobal>

#include <functional>

namespace quorvel::sync {

// Paces the worker's retries after a failure: the first retry one second
// later, each further failure doubling the pause up to a ceiling of a few
// minutes, and back to one second after a success. A server that fails the
// same way for hours (a table the client refuses, a column the distributor
// added) then gets a request every few minutes, not a storm.
class RetryPacing
{
public:
    // Milliseconds of a steady clock; tests pass their own.
    using Clock = std::function<qint64()>;

    static constexpr qint64 kFirstPauseMs = 1000;
    static constexpr qint64 kCeilingMs = 256 * 1000;

    explicit RetryPacing(Clock clock = {});
    void setClock(Clock clock);

    // Whether work may be tried now (always, until something failed).
    bool due() const;
    void failed();
    void succeeded();
    // The pause the last failure started (0 after a success).
    qint64 pauseMs() const { return m_pauseMs; }
    // The clock's reading.
    qint64 nowMs() const { return now(); }

private:
    qint64 now() const;
    Clock m_clock;
    qint64 m_pauseMs = 0;
    qint64 m_nextMs = 0;
};

} // namespace quorvel::sync
