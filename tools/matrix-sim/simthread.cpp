/*
 * Hosts a MatrixSimServer on its own QThread and sends every call to that thread through run(),
 * which blocks the caller until the lambda returns, so values captured by reference are filled in
 * on return.
 */
#include "simthread.h"

#include <QMetaObject>

SimThread::SimThread()
{
    m_thread.setObjectName(QStringLiteral("matrix-sim"));
    m_thread.start();
    m_server = new MatrixSimServer;
    m_server->moveToThread(&m_thread);
}

SimThread::~SimThread()
{
    // The server and its sockets must die on their own thread.
    QMetaObject::invokeMethod(
        m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    // Quit only after the blocking delete, because the event loop must still be running to execute
    // it.
    m_thread.quit();
    m_thread.wait();
}

void SimThread::run(const std::function<void(MatrixSimServer *)> &fn)
{
    // fn may be captured by reference because the blocking connection waits; calling this from the
    // server's own thread would deadlock.
    QMetaObject::invokeMethod(
        m_server, [this, &fn] { fn(m_server); }, Qt::BlockingQueuedConnection);
}

bool SimThread::start(const MatrixOptions &options, quint16 port, QString *error)
{
    bool ok = false;
    run([&](MatrixSimServer *server) {
        ok = server->configure(options, error);
        if (ok) {
            m_port = server->listen(port, error);
            // A zero port counts as failure; a failed configure skips listening entirely.
            ok = m_port != 0;
        }
    });
    return ok;
}

bool SimThread::openSerial(const QString &path, QString *error)
{
    bool ok = false;
    run([&](MatrixSimServer *server) { ok = server->openSerial(path, error); });
    return ok;
}

void SimThread::setFailure(const SimFailurePlan &plan)
{
    run([&](MatrixSimServer *server) { server->setFailure(plan); });
}

QList<QByteArray> SimThread::received()
{
    QList<QByteArray> out;
    run([&](MatrixSimServer *server) { out = server->received(); });
    return out;
}

void SimThread::clearReceived()
{
    run([](MatrixSimServer *server) { server->clearReceived(); });
}

int SimThread::connectionCount()
{
    int n = 0;
    run([&](MatrixSimServer *server) { n = server->connectionCount(); });
    return n;
}
