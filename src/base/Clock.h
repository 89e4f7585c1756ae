#pragma once

#include <QDate>
#include <QDateTime>

namespace quorvel {

// The one source of "today" and "now". Tests pin it to a fixed moment.
class Clock
{
public:
    static QDateTime now();
    static QDate today();
    static void setFixed(const QDateTime &moment); // invalid moment: real time again
    static void advance(qint64 seconds);            // moves a fixed clock on
};

} // namespace quorvel
