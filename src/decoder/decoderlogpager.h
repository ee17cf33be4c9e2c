#pragma once

#include "LogProto.pb.h"

#include <QString>
#include <QStringList>

// The answer of the last log search and which page of it is shown. The whole
// answer is fetched at once; paging only picks the entries of a page.
class DecoderLogPager
{
public:
    static constexpr int PageSize = 16;

    void clear();
    void setResponse(const com::zem::protobuf::LogSearchResponse &response);

    int entryCount() const { return m_entryCount; }
    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_currentPage; }

    // Next stops before the page count, previous at page 0.
    void next();
    void previous();

    // "current/count" with the current page counted from 1.
    QString pageLabel() const;
    // The cells of the rows on the current page: number within the page,
    // type name, local time, content.
    QList<QStringList> currentRows() const;

private:
    com::zem::protobuf::LogSearchResponse m_response;
    int m_entryCount = 0;
    int m_pageCount = 0;
    int m_currentPage = 0;
};
