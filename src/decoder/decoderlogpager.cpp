/*
 * Holds the whole answer of a log search and serves it sixteen entries at a time. setResponse
 * stores the answer and works out the page count, next and previous move within those pages, and
 * currentRows turns the current page's entries into table cells.
 */
#include "decoderlogpager.h"

#include "decoderitems.h"

#include <QDateTime>

void DecoderLogPager::clear()
{
    m_response.Clear();
    m_entryCount = 0;
    m_pageCount = 0;
    m_currentPage = 0;
}

void DecoderLogPager::setResponse(const com::zem::protobuf::LogSearchResponse &response)
{
    m_response = response;
    m_entryCount = response.logs_size();
    // Rounds the page count up: 33 entries give 2 + 1 = 3 pages. No entries give 0 pages, and
    // pageLabel then reads "1/0".
    m_pageCount = m_entryCount / PageSize + (m_entryCount % PageSize ? 1 : 0);
    m_currentPage = 0;
}

void DecoderLogPager::next()
{
    if (m_currentPage + 1 < m_pageCount)
        ++m_currentPage;
}

void DecoderLogPager::previous()
{
    if (m_currentPage > 0)
        --m_currentPage;
}

QString DecoderLogPager::pageLabel() const
{
    return QStringLiteral("%1/%2").arg(m_currentPage + 1).arg(m_pageCount);
}

QList<QStringList> DecoderLogPager::currentRows() const
{
    QList<QStringList> rows;
    const int first = m_currentPage * PageSize;
    for (int i = first; i < first + PageSize && i < m_entryCount; ++i) {
        const auto &entry = m_response.logs(i);
        // The first cell counts from 1 within the page, not across the answer. datatime is read as
        // milliseconds since the epoch.
        rows << QStringList{
            QString::number(i - first + 1), DecoderItems::logTypeName(entry.type()),
            QDateTime::fromMSecsSinceEpoch(qint64(entry.datatime()))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            DecoderItems::fromUtf8(entry.content())};
    }
    return rows;
}
