#pragma once

#include "devicetohisilicon.h"

#include <QPointer>
#include <QtGlobal>

// The box (its link) and the port a tab of the decoder panel works for.
// Every change of either, and every clear of what the tab shows, gives a new
// stamp. A read or a change takes a ticket when it starts and sends through
// the ticket's link only; when its reply comes back and the tab has moved on
// (another box, another port, cleared), the ticket no longer holds and the
// results are dropped: nothing read from one box is shown or saved for
// another.
class DecoderBoxBinding
{
public:
    struct Ticket
    {
        QPointer<DeviceToHisilicon> link;
        int port = 0;
        quint64 stamp = 0;
    };

    void setLink(DeviceToHisilicon *link)
    {
        if (link != m_link.data()) {
            m_link = link;
            ++m_stamp;
        }
    }
    void setPort(int port)
    {
        if (port != m_port) {
            m_port = port;
            ++m_stamp;
        }
    }
    // What the tab showed is gone: reads under way belong to nobody.
    void invalidate() { ++m_stamp; }

    DeviceToHisilicon *link() const { return m_link.data(); }
    int port() const { return m_port; }

    Ticket ticket() const { return {m_link, m_port, m_stamp}; }
    // Whether the tab still works for the box and port of ticket.
    bool holds(const Ticket &ticket) const
    {
        return ticket.stamp == m_stamp && ticket.link && ticket.link.data() == m_link.data();
    }

private:
    QPointer<DeviceToHisilicon> m_link;
    int m_port = 0;
    quint64 m_stamp = 0;
};
