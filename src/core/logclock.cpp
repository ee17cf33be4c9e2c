/*
 * Keeps the local date, its UTC midnight and the UTC offset from one time-zone look-up; now() and
 * appendStamp() both go through readLocked() under the mutex, which calls refresh() only when the
 * UTC reading falls outside the cached window, so most reads are one subtraction.
 */
#include "logclock.h"

#include <QDateTime>
#include <QMutexLocker>

namespace {
constexpr qint64 kDayMs = 24 * 3600 * 1000;
constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;

// Rounds toward negative infinity, so a time before the epoch still lands in its own day:
// floorDiv(-1, 1000) gives -1, where plain division gives 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

void putTwo(char *p, int value)
{
    p[0] = char('0' + value / 10);
    p[1] = char('0' + value % 10);
}
} // namespace

LogClock::LogClock() = default;

void LogClock::setSource(Source source)
{
    QMutexLocker locker(&m_lock);
    m_source = std::move(source);
    // From 1 until 0 is an empty window: every reading fails the check, so the next read refreshes
    // from the new source.
    m_validFrom = 1;
    m_validUntil = 0;
}

void LogClock::refresh(qint64 utcMs)
{
    // The one conversion through the time-zone database.
    m_offsetMs =
        qint64(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc()) * 1000;
    const qint64 day = floorDiv(utcMs + m_offsetMs, kDayMs);
    m_dayStartUtc = day * kDayMs - m_offsetMs;
    m_date = QDate(1970, 1, 1).addDays(day);
    m_dateText = m_date.toString(QStringLiteral("yyyy-MM-dd "));
    const qint64 quarter = floorDiv(utcMs, kQuarterHourMs) * kQuarterHourMs;
    m_validFrom = qMax(m_dayStartUtc, quarter);
    m_validUntil = qMin(m_dayStartUtc + kDayMs, quarter + kQuarterHourMs);
}

int LogClock::readLocked()
{
    const qint64 utcMs = m_source ? m_source() : QDateTime::currentMSecsSinceEpoch();
    if (utcMs < m_validFrom || utcMs >= m_validUntil)
        refresh(utcMs);
    return int(utcMs - m_dayStartUtc);
}

LogClock::Local LogClock::now()
{
    QMutexLocker locker(&m_lock);
    const int msOfDay = readLocked();
    return {m_date, msOfDay};
}

QString LogClock::stamp()
{
    QString text;
    appendStamp(text);
    return text;
}

void LogClock::appendStamp(QString &text)
{
    QMutexLocker locker(&m_lock);
    int ms = readLocked();
    char time[12]; // "HH:mm:ss.zzz"
    putTwo(time, ms / 3600000);
    ms %= 3600000;
    time[2] = ':';
    putTwo(time + 3, ms / 60000);
    ms %= 60000;
    time[5] = ':';
    putTwo(time + 6, ms / 1000);
    ms %= 1000;
    time[8] = '.';
    time[9] = char('0' + ms / 100);
    // Hundreds digit alone, then the last two: 345 ms gives "3", then "45".
    putTwo(time + 10, ms % 100);
    text += m_dateText;
    text += QLatin1String(time, int(sizeof time));
}
