#pragma once

#include <QDate>
#include <QMutex>
#include <QString>
#include <QtGlobal>
#include <functional>

// Local time for the log, cheap enough to read for every record. Turning
// the system clock into local time through the C library asks the time-zone
// database each time (a look-up of the zone file per call); here the UTC
// offset and the date are worked out once and kept until they can change:
// at the next local midnight, and at the next quarter of an hour of UTC,
// since a zone changes its offset (summer time) at such a moment, not at
// midnight. A clock that goes back is worked out afresh as well.
class LogClock
{
public:
    // Milliseconds since the epoch, UTC.
    using Source = std::function<qint64()>;

    struct Local
    {
        QDate date;
        int msOfDay = 0;
    };

    LogClock();
    // Reads time from source from now on; an empty source is the system clock.
    void setSource(Source source);

    Local now();
    // The current local time as "yyyy-MM-dd HH:mm:ss.zzz".
    QString stamp();
    // The same, appended to text.
    void appendStamp(QString &text);

private:
    // Reads the source, refreshing the cache when needed: ms of the local day.
    int readLocked();
    void refresh(qint64 utcMs);

    QMutex m_lock;
    Source m_source;
    qint64 m_validFrom = 1; // [from, until) in UTC ms: the cache holds; empty at first
    qint64 m_validUntil = 0;
    qint64 m_offsetMs = 0;
    qint64 m_dayStartUtc = 0; // the cached date's local midnight, in UTC ms
    QDate m_date;
    QString m_dateText; // "yyyy-MM-dd "
};
