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
#include <QTimer>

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

// One piece of what a scripted peer sends after a command: atMs after the
// command arrived, the bytes, preceded by fill bytes of 'x' (written in
// small pieces, so that the peer itself never holds much of them).
struct PeerPiece
{
    int atMs = 0;
    QByteArray bytes;
    qint64 fill = 0;
};
using PeerScript = QList<PeerPiece>;
Q_DECLARE_METATYPE(PeerScript)
Q_DECLARE_METATYPE(QList<PeerScript>)

// A peer that answers the n-th command it receives with the n-th script, from
// a thread of its own. Pieces go out in the order they come due; a piece with
// fill bytes holds back the pieces behind it until it is written.
class ScriptedPeer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedPeer(QList<PeerScript> scripts) : m_scripts(std::move(scripts))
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
                    m_socket = m_server->nextPendingConnection();
                    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
                        m_socket->readAll();
                        if (m_scripts.isEmpty())
                            return;
                        for (const PeerPiece &piece : m_scripts.takeFirst())
                            QTimer::singleShot(piece.atMs, Qt::PreciseTimer, this, [this, piece] {
                                m_queue << piece;
                                pump();
                            });
                    });
                    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~ScriptedPeer() override
    {
        // Pieces still due find no socket.
        QMetaObject::invokeMethod(
            this,
            [this] {
                delete m_server;
                m_socket = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }

private:
    void pump()
    {
        if (!m_socket)
            return;
        constexpr qint64 kPiece = 256 * 1024;
        while (!m_queue.isEmpty() && m_socket->bytesToWrite() < kPiece) {
            PeerPiece &head = m_queue.first();
            if (head.fill > 0) {
                const qint64 n = qMin(head.fill, kPiece);
                m_socket->write(QByteArray(int(n), 'x'));
                head.fill -= n;
                continue;
            }
            m_socket->write(head.bytes);
            m_queue.removeFirst();
        }
    }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_socket = nullptr;
    quint16 m_port = 0;
    QList<PeerScript> m_scripts;
    QList<PeerPiece> m_queue;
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
