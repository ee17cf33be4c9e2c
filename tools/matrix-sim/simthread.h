#pragma once

#include "matrixsimserver.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>

// Runs a MatrixSimServer on a thread of its own, so that a console link on
// the calling thread may block on the socket while the matrix answers. Every
// access to the server goes through run(), which executes on the server's
// thread and waits for it.
class SimThread
{
public:
    SimThread();
    ~SimThread();

    // Configures the matrix and listens on 127.0.0.1 (port 0: system's choice).
    bool start(const MatrixOptions &options, quint16 port = 0, QString *error = nullptr);
    bool openSerial(const QString &path, QString *error = nullptr);
    quint16 port() const { return m_port; }

    void run(const std::function<void(MatrixSimServer *)> &fn);
    void setFailure(const SimFailurePlan &plan);
    QList<QByteArray> received();
    // Connections the server has taken (a client may be connected before the
    // server thread has accepted it).
    int connectionCount();
    void clearReceived();

private:
    QThread m_thread;
    MatrixSimServer *m_server = nullptr;
    quint16 m_port = 0;
};
