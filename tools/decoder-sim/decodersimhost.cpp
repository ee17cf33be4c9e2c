/*
 * Owns the thread a DecoderSimServer runs in: the constructor starts it and learns the chosen
 * port, and the destructor stops it.
 */
#include "decodersimhost.h"

#include <QMetaObject>

DecoderSimHost::DecoderSimHost(const QHostAddress &address)
{
    m_server = new DecoderSimServer;
    m_server->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("decoder-sim"));
    m_thread.start();
    DecoderSimServer *server = m_server;
    quint16 port = 0;
    // Blocking until the lambda has run in the server thread lets it write port by reference; port
    // stays 0 if listening fails.
    QMetaObject::invokeMethod(
        m_server,
        [server, &port, address] {
            if (server->listen(address, 0))
                port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    m_port = port;
}

DecoderSimHost::~DecoderSimHost()
{
    m_thread.quit();
    m_thread.wait();
}
