#pragma once

#include "helpers.h"
#include "simthread.h"
#include "testprogramfolder.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// A peer that answers each command it receives with the next canned reply,
// byte for byte, from a thread of its own (the link blocks the test thread).
class CannedPeer : public QObject
{
    Q_OBJECT
public:
    explicit CannedPeer(QList<QByteArray> replies) : m_replies(std::move(replies))
    {
        m_thread.start();
        moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server = new QTcpServer(this);
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
                connect(m_server, &QTcpServer::newConnection, this, [this] {
                    QTcpSocket *s = m_server->nextPendingConnection();
                    connect(s, &QTcpSocket::readyRead, this, [this, s] {
                        const QByteArray got = s->readAll();
                        QMutexLocker lock(&m_mutex);
                        m_received << got;
                        if (!m_replies.isEmpty())
                            s->write(m_replies.takeFirst());
                    });
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~CannedPeer() override
    {
        QMetaObject::invokeMethod(
            this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    QList<QByteArray> received()
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

private:
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QMutex m_mutex;
    QList<QByteArray> m_replies;
    QList<QByteArray> m_received;
};

inline MatrixOptions simOptions(const QString &programDir, int model = 8)
{
    MatrixOptions o;
    o.dataDir = programDir + QStringLiteral("/data");
    o.model = model;
    return o;
}

// A free loopback port with nobody listening on it.
inline quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}
